#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Korvel
{

// The username registration panel the manager shows over a page: a component that ends its
// modal state with 1 to send the typed name and with 0 to give up. The window makes it, so the
// client holds no view; the manager shows, hides and drops it. Message thread.
class SwapnelRegistrationPanel
{
public:
    virtual ~SwapnelRegistrationPanel() = default;

    // The modal component, already a child of the page it was made over.
    virtual juce::Component& getComponent() noexcept = 0;
    virtual juce::String getUsername() const = 0;
    // Gives the name field the keys, when it is showing.
    virtual void focusName() = 0;

    // Makes a panel over the page; none where the window offers no registration.
    using Maker = std::function<std::unique_ptr<SwapnelRegistrationPanel> (juce::Component& page)>;
};

} // namespace Korvel
