/*
 * Tests the application layer between a plugin host and the program and bank model, through
 * TestApplication, which records the hooks it receives. The fixture fills two banks and clears
 * most of the records; a test then acts as host, user interface or audio thread and checks the
 * program, the host parameters and the recorded calls against each other. Changes travel both
 * ways: a host parameter change reaches the program and the hook, and programLoaded sends the
 * program's values back out. Value texts and the parameter binder are tested by themselves,
 * without an application.
 */
#include "framework/juce_ext/support/TestApplication.h"

#include "framework/juce_ext/AudioApplicationUndo.h"
#include "framework/juce_ext/ParameterBinder.h"
#include "framework/juce_ext/ParameterText.h"

#include <cfenv>
#include <cmath>
#include <xmmintrin.h>

using namespace BridgeTest;

namespace
{
// Gives each test a new application with two banks, Factory being bank 0 and current, with Clean
// as its current program.
class ApplicationTest : public BridgeFixture
{
protected:
    TestApplication app;

    void SetUp() override
    {
        BridgeFixture::SetUp();
        app.addBank ("Factory", { "Clean", "Crunch", "Lead" });
        app.addBank ("Mine", { "One" }, false);
        app.programLoaded();
        // programLoaded has just filled these records, so they are emptied to let the tests count
        // from their own first call. programChanges is not reset here, and a test below expects it
        // to be zero, so nothing in this setup may count as a program change.
        app.loads = 0;
        app.changes.clear();
        app.metadataKeys.clear();
    }
};
} // namespace

TEST_F (ApplicationTest, FacesTheHostWithOneFixedProgramAndFloatProcessing)
{
    EXPECT_EQ (app.getName(), "Zelv Korvel Pell");
    EXPECT_EQ (app.getNumPrograms(), 1);
    EXPECT_EQ (app.getCurrentProgram(), 0);
    EXPECT_EQ (app.getProgramName (3), "Default");
    // The cast reaches the host's one-argument call; the application's own versions take a second
    // argument. Neither it nor the rename may alter the one program name the host sees.
    static_cast<juce::AudioProcessor&> (app).setCurrentProgram (0);
    app.changeProgramName (0, "Other");
    EXPECT_EQ (app.getProgramName (0), "Default");
    EXPECT_EQ (app.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (app.acceptsMidi());
    EXPECT_FALSE (app.producesMidi());
    EXPECT_FALSE (app.supportsDoublePrecisionProcessing());
    EXPECT_EQ (app.handleEvent ({ "Reload", Variant() }).getMessage().toStdString(), "Unsupported eventReload");
}

TEST_F (ApplicationTest, ClearsOutputsBeyondTheInputsAndFlushesDenormalsOnlyInsideTheBlock)
{
    TestApplication monoIn (true);
    juce::AudioBuffer<float> buffer (2, 32);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 32; ++i)
            buffer.setSample (ch, i, 0.5f);

    // Both results start at values that fail, so the checks also fail if the callback is not run.
    bool secondClearedBeforeProcess = false;
    float denormalInside = 1.0f;
    monoIn.onProcess = [&] (juce::AudioBuffer<float>& b, juce::MidiBuffer&)
    {
        secondClearedBeforeProcess =
            b.getSample (1, 0) == 0.0f && b.getSample (1, 31) == 0.0f && b.getSample (0, 5) == 0.5f;
        // 1e-30 * 1e-10 is 1e-40, below the smallest normal float of about 1.2e-38, so it comes
        // out as zero only while denormals are flushed. The volatile keeps the compiler from
        // working out the product in advance, under its own rules.
        volatile float tiny = 1.0e-30f;
        denormalInside = tiny * 1.0e-10f;
    };
    const auto modeBefore = _mm_getcsr();
    juce::MidiBuffer midi;
    monoIn.processBlock (buffer, midi);
    EXPECT_TRUE (secondClearedBeforeProcess);
    EXPECT_EQ (denormalInside, 0.0f);
    // The whole control register is compared, so the flush mode must be put back before
    // processBlock returns to the host.
    EXPECT_EQ (_mm_getcsr(), modeBefore);

    // Equal channel counts: nothing is touched.
    bool untouched = false;
    app.onProcess = [&] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) { untouched = b.getSample (1, 7) == 0.5f; };
    // This pass puts a new two-channel buffer in place; its result is overwritten by the second
    // pass, which runs on known samples and is the one checked.
    app.processBlock (buffer = juce::AudioBuffer<float> (2, 32), midi);
    buffer.applyGain (0.0f);
    for (int i = 0; i < 32; ++i)
        buffer.setSample (1, i, 0.5f);
    app.processBlock (buffer, midi);
    EXPECT_TRUE (untouched);
}

TEST_F (ApplicationTest, RegistersOneHostParameterPerProgramParameter)
{
    ASSERT_EQ (app.getParameters().size(), (int)numParams);
    auto* g = dynamic_cast<juce::AudioParameterFloat*> (app.getHostParameter (pGain));
    ASSERT_NE (g, nullptr);
    EXPECT_EQ (g->getParameterID(), "Gain");
    EXPECT_EQ (g->getName (100), "Gain"); // no display name given
    EXPECT_FLOAT_EQ (g->range.convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (g)->getDefaultValue()),
                     0.0f); // -24 + 30 * 0.8
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (g)->getText (g->convertTo0to1 (-3.5f), 0), "-3.5 dB");
    // The text must fit in four characters. "-3.5 dB" takes seven and "-3.5dB" six, so the decimal
    // goes as well and -3.5 rounds to -4.
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (g)->getText (g->convertTo0to1 (-3.5f), 4), "-4dB");
    EXPECT_FALSE (g->isMetaParameter());
    EXPECT_EQ (g->getLabel(), "dB"); // the unit, for hosts that show it beside the value
    EXPECT_FALSE (g->isDiscrete());

    auto* m = dynamic_cast<juce::AudioParameterChoice*> (app.getHostParameter (pMode));
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->getName (100), "Amp Mode");
    EXPECT_EQ (m->choices, juce::StringArray ({ "A", "B", "C" }));
    EXPECT_EQ (m->getIndex(), 1); // d = 0.5 of 3 labels

    auto* x = app.getHostParameter (pMix);
    EXPECT_TRUE (x->isMetaParameter());
    EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (x)->getParameterID(), "Mix");
    // The parameters run from 0 to numParams - 1, and one past the end gives null.
    EXPECT_EQ (app.getHostParameter (numParams), nullptr);
}

TEST (ParameterValueText, FollowsDecimalsUnitAndMaximumLength)
{
    Tavrin::ParametricComponent::ParameterInfo info;
    info.decimals = 0;
    info.unit = "ms";
    // With no decimals the value is cut towards zero, so 2.9 gives 2 and -2.9 gives -2. That
    // differs from decimals dropped to fit a length, which round.
    EXPECT_EQ (Tavrin::juce_ext::parameterValueText (info, 2.9f, 0).toStdString(), "2 ms");
    EXPECT_EQ (Tavrin::juce_ext::parameterValueText (info, -2.9f, 0).toStdString(), "-2 ms");
    info.unit = "";
    // An empty unit still leaves the space that goes before it.
    EXPECT_EQ (Tavrin::juce_ext::parameterValueText (info, 2.9f, 0).toStdString(), "2 ");
    // A parameter's own text function takes over completely: neither the unit nor its space is
    // added.
    info.valueToText = [] (float v, int) { return String (v > 0.5f ? "On" : "Off"); };
    EXPECT_EQ (Tavrin::juce_ext::parameterValueText (info, 1.0f, 0).toStdString(), "On");
}

TEST (ParameterValueText, ShortTextsKeepTheValueAndDropDecimalsAndUnitFirst)
{
    Tavrin::ParametricComponent::ParameterInfo info;
    info.decimals = 2;
    info.unit = "dB";
    // Length 0 means no limit. As the room shrinks, the space goes first, then the decimals one at
    // a time with rounding (-3.27 to -3.3 to -3), then the unit. When even the number does not
    // fit, it is cut, which leaves the bare sign at length 1.
    const struct
    {
        int length;
        const char* text;
    } cases[] = {
        { 0, "-3.27 dB" }, { 8, "-3.27 dB" }, { 7, "-3.27dB" }, { 6, "-3.3dB" },
        { 5, "-3dB" },     { 4, "-3dB" },     { 3, "-3" },      { 1, "-" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Tavrin::juce_ext::parameterValueText (info, -3.27f, c.length).toStdString(), c.text) << c.length;
}

TEST (ParameterBinder, KeepsBothDirectionsAndReplacesOnRebind)
{
    Tavrin::ParameterBinder binder;
    binder.bind (3, 7);
    binder.bind (4, 7);
    // Two sources may share a target. The reverse lookup gives the latest one, 4, while 3 still
    // leads to 7.
    EXPECT_EQ (binder.getReverseBoundIndex (7), 4);
    EXPECT_EQ (binder.getBoundIndex (3), 7);
    // Binding 3 again replaces its forward entry, and the unbind then removes 3 and 9 in both
    // directions. The reverse entry of 7 belongs to 4 by now, so it has to survive, and 4 to 7 is
    // the one binding left to count.
    binder.bind (3, 9);
    binder.unbind (3, 9);
    EXPECT_FALSE (binder.isIndexBound (3));
    EXPECT_FALSE (binder.isIndexReverseBound (9));
    EXPECT_TRUE (binder.isIndexReverseBound (7));
    EXPECT_EQ (binder.getBoundIndexOr (5, -1), -1);
    EXPECT_EQ (binder.getNumIndexBindings(), 1);

    binder.bindNames ("Drive", "Pedal Drive");
    EXPECT_EQ (binder.getBoundName ("Drive"), String ("Pedal Drive"));
    EXPECT_EQ (binder.getReverseBoundName ("Pedal Drive"), String ("Drive"));
    EXPECT_EQ (binder.getBoundNameOr ("drive", "none"), String ("none")); // byte for byte
    binder.unbindNames ("Drive", "Pedal Drive");
    EXPECT_EQ (binder.getNumNameBindings(), 0);
}

TEST_F (ApplicationTest, SelectingProgramsAndBanksCallsTheHooksOnlyOnChange)
{
    app.setCurrentProgram (0, false);
    EXPECT_EQ (app.loads, 0);
    EXPECT_EQ (app.programChanges, 0);
    // For a program, the second argument forces a load even though it is already the current one.
    app.setCurrentProgram (0, true);
    EXPECT_EQ (app.loads, 1);
    EXPECT_EQ (app.programChanges, 1);

    // Program and bank names are found whatever their case, unlike the binder's names.
    app.setCurrentProgram (String ("lEaD"), false);
    EXPECT_EQ (app.current().getName(), String ("Lead"));
    // An unknown index or name leaves the current program in place and loads nothing.
    app.setCurrentProgram (7, false); // no such program
    app.setCurrentProgram (String ("Missing"), false);
    EXPECT_EQ (app.current().getName(), String ("Lead"));
    EXPECT_EQ (app.loads, 2);

    // For a bank, the second argument says whether its program is loaded, and does not force
    // anything: choosing the current bank again does nothing.
    app.setCurrentProgramBank (0, true);
    EXPECT_EQ (app.loads, 2);
    app.setCurrentProgramBank (1, false);
    EXPECT_EQ (app.loads, 2);
    // The three are the forced selection, Lead, and the move to bank 1. That move counts as a
    // program change although it loads nothing.
    EXPECT_EQ (app.programChanges, 3);
    EXPECT_EQ (app.current().getName(), String ("One"));
    app.setCurrentProgramBank (String ("FACTORY"), true);
    EXPECT_EQ (app.loads, 3);
}

TEST_F (ApplicationTest, ProgramLoadedSetsHostParametersSilentlyAndResendsEverything)
{
    // Set on the program directly, so the host parameter does not know the value until
    // programLoaded copies it over.
    app.current().setParameterValue (pMix, 0.9f);
    juce::AudioProcessorParameter::Listener* none = nullptr;
    (void)none;
    app.programLoaded();
    EXPECT_FLOAT_EQ (app.hostValue (pMix), 0.9f);
    // Exactly one change per parameter: setting the host parameters must not come back through the
    // hook as a second round. The entries are in parameter order, so pMix can serve as the index.
    ASSERT_EQ (app.changes.size(), (size_t)numParams);
    EXPECT_EQ (app.changes[pMix], std::make_pair ((int)pMix, 0.9f));
    EXPECT_EQ (app.metadataKeys.size(), 2u);

    // A metadata value the processor refuses is skipped, the rest still applied.
    app.current().setMetadataValue ("Amp", Variant ("Broken"));
    app.metadataKeys.clear();
    app.programLoaded();
    EXPECT_EQ (app.metadataKeys, std::vector<std::string> { "MIDI Bindings" });
}

// Program loads and session values with no message-thread turn between them (a batch host
// restoring state after state) free what they replace, except a snapshot the audio thread
// still reads, which goes at the next publication after it lets go.
TEST_F (ApplicationTest, ReplacedSnapshotsAreFreedWithoutTheMessageThread)
{
    for (int i = 0; i < 200; ++i)
    {
        app.current().setParameterValue (pMix, float (i % 10) / 10.0f);
        app.programLoaded();
        (void)app.setSessionMetadataValue ("Theme", Variant (i % 2 == 0 ? "Dark" : "Light"));
    }
    EXPECT_EQ (app.getNumRetiredSnapshots(), 0u);

    {
        // Stands in for the audio thread in the middle of a read; the snapshot stays in use until
        // this handle goes at the end of the block.
        const auto held = app.readCurrentProgram();
        ASSERT_TRUE (held);
        const float heldMix = held->getParameter (pMix).value;
        for (int i = 0; i < 5; ++i)
        {
            app.current().setParameterValue (pMix, 0.5f + 0.1f * float (i));
            app.programLoaded();
        }
        // Five loads replace five snapshots, but the four that nobody reads are freed at once. A
        // held one does not keep later ones alive.
        EXPECT_EQ (app.getNumRetiredSnapshots(), 1u);
        EXPECT_EQ (held->getParameter (pMix).value, heldMix); // still whole while it is read
    }
    // Letting go frees nothing by itself; this next publication collects the snapshot.
    app.programLoaded();
    EXPECT_EQ (app.getNumRetiredSnapshots(), 0u);
}

TEST_F (ApplicationTest, HostParameterChangesReachTheProgramAndTheHook)
{
    app.getHostParameter (pMix)->setValueNotifyingHost (0.6f);
    EXPECT_FLOAT_EQ (app.current().getParameter (pMix).value, 0.6f);
    EXPECT_TRUE (app.current().isModified());
    EXPECT_EQ (app.changes.back(), std::make_pair ((int)pMix, 0.6f));

    // Automation from another thread reaches the program once the message thread runs.
    std::thread ([&] { app.getHostParameter (pTime)->setValueNotifyingHost (0.3f); }).join();
    // The hook has already run on the other thread, while the program still holds its old value.
    // The join before this line makes it sound to read the record here.
    EXPECT_EQ (app.changes.back(), std::make_pair ((int)pTime, 0.3f));
    EXPECT_FLOAT_EQ (app.current().getParameter (pTime).value, 0.0f);
    // Programs are changed on the message thread, so automation from elsewhere waits in a queue
    // until this call applies it.
    app.processPendingMessageThreadWork();
    EXPECT_FLOAT_EQ (app.current().getParameter (pTime).value, 0.3f);

    // This direction goes to the program alone, so host and program may differ until the next
    // programLoaded.
    app.setParameterValue (pGain, 0.1f);
    EXPECT_FLOAT_EQ (app.current().getParameter (pGain).value, 0.1f);
    EXPECT_FLOAT_EQ (app.hostValue (pGain), 0.8f); // not touched
}

TEST_F (ApplicationTest, MetadataSessionAndSecondValuesAreCheckedStoredAndHeard)
{
    EXPECT_EQ (app.getMetadataValue ("Amp").getString(), String ("Clean"));
    EXPECT_TRUE (app.getMetadataValue ("Unknown").isNull());
    auto refused = app.setMetadataValue ("Amp", Variant ("Broken"));
    EXPECT_TRUE (refused.failed());
    EXPECT_EQ (app.getMetadataValue ("Amp").getString(), String ("Clean"));
    // A refused value must leave no undo step, as there is nothing to take back.
    EXPECT_FALSE (app.getUndoRedoHandler().canUndo());
    ASSERT_TRUE (app.setMetadataValue ("Amp", Variant ("Plexi")).wasOk());
    EXPECT_EQ (app.getUndoRedoHandler().getNumActions(), 1);
    EXPECT_EQ (app.metadataKeys.back(), "Amp");

    EXPECT_TRUE (app.getSessionMetadataValue ("Routing").isNull());
    ASSERT_TRUE (app.setSessionMetadataValue ("Routing", Variant ("Stereo")).wasOk());
    EXPECT_EQ (app.getSessionMetadataValue ("Routing").getString(), String ("Stereo"));
    EXPECT_EQ (app.sessionKeys, std::vector<std::string> { "Routing" });
    // Storing keeps the value without calling the hook, whereas setting does both; hence the one
    // session key recorded below.
    app.storeSessionMetadataValue ("Theme", Variant ("Dark"));
    EXPECT_EQ (app.sessionKeys.size(), 1u);
    {
        auto session = app.readSessionValues();
        ASSERT_TRUE (session);
        EXPECT_TRUE (session->contains ("Theme"));
    }

    ASSERT_TRUE (app.setSecondMetadataValue ("Preview", Variant (true)).wasOk());
    EXPECT_TRUE (app.getSecondMetadataValue ("Preview").getBool());
}

TEST_F (ApplicationTest, UndoReplaysGesturesAndMetadataAndProgramLoadsClearIt)
{
    auto* p = app.getHostParameter (pMix);
    auto& undo = app.getUndoRedoHandler();
    EXPECT_FALSE (undo.undo());
    EXPECT_FALSE (undo.redo());
    // One begin and end pair makes one undo step, so three gestures give three.
    for (float v : { 0.4f, 0.5f, 0.6f })
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (v);
        p->endChangeGesture();
    }
    EXPECT_EQ (undo.getNumActions(), 3);
    EXPECT_TRUE (undo.undo());
    EXPECT_TRUE (undo.undo());
    // Two steps back from 0.6 pass 0.5 and reach 0.4. The host parameter and the program must both
    // follow.
    EXPECT_FLOAT_EQ (p->getValue(), 0.4f);
    EXPECT_FLOAT_EQ (app.current().getParameter (pMix).value, 0.4f);
    EXPECT_TRUE (undo.redo());
    EXPECT_FLOAT_EQ (p->getValue(), 0.5f);
    // Undo and redo move the position and keep the actions, and the replayed changes are not
    // recorded as new ones.
    EXPECT_EQ (undo.getNumActions(), 3);
    EXPECT_TRUE (undo.undo());

    ASSERT_TRUE (app.setMetadataValue ("Amp", Variant ("Plexi")).wasOk());
    // One gesture is still done at this point. A new action drops the two that could have been
    // redone and adds itself, 1 + 1 = 2. The position counts from zero, so 1 is the newest action.
    EXPECT_EQ (undo.getNumActions(), 2);
    EXPECT_EQ (undo.getPosition(), 1);
    EXPECT_FALSE (undo.canRedo());
    EXPECT_TRUE (undo.undo());
    EXPECT_EQ (app.getMetadataValue ("Amp").getString(), String ("Clean"));

    // An end without a begin records nothing.
    p->endChangeGesture();
    EXPECT_EQ (undo.getNumActions(), 2);

    // The old steps belong to the program that was left, so the history is emptied even when the
    // load is not forced.
    app.setCurrentProgram (1, false);
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (ApplicationTest, StoreProgramRenamesDefaultsAndNumbersDuplicates)
{
    app.addBank ("User Presets 1", { "Other" }, false);
    Program fromDefault ("Default", app.schema, "Default", 1);
    app.storeProgram (fromDefault);
    auto* bank = app.getProgramBankAggregator().getCurrentBank();
    EXPECT_EQ (bank->getName(), String ("User Presets 1"));
    // A program called Default gets a numbered user name and goes into the user bank, which
    // becomes current.
    EXPECT_EQ (app.current().getName(), String ("User Preset 1"));
    EXPECT_TRUE (app.current().isUnsaved());

    Program readOnly ("Default", app.schema, "", 1);
    // Read-only programs are the exception to the renaming: this one keeps the name Default.
    readOnly.setReadOnly (true);
    app.setCurrentProgramBank (0, false);
    app.storeProgram (readOnly);
    EXPECT_EQ (app.current().getName(), String ("Default"));

    // Into an existing program of that name in its bank: values taken, no new program.
    Program crunch ("crunch", app.schema, "Factory", 1);
    crunch.setParameterValue (pMix, 0.77f);
    // The count is taken before storing, to show that "crunch" matches Crunch whatever the case
    // and overwrites its values instead of adding a program.
    const int before = app.getProgramBankAggregator().getBank (0).getNumPrograms();
    app.storeProgram (crunch);
    EXPECT_EQ (app.getProgramBankAggregator().getBank (0).getNumPrograms(), before);
    EXPECT_EQ (app.current().getName(), String ("Crunch"));
    EXPECT_FLOAT_EQ (app.current().getParameter (pMix).value, 0.77f);

    // From no known bank into the current bank that holds Clean and Clean 2.
    Program clean2 ("Clean 2", app.schema, "", 1);
    app.storeProgram (clean2);
    Program clean ("Clean", app.schema, "Elsewhere", 1);
    app.storeProgram (clean);
    // The suffix is added to the last name tried: Clean is taken, then Clean 2 is taken too, which
    // gives Clean 2 2 and not Clean 3.
    EXPECT_EQ (app.current().getName(), String ("Clean 2 2"));
}

TEST_F (ApplicationTest, PlayHeadInfoKeepsTheLastPositionWhenTheHostGivesNone)
{
    EXPECT_EQ (app.getPlayHeadInfo().bpm, 120.0); // no play head at all
    EXPECT_EQ (app.getPlayHeadInfo().timeSigNumerator, 4);

    struct Head : juce::AudioPlayHead
    {
        // Lets the test turn the host's answer off while the play head itself stays attached.
        bool give = true;
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! give)
                return {};
            PositionInfo info;
            info.setBpm (90.0);
            info.setTimeInSamples (4800);
            info.setIsPlaying (true);
            return info;
        }
    } head;
    app.setPlayHead (&head);
    EXPECT_EQ (app.getPlayHeadInfo().bpm, 90.0);
    EXPECT_EQ (app.getPlayHeadInfo().timeInSamples, 4800);
    EXPECT_TRUE (app.getPlayHeadInfo().isPlaying);
    head.give = false;
    EXPECT_EQ (app.getPlayHeadInfo().bpm, 90.0);
    // The application belongs to the fixture and outlives head, a local of this test, so the
    // pointer has to be taken back before head goes.
    app.setPlayHead (nullptr);
}
