/*
 * Turns a value into a snapped needle position and draws it as two mirrored gradients over a
 * framed background. setValue stores the position and asks for a repaint. paint passes it to
 * geometryFor, which uses no component state and decides both the shapes and whether the needle
 * counts as in tune.
 */
#include "ui/editor/widgets/VectorSimpleTunerMeter.h"

#include <cmath>

namespace Korvel
{

VectorSimpleTunerMeter::VectorSimpleTunerMeter (juce::Colour needle, juce::Colour inTune, juce::Colour centreMark,
                                                juce::Colour frame, juce::Colour background, const juce::String& name)
    : juce::Component (name)
    , needleColour (needle)
    , inTuneColour (inTune)
    , centreMarkColour (centreMark)
    , frameColour (frame)
    , backgroundColour (background)
{
    // The needle's colours don't count, as it is blended over a background that already fills the
    // bounds.
    setOpaque (centreMark.isOpaque() && frame.isOpaque() && background.isOpaque());
}

void VectorSimpleTunerMeter::setValue (float value)
{
    rawValue = value;
    // Snapped in single precision, as the steps are counted.
    const float v = std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, std::floor (value / step + 0.5f) * step);
    // Both sides went through the same snapping, so an exact comparison works: 0.5012 is 200.48
    // steps, becomes 200 and shows as 0.5.
    if (v == shownValue)
        return;
    shownValue = v;
    repaint();
}

VectorSimpleTunerMeter::Geometry VectorSimpleTunerMeter::geometryFor (float value, float w, float h) noexcept
{
    const float nw = 0.05f * w, nh = 0.8f * h;
    Geometry geometry;
    geometry.centreMark = { 0.5f * w - 0.5f * nw, 0.5f * h - 0.5f * nh, nw, nh };
    const float y = geometry.centreMark.getY();
    // Two halves that overlap by 2 pixels: solid in the middle, fading out to both sides.
    geometry.leftHalf = { w * value - nw / 2.0f + 1.0f, y, nw / 2.0f, nh };
    geometry.rightHalf = { w * value - 1.0f, y, nw / 2.0f, nh };
    // At a width of 200 the mark spans 95 to 105 and the needle reaches 4 pixels to either side of
    // 200 * value, so values between 0.455 and 0.545 count as in tune.
    geometry.inTune =
        geometry.leftHalf.intersects (geometry.centreMark) || geometry.rightHalf.intersects (geometry.centreMark);
    return geometry;
}

void VectorSimpleTunerMeter::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const auto w = (float)getWidth(), h = (float)getHeight();
    const juce::Rectangle<float> bounds (0.0f, 0.0f, w, h);
    g.setColour (backgroundColour);
    g.fillRect (bounds);
    g.setColour (frameColour);
    g.drawRect (bounds, 1.0f);

    const auto geometry = geometryFor (shownValue, w, h);
    const auto colour = geometry.inTune ? inTuneColour : needleColour;
    const auto clear = juce::Colours::transparentBlack;
    const auto& left = geometry.leftHalf;
    const auto& right = geometry.rightHalf;
    g.setGradientFill (juce::ColourGradient (clear, left.getX(), 0.0f, colour, left.getRight(), 0.0f, false));
    g.fillRect (left);
    g.setGradientFill (juce::ColourGradient (colour, right.getX(), 0.0f, clear, right.getRight(), 0.0f, false));
    g.fillRect (right);

    // Drawn last so that the needle doesn't cover the outline.
    g.setColour (centreMarkColour);
    g.drawRect (geometry.centreMark, 1.0f);
}

} // namespace Korvel
