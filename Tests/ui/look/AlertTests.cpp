// In-window alerts: shown modally inside the plug-in's window, answered only while their
// parent lives, taken away by the window that hosts them; and the jobs behind progress alerts.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "support/MessagePump.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "ui/look/AlertManager.h"
#include "ui/look/BackgroundJobs.h"
#include "ui/look/EmbeddedFonts.h"

namespace
{
using namespace Korvel;
using Korvel::Testing::pumpMessagesUntil;
using Korvel::Testing::pumpPendingMessages;

struct Tracked : juce::Component
{
    explicit Tracked (bool& goneFlag) : gone (goneFlag) {}
    ~Tracked() override { gone = true; }
    bool& gone;
};

class Alerts : public ::testing::Test
{
protected:
    Korvel::Testing::HeadlessGui gui;
    std::unique_ptr<juce::Component> parent = std::make_unique<juce::Component>();
    std::unique_ptr<Korvel::Testing::HeadlessWindow> window;
    std::optional<int> result;

    Alerts()
    {
        parent->setSize (600, 400);
        window = std::make_unique<Korvel::Testing::HeadlessWindow> (*parent);
    }

    juce::AlertWindow* confirmation (juce::LookAndFeel* look = &PopupAlertsLookAndFeel::getInstance())
    {
        auto* alert =
            AlertManager::createAlertWindow (juce::MessageBoxIconType::WarningIcon, "Warning",
                                             "Are you sure you want to delete item from Swapnel?", parent.get(), look);
        alert->addButton ("Yes", 1, juce::KeyPress (juce::KeyPress::returnKey));
        alert->addButton ("No", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        return alert;
    }

    juce::ModalComponentManager::Callback* recordResult()
    {
        return juce::ModalCallbackFunction::create ([this] (int r) { result = r; });
    }

    static int modalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }
};

TEST_F (Alerts, HiddenUntilShownThenModalCentredAndTaller)
{
    auto* alert = confirmation (nullptr);
    EXPECT_FALSE (alert->isVisible());
    EXPECT_EQ (alert->getParentComponent(), parent.get());
    EXPECT_EQ (&alert->getLookAndFeel(), &parent->getLookAndFeel()); // no look given: the parent's
    const int height = alert->getHeight();

    AlertManager::showAlert (alert, recordResult(), false, nullptr, 8);
    EXPECT_TRUE (alert->isVisible());
    EXPECT_TRUE (alert->isCurrentlyModal());
    EXPECT_TRUE (alert->isAlwaysOnTop());
    EXPECT_EQ (alert->getHeight(), height + 8);
    EXPECT_EQ (alert->getBounds().getCentre(), parent->getLocalBounds().getCentre());
    EXPECT_FALSE (result.has_value()); // never inside showAlert
    alert->exitModalState (0);
    pumpPendingMessages();
}

TEST_F (Alerts, YesAnswersOneAndEscapeZero)
{
    const std::pair<juce::KeyPress, int> keys[] = {
        { juce::KeyPress (juce::KeyPress::returnKey), 1 },
        { juce::KeyPress (juce::KeyPress::escapeKey), 0 },
    };
    for (const auto& [key, expected] : keys)
    {
        result.reset();
        auto* alert = confirmation();
        juce::Component::SafePointer<juce::AlertWindow> watch (alert);
        AlertManager::showAlert (alert, recordResult(), false, nullptr, 8);
        static_cast<juce::Component*> (alert)->keyPressed (key);
        pumpPendingMessages();
        EXPECT_EQ (result, expected) << key.getTextDescription();
        EXPECT_EQ (watch.getComponent(), nullptr); // JUCE deleted it
    }
    EXPECT_EQ (modalCount(), 0);
}

TEST_F (Alerts, NoCallbackOnceTheParentIsGoneButTheExtraComponentGoes)
{
    bool extraGone = false;
    auto* alert = confirmation();
    AlertManager::showAlert (alert, recordResult(), true, new Tracked (extraGone), 0);
    window.reset();
    parent.reset();
    alert->exitModalState (1);
    pumpPendingMessages();
    EXPECT_FALSE (result.has_value());
    EXPECT_TRUE (extraGone);
    delete alert; // its owner kept it
}

TEST_F (Alerts, AnAlertWhoseParentGoesLeavesTheModalStack)
{
    for (const bool ownerKeepsAlert : { false, true })
    {
        SCOPED_TRACE (ownerKeepsAlert ? "kept" : "JUCE's");
        result.reset();
        auto page = std::make_unique<juce::Component>();
        page->setSize (300, 200);
        parent->addAndMakeVisible (*page);
        auto* alert = AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, "Item Delete Failed", {},
                                                       page.get(), nullptr);
        alert->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        juce::Component::SafePointer<juce::AlertWindow> watch (alert);
        AlertManager::showAlert (alert, recordResult(), ownerKeepsAlert, nullptr, 8);
        page.reset();
        pumpPendingMessages();
        EXPECT_EQ (modalCount(), 0);
        EXPECT_FALSE (result.has_value());
        EXPECT_EQ (watch.getComponent() != nullptr, ownerKeepsAlert);
        delete watch.getComponent(); // its owner's part
    }
}

TEST_F (Alerts, AnAlertItsOwnerKeepsLeavesTheParentWhenDismissed)
{
    std::unique_ptr<juce::AlertWindow> alert (confirmation());
    AlertManager::showAlert (alert.get(), recordResult(), true, nullptr, 4);
    alert->exitModalState (1);
    pumpPendingMessages();
    EXPECT_EQ (result, 1);
    EXPECT_EQ (alert->getParentComponent(), nullptr);
    EXPECT_EQ (parent->getIndexOfChildComponent (alert.get()), -1);
}

// A busy alert its owner deletes, then at once an error: the error stays, even when it got the
// busy alert's address (as the allocator tends to give it).
TEST_F (Alerts, AnAlertShownRightAfterAKeptOneWasDeletedStays)
{
    auto* busy = confirmation();
    AlertManager::showAlert (busy, nullptr, true, nullptr, 4);
    delete busy;
    auto* error = confirmation();
    AlertManager::showAlert (error, recordResult(), false, nullptr, 8);
    pumpPendingMessages();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), error);
    EXPECT_EQ (error->getParentComponent(), parent.get());
    EXPECT_FALSE (result.has_value());
}

TEST_F (Alerts, TheHostingWindowTakesEveryAlertAwayWhenItCloses)
{
    auto* notice = confirmation();
    juce::Component::SafePointer<juce::AlertWindow> watch (notice);
    AlertManager::showAlert (notice, recordResult(), false, nullptr, 8);
    std::unique_ptr<juce::AlertWindow> kept (confirmation());
    AlertManager::showAlert (kept.get(), recordResult(), true, nullptr, 4);
    juce::Component elsewhere; // an alert of another window stays
    elsewhere.setSize (100, 100);
    auto* other = AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, "Other", {}, &elsewhere, nullptr);
    other->addButton ("OK", 0);
    AlertManager::showAlert (other, nullptr, false, nullptr, 8);

    EXPECT_EQ (AlertManager::closeAlertsIn (*parent), 2);
    pumpPendingMessages();
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_FALSE (kept->isCurrentlyModal());
    EXPECT_FALSE (kept->isVisible());
    EXPECT_FALSE (result.has_value());
    EXPECT_TRUE (other->isCurrentlyModal());
    EXPECT_EQ (modalCount(), 1);
    other->exitModalState (0);
    pumpPendingMessages();
}

TEST_F (Alerts, PopupLookHasTallButtonsAndInterBold)
{
    auto& look = PopupAlertsLookAndFeel::getInstance();
    EXPECT_EQ (look.getAlertWindowButtonHeight(), 35);
    const auto font = look.getAlertWindowFont();
    EXPECT_EQ (font.getTypefacePtr(), EmbeddedFonts::getInterBold());
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
}

//==============================================================================
class Jobs : public Alerts
{
protected:
    BackgroundJobRegistry registry;
    std::atomic<bool> release { false };

    MyThreadWithProgressWindowSelfDestruct* start (std::function<void()> job, int timeoutMs = 60000)
    {
        auto* carrier =
            new MyThreadWithProgressWindowSelfDestruct ("Loading", std::move (job), parent.get(), &registry, timeoutMs);
        carrier->launch();
        return carrier;
    }

    std::function<void()> waitForRelease()
    {
        return [this]
        {
            while (! release.load() && ! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (1);
        };
    }

    bool allGone()
    {
        return pumpMessagesUntil ([this] { return registry.getNumJobs() == 0; }, 3000);
    }

    juce::AlertWindow* childAlert (const juce::String& title)
    {
        if (parent != nullptr)
            for (auto* child : parent->getChildren())
                if (auto* a = dynamic_cast<juce::AlertWindow*> (child); a != nullptr && a->getName() == title)
                    return a;
        return nullptr;
    }
};

TEST_F (Jobs, ABusyAlertThatEscapeCannotCloseUntilTheJobEnds)
{
    auto* carrier = start (waitForRelease());
    juce::String threadName = carrier->getThreadName();
    auto* alert = carrier->alertWindow.get();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (threadName, "MyThreadWithProgressWindowSelfDestruct");
    EXPECT_TRUE (alert->isCurrentlyModal());
    ASSERT_EQ (alert->getNumCustomComponents(), 1);
    auto* bar = dynamic_cast<juce::ProgressBar*> (alert->getCustomComponent (0));
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getWidth(), 30);
    EXPECT_EQ (bar->getHeight(), 30);
    EXPECT_EQ (bar->getBounds().getCentreX(), alert->getWidth() / 2);

    static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpPendingMessages();
    EXPECT_TRUE (alert->isCurrentlyModal());
    EXPECT_EQ (registry.getNumJobs(), 1);

    release = true;
    EXPECT_TRUE (allGone());
    EXPECT_EQ (childAlert ("Loading"), nullptr);
    EXPECT_EQ (modalCount(), 0);
}

TEST_F (Jobs, EmptyOrThrowingJobsEndAndAThrowShowsAnError)
{
    struct Case
    {
        const char* name;
        std::function<void()> job;
        bool error;
    };
    const Case cases[] = {
        { "empty", {}, false },
        { "throws", [] { throw std::runtime_error ("Server unreachable"); }, true },
        { "throws anything", [] { throw 42; }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        start (c.job);
        EXPECT_TRUE (allGone());
        pumpPendingMessages();
        auto* error = childAlert ("Error");
        EXPECT_EQ (error != nullptr, c.error);
        if (error != nullptr)
        {
            EXPECT_TRUE (error->isCurrentlyModal());
            static_cast<juce::Component*> (error)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            pumpPendingMessages();
        }
        EXPECT_EQ (modalCount(), 0);
    }
}

TEST_F (Jobs, TheWindowGoingMidJobLeavesNothingBehind)
{
    start (waitForRelease());
    window.reset();
    parent.reset();
    release = true;
    EXPECT_TRUE (allGone());
    EXPECT_EQ (modalCount(), 0);
}

TEST_F (Jobs, TheOwnerShuttingDownMidJobStopsAndJoinsIt)
{
    std::atomic<bool> sawStop { false };
    start (
        [&]
        {
            while (! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (1);
            sawStop = true;
        });
    pumpPendingMessages();
    registry.shutdown();
    EXPECT_TRUE (sawStop);
    EXPECT_EQ (registry.getNumJobs(), 0);
    EXPECT_EQ (childAlert ("Loading"), nullptr);
    pumpPendingMessages();
    EXPECT_EQ (modalCount(), 0);

    bool ran = false;
    start ([&] { ran = true; }); // refused once shut down
    EXPECT_EQ (registry.getNumJobs(), 0);
    EXPECT_FALSE (ran);
}

TEST_F (Jobs, AJobPastItsTimeOutIsAskedToStop)
{
    start (waitForRelease(), 150);
    EXPECT_TRUE (allGone());
    EXPECT_FALSE (release.load());
}

} // namespace
