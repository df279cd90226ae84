#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// A round button with an X, in the look's text-button colours; lighter under the mouse.
class CloseButtonX : public juce::Button
{
public:
    explicit CloseButtonX (const juce::String& name);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

} // namespace Korvel
