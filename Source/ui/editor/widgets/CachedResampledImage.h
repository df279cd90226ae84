#pragma once

#include <cstdint>
#include <memory>

#include <juce_graphics/juce_graphics.h>

namespace Korvel
{

// One source picture and high-quality resized copies of it (Lanczos, three lobes), each made
// on the first request for its size and then served from a small cache of the sizes asked
// for most recently. Copies share pixel data with the cache: treat them as read-only. A new
// source means a new object. Message thread; one thread at a time.
class CachedResampledImage
{
public:
    // Sizes kept: a painter's size at one or two pixel scales, an upload's and one more.
    static constexpr int maxCachedSizes = 4;
    // A resize that would need more memory than this draws nothing.
    static constexpr int64_t maxWorkingBytes = int64_t (256) << 20;
    static constexpr int maxSide = 16384;

    virtual ~CachedResampledImage();

    // The only way to make one. The source's pixels are shared, never copied; a null image
    // is accepted.
    static std::unique_ptr<CachedResampledImage> create (const juce::Image& source);

    const juce::Image& getSourceImage() const noexcept;

    // The area (anchored at the source's top-left corner; x and y are ignored) resized to
    // width × height. A side given as 0 follows the area's aspect ratio; both 0, or the area's
    // own size, give the area itself. A null image when there is nothing to read, the size is
    // 0 or too large, the format is unknown or memory ran out: never an exception.
    juce::Image getResampled (juce::Rectangle<int> sourceArea, int width, int height) noexcept;

    // As an avatar painter draws it: a copy at the area's size in physical pixels, drawn
    // scaled back into the area. Draws nothing when no copy can be made.
    void draw (juce::Graphics& g, juce::Rectangle<float> area) noexcept;

    // The target size of a request (width and height 0 or more), halves to even; {0, 0}
    // when the area has no pixels.
    static juce::Point<int64_t> targetSize (int areaWidth, int areaHeight, int width, int height) noexcept;

    int getNumCachedSizes() const noexcept;

private:
    explicit CachedResampledImage (const juce::Image& source);
    struct make_shared_enabler;
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Korvel
