/*
 * Shows the sharing manager's progress, notices and questions as alerts over the window that holds
 * the asking page. The constructor registers the object and a registration panel factory with the
 * manager, and the destructor puts the message boxes back. Results arrive later through callbacks,
 * which first check that the asking page still exists.
 */
#include "ui/editor/InWindowSwapnelAlerts.h"

#include "sharing/SwapnelManager.h"
#include "ui/look/AlertManager.h"
#include "ui/look/BackgroundJobs.h"
#include "ui/pages/sharing/RegisterWindow.h"

namespace Korvel
{

namespace
{
// A component without a parent is its own top level, so the result is not null.
juce::Component& windowOf (juce::Component& page) { return *page.getTopLevelComponent(); }

// The busy alert stays while this lives; it goes before its bar.
struct ProgressAlert final : SwapnelAlerts::Progress
{
    // A negative value makes JUCE's bar spin instead of showing a percentage. It and the bar are
    // declared before alert because alert's initialiser receives both by reference, so they must
    // already be constructed.
    double progress = -1.0;
    std::unique_ptr<juce::ProgressBar> bar;
    std::unique_ptr<juce::AlertWindow> alert;

    ProgressAlert (juce::Component& parent, const juce::String& title)
        : alert (MyThreadWithProgressWindowSelfDestruct::createProgressAlert (title, parent, progress, bar))
    {
        AlertManager::showAlert (alert.get(), nullptr, true, nullptr, 4);
    }
    ~ProgressAlert() override { alert.reset(); }
};

// A single-button notice: "OK" answers Escape and Return with 0.
void showNotice (juce::Component& page, juce::MessageBoxIconType icon, const juce::String& title,
                 const juce::String& message, std::function<void()> onDismissed = {})
{
    auto* alert = AlertManager::createAlertWindow (icon, title, message, &windowOf (page),
                                                   &PopupAlertsLookAndFeel::getInstance());
    alert->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    juce::ModalComponentManager::Callback* callback = nullptr;
    // Without a handler the callback stays null. With one, the button result is ignored, and the
    // handler is skipped if the page has gone before the alert is dismissed.
    if (onDismissed)
        callback = juce::ModalCallbackFunction::create (
            [safePage = juce::Component::SafePointer<juce::Component> (&page), onDismissed] (int)
            {
                if (safePage != nullptr)
                    onDismissed();
            });
    AlertManager::showAlert (alert, callback, false, nullptr, 8);
}
} // namespace

InWindowSwapnelAlerts::InWindowSwapnelAlerts (SwapnelManager& m) : manager (m)
{
    // The manager is given this very object, so it must outlive it; the destructor still calls
    // into it.
    manager.setAlerts (*this);
    manager.setRegistrationPanels (&RegisterPanel::make);
}

InWindowSwapnelAlerts::~InWindowSwapnelAlerts()
{
    // Both registrations are withdrawn here, before the object they lead to is gone.
    manager.setRegistrationPanels ({});
    manager.setAlerts (SwapnelAlerts::getMessageBoxes());
}

std::unique_ptr<SwapnelAlerts::Progress> InWindowSwapnelAlerts::showProgress (juce::Component& parent,
                                                                              const juce::String& title)
{
    // The caller owns the returned object, and destroying it is what takes the alert down.
    return std::make_unique<ProgressAlert> (windowOf (parent), title);
}

void InWindowSwapnelAlerts::showError (juce::Component& parent, const juce::String& message)
{
    showNotice (parent, juce::MessageBoxIconType::WarningIcon, "Error", message);
}

void InWindowSwapnelAlerts::showErrorThen (juce::Component& parent, const juce::String& message,
                                           std::function<void()> onDismissed)
{
    showNotice (parent, juce::MessageBoxIconType::WarningIcon, "Error", message, std::move (onDismissed));
}

void InWindowSwapnelAlerts::showSuccess (juce::Component& parent, const juce::String& message)
{
    showNotice (parent, juce::MessageBoxIconType::InfoIcon, "Success", message);
}

// The answer is true for "Yes" alone; Escape and "No" give false. If the page is gone, answer is
// not called at all, so callers must not depend on it for cleanup.
void InWindowSwapnelAlerts::askQuestion (juce::Component& parent, const juce::String& title,
                                         const juce::String& message, std::function<void (bool)> answer)
{
    auto* alert = AlertManager::createAlertWindow (juce::MessageBoxIconType::QuestionIcon, title, message,
                                                   &windowOf (parent), &PopupAlertsLookAndFeel::getInstance());
    alert->addButton ("Yes", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton ("No", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The window's life is the alert manager's guard; the page may go before it.
    juce::WeakReference<juce::Component> page (&parent);
    AlertManager::showAlert (alert,
                             juce::ModalCallbackFunction::create (
                                 [page, answer = std::move (answer)] (int result)
                                 {
                                     if (page != nullptr && answer)
                                         answer (result == 1);
                                 }),
                             false, nullptr, 8);
}

} // namespace Korvel
