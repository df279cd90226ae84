// The user presets manager on the real processor: selections and loads through it, the undo
// and learn entries of its menus, and the page with a menu as a picture.

#include <atomic>
#include <thread>

#include "ManagerTestSupport.h"
#include "support/AudioThreadGuard.h"
#include "framework/juce_ext/AudioApplicationUndo.h"
#include "framework/juce_ext/FileManagerName.h"
#include "framework/midi/MidiLearnHandler.h"
#include "framework/properties/PluginProperties.h"
#include "support/ui/Snapshot.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/manager/UserPresetsManagerComponent.h"

namespace ManagerTesting
{
namespace
{
using Korvel::KorvelLookAndFeel;
using Korvel::UserPresetsManagerComponent;
using Korvel::Testing::pumpPendingMessages;
using Tavrin::MidiBinding;

juce::String text (const Tavrin::String& s) { return Tavrin::juce_ext::toJuce (s); }

// Gives each test a processor of its own with two extra folders in its banks, "Live" with X and Y
// and "Amps" with Z. All three presets start with the same parameter values, so a test can tell an
// edited preset from an untouched one by its first parameter.
class PresetsTest : public ::testing::Test
{
protected:
    // Members are built from top to bottom and destroyed in reverse. The resources, the GUI and
    // the recorder therefore exist before the processor and outlast it, and banks must stay below
    // the processor it refers to.
    Korvel::Testing::BuiltResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    Korvel::Testing::SeamRecorder seams;
    Korvel::KorvelProfilerAudioProcessor processor;
    Tavrin::ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    juce::AudioBuffer<float> buffer { 2, 64 };
    // The first parameter's value before any edit; the tests compare against it after a revert or
    // an undo.
    float stored = 0.0f;

    PresetsTest()
    {
        seams.setShowing (true);
        processor.setPlayConfigDetails (2, 2, 48000.0, 64);
        processor.prepareToPlay (48000.0, 64);
        // The banks belong to the processor's model, so its lock is held from here to the end of
        // the constructor.
        const juce::ScopedLock lock (processor.getModelLock());
        const auto root = Tavrin::juce_ext::toJuce (PluginProperties::getUserPresetsFolder());
        // A copy of the current program serves as the template for both banks and all presets,
        // which gives them the same parameters and starting values.
        Tavrin::Program schema ("Default", *banks.getCurrentProgram());
        stored = schema.getParameter (0).value;
        for (const auto& [folder, presets] : { std::pair<const char*, juce::StringArray> { "Live", { "X", "Y" } },
                                               std::pair<const char*, juce::StringArray> { "Amps", { "Z" } } })
        {
            Tavrin::ProgramBank bank (folder, schema, banks.getDescriptor());
            for (const auto& name : presets)
            {
                const auto file = root.getChildFile (folder).getChildFile (name + ".kvup");
                file.getParentDirectory().createDirectory();
                // The file only has to exist. The preset's values come from the schema copy in
                // memory, not from this text.
                file.replaceWithText ("{}");
                Tavrin::Program preset (Tavrin::juce_ext::fromJuce (name), schema);
                // Ties the preset in memory to the file just written, as if it had been read from
                // there.
                preset.setSourceFile (Tavrin::juce_ext::fromJuce (file.getFullPathName()));
                bank.addProgram (preset, false);
            }
            banks.addProgramBank (bank, false);
        }
    }

    // Indices are looked up by name on each use, because adding banks or presets may shift them.
    int bank (const char* name) const { return banks.findBankIndex (name); }
    // The folder must exist: its index goes into getBank() without a check.
    int preset (const char* folder, const char* name) const
    {
        return banks.getBank (bank (folder)).findProgramIndex (name);
    }
    // Reads the copy held in the bank. The tests compare it with readCurrentProgram() to see that
    // both were reverted.
    float valueOf (const char* folder, const char* name) const
    {
        return banks.getBank (bank (folder)).getProgram (preset (folder, name)).getParameter (0).value;
    }
    // A host-like change of the first parameter: one gesture, so one step of undo.
    void edit (float value)
    {
        auto* parameter = processor.getHostParameter (0);
        ASSERT_NE (parameter, nullptr);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
        // Carries out what the change left for the message thread, so the bank's copy already
        // shows the new value when edit() returns.
        processor.processPendingMessageThreadWork();
    }
    // Plays one block with the message at its first sample, then does the work the block left for
    // the message thread. Both halves run on the calling thread, so the effect can be checked
    // right after.
    void play (const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        processor.processBlock (buffer, midi);
        processor.handlePendingAudioThreadWork();
    }
    // The lines of the last menu after its "Paste Settings" (current preset) or reveal item.
    juce::StringArray tailOfLastMenu() const
    {
        // In these lines a leading "-" marks a disabled entry and "--" a separator, which is why
        // "Paste Settings" is searched for in two spellings.
        auto lines = describe (seams.menus().back());
        int from = lines.indexOf ("Paste Settings");
        if (from < 0)
            from = lines.indexOf ("-Paste Settings");
        if (from < 0)
            from = lines.indexOf (Tavrin::juce_ext::revealInFileManagerText());
        lines.removeRange (0, from + 1);
        return lines;
    }
};
} // namespace

TEST_F (PresetsTest, LoadingGoesThroughTheProcessorAndDiscardsUnsavedEdits)
{
    UserPresetsManagerComponent manager (processor);
    manager.loadProgram (bank ("Live"), preset ("Live", "X"));
    ASSERT_EQ (banks.getCurrentBankIndex(), bank ("Live"));
    ASSERT_EQ (text (banks.getCurrentProgram()->getName()), "X");

    // Picks a value far from the stored one, whichever half that lies in: 0.3 gives 0.9 and 0.7
    // gives 0.1. The difference is at least 0.4, so an edit cannot be mistaken for the original.
    const float edited = stored < 0.5f ? 0.9f : 0.1f;
    // X edited, then Y of the same folder and Z of another, then X again: X's stored values.
    for (const char* folder : { "Live", "Amps" })
    {
        SCOPED_TRACE (folder);
        // X is current here in both rounds, because each round ends by loading it again.
        edit (edited);
        // Fatal, since the check for the reverted value further down would prove nothing if the
        // edit had never reached the bank.
        ASSERT_FLOAT_EQ (valueOf ("Live", "X"), edited);
        ASSERT_TRUE (banks.getCurrentProgram()->isModified());
        const char* other = juce::String (folder) == "Live" ? "Y" : "Z";
        manager.loadProgram (bank (folder), preset (folder, other));
        EXPECT_EQ (text (banks.getCurrentProgram()->getName()), other);
        manager.loadProgram (bank ("Live"), preset ("Live", "X"));
        EXPECT_EQ (text (banks.getCurrentProgram()->getName()), "X");
        // The edit must be gone from the bank's copy, and below also from the program the
        // processor is running.
        EXPECT_FLOAT_EQ (valueOf ("Live", "X"), stored);
        EXPECT_FALSE (banks.getCurrentProgram()->isModified());
        EXPECT_FLOAT_EQ (processor.readCurrentProgram()->getParameter (0).value, stored);
    }
    // The current preset loaded again, after an edit, reverts and reloads.
    edit (edited);
    manager.loadProgram (bank ("Live"), preset ("Live", "X")); // as a double click does
    EXPECT_FLOAT_EQ (valueOf ("Live", "X"), stored);
    EXPECT_FLOAT_EQ (processor.readCurrentProgram()->getParameter (0).value, stored);
}

TEST_F (PresetsTest, MenusAddUndoRedoAndLearnEntriesInTheirOrder)
{
    UserPresetsManagerComponent manager (processor);
    manager.loadProgram (bank ("Live"), preset ("Live", "X"));
    // Loading may have left steps in the history. Emptying it makes both entries start out
    // disabled.
    processor.getUndoRedoHandler().clear();
    const char* learn[] = { "MIDI Learn - Next Preset", "MIDI Learn - Previous Preset", "MIDI Learn - This Preset" };
    // Builds the expected end of a menu: the given lines, the three learn entries, then the
    // separator and "Close All Folders" that both kinds of menu share.
    auto lines = [&] (std::initializer_list<const char*> before)
    {
        juce::StringArray out;
        for (auto* l : before)
            out.add (l);
        for (auto* l : learn)
            out.add (l);
        out.add ("--");
        out.add ("Close All Folders");
        return out;
    };

    manager.showPopupMenuForItem (bank ("Live"), preset ("Live", "X"), false);
    pumpPendingMessages();
    EXPECT_EQ (tailOfLastMenu(), lines ({ "--", "-Undo", "-Redo", "--" }));
    // Y is not the current preset, so its menu has no undo entries at all, not even disabled ones.
    manager.showPopupMenuForItem (bank ("Live"), preset ("Live", "Y"), false);
    pumpPendingMessages();
    EXPECT_EQ (tailOfLastMenu(), lines ({ "--" }));

    // Undo and redo follow the history, through the menu's answers.
    const float edited = stored < 0.5f ? 0.9f : 0.1f;
    edit (edited);
    // answer is the item to choose, undo and redo are the lines expected before choosing it, and
    // value is what the preset holds afterwards.
    struct Step
    {
        int answer;
        const char *undo, *redo;
        float value;
    };
    // The order matters: there is something to redo only because the first step undid the edit.
    for (const auto& step : { Step { UserPresetsManagerComponent::undoItem, "Undo", "-Redo", stored },
                              Step { UserPresetsManagerComponent::redoItem, "-Undo", "Redo", edited } })
    {
        // Opened once without an answer, just to record its lines; the second opening below
        // carries out the choice.
        manager.showPopupMenuForItem (bank ("Live"), preset ("Live", "X"), false);
        pumpPendingMessages();
        const auto lines = describe (seams.menus().back());
        EXPECT_TRUE (lines.contains (step.undo)) << lines.joinIntoString (", ");
        seams.answerMenuWith (step.answer);
        manager.showPopupMenuForItem (bank ("Live"), preset ("Live", "X"), false);
        pumpPendingMessages();
        // The value has been through the history and back, so a small rounding difference is
        // allowed.
        EXPECT_NEAR (valueOf ("Live", "X"), step.value, 1.0e-4f);
    }

    // A preset filed anew leaves nothing to undo.
    ASSERT_TRUE (processor.getUndoRedoHandler().canUndo());
    // The redo above left a step in the history, so storing the preset has something to clear.
    ASSERT_TRUE (manager.storeNewProgram (*banks.getCurrentProgram(), bank ("Live"), "Fresh", false, true).wasOk());
    EXPECT_FALSE (processor.getUndoRedoHandler().canUndo());
    EXPECT_EQ (text (banks.getCurrentProgram()->getName()), "Fresh");
}

// Takes each learn entry from the menu through to a stored binding: the choice arms the learning,
// and the first controller message completes it.
TEST_F (PresetsTest, LearnEntriesArmGlobalPresetTargets)
{
    UserPresetsManagerComponent manager (processor);
    auto* handler = processor.getMidiLearnHandler();
    ASSERT_NE (handler, nullptr);
    const int live = bank ("Live"), y = preset ("Live", "Y");

    // Results that are no entry of this page arm nothing.
    for (int other : { 0, 6, 0x4000, 0x4003 })
    {
        // Calls the handler directly with numbers outside the page's entries, among them 0, which
        // JUCE returns for a menu closed without a choice.
        manager.handleExtraMenuItem (other, live, y);
        EXPECT_FALSE (processor.isMidiLearning()) << other;
    }
    struct Case
    {
        int item, target, controller;
    };
    // Each case uses its own controller, so a binding left from an earlier case cannot satisfy the
    // lookup of a later one.
    for (const auto& c : { Case { UserPresetsManagerComponent::learnNextItem, MidiBinding::PresetNext, 20 },
                           Case { UserPresetsManagerComponent::learnPreviousItem, MidiBinding::PresetPrevious, 21 },
                           Case { UserPresetsManagerComponent::learnThisItem, MidiBinding::PresetUserSelected, 22 } })
    {
        SCOPED_TRACE (c.item);
        seams.answerMenuWith (c.item);
        manager.showPopupMenuForItem (live, y, false);
        pumpPendingMessages();
        ASSERT_TRUE (processor.isMidiLearning());
        // A single block with one message on channel 1 is enough: learning has ended when play()
        // returns.
        play (juce::MidiMessage::controllerEvent (1, c.controller, 100));
        EXPECT_FALSE (processor.isMidiLearning());
        const auto* binding = handler->findBinding (1, MidiBinding::ControlChange, c.target, c.controller);
        ASSERT_NE (binding, nullptr);
        EXPECT_FLOAT_EQ (binding->minimum, 0.0f);
        EXPECT_FLOAT_EQ (binding->maximum, 1.0f);
        EXPECT_FALSE (binding->tap);
        // Only this target needs to know which preset it means. It is stored by folder and preset
        // name, not by index.
        if (c.target == MidiBinding::PresetUserSelected)
        {
            EXPECT_EQ (text (binding->data.getProperty ("Bank").toString()), "Live");
            EXPECT_EQ (text (binding->data.getProperty ("Preset").toString()), "Y");
        }
    }
    // Global: loading another preset keeps them.
    manager.loadProgram (bank ("Amps"), preset ("Amps", "Z"));
    EXPECT_NE (handler->findBinding (1, MidiBinding::ControlChange, MidiBinding::PresetUserSelected, 22), nullptr);
}

namespace
{
// A recorded menu drawn with the look's own menu painting, as the desktop would show it.
class MenuPicture final : public juce::Component
{
public:
    // Keeps the top level only, since entries of submenus would not be visible in an open menu.
    // The height counts each separator as a full row although paint() gives it half. With rows of
    // 22, ten entries of which two are separators make 228 high but end at 202, leaving some plain
    // background at the bottom.
    MenuPicture (const Korvel::Testing::SeamRecorder::MenuRequest& request, int itemHeight) : height (itemHeight)
    {
        for (const auto& item : request.items())
            if (item.depth == 0)
                items.push_back (item);
        setSize (juce::roundToInt ((float)itemHeight * 9.0f), (int)items.size() * itemHeight + 8);
    }
    void paint (juce::Graphics& g) override
    {
        auto& look = getLookAndFeel();
        look.drawPopupMenuBackground (g, getWidth(), getHeight());
        // Half of the 8 pixels added to the height, as a margin above the first row.
        int y = 4;
        for (const auto& item : items)
        {
            const int h = item.separator ? height / 2 : height;
            // No row is drawn as highlighted, and there are no shortcut texts, icons or special
            // colours, so the picture does not depend on a mouse position.
            look.drawPopupMenuItem (g, { 0, y, getWidth(), h }, item.separator, item.enabled, false, item.ticked,
                                    item.subMenu, item.text, {}, nullptr, nullptr);
            y += h;
        }
    }

private:
    // Copies of the entries, so the picture does not need the recorder's request to stay alive.
    std::vector<Korvel::Testing::SeamRecorder::MenuItem> items;
    int height;
};

// Puts the page and its menu side by side in one component, so that a single picture shows both.
// It does not own them; they have to exist while it is drawn.
class PageAndMenu final : public juce::Component
{
public:
    PageAndMenu (juce::Component& page, MenuPicture& menu)
    {
        setSize (page.getWidth() + menu.getWidth(), std::max (page.getHeight(), menu.getHeight()));
        addAndMakeVisible (page);
        addAndMakeVisible (menu);
        menu.setTopLeftPosition (page.getWidth(), 0);
    }
    // Fills the area that the shorter of the two leaves free.
    void paint (juce::Graphics& g) override { g.fillAll (KorvelLookAndFeel::getInstance().getBackgroundColour()); }
};
} // namespace

// Compares the page and its menu with stored pictures, in both themes at normal size and in the
// dark one also smaller and larger.
TEST_F (PresetsTest, ThePageWithACurrentModifiedPresetAndItsMenu)
{
    // The look is shared by the whole process, so the theme found here is put back at the end.
    const auto theme = KorvelLookAndFeel::getInstance().getTheme();
    struct Shot
    {
        const char* theme;
        float scale;
    };
    for (const auto& shot :
         { Shot { "Dark", 1.0f }, Shot { "Light", 1.0f }, Shot { "Dark", 0.75f }, Shot { "Dark", 1.25f } })
    {
        SCOPED_TRACE (juce::String (shot.theme) + " " + juce::String (shot.scale));
        KorvelLookAndFeel::getInstance().setTheme (shot.theme);
        // Made anew in each round, after the theme is set, so nothing is carried over from the
        // colours of the round before.
        UserPresetsManagerComponent manager (processor);
        // Also throws away the edit of the previous round, which would otherwise remain in Y.
        manager.loadProgram (bank ("Live"), preset ("Live", "Y"));
        processor.getUndoRedoHandler().clear();
        // With the history just emptied, this leaves exactly one step: the picture shows the
        // preset as modified, Undo enabled and Redo disabled.
        edit (stored < 0.5f ? 0.9f : 0.1f);
        manager.rebuild (bank ("Live"), preset ("Live", "Y"));
        // Called by hand so that the page is up to date without waiting for a timer.
        manager.onSlowTimerTick();
        // The clipboard is the process's: filled here, whatever ran before.
        ProgramManagerComponent::copySettings (*banks.getCurrentProgram());
        manager.showPopupMenuForItem (bank ("Live"), preset ("Live", "Y"), true);
        pumpPendingMessages();
        MenuPicture menu (seams.menus().back(), 22);
        // Declared after the page and the menu, so it is destroyed before them.
        PageAndMenu picture (manager, menu);
        // Lets updates that are still queued finish before the picture is taken.
        pumpPendingMessages();
        EXPECT_TRUE (Korvel::Testing::matchesReference (
            picture, Korvel::Testing::SnapshotRequest { "user-presets", shot.theme, shot.scale }));
    }
    // Reached even when a picture differs, because the comparison uses EXPECT and does not leave
    // the test.
    KorvelLookAndFeel::getInstance().setTheme (theme);
}

} // namespace ManagerTesting

namespace ManagerTesting
{
// Learns armed from the menu while a host-like audio thread plays: only the armed flag
// crosses, the audio thread neither allocates nor locks, and every learn completes.
TEST_F (PresetsTest, LearnsArmedFromTheMenuCompleteWhileTheAudioThreadPlays)
{
    UserPresetsManagerComponent manager (processor);
    std::atomic<bool> running { true };
    // Added up by the audio thread over all its blocks and read here only after that thread has
    // ended.
    std::atomic<int64_t> allocations { 0 }, locks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 64);
            juce::MidiBuffer midi;
            // Reserves room in advance, so adding the one small event per block need not allocate.
            midi.ensureSize (64);
            int controller = 0;
            while (running.load())
            {
                // A control moved while learning, as a user answers the request; the bound
                // controls stay still afterwards, so no preset loads get in the way.
                midi.clear();
                if (processor.isMidiLearning())
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 30 + controller, 64), 0);
                // Advances with each block, whether or not an event was sent, so the number sent
                // runs from 30 to 49 and starts over. It stays clear of the controllers used in
                // the other learn test.
                controller = (controller + 1) % 20;
                // Made after the MIDI buffer is filled and renewed for each block, so it counts
                // just what processBlock() does.
                KorvelTest::AudioThreadGuard guard;
                processor.processBlock (block, midi);
                allocations += guard.allocations();
                locks += guard.locks();
            }
        });
    int completed = 0;
    for (int round = 0; round < 30; ++round)
    {
        // Round 0 takes learnThisItem, round 1 the number below it, round 2 the one below that,
        // and round 3 starts over. The three learn items must therefore have consecutive numbers
        // with learnThisItem the highest. Thirty rounds arm each of them ten times.
        seams.answerMenuWith (UserPresetsManagerComponent::learnThisItem - round % 3);
        manager.showPopupMenuForItem (bank ("Live"), preset ("Live", "X"), false);
        pumpPendingMessages();
        // The audio thread supplies the controller message, and this side keeps doing the message
        // thread's part until learning is over. A timeout leaves the loop with break and not with
        // ASSERT, because returning here would destroy a running std::thread, which terminates the
        // program.
        if (! Korvel::Testing::pumpMessagesUntil (
                [&]
                {
                    processor.handlePendingAudioThreadWork();
                    return ! processor.isMidiLearning();
                }))
            break;
        ++completed;
    }
    // Must come before join(), as the thread leaves its loop only when it sees this flag.
    running = false;
    audio.join();
    // Falls short of 30 if a round timed out, which is how the break above becomes a failure.
    EXPECT_EQ (completed, 30);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
}
} // namespace ManagerTesting
