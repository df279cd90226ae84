#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// A vertical bar that fills from the bottom in 48 steps, drawn with two rectangles. Its owner
// feeds it a proportion from 0 to 1 on every tick; a step change repaints only the band
// between the old and the new level, and a steady level nothing.
class VectorVerticalMeter : public juce::Component
{
public:
    static constexpr int steps = 48;

    // Opaque when both colours are.
    VectorVerticalMeter (juce::Colour levelColour, juce::Colour emptyColour, const juce::String& name = {});

    // Snapped to a step and clamped to [0, 1]; a value that is not a number shows 0.
    virtual void setValue (float value);

    double getRawValue() const noexcept { return rawValue; }
    double getShownValue() const noexcept { return shownValue; }
    juce::Colour getLevelColour() const noexcept { return levelColour; }
    juce::Colour getEmptyColour() const noexcept { return emptyColour; }

    void paint (juce::Graphics& g) override;

protected:
    double rawValue = 0.0;
    double shownValue = 0.0;
    juce::Colour levelColour, emptyColour;
    juce::NormalisableRange<double> range { 0.0, 1.0, 1.0 / steps };
};

} // namespace Korvel
