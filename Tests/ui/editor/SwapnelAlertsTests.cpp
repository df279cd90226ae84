// The sharing manager's alerts in the window: busy, notices and questions as in-window alerts.

#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "ui/editor/InWindowSwapnelAlerts.h"
#include "ui/look/AlertManager.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using Korvel::Testing::pumpPendingMessages;

// A plain component plays the window and a child plays the page that asks for alerts. The page is
// held by pointer so that a test can delete it under an open question. The headless window is
// declared last and so goes before the component it was built on.
class SwapnelAlertsTest : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    Korvel::KorvelProfilerAudioProcessor processor;
    juce::Component window;
    std::unique_ptr<juce::Component> page = std::make_unique<juce::Component>();
    std::unique_ptr<Korvel::Testing::HeadlessWindow> headless;

    SwapnelAlertsTest()
    {
        window.setSize (800, 600);
        page->setBounds (100, 100, 300, 200);
        window.addAndMakeVisible (*page);
        headless = std::make_unique<Korvel::Testing::HeadlessWindow> (window);
    }

    static int modalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    // Null when nothing is modal, and also when the front modal component is not an alert.
    static juce::AlertWindow* modalAlert()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    // Calls the key handler directly, so keyboard focus does not matter, then pumps so that the
    // closing and its callback have finished. The alert may be gone on return.
    static void press (juce::AlertWindow& alert, int key)
    {
        static_cast<juce::Component&> (alert).keyPressed (juce::KeyPress (key));
        pumpPendingMessages();
    }
};

TEST_F (SwapnelAlertsTest, TheManagerShowsInWindowAlertsWhileTheWindowHoldsThem)
{
    auto& manager = processor.getSwapnelManager();
    {
        // Creating the object makes it the manager's alerts, and its end puts the message boxes
        // back. The inner block exists so that the check after it can see that change.
        Korvel::InWindowSwapnelAlerts alerts (manager);
        EXPECT_EQ (&manager.getAlerts(), &alerts);

        auto progress = manager.getAlerts().showProgress (*page, "Authenticating");
        auto* busy = modalAlert();
        ASSERT_NE (busy, nullptr);
        EXPECT_EQ (busy->getName(), "Authenticating");
        EXPECT_TRUE (headless->root().isParentOf (busy)); // over the page's window, inside it
        press (*busy, juce::KeyPress::escapeKey);
        EXPECT_EQ (modalCount(), 1); // Escape cannot close it
        // The returned handle controls the busy alert: releasing it is what ends the modal state
        // that Escape left alone.
        progress.reset();
        pumpPendingMessages();
        EXPECT_EQ (modalCount(), 0);

        for (const bool success : { false, true })
        {
            if (success)
                manager.getAlerts().showSuccess (*page, "Trace uploaded successfully.");
            else
                manager.getAlerts().showError (*page, "Login failed");
            auto* notice = modalAlert();
            ASSERT_NE (notice, nullptr);
            EXPECT_EQ (notice->getName(), success ? "Success" : "Error");
            press (*notice, juce::KeyPress::escapeKey);
            EXPECT_EQ (modalCount(), 0);
        }
    }
    EXPECT_EQ (&manager.getAlerts(), &Korvel::SwapnelAlerts::getMessageBoxes());
}

TEST_F (SwapnelAlertsTest, AQuestionAnswersOnlyWhileItsPageLives)
{
    Korvel::InWindowSwapnelAlerts alerts (processor.getSwapnelManager());
    struct Case
    {
        int key;
        bool pageGoes;
        // Empty means that the callback never ran, which differs from false, where it ran with a
        // no.
        std::optional<bool> answer;
    };
    const Case cases[] = {
        { juce::KeyPress::returnKey, false, true },
        { juce::KeyPress::escapeKey, false, false },
        { juce::KeyPress::returnKey, true, std::nullopt },
    };
    for (const auto& c : cases)
    {
        // The callback writes here by reference, and press() pumps before returning, so an answer
        // arrives while the variable still exists.
        std::optional<bool> answer;
        alerts.askQuestion (*page, "Warning", "Are you sure you want to delete item from Swapnel?",
                            [&] (bool yes) { answer = yes; });
        auto* question = modalAlert();
        ASSERT_NE (question, nullptr);
        // Deleted after the question is up and before the key. The alert stays open and takes
        // Return, but the callback must not be called for a page that has gone.
        if (c.pageGoes)
            page.reset();
        press (*question, c.key);
        EXPECT_EQ (answer, c.answer);
        EXPECT_EQ (modalCount(), 0);
        // Gives a case placed after this one a page to ask from.
        if (page == nullptr)
        {
            page = std::make_unique<juce::Component>();
            window.addAndMakeVisible (*page);
        }
    }
}

TEST_F (SwapnelAlertsTest, ClosingTheWindowTakesTheSharingAlertsAway)
{
    Korvel::InWindowSwapnelAlerts alerts (processor.getSwapnelManager());
    alerts.showError (*page, "Unexpected error occurred.");
    auto progress = alerts.showProgress (*page, "Uploading");
    EXPECT_EQ (modalCount(), 2);
    // Both alerts count, the notice and the busy one that Escape cannot end. The modal count is
    // read after a pump, once the closing has been carried through.
    EXPECT_EQ (Korvel::AlertManager::closeAlertsIn (headless->root()), 2);
    pumpPendingMessages();
    EXPECT_EQ (modalCount(), 0);
    progress.reset(); // the kept one still goes with its owner
}

} // namespace
