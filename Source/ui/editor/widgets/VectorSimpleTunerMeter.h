#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// A horizontal strip with a centre mark and a soft-edged needle; 0.5 is in tune. The needle
// takes the in-tune colour while it touches the mark. Redraws only when the needle moves by
// a step (0.0025).
class VectorSimpleTunerMeter : public juce::Component
{
public:
    static constexpr float step = 0.0025f;

    // Opaque when the frame, the centre mark and the background are.
    VectorSimpleTunerMeter (juce::Colour needleColour, juce::Colour inTuneColour, juce::Colour centreMarkColour,
                            juce::Colour frameColour, juce::Colour backgroundColour, const juce::String& name = {});

    // Snapped to a step and clamped to [0, 1]; a value that is not a number shows 0.
    virtual void setValue (float value);

    float getRawValue() const noexcept { return rawValue; }
    float getShownValue() const noexcept { return shownValue; }

    // Where the needle and the mark are drawn for a value, at this size.
    struct Geometry
    {
        juce::Rectangle<float> centreMark, leftHalf, rightHalf;
        bool inTune = false;
    };
    static Geometry geometryFor (float value, float width, float height) noexcept;

    void paint (juce::Graphics& g) override;

protected:
    float rawValue = 0.0f;
    float shownValue = 0.0f;
    juce::Colour needleColour, inTuneColour, centreMarkColour, frameColour, backgroundColour;
    juce::NormalisableRange<float> range { 0.0f, 1.0f, step };
};

} // namespace Korvel
