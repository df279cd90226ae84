/*
 * Drives a headless window with simulated mouse and keyboard input and checks which component
 * receives each event, with what position, modifiers and click count. Probes on a small board
 * append to one shared log, whose order the tests rely on. Later tests use real JUCE widgets and a
 * pop-up menu instead. Long waits between clicks keep separate presses from being counted as a
 * double click.
 */
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"

namespace
{

using namespace Korvel::Testing;

// One log entry. The position is relative to the component that received the event; key entries
// leave it at the origin with a click count of 0.
struct Event
{
    juce::String who, what;
    juce::Point<int> at;
    int mods = 0, clicks = 0;
};

// Writes every mouse and key event it receives into a shared log.
struct Probe : juce::Component
{
    Probe (const juce::String& name, std::vector<Event>& logIn) : log (logIn)
    {
        setName (name);
        setWantsKeyboardFocus (true);
    }

    void note (const juce::String& what, const juce::MouseEvent& e)
    {
        // Raw flags are stored rather than a ModifierKeys, so a test can compare every bit, mouse
        // buttons included.
        log.push_back ({ getName(), what, e.getPosition(), e.mods.getRawFlags(), e.getNumberOfClicks() });
    }

    void mouseEnter (const juce::MouseEvent& e) override { note ("enter", e); }
    void mouseExit (const juce::MouseEvent& e) override { note ("exit", e); }
    void mouseDown (const juce::MouseEvent& e) override { note ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override { note ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override { note ("up", e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { note ("double", e); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override
    {
        // The amount becomes part of the text with two decimals: a delta of 0.5 is logged as
        // "wheel 0.50".
        note ("wheel " + juce::String (w.deltaY, 2), e);
    }
    bool keyPressed (const juce::KeyPress& key) override
    {
        log.push_back ({ getName(), "key " + key.getTextDescription(), {}, key.getModifiers().getRawFlags(), 0 });
        // Returning true consumes the key. Otherwise JUCE would offer it to the parent, and a key
        // sent to "inner" would be logged again by "right".
        return true;
    }

    std::vector<Event>& log;
};

// 200 x 100: "left" and "right" halves, "inner" at (20, 20) inside "right", and a decoration
// over "left" that lets clicks through.
struct Board : juce::Component
{
    // Must stay above the probes: they hold a reference to it, and members are destroyed in
    // reverse order, so the log outlives them.
    std::vector<Event> log;
    Probe left { "left", log }, right { "right", log }, inner { "inner", log };
    juce::Component decoration;

    Board()
    {
        addAndMakeVisible (left);
        addAndMakeVisible (right);
        right.addAndMakeVisible (inner);
        addAndMakeVisible (decoration);
        // The decoration is added last and lies on top of "left", so without this it would take
        // the clicks meant for that probe. The second false covers any children it might have.
        decoration.setInterceptsMouseClicks (false, false);
        setSize (200, 100);
        left.setBounds (0, 0, 100, 100);
        right.setBounds (100, 0, 100, 100);
        inner.setBounds (20, 20, 30, 30);
        decoration.setBounds (0, 0, 100, 100);
    }

    // Matches the whole text, so a wheel entry is found only with its amount included. The names
    // come back in the order the events arrived.
    std::vector<juce::String> seen (const juce::String& what) const
    {
        std::vector<juce::String> out;
        for (const auto& e : log)
            if (e.what == what)
                out.push_back (e.who);
        return out;
    }
};

TEST (HeadlessWindow, PressesReachTheChildUnderThemFromTheRoot)
{
    HeadlessGui gui;
    Board board;
    // Declared after the board so that it is destroyed first, while its content still exists.
    HeadlessWindow window (board);

    EXPECT_EQ (window.componentAt ({ 50, 50 }), &board.left);
    // "right" starts at x = 100 and "inner" at (20, 20) inside it, so "inner" covers x 120 to 149
    // and y 20 to 49 of the window.
    EXPECT_EQ (window.componentAt ({ 130, 30 }), &board.inner);
    // JUCE reports a component as showing only when its topmost parent has a peer, so this also
    // checks that the window has one.
    EXPECT_TRUE (board.inner.isShowing());

    window.click ({ 50, 50 });
    window.wait (1000);
    window.click ({ 130, 30 });
    window.wait (1000);
    window.click ({ 190, 90 });
    EXPECT_EQ (board.seen ("down"), (std::vector<juce::String> { "left", "inner", "right" }));
    EXPECT_EQ (board.seen ("up"), (std::vector<juce::String> { "left", "inner", "right" }));
    // Positions are the child's own; entering one child leaves the other.
    const auto innerDown = std::find_if (board.log.begin(), board.log.end(),
                                         [] (const Event& e) { return e.who == "inner" && e.what == "down"; });
    EXPECT_EQ (innerDown->at, juce::Point<int> (10, 10));
    EXPECT_EQ (board.seen ("enter"), (std::vector<juce::String> { "left", "inner", "right" }));
    // "right" has no exit because the pointer is still over it after the last click.
    EXPECT_EQ (board.seen ("exit"), (std::vector<juce::String> { "left", "inner" }));
}

TEST (HeadlessWindow, DragsStayWithThePressedChildAndDoubleClicksCount)
{
    HeadlessGui gui;
    Board board;
    HeadlessWindow window (board);

    // The path crosses the border at x = 100, yet all three drag steps must go to "left", where
    // the press began.
    window.dragFromTo ({ 30, 30 }, { 150, 60 }, 3);
    EXPECT_EQ (board.seen ("drag"), (std::vector<juce::String> { "left", "left", "left" }));
    // The release goes to the pressed child too; then the pointer leaves it for the other.
    EXPECT_EQ (board.seen ("up"), (std::vector<juce::String> { "left" }));
    const auto up = std::find_if (board.log.begin(), board.log.end(), [] (const Event& e) { return e.what == "up"; });
    // "left" sits at the window's origin, so its own coordinates equal the window's, here well
    // beyond its width of 100.
    EXPECT_EQ (up->at, juce::Point<int> (150, 60));
    EXPECT_EQ (board.log.back().who, "right");
    EXPECT_EQ (board.log.back().what, "enter");

    board.log.clear();
    window.wait (1000);
    window.doubleClick ({ 130, 30 });
    EXPECT_EQ (board.seen ("double"), (std::vector<juce::String> { "inner" }));
    std::vector<int> clicks;
    for (const auto& e : board.log)
        if (e.what == "down")
            clicks.push_back (e.clicks);
    // The second press already carries a count of 2; the "double" entry comes in addition to the
    // two "down" entries.
    EXPECT_EQ (clicks, (std::vector<int> { 1, 2 }));

    // Clicks farther apart than JUCE's double-click time stay single.
    board.log.clear();
    window.wait (1000);
    window.click ({ 130, 30 });
    window.wait (1000);
    window.click ({ 130, 30 });
    EXPECT_TRUE (board.seen ("double").empty());
}

TEST (HeadlessWindow, RawModifierFlagsArriveAsGiven)
{
    HeadlessGui gui;
    Board board;
    HeadlessWindow window (board);

    // 33, 34 and 40 are 32 plus 1, 2 and 8, so a lost or added bit shows up as a different number.
    for (int flags : { 16, 32, 33, 34, 40 })
    {
        board.log.clear();
        window.wait (1000);
        window.click ({ 130, 30 }, juce::ModifierKeys (flags));
        // Without this check the loop below would pass on an empty log.
        ASSERT_EQ (board.seen ("down").size(), 1u) << flags;
        for (const auto& e : board.log)
        {
            if (e.what == "down" || e.what == "up")
            {
                EXPECT_EQ (e.mods, flags) << e.what;
            }
        }
    }
    // JUCE keeps the current modifiers in a static, so a button left down here would carry over
    // into later tests.
    EXPECT_FALSE (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());
}

TEST (HeadlessWindow, WheelAndKeysReachTheirTargets)
{
    HeadlessGui gui;
    Board board;
    HeadlessWindow window (board);

    window.wheel ({ 130, 30 }, 0.5f);
    ASSERT_FALSE (board.log.empty());
    EXPECT_EQ (board.log.back().who, "inner");
    EXPECT_EQ (board.log.back().what, "wheel 0.50");

    // A click gives keyboard focus; keys go to the focused child.
    window.click ({ 150, 80 });
    // The point (150, 80) lies in "right" below "inner"; passing false excludes focus held by a
    // child.
    EXPECT_TRUE (board.right.hasKeyboardFocus (false));
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (window.key (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z')));
    EXPECT_EQ (board.log.back().who, "right");
    EXPECT_EQ (board.log.back().what, "key ctrl + Z");
    EXPECT_EQ (board.log.back().mods, (int)juce::ModifierKeys::ctrlModifier);
}

TEST (HeadlessWindow, JuceWidgetsAnswerAsInAWindow)
{
    HeadlessGui gui;
    juce::Component page;
    page.setSize (300, 120);
    juce::TextButton button ("Go");
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::TextEditor editor;
    juce::ComboBox combo;
    page.addAndMakeVisible (button);
    page.addAndMakeVisible (slider);
    page.addAndMakeVisible (editor);
    page.addAndMakeVisible (combo);
    button.setBounds (0, 0, 100, 30);
    slider.setBounds (0, 40, 300, 20);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.0);
    editor.setBounds (0, 70, 150, 24);
    combo.setBounds (160, 70, 120, 24);
    int clicks = 0, comboClicks = 0;
    button.onClick = [&] { ++clicks; };
    HeadlessWindow window (page);

    window.click ({ 50, 15 });
    EXPECT_EQ (clicks, 1);
    window.wait (1000);
    window.dragFromTo ({ 10, 50 }, { 290, 50 });
    // A lower bound rather than an exact value, since the slider's track may be inset from its
    // bounds.
    EXPECT_GT (slider.getValue(), 0.9);

    window.click ({ 70, 82 });
    EXPECT_TRUE (editor.hasKeyboardFocus (true));
    window.type ("Riff");
    window.key (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (editor.getText(), "Rif");

    // The combo's label takes the click and passes it on through its mouse listener.
    struct Counter : juce::MouseListener
    {
        int& count;
        explicit Counter (int& c) : count (c) {}
        void mouseDown (const juce::MouseEvent&) override { ++count; }
    } counter (comboClicks);
    // Passing true also delivers events from nested children; without it a press on the label
    // would not reach the counter.
    combo.addMouseListener (&counter, true);
    window.wait (1000);
    window.down ({ 200, 82 });
    EXPECT_EQ (comboClicks, 1);
    // The counter is destroyed before the combo, which would otherwise keep a dangling pointer to
    // it.
    combo.removeMouseListener (&counter);
}

TEST (HeadlessWindow, JuceOwnPopUpsOpenAndCloseWithoutADisplay)
{
    HeadlessGui gui;
    const auto* screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (screen, nullptr);
    EXPECT_EQ (screen->totalArea, juce::Rectangle<int> (0, 0, 1920, 1080));

    // A combo opens its list itself, not through the seams: it must not need a screen.
    juce::ComboBox combo;
    combo.addItem ("One", 1);
    combo.addItem ("Two", 2);
    combo.setSize (120, 24);
    HeadlessWindow window (combo);
    window.click ({ 50, 12 });
    // The menu opens and closes through queued messages, so the queue has to run before the state
    // is checked.
    pumpMessages (100);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);
    EXPECT_FALSE (combo.isPopupActive());
    // An open menu is a desktop component of its own, so one left behind would raise this count.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 1); // the window alone
}

} // namespace
