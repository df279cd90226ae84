/*
 * Cuts frames out of a stacked picture and draws them, either stretched by the graphics context or
 * as resampled copies from a shared cache. frameIndexFor maps a value to a frame, and getFrameArea
 * maps the frame to its rectangle. The cache looks up an entry by picture, frame count and size,
 * fills its frames as they are asked for, and evicts whole entries to stay within its byte budget.
 */
#include "ui/editor/widgets/FilmStrip.h"

#include <new>

namespace Korvel
{

// numFrames must stay declared before frameHeight, which divides by the corrected member. 100 rows
// in 3 frames give a height of 33; 2 rows give 0, which makes the strip unusable.
FilmStrip::FilmStrip (const juce::Image& imageIn, int numFramesIn)
    : image (imageIn)
    , numFrames (juce::jmax (1, numFramesIn))
    , frameWidth (imageIn.isValid() ? imageIn.getWidth() : 0)
    , frameHeight (imageIn.isValid() ? imageIn.getHeight() / numFrames : 0)
{
}

juce::Rectangle<int> FilmStrip::getFrameArea (int index) const noexcept
{
    return { 0, juce::jlimit (0, numFrames - 1, index) * frameHeight, frameWidth, frameHeight };
}

void FilmStrip::drawRescaled (juce::Graphics& g, int index, int width, int height) const
{
    if (! isUsable() || width <= 0 || height <= 0 || juce::int64 (width) * juce::int64 (height) > maxRescaledPixels)
        return;
    try
    {
        const auto frame = RescaledFrameCache::getInstance()->getFrame (*this, index, width, height);
        // Images take the context's opacity: whatever was painted before, at full strength.
        g.setOpacity (1.0f);
        g.drawImageAt (frame, 0, 0);
    }
    catch (const std::bad_alloc&)
    {
        // Nothing drawn this time; a paint never throws.
    }
}

void FilmStrip::drawInto (juce::Graphics& g, int index, juce::Rectangle<int> destination) const
{
    if (! isUsable() || destination.isEmpty())
        return;
    const auto source = getFrameArea (index);
    g.setOpacity (1.0f);
    g.drawImage (image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 source.getX(), source.getY(), source.getWidth(), source.getHeight());
}

int FilmStrip::frameIndexFor (double value, double minimum, double maximum, int numFrames, bool reversed) noexcept
{
    numFrames = juce::jmax (1, numFrames);
    int index = 0;
    // An empty range skips the division and stays at frame 0, or the last frame when reversed.
    // With 5 frames over 0 to 1, the value 0.3 gives position 1.5: frame 1, or 3 when reversed.
    if (maximum > minimum)
    {
        const double position = double (numFrames) * (value - minimum) / (maximum - minimum);
        // A value outside the range (or not a number) shows the nearest end.
        index = position >= double (numFrames - 1) ? numFrames - 1 : (position > 0.0 ? int (position) : 0);
    }
    return reversed ? numFrames - 1 - index : index;
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (RescaledFrameCache)

RescaledFrameCache::~RescaledFrameCache() { clearSingletonInstance(); }

juce::Image RescaledFrameCache::getFrame (const FilmStrip& strip, int index, int width, int height)
{
    index = juce::jlimit (0, strip.getNumFrames() - 1, index);
    // Clipped before scaling, so resampling cannot blend in rows of the neighbouring frames.
    const auto rescale = [&]
    {
        return strip.getImage()
            .getClippedImage (strip.getFrameArea (index))
            .rescaled (width, height, juce::Graphics::mediumResamplingQuality);
    };
    if (juce::int64 (width) * juce::int64 (height) > maxFramePixels)
        return rescale();

    size_t current = 0;
    // Images compare equal when they share pixel data, so two separately loaded copies of one
    // picture get separate entries.
    while (current < entries.size()
           && ! (entries[current].strip == strip.getImage() && entries[current].numFrames == strip.getNumFrames()
                 && entries[current].width == width && entries[current].height == height))
        ++current;
    if (current == entries.size())
    {
        Entry added;
        added.strip = strip.getImage();
        added.numFrames = strip.getNumFrames();
        added.width = width;
        added.height = height;
        added.frames.resize ((size_t)strip.getNumFrames());
        entries.push_back (std::move (added));
    }
    // A running count rather than a time, so no two entries tie for oldest.
    entries[current].lastUse = ++uses;
    if (! entries[current].frames[(size_t)index].isNull())
        return entries[current].frames[(size_t)index];

    // Made before any eviction: if memory runs out here, the exception leaves the stored frames
    // and byte count in step.
    const auto frame = rescale();
    const juce::int64 frameBytes = juce::int64 (width) * juce::int64 (height) * 4;
    // Room first: the least recently drawn strips and sizes go, never the one drawn now.
    while (bytes + frameBytes > maxBytes && entries.size() > 1)
    {
        // Starts from an entry other than the current one, since the loop below only ever replaces
        // it with another such entry.
        size_t oldest = current == 0 ? 1 : 0;
        for (size_t i = 0; i < entries.size(); ++i)
            if (i != current && entries[i].lastUse < entries[oldest].lastUse)
                oldest = i;
        bytes -= entries[oldest].bytes;
        entries.erase (entries.begin() + (std::ptrdiff_t)oldest);
        // Erasing moves later entries down one: with current at 3 and oldest at 1, current becomes
        // 2.
        if (oldest < current)
            --current;
    }
    // Reached when the current entry alone fills the budget; the frame is still drawn, but not
    // kept.
    if (bytes + frameBytes > maxBytes)
        return frame;
    // Taken only now, because the erasures above would invalidate an earlier reference.
    auto& entry = entries[current];
    entry.frames[(size_t)index] = frame;
    entry.bytes += frameBytes;
    bytes += frameBytes;
    return frame;
}

} // namespace Korvel
