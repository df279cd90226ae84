// Loading traces and programs through the window: the "Loading Amp Trace" question, the
// slot table with its parameter resets, the kept cabinet values, the browser chosen after a
// preset load, and the file names it makes.

#include "EditorTestSupport.h"

#include "framework/juce_ext/JuceConversions.h"
#include "library/PluginGlobalSettings.h"
#include "support/MessagePump.h"
#include "support/UserTraceLibrary.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/Snapshot.h"

namespace
{
using namespace EditorTesting;
using KorvelTest::addTraceBank;
using Tavrin::Variant;

// Opens an editor on a processor filled with two small trace banks, loads traces through it and
// reads the outcome back from host parameters, metadata and recorded message boxes. Two entry
// points are used: loadNeuralTrace may stop at a modal question before anything changes, while
// applyNeuralTrace loads straight away. Their last argument picks the player, with 1 to 3 for the
// stomp slots and 4 for the amp. Processor and window last for one test, but the question's bypass
// sits in process-wide settings and has to be put back afterwards. The file name cases at the end
// need none of this.
class TraceLoadingTest : public EditorTest
{
protected:
    std::unique_ptr<KorvelProfilerAudioProcessorEditor> editor;

    TraceLoadingTest()
    {
        // The registration job would read the (empty) user folder over these.
        processor.userTracesPending = false;
        // Order matters here: the unfiltered browser lists the banks one after the other, so
        // Plexi, Bassman and Full are rows 0 to 2 and Fuzz is row 3. The last number is the gain
        // that a load must write to its player's gain parameter.
        addTraceBank (processor, "Amps",
                      { { "Plexi", "Amp", "uuid-plexi", "", "", 0.7f },
                        { "Bassman", "Amp", "uuid-bassman", "", "", 0.2f },
                        { "Full", "Amp + Cab", "uuid-full" } });
        addTraceBank (processor, "Pedals", { { "Fuzz", "Stomp", "uuid-fuzz", "", "", 0.9f } });
        editor = open();
    }

    ~TraceLoadingTest() override
    {
        // A test that ticked the toggle or called setBypass (1) would otherwise leave later tests
        // without their question. The window is closed here because the base class, which owns the
        // processor, is destroyed only after this body.
        setBypass (0);
        close (editor);
    }

    // Changes the shared settings object first and then writes it to the settings file, so the new
    // value holds in memory whatever the save returns.
    static void setBypass (int value)
    {
        auto* bypass =
            dynamic_cast<Korvel::GlobalIntegerSettings*> (Korvel::PluginGlobalSettings::getInstance().getSubSettings (
                Korvel::PluginGlobalSettings::loadingAmpTraceAlertBypass));
        bypass->value = value;
        (void)Korvel::PluginGlobalSettings::getInstance().save (*bypass);
    }

    // Host parameter values are normalised to 0..1, so a switch reads 0 for off and 1 for on.
    float value (int index) { return processor.getHostParameter (index)->getValue(); }
    void set (int index, float v) { processor.getHostParameter (index)->setValueNotifyingHost (v); }
    float defaultOf (int index) { return processor.getHostParameter (index)->getDefaultValue(); }
    std::string meta (const char* key) { return processor.getMetadataValue (key).toString().toStdString(); }
    // Gives the name stored inside the payload under a slot's metadata key, or an empty string
    // when the payload does not decode to an object, as with an empty slot.
    std::string traceName (const char* key)
    {
        const Variant decoded = processor.decodeTracePayload (key);
        return decoded.isObject() ? decoded.getProperty ("Name").toString().toStdString() : std::string();
    }

    // Builds by hand the state a profile preset leaves behind. The AmpType "KorvelAmp" is what
    // makes a following amp trace load ask. A failed ASSERT here leaves only this helper, not the
    // calling test.
    void loadPreset()
    {
        ASSERT_TRUE (processor.setMetadataValue ("AmpType", Variant ("KorvelAmp")).wasOk());
        ASSERT_TRUE (processor.setMetadataValue ("ProfilePack", Variant ("Pack")).wasOk());
        ASSERT_TRUE (processor.setMetadataValue ("ProfileName", Variant ("Lead")).wasOk());
        ASSERT_TRUE (processor.setMetadataValue ("ProfileReference", Variant ("Pack|Lead")).wasOk());
        // The values set here differ from what a load should leave, so a reset or a switch-on
        // shows up in the checks.
        set (12, 0.9f);  // a preset control
        set (175, 0.1f); // a tracer stomp control
        set (40, 0.0f);  // the amp off
    }

    // Presses a button of the open question by its name. JUCE posts the click as a message, and
    // ending the modal state posts another before the answer is handled, hence two rounds of
    // pumping.
    void answer (const char* button)
    {
        auto* alert = editor->getTraceLoadAlert();
        ASSERT_NE (alert, nullptr);
        alert->triggerButtonClick (button);
        Korvel::Testing::pumpPendingMessages();
        Korvel::Testing::pumpPendingMessages();
    }
};

TEST_F (TraceLoadingTest, AnAmpTraceOverAPresetAsksAndOkResetsThePreset)
{
    loadPreset();
    editor->loadNeuralTrace ("Amps", "Plexi", 4);
    auto* alert = editor->getTraceLoadAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->isCurrentlyModal());
    EXPECT_EQ (alert->getName(), "Loading Amp Trace");
    ASSERT_NE (editor->getDontAskAgainToggle(), nullptr);
    EXPECT_EQ (editor->getDontAskAgainToggle()->getButtonText(), "Don't ask again");
    EXPECT_EQ (editor->getDontAskAgainToggle()->getWidth(), 200);

    // Cancel changes nothing.
    answer ("Cancel");
    // The pointer from before the answer is still read, so the window must hide the alert and keep
    // it alive.
    EXPECT_FALSE (alert->isVisible());
    EXPECT_EQ (meta ("AmpType"), "KorvelAmp");
    EXPECT_EQ (meta ("ProfilePack"), "Pack");
    EXPECT_FLOAT_EQ (value (12), 0.9f);
    EXPECT_EQ (meta ("TracerAmpTrace"), "");

    // Cancel left AmpType at "KorvelAmp", so the same load has to ask again.
    editor->loadNeuralTrace ("Amps", "Plexi", 4);
    answer ("Ok");
    EXPECT_EQ (meta ("AmpType"), "TracerAmp");
    for (const char* key : { "ProfilePack", "ProfileName", "ProfileReference" })
        EXPECT_EQ (meta (key), "") << key;
    // The session metadata is a separate store, so it needs its own check beside the three keys
    // above.
    EXPECT_EQ (processor.getSessionMetadataValue ("Profile").toString().toStdString(), "");
    EXPECT_FLOAT_EQ (value (12), defaultOf (12));
    EXPECT_FLOAT_EQ (value (175), defaultOf (175));
    EXPECT_EQ (traceName ("TracerAmpTrace"), "Plexi");
    EXPECT_FLOAT_EQ (value (30), 0.7f); // the trace's gain
    EXPECT_FLOAT_EQ (value (40), 1.0f);
    EXPECT_EQ (editor->getCurrentSection(), 1);

    // Over a trace nothing is asked.
    const int boxes = (int)seams.boxes().size();
    // A value off its default shows that replacing one trace by another leaves the preset controls
    // alone: 0.3 must survive, where the load over a preset reset 0.9.
    set (12, 0.3f);
    editor->loadNeuralTrace ("Amps", "Bassman", 4);
    EXPECT_FALSE (editor->getTraceLoadAlert()->isVisible());
    EXPECT_EQ (traceName ("TracerAmpTrace"), "Bassman");
    EXPECT_FLOAT_EQ (value (12), 0.3f);
    EXPECT_EQ ((int)seams.boxes().size(), boxes);
}

TEST_F (TraceLoadingTest, TheQuestionInBothThemes)
{
    loadPreset();
    editor->loadNeuralTrace ("Amps", "Plexi", 4);
    auto* alert = editor->getTraceLoadAlert();
    ASSERT_NE (alert, nullptr);
    for (const char* theme : { "Dark", "Light" })
    {
        // The alert stays open through the loop, so the second picture shows it after a live theme
        // change and not after a fresh opening.
        ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant (theme)).wasOk());
        KORVEL_EXPECT_SNAPSHOT (*alert, "loading-amp-trace", theme, 1.0f);
    }
    ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant ("Dark")).wasOk());
    answer ("Cancel");
}

TEST_F (TraceLoadingTest, DontAskAgainIsSavedOnlyWithOk)
{
    loadPreset();
    editor->loadNeuralTrace ("Amps", "Plexi", 4);
    // No listener hears this change, so the toggle's state has to be read when the button's answer
    // is handled.
    editor->getDontAskAgainToggle()->setToggleState (true, juce::dontSendNotification);
    answer ("Cancel");
    EXPECT_EQ (meta ("AmpType"), "KorvelAmp");

    editor->loadNeuralTrace ("Amps", "Plexi", 4);
    editor->getDontAskAgainToggle()->setToggleState (true, juce::dontSendNotification);
    answer ("Ok");
    const auto settings =
        Tavrin::juce_ext::toJuce (Korvel::PluginGlobalSettings::getInstance().getFile()).loadFileAsString();
    // Reads the file and not the settings object, which proves the choice was written. The match
    // includes the spaces around the colon, so it depends on how the JSON is formatted.
    EXPECT_TRUE (settings.contains ("\"Loading Amp Trace Alert Bypass\" : 1")) << settings;

    // Puts "KorvelAmp" back, so without the bypass the next load would ask. The unchanged, hidden
    // alert and the loaded Bassman show that it did not.
    loadPreset();
    auto* asked = editor->getTraceLoadAlert();
    editor->loadNeuralTrace ("Amps", "Bassman", 4);
    EXPECT_EQ (editor->getTraceLoadAlert(), asked);
    EXPECT_FALSE (asked->isVisible());
    EXPECT_EQ (traceName ("TracerAmpTrace"), "Bassman");
}

TEST_F (TraceLoadingTest, AFailedSaveOfDontAskAgainIsTold)
{
    const auto file = Tavrin::juce_ext::toJuce (Korvel::PluginGlobalSettings::getInstance().getFile());
    // Content that cannot be parsed makes the save fail while the file itself exists.
    ASSERT_TRUE (file.replaceWithText ("{ not json"));
    loadPreset();
    editor->loadNeuralTrace ("Amps", "Plexi", 4);
    editor->getDontAskAgainToggle()->setToggleState (true, juce::dontSendNotification);
    answer ("Ok");
    EXPECT_EQ (traceName ("TracerAmpTrace"), "Plexi"); // the load itself went ahead
    ASSERT_EQ (seams.boxes().size(), 1u);
    EXPECT_TRUE (seams.boxes()[0].options.getMessage().contains ("could not be saved"));
    EXPECT_EQ (file.loadFileAsString(), "{ not json"); // never overwritten blindly
    // Leaves valid JSON for the fixture's destructor, which saves the bypass once more.
    ASSERT_TRUE (file.replaceWithText ("{}"));
}

TEST_F (TraceLoadingTest, AStompTraceSwitchesItsSlotAndTheStompsOn)
{
    // Parameter 3 switches the stomps as a whole and 168 switches slot 2. Both start at off, so
    // the 1.0 expected below can only come from the load.
    set (3, 0.0f);
    set (168, 0.0f);
    editor->showSection (Korvel::ampSection);
    editor->loadNeuralTrace ("Pedals", "Fuzz", 2);
    // The alert is made when a question is first asked, so a null pointer means none was.
    EXPECT_EQ (editor->getTraceLoadAlert(), nullptr);
    EXPECT_EQ (traceName ("TracerStomp2Trace"), "Fuzz");
    EXPECT_FLOAT_EQ (value (169), 0.9f); // its gain
    EXPECT_FLOAT_EQ (value (168), 1.0f);
    EXPECT_FLOAT_EQ (value (3), 1.0f);
    EXPECT_EQ (editor->getCurrentSection(), 0);
    EXPECT_EQ (meta ("TracerStomp1Trace"), "");
}

TEST_F (TraceLoadingTest, ATraceWithoutCabinetGetsBackOnlyWhatWasKept)
{
    loadPreset();
    set (47, 0.6f);
    editor->applyNeuralTrace ("Amps", "Plexi", 4);
    // Nothing kept yet: the cabinet keeps the values it has, none goes to 0.
    EXPECT_TRUE (processor.keptCabinetValues.empty());
    // Asks only for a value above 0 and does not insist on the 0.6 set earlier.
    EXPECT_GT (value (47), 0.0f);

    // Set after the first load, so these are the values the second one must leave standing.
    set (41, 0.9f);
    set (45, 0.25f);
    editor->applyNeuralTrace ("Amps", "Bassman", 4);
    EXPECT_FLOAT_EQ (value (41), 0.9f);
    EXPECT_FLOAT_EQ (value (45), 0.25f);
    // The store was empty after the first load and holds seven values after the second.
    EXPECT_EQ (processor.keptCabinetValues.size(), 7u);
}

TEST_F (TraceLoadingTest, ATraceThatVanishedIsToldAndChangesNothing)
{
    loadPreset();
    editor->applyNeuralTrace ("Amps", "Gone", 4);
    ASSERT_EQ (seams.boxes().size(), 1u);
    EXPECT_TRUE (seams.boxes()[0].options.getMessage().contains ("no longer"));
    EXPECT_EQ (meta ("AmpType"), "KorvelAmp");
    EXPECT_FLOAT_EQ (value (12), 0.9f);
    // An empty bank name is ignored without a message: the count stays at the one box from before.
    editor->applyNeuralTrace ("", "Plexi", 4);
    EXPECT_EQ (seams.boxes().size(), 1u);
}

TEST_F (TraceLoadingTest, TheBrowserAndTheTracesManagerLoadIntoTheirPlayers)
{
    auto& browser = editor->getTraceBrowser();
    editor->setSize (1200, 843);
    Korvel::Testing::HeadlessWindow window (*editor);

    // Mode 0 sends "Stomp" to player 1; Return loads the selected row.
    editor->showTraceBrowser (true, 0);
    ASSERT_EQ (browser.getNumRows(), 4);
    browser.table.selectRow (3);
    browser.returnKeyPressed (3);
    EXPECT_EQ (traceName ("TracerStomp1Trace"), "Fuzz");

    // From stomp slot 3, a double click loads into player 3.
    editor->showTraceBrowser (true, 3);
    // Mode 3 lists stomp traces only, which leaves Fuzz as row 0.
    ASSERT_EQ (browser.getNumRows(), 1);
    const auto cell = browser.table.getCellPosition (1, 0, true);
    // The cell's position is relative to the table, while the click takes coordinates of the
    // window's root.
    window.doubleClick (window.root().getLocalPoint (&browser.table, cell.getCentre()).toFloat());
    EXPECT_EQ (traceName ("TracerStomp3Trace"), "Fuzz");

    // Up with no row selected loads the last row; the amp's step switches to the amp traces.
    browser.table.deselectAllRows();
    browser.table.grabKeyboardFocus();
    EXPECT_TRUE (browser.keyPressed (juce::KeyPress (juce::KeyPress::upKey), &browser.table));
    EXPECT_EQ (browser.table.getSelectedRow(), 0);
    // With the bypass on, no question can hold up the amp load that follows.
    setBypass (1);
    // Starts from a stomp slot's mode, so the change to 4 is visible. Stepping back then lands on
    // the last of the three amp traces, row 2, and "Amp + Cab" counts as one of them.
    browser.filterMode = 2;
    browser.actionListenerCallback ("PreviousNeuralAmpTrace");
    EXPECT_EQ (browser.filterMode, 4);
    EXPECT_EQ (browser.table.getSelectedRow(), 2);
    EXPECT_EQ (traceName ("TracerAmpTrace"), "Full");

    // The traces manager's load goes through the window's load.
    auto& banks = processor.getNeuralTraceManager().traceBanks;
    const int pedals = banks.findBankIndex ("Pedals");
    // The manager passes indices and no player; a stomp trace then goes to player 1.
    editor->getSidebar().tracesManager.loadProgram (pedals, banks.getBank (pedals).findProgramIndex ("Fuzz"));
    EXPECT_EQ (traceName ("TracerStomp1Trace"), "Fuzz");
    EXPECT_EQ (browser.selectedTraceName, "Fuzz");

    // A change of the library through the traces manager rebuilds the rows.
    addTraceBank (processor, "More", { { "Octave", "Stomp", "uuid-octave" } });
    editor->getSidebar().tracesManager.onLibraryChanged();
    // Five is the unfiltered count: three amp traces, Fuzz and Octave.
    EXPECT_EQ (browser.getNumRows(), 5);
}

TEST_F (TraceLoadingTest, AfterAPresetLoadTheFittingBrowserShows)
{
    // A preset of an unknown pack: the preset browser says why.
    loadPreset();
    editor->showPresetBrowser (false);
    editor->onProgramLoaded();
    EXPECT_TRUE (editor->getPresetBrowser().isVisible());
    EXPECT_FALSE (editor->getTraceBrowser().isVisible());

    // With a stomp trace in the preset the trace browser shows, unfiltered.
    editor->getTraceBrowser().filterMode = 3;
    // The pack is still unknown, yet the stomp trace decides which browser shows. The filter left
    // at 3 has to fall back to 0.
    editor->applyNeuralTrace ("Pedals", "Fuzz", 1);
    editor->onProgramLoaded();
    EXPECT_TRUE (editor->getTraceBrowser().isVisible());
    EXPECT_FALSE (editor->getPresetBrowser().isVisible());
    EXPECT_EQ (editor->getTraceBrowser().filterMode, 0);

    // An amp trace is selected by its uuid.
    editor->applyNeuralTrace ("Amps", "Bassman", 4);
    // Reads the state the load has just stored, so it must come after applyNeuralTrace.
    editor->onProgramLoaded();
    EXPECT_EQ (editor->getTraceBrowser().requestedTraceId, "uuid-bassman");
    EXPECT_EQ (editor->getTraceBrowser().selectedTraceName, "Bassman");
    EXPECT_FALSE (editor->getPresetBrowser().isVisible());
}

TEST (TraceFileNames, CreateLegalFileName)
{
    const struct
    {
        const char* name;
        // The first case loses its outer spaces, leading dots, colon and question mark but keeps
        // the inner dot. A trailing dot stays, as in "a.b.", and a name of dots alone becomes
        // empty, which callers must expect.
        const char* file;
    } cases[] = { { " ..my:song?.x ", "mysong.x" }, { "...", "" }, { ".", "" }, { "", "" }, { "a.b.", "a.b." },
                  { "Default", "Default" } };
    for (const auto& c : cases)
        EXPECT_EQ (KorvelProfilerAudioProcessorEditor::createLegalFileName (c.name), c.file) << c.name;
}

} // namespace
