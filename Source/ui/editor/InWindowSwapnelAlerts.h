#pragma once

#include "sharing/SwapnelAlerts.h"

namespace Korvel
{

class SwapnelManager;

// The sharing manager's alerts as in-window alerts over the asking page's window, drawn in the
// pop-up alert look, and its registration panel: while this lives the manager shows these,
// afterwards JUCE's boxes again and no registration.
// The window holds one for its lifetime, so the alerts it hosts go with it.
class InWindowSwapnelAlerts final : public SwapnelAlerts
{
public:
    explicit InWindowSwapnelAlerts (SwapnelManager& manager);
    ~InWindowSwapnelAlerts() override;
    InWindowSwapnelAlerts (const InWindowSwapnelAlerts&) = delete;
    InWindowSwapnelAlerts& operator= (const InWindowSwapnelAlerts&) = delete;

    std::unique_ptr<Progress> showProgress (juce::Component& parent, const juce::String& title) override;
    void showError (juce::Component& parent, const juce::String& message) override;
    void showErrorThen (juce::Component& parent, const juce::String& message,
                        std::function<void()> onDismissed) override;
    void showSuccess (juce::Component& parent, const juce::String& message) override;
    void askQuestion (juce::Component& parent, const juce::String& title, const juce::String& message,
                      std::function<void (bool)> answer) override;

private:
    SwapnelManager& manager;
};

} // namespace Korvel
