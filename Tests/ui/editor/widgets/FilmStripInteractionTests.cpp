// The film-strip widgets under synthetic mouse input, in a headless window: drags over the full
// 250 pixels, returns to the middle, the value label shown by the wheel and typed into, state
// buttons stepping on release, stars set by a click.

#include <gtest/gtest.h>

#include "StripTestSupport.h"
#include "framework/parameters/Taper.h"
#include "library/KorvelResourceLoader.h"
#include "support/MessagePump.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/SeamRecorder.h"
#include "ui/editor/widgets/FilmStripKickButton.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/FilmStripMultiStateButton.h"
#include "ui/editor/widgets/FilmStripToggleButton.h"
#include "ui/editor/widgets/IconStripSlider.h"
#include "ui/editor/widgets/ImageSlider.h"
#include "ui/editor/widgets/KnobListeningValueLabel.h"

using namespace Korvel;
using Korvel::Testing::HeadlessWindow;
using Korvel::Testing::pumpPendingMessages;
using StripTesting::frameShownAt;
using StripTesting::numberedStrip;
using StripTesting::paintAlone;

namespace
{
const juce::ModifierKeys rightClick (juce::ModifierKeys::rightButtonModifier);
// JUCE's Ctrl flag together with the right button asks for typed entry; the right button alone
// asks for the learn menu.
const juce::ModifierKeys ctrlRightClick (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys altClick (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);

// Gives the widgets a real target for setMidiLearnTarget, which the right-click tests set first.
// Requests are copied in the order they arrive.
struct Listener : MidiLearnListener
{
    std::vector<MidiLearnRequest> requests;
    void midiLearnRequested (const MidiLearnRequest& r) override { requests.push_back (r); }
};

// A page with the widget under test at (10, 260) and its value label above it, room above for
// a whole drag.
template <class Widget>
struct Page : juce::Component
{
    // The arguments go straight to the widget's constructor, so one page type serves knobs,
    // faders, buttons and stars.
    template <class... Args>
    explicit Page (Args&&... args) : widget (std::forward<Args> (args)...)
    {
        // A knob 64 high at y 260 has its centre at y 292, so a drag of 250 upwards ends at y 42,
        // still on the page.
        setSize (300, 330);
        addAndMakeVisible (widget);
        widget.setTopLeftPosition (10, 260);
        // Added without being made visible, so that a test which finds the label visible knows the
        // widget has shown it.
        addChildComponent (label);
        label.setBounds (10, 230, 64, 20);
    }

    // In the page's coordinates, the ones the tests hand to the window. It is worked out on each
    // call, so a test that moves or resizes the widget must ask for it afterwards.
    juce::Point<float> centre() const { return widget.getBounds().getCentre().toFloat(); }

    Widget widget;
    KnobListeningValueLabel label;
};

// What the tests share: a recorder for the menus that get opened, a target for learn requests and
// a mapper for label texts. GoogleTest makes a new fixture for each test, so menu counts start
// from nothing.
class InteractionTest : public ::testing::Test
{
protected:
    // Declared first, so it is built before the other members and destroyed after them.
    Testing::HeadlessGui gui;
    Testing::SeamRecorder seams;
    Listener listener;
    // 0 to 100 %, no decimals.
    Tavrin::ParameterTextToValueMapper percent { Tavrin::TaperType::None, 0, "%", 0.0f, 100.0f };
};
} // namespace

// Full travel is 250 pixels whatever the knob's size. The widget starts at 0.0, and each drag
// starts again from the centre and adds to the value the last one left.
TEST_F (InteractionTest, A129FrameKnobCoversItsRangeOver250Pixels)
{
    Page<FilmStripKnob> page (numberedStrip (129, 64, 64), 129, false, "Gain");
    HeadlessWindow window (page);
    const auto c = page.centre();
    int starts = 0, ends = 0;
    page.widget.onDragStart = [&] { ++starts; };
    page.widget.onDragEnd = [&] { ++ends; };

    window.dragFromTo (c, c.translated (0.0f, -125.0f), 5);
    EXPECT_NEAR (page.widget.getValue(), 0.5, 1e-9);
    // The point (20, 270) is ten pixels inside the knob, which sits at (10, 260). Half of 129
    // frames is 64.5, so frame 64 is shown.
    EXPECT_EQ (frameShownAt (window.cachedImage(), 20, 270), 64);
    // From 0.5 this drag asks for 1.5; the value is held at 1.0.
    window.dragFromTo (c, c.translated (0.0f, -250.0f), 10);
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 1.0);
    EXPECT_EQ (frameShownAt (window.cachedImage(), 20, 270), 128);
    // Beyond the end it stays there; down the whole way it is back at the first frame.
    window.dragFromTo (c, c.translated (0.0f, -40.0f));
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 1.0);
    // Exactly the full range downwards reaches 0.0 only if the 40 pixels dragged past the end were
    // not saved up.
    window.dragFromTo (c, c.translated (0.0f, 250.0f), 10);
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 0.0);
    EXPECT_EQ (frameShownAt (window.cachedImage(), 20, 270), 0);
    // Four drags, four pairs of start and end, including the one that could not change the value.
    EXPECT_EQ (starts, 4);
    EXPECT_EQ (ends, 4);
}

TEST_F (InteractionTest, DoubleClickAndAltClickReturnAKnobToTheMiddle)
{
    Page<FilmStripKnob> page (numberedStrip (129, 64, 64), 129, false, "Gain");
    HeadlessWindow window (page);
    // Away from the middle first, so that a return to 0.5 can be seen.
    page.widget.setValue (0.9);
    window.doubleClick (page.centre());
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 0.5);
    page.widget.setValue (0.1);
    // The pause keeps the next click from being counted as part of the double click before it.
    window.wait (1000);
    window.click (page.centre(), altClick);
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 0.5);
    // Not with the right button held.
    page.widget.setValue (0.1);
    window.wait (1000);
    window.doubleClick (page.centre(), rightClick);
    // The value staying at 0.1 shows that the reset belongs to the left button.
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 0.1);
}

// The label's visibility follows the wheel and the mouse leaving the knob, and alwaysVisible
// overrides the hiding.
TEST_F (InteractionTest, TheWheelShowsTheValueLabelAndLeavingHidesIt)
{
    Page<FilmStripKnob> page (numberedStrip (129, 64, 64), 129, false, "Gain");
    page.widget.setValueLabel (&page.label, percent);
    HeadlessWindow window (page);
    // The mouse is brought over the knob first, to show that hovering alone does not bring up the
    // label.
    window.move (page.centre());
    ASSERT_FALSE (page.label.isVisible());
    window.wheel (page.centre(), 50.0f / 256.0f);
    EXPECT_TRUE (page.label.isVisible());
    EXPECT_GT (page.widget.getValue(), 0.0);
    // The expected text is made from the value the knob has reached, so the test does not depend
    // on how far one wheel step goes.
    EXPECT_EQ (page.label.getText(), juce::String (juce::roundToInt (page.widget.getValue() * 100.0)) + " %");
    // This point is outside both the knob and the label above it, so the mouse has left the
    // widget.
    window.move ({ 250.0f, 100.0f });
    EXPECT_FALSE (page.label.isVisible());

    // A label set to stay stays.
    page.label.alwaysVisible = true;
    window.wheel (page.centre(), 50.0f / 256.0f);
    window.move ({ 250.0f, 100.0f });
    EXPECT_TRUE (page.label.isVisible());
}

TEST_F (InteractionTest, CtrlRightClickOpensTypedEntryOnTheBareNumber)
{
    Page<FilmStripKnob> page (numberedStrip (129, 64, 64), 129, false, "Gain");
    page.widget.setValueLabel (&page.label, percent);
    // With a learn target set, a right click has a menu it could open; without one, the check for
    // no menus further down would prove little.
    page.widget.setMidiLearnTarget (&listener, { 3, 0.0f, 1.0f, {}, false });
    // Notified synchronously, so the label has its text by the next check without messages being
    // pumped.
    page.widget.setValue (0.25, juce::sendNotificationSync);
    HeadlessWindow window (page);
    EXPECT_EQ (page.label.getText(), "25 %");

    window.down (page.centre(), ctrlRightClick);
    ASSERT_NE (page.label.getCurrentTextEditor(), nullptr);
    EXPECT_TRUE (page.label.isVisible());
    // The unit is left out of the editor: the label reads "25 %", the text to edit is "25".
    EXPECT_EQ (page.label.getCurrentTextEditor()->getText(), "25");
    window.up (page.centre());
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 0.25);
    // Runs whatever the press and release have posted. A menu opened late would show up in the
    // recorder, and an editor closed late would be gone at the check after it.
    pumpPendingMessages();
    EXPECT_TRUE (seams.menus().empty());
    ASSERT_NE (page.label.getCurrentTextEditor(), nullptr);

    auto& editor = *page.label.getCurrentTextEditor();
    // The false keeps setText from sending a text-change message; the value is taken over by the
    // return key alone.
    editor.setText ("60", false);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpPendingMessages(); // the editor hands its keys on as messages
    // 60 on a scale of 0 to 100 is 0.6. The margin allows for the mapper's range being given in
    // single precision.
    EXPECT_NEAR (page.widget.getValue(), 0.6, 1e-6);
    EXPECT_FALSE (page.label.isVisible());
}

TEST_F (InteractionTest, TheFaderDragsAndOpensTypedEntryWithTheKnobsGesture)
{
    Page<ImageSlider> page (numberedStrip (1, 44, 40), "Boost");
    // The fader is 250 high and starts at y 290, so it ends at 540; the page has to be taller than
    // its usual 330 to hold it.
    page.setSize (300, 560);
    page.widget.setTopLeftPosition (10, 290);
    page.widget.setValueLabel (&page.label, percent);
    page.widget.setMidiLearnTarget (&listener, { 5, 0.0f, 1.0f, {}, false });
    page.widget.setValue (0.0);
    HeadlessWindow window (page);

    // Taken after the fader has been moved, since centre reads the current bounds: y 415 here.
    const auto c = page.centre();
    // The drag is measured against the 250 pixels of the track, not the thumb's travel of 210: 125
    // pixels make 0.5.
    window.dragFromTo (c, c.translated (0.0f, -125.0f), 5);
    EXPECT_NEAR (page.widget.getValue(), 0.5, 1e-9);
    window.wait (1000);
    window.doubleClick (c);
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 0.5);

    // Ctrl is the command key here: Ctrl + right click opens the entry, as on the knobs.
    window.wait (1000);
    window.down (c, ctrlRightClick);
    ASSERT_NE (page.label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (page.label.getCurrentTextEditor()->getText(), "50");
    window.up (c);
    // Escape drops the entry and hides the label, where return would have taken the text over.
    page.label.getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpPendingMessages();
    EXPECT_FALSE (page.label.isVisible());

    // A plain right click opens the learn menu and moves nothing.
    window.wait (1000);
    window.click (c, rightClick);
    pumpPendingMessages();
    // The recorder has run since the start of the test, so a count of one also says that the Ctrl
    // + right click above opened no menu.
    ASSERT_EQ (seams.menus().size(), 1u);
    EXPECT_TRUE (seams.menus()[0].itemTexts().contains ("MIDI Learn - Global"));
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 0.5);

    // The wheel shows the label; leaving hides it.
    window.wheel (c, 50.0f / 256.0f);
    EXPECT_TRUE (page.label.isVisible());
    window.move ({ 250.0f, 100.0f });
    EXPECT_FALSE (page.label.isVisible());

    // Disabled, it does not follow the mouse.
    page.widget.setEnabled (false);
    // Followed, a drag of 100 pixels down would take 100 / 250 = 0.4 off the value.
    window.dragFromTo (c, c.translated (0.0f, 100.0f));
    EXPECT_GT (page.widget.getValue(), 0.5);
}

// The value moves between the middles of three equal shares, one step for each left-button
// release, and goes from the last state back to the first.
TEST_F (InteractionTest, AThreeStateButtonStepsOnReleaseAndWraps)
{
    Page<FilmStripMultiStateButton> page (numberedStrip (3, 30, 30), 3, false, "Routing");
    page.widget.setMidiLearnTarget (&listener, { 8, 0.0f, 1.0f, {}, false });
    int starts = 0, ends = 0, changes = 0;
    page.widget.onDragStart = [&] { ++starts; };
    page.widget.onDragEnd = [&] { ++ends; };
    page.widget.onValueChange = [&] { ++changes; };
    HeadlessWindow window (page);
    const auto c = page.centre();

    // The starting value 0.0 is not the middle of state 0's share, yet it counts as state 0, so
    // the first click leads to state 1.
    EXPECT_EQ (page.widget.getState(), 0);
    // From state 0 the clicks lead to states 1, 2, 0 and 1; a state's value is (k + 0.5) / 3.
    const double expected[] = { 0.5, 5.0 / 6.0, 1.0 / 6.0, 0.5 };
    for (double value : expected)
    {
        window.wait (1000);
        window.down (c);
        EXPECT_NE (page.widget.getValue(), value); // not on the press
        window.up (c);
        EXPECT_NEAR (page.widget.getValue(), value, 1e-6);
        // The point is five pixels inside the button, and the strip's frame number must equal the
        // state.
        EXPECT_EQ (frameShownAt (window.cachedImage(), 15, 265), page.widget.getState());
    }
    // Nothing has pumped messages since the first click, so four counted changes mean the callback
    // ran synchronously.
    EXPECT_EQ (changes, 4);   // each step notified at once
    EXPECT_EQ (starts, ends); // and the press's gesture closed on release

    // A drag moves nothing until the release; a double click steps twice and no more.
    window.wait (1000);
    window.down (c);
    window.drag (c.translated (0.0f, -100.0f));
    EXPECT_NEAR (page.widget.getValue(), 0.5, 1e-6);
    // The release is 100 pixels above the press and off the 30-pixel button, and it still steps.
    window.up (c.translated (0.0f, -100.0f));
    EXPECT_NEAR (page.widget.getValue(), 5.0 / 6.0, 1e-6);
    window.wait (1000);
    // Two releases: from 5/6 to 1/6 and on to 0.5.
    window.doubleClick (c);
    EXPECT_NEAR (page.widget.getValue(), 0.5, 1e-6);
    EXPECT_EQ (page.widget.getState(), 1);

    // The value 1.0 is the last state: the next is the first.
    page.widget.setValue (1.0);
    window.wait (1000);
    window.click (c);
    EXPECT_NEAR (page.widget.getValue(), 1.0 / 6.0, 1e-6);

    // A right click opens the learn menu without stepping; disabled, nothing steps.
    window.wait (1000);
    window.click (c, rightClick);
    pumpPendingMessages();
    EXPECT_EQ (seams.menus().size(), 1u);
    EXPECT_NEAR (page.widget.getValue(), 1.0 / 6.0, 1e-6);
    // The page is disabled, not the button: a JUCE component counts as disabled when its parent
    // is.
    page.setEnabled (false);
    window.wait (1000);
    window.click (c);
    EXPECT_NEAR (page.widget.getValue(), 1.0 / 6.0, 1e-6);
}

// A kick button shows its second frame while held and clicks on release; a toggle keeps its state.
// For both, a right click opens a menu and does not click.
TEST_F (InteractionTest, TwoFrameButtonsClickAndOpenTheirMenu)
{
    Page<FilmStripKickButton> kickPage (numberedStrip (2, 30, 30), "Tap");
    kickPage.widget.setMidiLearnTarget (&listener, { 0x10004, 1.0f, 2000.0f, {}, true });
    int taps = 0;
    kickPage.widget.onClick = [&] { ++taps; };
    HeadlessWindow kickWindow (kickPage);
    const auto k = kickPage.centre();
    kickWindow.down (k);
    // The picture changes on the press, while the click is still to come.
    EXPECT_EQ (frameShownAt (kickWindow.cachedImage(), 15, 265), 1);
    EXPECT_EQ (taps, 0);
    kickWindow.up (k);
    EXPECT_EQ (frameShownAt (kickWindow.cachedImage(), 15, 265), 0);
    EXPECT_EQ (taps, 1);
    kickWindow.wait (1000);
    kickWindow.click (k, rightClick);
    pumpPendingMessages();
    // Still one tap: the right click went to the menu and did not reach onClick.
    EXPECT_EQ (taps, 1);
    ASSERT_EQ (seams.menus().size(), 1u);

    Page<FilmStripToggleButton> togglePage (numberedStrip (2, 30, 30), true, "Status");
    togglePage.widget.setMidiLearnTarget (&listener, { 12, 0.0f, 1.0f, {}, false });
    HeadlessWindow toggleWindow (togglePage);
    const auto t = togglePage.centre();
    EXPECT_EQ (frameShownAt (toggleWindow.cachedImage(), 15, 265), 1); // reversed: off is frame 1
    toggleWindow.click (t);
    EXPECT_TRUE (togglePage.widget.getToggleState());
    EXPECT_EQ (frameShownAt (toggleWindow.cachedImage(), 15, 265), 0);
    toggleWindow.wait (1000);
    toggleWindow.click (t, rightClick);
    pumpPendingMessages();
    EXPECT_TRUE (togglePage.widget.getToggleState());
    // The same recorder serves both windows, so the toggle's menu is the second.
    EXPECT_EQ (seams.menus().size(), 2u);
}

// Clicks pick a star by position. Alt + click clears to 0, where the same gesture takes a knob to
// its middle.
TEST_F (InteractionTest, StarsAreSetByAClickAndClearedByAltClick)
{
    Testing::BuiltResourcesLinked resources;
    const auto icon = KorvelResourceLoader::getDrawable ("IconStar.svg");
    ASSERT_NE (icon, nullptr);
    Page<IconStripSlider> page (icon.get(), 5, juce::Colours::black, juce::Colours::black);
    page.widget.setSize (140, 20);
    int changes = 0;
    page.widget.onValueChange = [&] { ++changes; };
    HeadlessWindow window (page);
    // getIconArea counts from 1 and answers in the widget's coordinates; adding the widget's
    // position gives the page's, which the window expects.
    const auto star = [&] (int i)
    { return page.widget.getIconArea (i).getCentre() + page.widget.getPosition().toFloat(); };

    // Star 3 spans x 62 to 80 in the widget, with its centre at 71. The mouse range is 100 wide
    // from x 10, so (71 - 10) / 100 of 5 is 3.05, which lands on 3.
    window.click (star (3));
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 3.0);
    window.wait (1000);
    window.click (star (5));
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 5.0);
    window.wait (1000);
    window.click (star (1));
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 1.0);
    window.wait (1000);
    window.click (star (4), altClick);
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 0.0);
    window.wait (1000);
    // No pause before the double click: clearing has to work straight after a click on the same
    // star.
    window.click (star (2));
    window.doubleClick (star (2));
    EXPECT_DOUBLE_EQ (page.widget.getValue(), 0.0);
    // A lower bound, as the number of changes the last click and double click add is not laid down
    // here.
    EXPECT_GE (changes, 5);
}
