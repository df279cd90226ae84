// The care every pop-up gets on its way through the desktop seams: the window it opens from
// gets the keyboard focus back when a dialog left it nowhere, the windows it covered are drawn
// anew when it closes, and the desktop's own boxes show inside the window they belong to.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/SeamRecorder.h"
#include "ui/look/DesktopSeams.h"

namespace
{
using namespace Korvel;
using Korvel::Testing::HeadlessWindow;
using Korvel::Testing::pumpPendingMessages;
using Korvel::Testing::SeamRecorder;

struct Page : juce::Component
{
    juce::TextButton button { "Options" };
    Page()
    {
        setSize (400, 300);
        setWantsKeyboardFocus (true);
        addAndMakeVisible (button);
        button.setBounds (10, 10, 80, 24);
    }
};

class DesktopSeamsTest : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    Page page;
    HeadlessWindow window { page };
};

// A dialog closed with Escape leaves the focus on no window of ours, and JUCE dismisses a menu
// at once from a window without it: every pop-up takes it back first, and repaints on closing.
TEST_F (DesktopSeamsTest, EveryPopUpOpensFromTheActiveWindowAndRedrawsWhatItCovered)
{
    SeamRecorder seams;
    page.grabKeyboardFocus();
    const juce::MessageBoxOptions box = juce::MessageBoxOptions().withTitle ("Error").withAssociatedComponent (&page);
    const std::pair<const char*, std::function<void (bool&)>> popUps[] = {
        { "menu",
          [&] (bool& answered)
          {
              juce::PopupMenu menu;
              menu.addItem (1, "Dark");
              desktopSeams().showMenu (menu, juce::PopupMenu::Options().withTargetComponent (&page.button),
                                       [&answered] (int) { answered = true; });
          } },
        { "file chooser", [&] (bool& answered)
          { desktopSeams().chooseFiles ({}, [&answered] (const juce::Array<juce::File>&) { answered = true; }); } },
        { "message box",
          [&] (bool& answered) { desktopSeams().showMessageBox (box, [&answered] { answered = true; }); } },
        { "OK/Cancel box",
          [&] (bool& answered) { desktopSeams().showOkCancelBox (box, [&answered] (bool) { answered = true; }); } },
    };
    for (const auto& [name, open] : popUps)
    {
        SCOPED_TRACE (name);
        window.loseFocus();
        window.paintDirtyRegions();
        bool answered = false;
        open (answered);
        EXPECT_TRUE (window.hasFocus());
        pumpPendingMessages();
        ASSERT_TRUE (answered);
        EXPECT_TRUE (window.takeDirtyRegions().containsRectangle (page.getLocalBounds()));
    }
    EXPECT_EQ (seams.menus().size(), 1u);
    EXPECT_EQ (seams.fileChoosers().size(), 1u);
    EXPECT_EQ (seams.boxes().size(), 2u);
}

// The desktop's own boxes: inside the window, answering Return and Escape, no window of their own.
TEST_F (DesktopSeamsTest, TheDesktopsBoxesShowInsideTheWindowTheyBelongTo)
{
    auto& desktop = juce::Desktop::getInstance();
    const int windows = desktop.getNumComponents();
    const auto box = [&] (int buttons)
    {
        auto options = juce::MessageBoxOptions()
                           .withTitle ("Error")
                           .withMessage ("Not found")
                           .withAssociatedComponent (&page.button);
        for (int i = 0; i < buttons; ++i)
            options = options.withButton (i == 0 ? "Yes" : "No");
        return options;
    };
    const auto shownAlert = [&]() -> juce::AlertWindow*
    {
        for (auto* child : window.root().getChildren())
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (child); alert != nullptr && alert->isCurrentlyModal())
                return alert;
        return nullptr;
    };

    struct Case
    {
        int buttons;
        int key;
        int answer; // -1 a notice's close
    };
    const Case cases[] = {
        { 1, juce::KeyPress::returnKey, -1 },
        { 1, juce::KeyPress::escapeKey, -1 },
        { 0, juce::KeyPress::returnKey, 1 }, // "OK" and "Cancel" given by the seams
        { 2, juce::KeyPress::escapeKey, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.buttons << " buttons, key " << c.key);
        int answer = -2;
        if (c.answer == -1)
            desktopSeams().showMessageBox (box (c.buttons), [&] { answer = -1; });
        else
            desktopSeams().showOkCancelBox (box (c.buttons), [&] (bool ok) { answer = ok ? 1 : 0; });
        auto* alert = shownAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (desktop.getNumComponents(), windows);
        EXPECT_EQ (alert->getNumButtons(), c.answer == -1 ? 1 : 2);
        EXPECT_TRUE (window.key (juce::KeyPress (c.key)));
        pumpPendingMessages();
        EXPECT_EQ (answer, c.answer);
        EXPECT_EQ (shownAlert(), nullptr);
    }
}

// The real openers: a program that starts and ends in failure (xdg-open on a desktop with no
// viewer) is told on the message thread, as is one that never starts; the folder's box then
// says where it is, inside the window.
TEST_F (DesktopSeamsTest, AnOpenerThatFailsOrIsMissingIsToldAndTheFolderBoxSaysWhere)
{
    KorvelTest::TemporaryFolder bin ("korvel-opener");
    const std::string oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    ::setenv ("PATH", bin.path().string().c_str(), 1);
    const auto opener = [&] (int exitCode)
    {
        const auto file = bin.path() / "xdg-open";
        std::ofstream (file) << "#!/bin/sh\nexit " << exitCode << "\n";
        std::filesystem::permissions (file, std::filesystem::perms::owner_all);
    };
    struct Case
    {
        const char* name;
        int exitCode; // -1: no program at all
        bool started, failed;
    };
    const Case cases[] = { { "opens", 0, true, false },
                           { "no viewer", 3, true, true },
                           { "missing", -1, false, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::filesystem::remove (bin.path() / "xdg-open");
        if (c.exitCode >= 0)
            opener (c.exitCode);
        bool failed = false;
        EXPECT_EQ (desktopSeams().openAddress (juce::URL ("https://example.invalid/"), [&] { failed = true; }),
                   c.started);
        Korvel::Testing::pumpMessagesUntil ([&] { return failed; }, c.failed ? 5000 : 600);
        EXPECT_EQ (failed, c.failed);
    }

    opener (3);
    const juce::File folder (juce::String (bin.path().string()));
    desktopSeams().showInFileManager (folder, &page.button);
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil (
        [&] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; },
        5000));
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    EXPECT_EQ (alert->getParentComponent(), &window.root());
    EXPECT_EQ (alert->getDescription(),
               "Error. The folder could not be shown: no program here shows it. It is at\n" + folder.getFullPathName());
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::returnKey)));
    pumpPendingMessages();
    ::setenv ("PATH", oldPath.c_str(), 1);
}

} // namespace
