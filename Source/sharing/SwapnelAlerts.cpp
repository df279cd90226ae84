/*
 * Shows the sharing code's alerts with JUCE's asynchronous message boxes. The calls that open a
 * box return at once, and an outcome the caller waits for comes later through a callback. One
 * stateless instance, handed out by reference, serves all callers.
 */
#include "sharing/SwapnelAlerts.h"

namespace Korvel
{

namespace
{
class MessageBoxAlerts final : public SwapnelAlerts
{
public:
    std::unique_ptr<Progress> showProgress (juce::Component&, const juce::String&) override
    {
        // Nothing is drawn: the plain base object only gives the caller something to hold while
        // its job runs.
        return std::make_unique<Progress>();
    }
    void showError (juce::Component& parent, const juce::String& message) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, "Error", message, "OK",
                                                parent.getTopLevelComponent());
    }
    void showErrorThen (juce::Component& parent, const juce::String& message,
                        std::function<void()> onDismissed) override
    {
        juce::AlertWindow::showMessageBoxAsync (
            juce::MessageBoxIconType::NoIcon, "Error", message, "OK", parent.getTopLevelComponent(),
            juce::ModalCallbackFunction::create (
                [page = juce::Component::SafePointer<juce::Component> (&parent), onDismissed] (int)
                {
                    // The box can outlive the page that asked, so the page is held by a
                    // SafePointer that turns null on deletion; onDismissed then stays uncalled.
                    if (page != nullptr && onDismissed)
                        onDismissed();
                }));
    }
    void showSuccess (juce::Component& parent, const juce::String& message) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, "Success", message, "OK",
                                                parent.getTopLevelComponent());
    }
    void askQuestion (juce::Component& parent, const juce::String& title, const juce::String& message,
                      std::function<void (bool)> answer) override
    {
        // JUCE passes 1 for the first button and 0 for the second, so "Yes" arrives as true.
        juce::AlertWindow::showOkCancelBox (
            juce::MessageBoxIconType::NoIcon, title, message, "Yes", "No", parent.getTopLevelComponent(),
            juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result) { answer (result == 1); }));
    }
};
} // namespace

SwapnelAlerts& SwapnelAlerts::getMessageBoxes()
{
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    static MessageBoxAlerts alerts;
    return alerts;
}

} // namespace Korvel
