/*
 * Tests the recorder that takes the place of the desktop seams: while a SeamRecorder lives,
 * Korvel::desktopSeams() returns it, and it records each request for a menu, chooser or box and
 * replies from a script. Replies reach the callbacks only when pending messages are pumped, so a
 * test scripts the reply, makes the request, pumps, and then checks. A small component that opens
 * a menu on a right click plays the part of the window's controls.
 */
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/SeamRecorder.h"

namespace
{

using namespace Korvel::Testing;

// Opens its menu on a right click, through the seam, as the window's controls do.
struct MenuOwner : juce::Component, juce::SettableTooltipClient
{
    // Starts at -1 because a dismissed menu reports 0, so "no reply yet" and "dismissed" stay
    // apart.
    int chosen = -1;
    int actions = 0;

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! e.mods.isRightButtonDown())
            return;
        juce::PopupMenu menu;
        menu.addItem (1, "MIDI Learn - Preset");
        menu.addItem (2, "MIDI Learn - Global");
        menu.addSeparator();
        juce::PopupMenu more;
        // Carries both an ID and an action of its own, so choosing 7 has to run the action as well
        // as the menu's callback.
        more.addItem (juce::PopupMenu::Item ("Forget").setID (7).setAction ([this] { ++actions; }));
        more.addItem (8, "Disabled", false);
        menu.addSubMenu ("More", more);
        // The reply comes after mouseUp has returned, when the component may already be gone; the
        // SafePointer turns null then and the reply is dropped.
        Korvel::desktopSeams().showMenu (menu, juce::PopupMenu::Options().withTargetComponent (this),
                                         [safe = juce::Component::SafePointer<MenuOwner> (this)] (int id)
                                         {
                                             if (safe != nullptr)
                                                 safe->chosen = id;
                                         });
    }
};

TEST (SeamRecorder, AnswersAMenuWithTheScriptedIdLaterOnTheMessageThread)
{
    HeadlessGui gui;
    SeamRecorder seams;
    EXPECT_EQ (&Korvel::desktopSeams(), &seams);
    MenuOwner owner;
    owner.setSize (50, 20);
    HeadlessWindow window (owner);

    seams.answerMenuWith (2);
    window.click ({ 10, 10 }, juce::ModifierKeys (32));
    ASSERT_EQ (seams.menus().size(), 1u);
    EXPECT_EQ (owner.chosen, -1); // never inside the call
    pumpPendingMessages();
    EXPECT_EQ (owner.chosen, 2);
    // The texts come as one flat list: the sub-menu's items are included, while its title "More"
    // and the separator are not.
    EXPECT_EQ (seams.menus()[0].itemTexts(),
               (juce::StringArray { "MIDI Learn - Preset", "MIDI Learn - Global", "Forget", "Disabled" }));
    EXPECT_EQ (seams.menus()[0].options.getTargetComponent(), &owner);

    // A sub-menu item runs its own action too; with nothing scripted the menu is dismissed.
    seams.answerMenuWith (7);
    window.wait (1000);
    window.click ({ 10, 10 }, juce::ModifierKeys (32));
    window.wait (1000);
    window.click ({ 10, 10 }, juce::ModifierKeys (32));
    pumpPendingMessages();
    EXPECT_EQ (seams.menus().size(), 3u);
    // One scripted reply serves one menu. The second menu uses up the 7 and runs the action once;
    // the third finds no script and reports 0, which is the value left in chosen.
    EXPECT_EQ (seams.menus()[1].answer, 7);
    EXPECT_EQ (owner.actions, 1);
    EXPECT_EQ (owner.chosen, 0);

    // A left click opens nothing.
    window.wait (1000);
    window.click ({ 10, 10 });
    EXPECT_EQ (seams.menus().size(), 3u);
}

TEST (SeamRecorder, ChoosersBoxesTooltipsAndTheShowingTest)
{
    HeadlessGui gui;
    // Holds a path that no reply contains, so a callback that never ran would show in the first
    // check.
    juce::Array<juce::File> files { juce::File ("/tmp/none") };
    int closed = 0;
    std::optional<bool> accepted;
    {
        SeamRecorder seams;
        seams.answerFileChooserWith ({ juce::File ("/tmp/di.wav") });
        seams.answerOkCancelWith (true);
        auto& s = Korvel::desktopSeams();
        s.chooseFiles ({ "Import", {}, "*.wav" }, [&] (const juce::Array<juce::File>& f) { files = f; });
        // A plain message box needs no scripted reply; its callback runs at the next pump.
        s.showMessageBox (juce::MessageBoxOptions().withTitle ("Error").withMessage ("Nope"), [&] { ++closed; });
        s.showOkCancelBox (juce::MessageBoxOptions().withTitle ("Loading Amp Trace"), [&] (bool ok) { accepted = ok; });
        pumpPendingMessages();
        EXPECT_EQ (files, juce::Array<juce::File> { juce::File ("/tmp/di.wav") });
        EXPECT_EQ (closed, 1);
        EXPECT_EQ (accepted, true);
        // Both kinds of box share one list in the order they were asked for, and okCancel tells
        // them apart.
        ASSERT_EQ (seams.boxes().size(), 2u);
        EXPECT_EQ (seams.boxes()[0].options.getMessage(), "Nope");
        EXPECT_TRUE (seams.boxes()[1].okCancel);
        EXPECT_EQ (seams.fileChoosers().at (0).patterns, "*.wav");

        // Nothing scripted: cancelled and refused.
        s.chooseFiles ({}, [&] (const juce::Array<juce::File>& f) { files = f; });
        s.showOkCancelBox ({}, [&] (bool ok) { accepted = ok; });
        pumpPendingMessages();
        EXPECT_TRUE (files.isEmpty());
        EXPECT_EQ (accepted, false);

        MenuOwner owner;
        owner.setSize (50, 20);
        owner.setTooltip ("Learn");
        owner.setVisible (true);
        // The recorder counts the request but makes no window, so tooltip text is checked through
        // tooltipAt instead.
        EXPECT_EQ (s.createTooltipWindow (&owner, 700), nullptr);
        EXPECT_EQ (seams.tooltipWindowsAskedFor(), 1);
        EXPECT_EQ (SeamRecorder::tooltipAt (owner, { 5, 5 }), "Learn");

        EXPECT_FALSE (s.isShowing (owner)); // visible, but in no window
        HeadlessWindow window (owner);
        EXPECT_TRUE (s.isShowing (owner));
        // Overrides the real state: the owner still sits in a window, yet reports as not showing.
        seams.setShowing (false);
        EXPECT_FALSE (s.isShowing (owner));
    }
    // The recorder has been destroyed by now, so the seams must no longer point at it.
    EXPECT_EQ (&Korvel::desktopSeams(), &Korvel::realDesktopSeams());
}

} // namespace
