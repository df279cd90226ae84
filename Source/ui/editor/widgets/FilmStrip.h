#pragma once

#include <vector>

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
    // Rescaled frames are kept per strip and size (see RescaledFrameCache), so knobs sharing a
    // strip, and a knob coming back to a frame, draw the same pixels without resampling again.
    void drawRescaled (juce::Graphics&, int index, int width, int height) const;
    // The frame drawn scaled into the destination.
    void drawInto (juce::Graphics&, int index, juce::Rectangle<int> destination) const;

    // The frame a value shows: frame k stands for [k / N, (k + 1) / N) of the range, the
    // maximum shows the last frame; reversed, frame 0 stands for the highest value.
    static int frameIndexFor (double value, double minimum, double maximum, int numFrames, bool reversed) noexcept;

    // Above this a rescaled frame is not made (a knob is some hundred pixels wide, the whole
    // window at 1.25 is 1500).
    static constexpr juce::int64 maxRescaledPixels = juce::int64 (2048) * 2048;

private:
    juce::Image image;
    int numFrames = 1;
    int frameWidth = 0;
    int frameHeight = 0;
};

// The frames of the strips the window shows, rescaled once per size and shared by every control
// that draws the same strip at that size. Holds the strips it serves, so a strip's pixels are
// never mistaken for another's; the least recently drawn strip and size goes first. Message
// thread only.
class RescaledFrameCache : public juce::DeletedAtShutdown
{
public:
    // Every frame of the window's strips at two window sizes fits (the amp knob's 129 frames
    // at 80 pixels are 3.3 MB); a frame larger than a knob is never kept.
    static constexpr juce::int64 maxBytes = juce::int64 (48) << 20;
    static constexpr juce::int64 maxFramePixels = juce::int64 (256) * 256;

    ~RescaledFrameCache() override;
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RescaledFrameCache)

    // The frame as JUCE's medium resampling makes it; null when it could not be made.
    juce::Image getFrame (const FilmStrip& strip, int index, int width, int height);
    size_t getNumStripSizes() const noexcept { return entries.size(); }
    juce::int64 getBytes() const noexcept { return bytes; }
    void clear()
    {
        entries.clear();
        bytes = 0;
    }

private:
    struct Entry
    {
        juce::Image strip;
        int numFrames = 0, width = 0, height = 0;
        std::vector<juce::Image> frames;
        juce::int64 bytes = 0;
        juce::uint64 lastUse = 0;
    };
    std::vector<Entry> entries;
    juce::int64 bytes = 0;
    juce::uint64 uses = 0;
};

} // namespace Korvel
