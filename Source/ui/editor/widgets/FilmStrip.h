#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// One picture holding every frame of a control, stacked from the top (frame 0 at the top), each
// frame as wide as the picture. The picture does not say how many frames it holds: the page
// passes the count. Rows left below the last whole frame are never shown.
class FilmStrip
{
public:
    FilmStrip() = default;
    // A count below 1 is taken as 1.
    FilmStrip (const juce::Image& image, int numFrames);

    // A picture with at least one row per frame; anything else draws nothing.
    bool isUsable() const noexcept { return image.isValid() && frameWidth > 0 && frameHeight > 0; }

    const juce::Image& getImage() const noexcept { return image; }
    int getNumFrames() const noexcept { return numFrames; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }
    // The source rectangle of a frame; the index is kept within the strip.
    juce::Rectangle<int> getFrameArea (int index) const noexcept;

    // The frame rescaled to width x height with JUCE's medium resampling and drawn at (0, 0).
    // Nothing for an unusable strip, an empty size, or a size no paint should allocate.
    void drawRescaled (juce::Graphics&, int index, int width, int height) const;
    // The frame drawn scaled into the destination.
    void drawInto (juce::Graphics&, int index, juce::Rectangle<int> destination) const;

    // The frame a value shows: frame k stands for [k / N, (k + 1) / N) of the range, the
    // maximum shows the last frame; reversed, frame 0 stands for the highest value.
    static int frameIndexFor (double value, double minimum, double maximum, int numFrames, bool reversed) noexcept;

    // Above this a rescaled frame is not made (a knob is some hundred pixels wide).
    static constexpr juce::int64 maxRescaledPixels = juce::int64 (4096) * 4096;

private:
    juce::Image image;
    int numFrames = 1;
    int frameWidth = 0;
    int frameHeight = 0;
};

} // namespace Korvel
