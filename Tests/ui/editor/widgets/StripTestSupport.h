#pragma once

// Pictures whose frames tell themselves apart: frame k of a test strip is filled with one
// colour whose red channel is k, so a painted pixel says which frame was drawn.

#include <juce_gui_basics/juce_gui_basics.h>

namespace StripTesting
{

inline juce::Colour frameColour (int k) { return juce::Colour ((juce::uint8)k, (juce::uint8) (255 - k), 40); }

// `extraRows` rows of another colour below the last whole frame.
inline juce::Image numberedStrip (int numFrames, int frameWidth = 8, int frameHeight = 8, int extraRows = 0)
{
    juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * numFrames + extraRows, true);
    juce::Graphics g (strip);
    for (int k = 0; k < numFrames; ++k)
    {
        g.setColour (frameColour (k));
        g.fillRect (0, k * frameHeight, frameWidth, frameHeight);
    }
    g.setColour (juce::Colours::white);
    g.fillRect (0, numFrames * frameHeight, frameWidth, extraRows);
    return strip;
}

// The component painted at its own size on transparent black.
inline juce::Image paintAlone (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

// The frame a painted picture shows at (x, y), or -1 for none drawn there.
inline int frameShownAt (const juce::Image& painted, int x = 1, int y = 1)
{
    const auto pixel = painted.getPixelAt (x, y);
    if (pixel.getAlpha() == 0)
        return -1;
    return pixel.getRed();
}

} // namespace StripTesting
