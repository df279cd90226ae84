// The username registration panel the window gives the sharing manager: the form's layout, and
// how its keys and buttons end the panel's modal state.

#include "support/MessagePump.h"
#include "support/ui/HeadlessGui.h"
#include "ui/pages/sharing/RegisterWindow.h"

#include <gtest/gtest.h>

namespace
{

// Pins the form's layout in pixels. The text column is 309 wide from x 20, and the buttons are 191
// wide and centred: (350 - 191) / 2 is 79.5, cut to 79. The rows follow closely: the hint ends at
// 139, just above the editor at 140, and the note starts at 181, just below the editor's end at
// 180.
TEST (RegisterWindowLayout, TheFormAt350By340)
{
    Korvel::Testing::HeadlessGui gui;
    Korvel::RegisterWindow form;
    form.setSize (Korvel::RegisterWindow::width, Korvel::RegisterWindow::height);
    using R = juce::Rectangle<int>;
    EXPECT_EQ (form.communityLabel.getBounds(), R (20, 4, 309, 13));
    EXPECT_EQ (form.titleLabel.getBounds(), R (20, 32, 309, 40));
    EXPECT_EQ (form.subtitleLabel.getBounds(), R (20, 72, 309, 40));
    EXPECT_EQ (form.usernameEditor.getBounds(), R (20, 140, 309, 40));
    EXPECT_EQ (form.hintLabel.getBounds(), R (20, 126, 309, 13));
    EXPECT_EQ (form.profileNoteLabel.getBounds(), R (20, 181, 309, 13));
    EXPECT_EQ (form.saveButton.getBounds(), R (79, 215, 191, 40));
    EXPECT_EQ (form.cancelButton.getBounds(), R (79, 263, 191, 40));
    // About 40.1195, slightly more than the label's own height of 40; the tolerance is tight
    // enough to tell the two apart.
    EXPECT_NEAR (form.titleLabel.getFont().getHeight(), 40.0f * 1.0029874f, 1e-3);
    // A property that was never set would read as 0 here.
    EXPECT_DOUBLE_EQ ((double)form.saveButton.getProperties()["TextButtonFontProportion"], 0.621999979019165);
}

// Save and Return send the name (1), Cancel and Escape give up (0); the panel sits on its page.
TEST (RegisterPanel, ItsKeysAndButtonsEndTheModalState)
{
    Korvel::Testing::HeadlessGui gui;
    struct Case
    {
        const char* name;
        std::function<void (Korvel::RegisterWindow&)> press;
        int result;
    };
    const Case cases[] = {
        { "Return",
          [] (Korvel::RegisterWindow& f) { f.usernameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
          1 },
        { "Save", [] (Korvel::RegisterWindow& f) { f.saveButton.triggerClick(); }, 1 },
        { "Escape",
          [] (Korvel::RegisterWindow& f) { f.usernameEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
          0 },
        { "Cancel", [] (Korvel::RegisterWindow& f) { f.cancelButton.triggerClick(); }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared before the panel, so the panel is destroyed while its parent still exists.
        juce::Component page;
        page.setSize (800, 600);
        auto made = Korvel::RegisterPanel::make (page);
        auto& panel = static_cast<Korvel::RegisterPanel&> (*made);
        EXPECT_EQ (panel.getComponent().getParentComponent(), &page);
        EXPECT_EQ (panel.getForm().getParentComponent(), &panel.getComponent());
        panel.getForm().usernameEditor.setText ("new_user", false);
        EXPECT_EQ (panel.getUsername(), "new_user");
        // Neither outcome uses -1, so it marks a modal state that has not ended yet.
        int result = -1;
        panel.getComponent().setVisible (true);
        // The first false leaves the keyboard focus alone; the last keeps JUCE from deleting the
        // component on dismissal, as the panel is used again and released later.
        panel.getComponent().enterModalState (
            false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), false);
        c.press (panel.getForm());
        // Modal callbacks and triggerClick arrive as messages, so the result is set only while
        // pumping.
        Korvel::Testing::pumpMessagesUntil ([&result] { return result != -1; });
        EXPECT_EQ (result, c.result);
    }
}

} // namespace
