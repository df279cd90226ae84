#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Korvel
{

// The alerts the sharing code shows over the window: a progress alert while a job runs, an
// error, a success and a yes-or-no question. The editor connects the in-window alerts; the
// default shows JUCE's own boxes. Message thread; every call names the page that asks, and the
// alert appears over that page's top-level component.
class SwapnelAlerts
{
public:
    // The progress alert stays while this lives.
    class Progress
    {
    public:
        virtual ~Progress() = default;
    };

    virtual ~SwapnelAlerts() = default;

    virtual std::unique_ptr<Progress> showProgress (juce::Component& parent, const juce::String& title) = 0;
    // Titled "Error", one button "OK".
    virtual void showError (juce::Component& parent, const juce::String& message) = 0;
    // The same; onDismissed runs once the user has dismissed it (at once where that cannot be
    // told), while parent still exists.
    virtual void showErrorThen (juce::Component& parent, const juce::String& message, std::function<void()> onDismissed)
    {
        showError (parent, message);
        if (onDismissed)
            onDismissed();
    }
    // Titled "Success", one button "OK".
    virtual void showSuccess (juce::Component& parent, const juce::String& message) = 0;
    // Buttons "Yes" and "No"; the answer is true for "Yes". It is not given when the page went.
    virtual void askQuestion (juce::Component& parent, const juce::String& title, const juce::String& message,
                              std::function<void (bool)> answer) = 0;

    // JUCE's message boxes, until the window's own alerts take over; no progress alert.
    static SwapnelAlerts& getMessageBoxes();
};

} // namespace Korvel
