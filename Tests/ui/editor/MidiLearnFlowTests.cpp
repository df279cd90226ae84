/*
 * Drives MIDI learn without a screen, from a click on a control to the stored binding. ControlTest
 * supplies a page with a slider, a recorder that answers its pop-up menus and a listener that
 * keeps the requests. LearnFlowTest passes the requests to a real processor instead and adds a
 * MidiLearnFlow that moves on when a test calls tick(). A learn runs in a fixed order: the menu
 * choice arms the processor, a tick shows the alert, a control change plus the processor's pending
 * work stores the binding, and the next tick removes the alert and counts a refresh. Input is
 * followed by pumpPendingMessages() before its effects are checked, because menus and modal states
 * finish through posted messages.
 */
#include "framework/midi/MidiLearnHandler.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/TemporaryUserData.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/SeamRecorder.h"
#include "ui/editor/widgets/KnobListeningValueLabel.h"
#include "ui/editor/widgets/MidiAwareControls.h"
#include "ui/editor/MidiLearnAlertWindow.h"
#include "ui/look/BackgroundJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace Korvel;
using Korvel::Testing::HeadlessWindow;
using Korvel::Testing::pumpPendingMessages;
using Korvel::Testing::SeamRecorder;
using Tavrin::MidiBinding;

#if JUCE_MAC
constexpr bool onMac = true;
#else
constexpr bool onMac = false;
#endif

// GoogleTest takes ownership of the environment, so nothing here may delete it. Registering it
// during static initialisation puts it in place before the first test starts.
const auto* const userData = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);

// A page with one learnable slider and its value label.
struct Page : juce::Component
{
    SliderMidiAware slider { juce::Slider::LinearHorizontal, "Gain" };
    KnobListeningValueLabel valueLabel;
    // Tells whether a press reached the slider as an ordinary one: it stays 0 when the menu or the
    // text entry took the click.
    int dragStarts = 0;

    Page()
    {
        setSize (200, 60);
        addAndMakeVisible (slider);
        // Added without being shown, so a visible label in a test means that the slider brought it
        // up. It lies below the slider: a point at y 15 hits the slider, one at y 50 the label.
        addChildComponent (valueLabel);
        slider.setBounds (0, 0, 200, 30);
        valueLabel.setBounds (0, 30, 200, 30);
        valueLabel.setEditable (true);
        slider.setValueLabel (&valueLabel);
        slider.onDragStart = [this] { ++dragStarts; };
    }
};

// Counts the requests a control hands over and keeps the last.
struct Listener : MidiLearnListener
{
    std::vector<MidiLearnRequest> requests;
    // Stores a copy, so a request can still be read after the control's call has returned.
    void midiLearnRequested (const MidiLearnRequest& r) override { requests.push_back (r); }
};

// The window is built on the page and must be declared after it: members are destroyed in reverse
// order, so the window goes while the page still exists.
class ControlTest : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    SeamRecorder seams;
    Listener listener;
    Page page;
    HeadlessWindow window { page };

    void learnable (int target = 7) { page.slider.setMidiLearnTarget (&listener, { target, 0.0f, 1.0f, {}, false }); }
};

TEST_F (ControlTest, RightClickFlagsChooseBetweenMenuValueEntryAndThePlainSlider)
{
    struct Case
    {
        // JUCE modifier bits added together: 1 is Shift, 2 Ctrl, 16 the left button and 32 the
        // right one. So 34 is Ctrl with the right button, and 18 is Ctrl with the left.
        int flags;
        bool learnable;
        size_t menus;
        bool editing;
        int dragStarts;
    };
    const Case cases[] = {
        { 32, true, 1, false, 0 },  // right button: the menu, on release
        { 33, true, 0, false, 1 },  // with Shift: an ordinary press
        { 34, true, 0, true, 0 },   // with Ctrl: the value label's text entry
        { 32, false, 0, false, 1 }, // nothing learnable: no menu, the slider has it
        // Ctrl + left click: the pop-up gesture of a one-button Mac, a plain press elsewhere.
        { 18, true, onMac ? 1u : 0u, false, onMac ? 0 : 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "flags " << c.flags << (c.learnable ? "" : ", no target"));
        // Each case gets its own page, so drag counts and label state start afresh. The listener
        // comes first because the slider is given a pointer to it and has to go before it.
        Listener own;
        Page p;
        HeadlessWindow w { p };
        if (c.learnable)
            p.slider.setMidiLearnTarget (&own, {});
        // The recorder is shared by all the cases and keeps earlier menus, so each case counts the
        // difference.
        const auto before = seams.menus().size();
        w.click ({ 100, 15 }, juce::ModifierKeys (c.flags));
        pumpPendingMessages();
        EXPECT_EQ (seams.menus().size() - before, c.menus);
        EXPECT_EQ (p.valueLabel.isBeingEdited(), c.editing);
        EXPECT_EQ (p.valueLabel.isVisible(), c.editing);
        EXPECT_EQ (p.dragStarts, c.dragStarts);
        EXPECT_TRUE (own.requests.empty()); // dismissed menus request nothing
    }
}

TEST_F (ControlTest, DoubleClicksResetOnlyWithTheLeftButtonAndTheWheelShowsTheLabel)
{
    learnable();
    // The right button (32) must leave the 0.2 that is set before each round, while the left one
    // (16) must bring the slider to 0.5.
    const std::pair<int, double> clicks[] = { { 32, 0.2 }, { 16, 0.5 } };
    for (const auto& [flags, expected] : clicks)
    {
        page.slider.setValue (0.2);
        window.doubleClick ({ 100, 15 }, juce::ModifierKeys (flags));
        pumpPendingMessages();
        EXPECT_DOUBLE_EQ (page.slider.getValue(), expected) << "flags " << flags;
    }

    // The label is hidden at the start of each round, so the wheel has to show it both times.
    // Leaving the slider then hides it with the flag off and keeps it with the flag on.
    for (const bool alwaysVisible : { false, true })
    {
        page.valueLabel.setVisible (false);
        page.valueLabel.alwaysVisible = alwaysVisible;
        window.wheel ({ 100, 15 }, 0.1f);
        EXPECT_TRUE (page.valueLabel.isVisible());
        window.move ({ 100, 50 }); // over the label: the slider is left
        EXPECT_EQ (page.valueLabel.isVisible(), alwaysVisible);
    }
}

TEST_F (ControlTest, MenuHoldsThePageItemsThenTheLearnItemsOnce)
{
    int pageActions = 0;
    page.slider.addMenuItem ("Reset", [&] { ++pageActions; });
    page.slider.setMidiLearnTarget (nullptr, { 7, 0.0f, 1.0f, {}, false }); // the items, no listener yet
    learnable (9); // a second call only changes the listener and the target
    // The answer has to be queued before the click that opens the menu. Choice 3 is the third text
    // listed below, the Global item, and so arrives as scope 1.
    seams.answerMenuWith (3);
    window.click ({ 100, 15 }, juce::ModifierKeys (32));
    pumpPendingMessages();

    ASSERT_EQ (seams.menus().size(), 1u);
    EXPECT_EQ (seams.menus()[0].itemTexts(),
               (juce::StringArray { "Reset", "MIDI Learn - Preset", "MIDI Learn - Global" }));
    int separators = 0;
    for (const auto& item : seams.menus()[0].items())
        separators += item.separator ? 1 : 0;
    EXPECT_EQ (separators, 2);
    EXPECT_GE (seams.menus()[0].options.getMinimumWidth(), 128);
    ASSERT_EQ (listener.requests.size(), 1u);
    EXPECT_EQ (listener.requests[0].scope, 1);
    // 9 and not 7 shows that the second call replaced the target, while the item list above shows
    // that it added no second pair of learn items.
    EXPECT_EQ (listener.requests[0].target, 9);
    EXPECT_EQ (pageActions, 0);
}

TEST_F (ControlTest, GlobalOnlyCheckerDisablesThePresetItem)
{
    learnable();
    page.slider.setMenuItemStatusChecker (MidiConfigurableControl::getGlobalOnlyMenuItemStatusChecker());
    window.click ({ 100, 15 }, juce::ModifierKeys (32));
    pumpPendingMessages();
    ASSERT_EQ (seams.menus().size(), 1u);
    for (const auto& item : seams.menus()[0].items())
    {
        if (! item.separator)
        {
            // One comparison covers both directions: the preset item must be disabled and every
            // other item must stay enabled.
            EXPECT_EQ (item.enabled, item.text != "MIDI Learn - Preset") << item.text;
        }
    }
}

TEST_F (ControlTest, ButtonsOpenTheMenuOnReleaseAndPassOtherClicks)
{
    TextButtonMidiAware button ("Tuner");
    button.setSize (80, 30);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    HeadlessWindow w { button };
    button.setMidiLearnTarget (&listener, { 0x10003, 0.0f, 1.0f, {}, false });

    w.click ({ 40, 15 }, juce::ModifierKeys (32));
    // Unlike the slider, a button has no value entry for Ctrl + right click, so the click goes
    // through and counts.
    w.click ({ 40, 15 }, juce::ModifierKeys (34));
    w.click ({ 40, 15 });
    pumpPendingMessages();
    EXPECT_EQ (seams.menus().size(), 1u);
    EXPECT_EQ (clicks, 2); // Ctrl + right click and the left click reach the JUCE button
}

//==============================================================================
// The whole hand-off: a menu choice arms the processor, a CC through its audio path completes
// the learn on its work timer, the editor's tick closes the alert and refreshes the tables.
class LearnFlowTest : public ControlTest
{
protected:
    KorvelProfilerAudioProcessor processor;
    int refreshes = 0;
    // Declared after the processor it works on, so that it is destroyed first. Being a pointer, it
    // can also be dropped in the middle of a learn or replaced by a flow with another refresh
    // callback.
    std::unique_ptr<MidiLearnFlow> flow = std::make_unique<MidiLearnFlow> (processor, page, [this] { ++refreshes; });

    // False when there is no alert, and also when one still exists but has already left its modal
    // state.
    bool asking() const { return flow->getAlert() != nullptr && flow->getAlert()->isCurrentlyModal(); }
    juce::AudioBuffer<float> buffer { 2, 64 };

    LearnFlowTest()
    {
        // Channels and block size match the buffer above, since a block may not be larger than
        // what the processor was prepared for.
        processor.setPlayConfigDetails (2, 2, 48000.0, 64);
        processor.prepareToPlay (48000.0, 64);
    }

    // Arms a learn the way a user does and stops before any tick. The menu holds just the learn
    // items here, so item 1 is the preset scope (0) and item 2 the global one (1).
    void choose (int item, int target = 7, bool tap = false)
    {
        page.slider.setMidiLearnTarget (&processor, { target, 0.0f, 1.0f, {}, tap });
        seams.answerMenuWith (item);
        window.click ({ 100, 15 }, juce::ModifierKeys (32));
        pumpPendingMessages();
    }

    // Processing the block is just the audio half. The pending work is run by hand straight after
    // it, so the learn is complete on return without waiting for a timer.
    void play (const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        processor.processBlock (buffer, midi);
        processor.handlePendingAudioThreadWork(); // the 10 ms work timer
    }

    // Null when the scope, target and controller number have no binding, which is how the tests
    // show that a learn was dropped.
    const MidiBinding* bound (int scope, int target, int number)
    {
        return processor.getMidiLearnHandler()->findBinding (scope, MidiBinding::ControlChange, target, number);
    }
};

TEST_F (LearnFlowTest, PresetLearnCompletesThroughTheProcessorAndClosesTheAlertWithinATick)
{
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();
    choose (1);
    ASSERT_TRUE (processor.isMidiLearning());
    EXPECT_EQ (flow->getAlert(), nullptr); // the next tick builds it
    flow->tick();
    ASSERT_NE (flow->getAlert(), nullptr);
    auto& alert = *flow->getAlert();
    EXPECT_TRUE (alert.isCurrentlyModal());
    EXPECT_TRUE (alert.isVisible());
    // Inside the window that asks, and no window of its own.
    EXPECT_EQ (alert.getParentComponent(), &page);
    EXPECT_FALSE (alert.isOnDesktop());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
    flow->tick();
    EXPECT_TRUE (asking()); // still asking
    EXPECT_EQ (refreshes, 0);

    play (juce::MidiMessage::controllerEvent (1, 21, 64));
    // The processor finishes the learn by itself, before the flow ticks. The tick below merely
    // notices it, removes the alert and refreshes once.
    ASSERT_FALSE (processor.isMidiLearning());
    EXPECT_NE (bound (0, 7, 21), nullptr);
    flow->tick();
    EXPECT_EQ (flow->getAlert(), nullptr);
    EXPECT_EQ (page.getNumChildComponents(), 2); // the slider and its label: the alert went
    EXPECT_EQ (refreshes, 1);
    EXPECT_EQ (flow->getState(), MidiLearnFlow::State::idle);

    flow->tick(); // nothing pending: nothing more
    EXPECT_EQ (refreshes, 1);
    EXPECT_EQ (flow->getAlert(), nullptr);
}

TEST_F (LearnFlowTest, TheRequestIsCopiedAtTheChoiceAndTapTempoForcesTap)
{
    choose (2, 0x10004, false);
    // If the flow read the slider's target at its tick instead of using the request made at the
    // choice, the binding would land on 12.
    page.slider.setMidiLearnTarget (&processor, { 12, 0.0f, 1.0f, {}, false }); // too late for this learn
    flow->tick();
    play (juce::MidiMessage::controllerEvent (1, 30, 1));
    flow->tick();
    const auto* binding = bound (1, 0x10004, 30);
    ASSERT_NE (binding, nullptr);
    // The choice passed tap as false, so this true was set for the target on the way to the
    // binding.
    EXPECT_TRUE (binding->tap);
    EXPECT_EQ (bound (1, 12, 30), nullptr);
    EXPECT_EQ (refreshes, 1);
}

TEST_F (LearnFlowTest, CancelEscapeOrAClickElsewhereDropTheLearn)
{
    // Three ways out: the Cancel button, Escape and a click outside the alert. The button's click
    // is posted, so it takes effect at the pump after the call. Escape goes through the
    // juce::Component base, where keyPressed is public, and still reaches the alert's own
    // override.
    const std::function<void (MidiLearnAlertWindow&)> dismissals[] = {
        [] (MidiLearnAlertWindow& a)
        {
            for (auto* child : a.getChildren())
                if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == "Cancel")
                    b->triggerClick();
        },
        [] (MidiLearnAlertWindow& a)
        { static_cast<juce::Component&> (a).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
        [] (MidiLearnAlertWindow& a) { a.inputAttemptWhenModal(); },
    };
    int round = 0;
    for (const auto& dismiss : dismissals)
    {
        SCOPED_TRACE (round++);
        choose (1);
        flow->tick();
        ASSERT_TRUE (asking());
        dismiss (*flow->getAlert());
        pumpPendingMessages();
        EXPECT_FALSE (asking());
        flow->tick();
        EXPECT_FALSE (processor.isMidiLearning());
        EXPECT_EQ (flow->getAlert(), nullptr);
        // Were the learn still armed, this message would complete it and bind controller 40 to
        // target 7.
        play (juce::MidiMessage::controllerEvent (1, 40, 64)); // an ordinary message again
        EXPECT_EQ (bound (0, 7, 40), nullptr);
    }
    // A dropped learn changes no binding, so none of the three rounds may refresh the tables.
    EXPECT_EQ (refreshes, 0);
}

TEST_F (LearnFlowTest, ClosingTheWindowMidLearnEndsTheAlertAndDropsTheLearn)
{
    choose (1);
    flow->tick();
    ASSERT_TRUE (asking());
    // No tick follows, so the flow's destructor alone has to remove the alert and disarm the
    // processor.
    flow.reset();
    EXPECT_EQ (page.getNumChildComponents(), 2);
    EXPECT_FALSE (processor.isMidiLearning());
    pumpPendingMessages();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

// The audio thread feeds control changes while the message thread arms learns, completes them
// and refreshes the tables from the bindings, as the window does (run under ThreadSanitizer).
TEST_F (LearnFlowTest, LearnsCompleteWhileTheTablesRefresh)
{
    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            // The thread has its own buffer, so the one in the fixture is not shared between
            // threads.
            juce::AudioBuffer<float> audioBuffer { 2, 64 };
            for (int i = 0; ! stop.load(); ++i)
            {
                juce::MidiBuffer midi;
                // Cycles through controllers 50 to 57 and values 0 to 127: at i = 130 it sends
                // controller 52 with value 2. An armed learn therefore soon meets a message.
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 50 + i % 8, i % 128), 0);
                processor.processBlock (audioBuffer, midi);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    int rows = 0;
    flow = std::make_unique<MidiLearnFlow> (processor, page,
                                            [&]
                                            {
                                                ++refreshes;
                                                auto* handler = processor.getMidiLearnHandler();
                                                for (const bool preset : { false, true })
                                                    rows += handler->getBindingMap (preset, 0).size();
                                            });
    for (int learn = 0; learn < 20; ++learn)
    {
        Tavrin::MidiLearnRequest request;
        // Even learns are preset and odd ones global, with targets 0 to 9. Learn 13 has scope 1
        // and target 3, just like learn 3, so the second ten repeat the pairs of the first.
        request.scope = learn % 2;
        request.target = learn % 10;
        processor.midiLearnRequested (request);
        // Bounded to 200 turns of at least 100 microseconds each, so a learn that does not
        // complete cannot hang the test. The pending work runs after the tick, which is why one
        // more tick follows the loop to see the completion.
        for (int spin = 0; spin < 200 && processor.isMidiLearning(); ++spin)
        {
            flow->tick();
            processor.handlePendingAudioThreadWork();
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        flow->tick();
    }
    // Must come before the join, as the audio loop has no other way to end.
    stop = true;
    audio.join();
    processor.handlePendingAudioThreadWork();
    flow->tick();
    // How many learns complete depends on thread timing, so the test asks for some refreshes and
    // some rows, not for exact counts.
    EXPECT_GT (refreshes, 0);
    EXPECT_GT (rows, 0);
    EXPECT_FALSE (asking());
}

} // namespace

namespace
{
// Unloading the plug-in while a sharing request runs: the processor stops and joins the job
// before the manager it calls goes.
TEST_F (ControlTest, TheProcessorGoingMidJobStopsAndJoinsIt)
{
    auto processor = std::make_unique<KorvelProfilerAudioProcessor>();
    std::atomic<bool> stopped { false };
    auto* job = new MyThreadWithProgressWindowSelfDestruct (
        "Uploading",
        [&]
        {
            // The job ends only when its thread is told to exit, and sets the flag after that. A
            // true flag thus means that it was signalled and ran to its end.
            while (! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (1);
            stopped = true;
        },
        &page, &processor->getBackgroundJobs());
    job->launch();
    pumpPendingMessages();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    // Nothing is pumped before the flag is read, so the destructor itself has to wait for the job.
    // The modal window may take until the next pump to go.
    processor.reset();
    EXPECT_TRUE (stopped);
    pumpPendingMessages();
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    for (auto* child : page.getChildren())
        EXPECT_EQ (dynamic_cast<juce::AlertWindow*> (child), nullptr);
}
} // namespace
