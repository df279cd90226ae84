/*
 * Shows a level as a filled bar: setValue snaps the input and invalidates the rows that change,
 * and paint draws both parts from shownValue.
 */
#include "ui/editor/widgets/VectorVerticalMeter.h"

#include <cmath>

namespace Korvel
{

VectorVerticalMeter::VectorVerticalMeter (juce::Colour level, juce::Colour empty, const juce::String& name)
    : juce::Component (name)
    , levelColour (level)
    , emptyColour (empty)
{
    setOpaque (level.isOpaque() && empty.isOpaque());
}

void VectorVerticalMeter::setValue (float value)
{
    rawValue = (double)value;
    // A silent or broken input may bring a NaN: it would never equal the value shown and
    // would repaint on every tick.
    const double v = std::isnan (rawValue) ? 0.0 : range.snapToLegalValue (rawValue);
    if (v == shownValue)
        return;

    const double h = (double)getHeight();
    // Needs the old shownValue, so it comes before the assignment. From 0.25 to 0.5 at height 97
    // the edge moves from 72.75 up to 48.5; top is 48 and the band 25.25 high, so rows 48 to 72
    // are redrawn.
    const double top = (1.0 - juce::jmax (v, shownValue)) * h - 0.5;
    const double bandHeight = std::abs (v - shownValue) * h + 1.0;
    shownValue = v;

    const int y0 = juce::jmax (0, juce::roundToInt (top));
    const int y1 = juce::jmin (getHeight(), juce::roundToInt (top + juce::jmax (bandHeight, 0.0)));
    const int width = juce::jmax (0, getWidth());
    if (y1 > y0 && width != 0)
        repaint (0, y0, width, y1 - y0);
}

void VectorVerticalMeter::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    const auto w = (float)getWidth(), h = (float)getHeight();
    const auto a = (float)shownValue;
    if (shownValue <= 0.0)
    {
        g.fillAll (emptyColour);
        return;
    }
    if (shownValue >= 1.0)
    {
        g.fillAll (levelColour);
        return;
    }
    // The split may fall inside a pixel row, which then blends both colours; the half pixel added
    // at each end of the repaint band allows for that.
    const float split = (1.0f - a) * h;
    g.setColour (emptyColour);
    g.fillRect (0.0f, 0.0f, w, split);
    g.setColour (levelColour);
    g.fillRect (0.0f, split, w, a * h);
}

} // namespace Korvel
