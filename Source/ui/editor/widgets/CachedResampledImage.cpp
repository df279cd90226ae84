#include "ui/editor/widgets/CachedResampledImage.h"

#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "ui/editor/widgets/LanczosResizer.h"

namespace Korvel
{

namespace
{
// Nearest integer, halves to even, whatever the thread's rounding mode.
int64_t roundHalfToEven (double x) noexcept
{
    const double below = std::floor (x);
    const double rest = x - below;
    auto n = (int64_t)below;
    if (rest > 0.5 || (rest == 0.5 && (n % 2) != 0))
        ++n;
    return n;
}

int channelsOf (juce::Image::PixelFormat format) noexcept
{
    switch (format)
    {
        case juce::Image::RGB: return 3;
        case juce::Image::ARGB: return 4;
        case juce::Image::SingleChannel: return 1;
        case juce::Image::UnknownFormat:
        default: return 0;
    }
}

std::string keyFor (int width, int height, int areaWidth, int areaHeight)
{
    return std::to_string (width) + "_" + std::to_string (height) + "__" + std::to_string (0) + "_" + std::to_string (0)
           + "_" + std::to_string (areaWidth) + "_" + std::to_string (areaHeight);
}
} // namespace

struct CachedResampledImage::Impl
{
    struct Entry
    {
        juce::Image image;
        uint64_t lastUse = 0;
    };

    juce::Image source;
    std::map<std::string, Entry> cache;
    uint64_t uses = 0;

    void store (const std::string& key, const juce::Image& image)
    {
        // The least recently used size goes: a painter asks for one or two sizes again and
        // again, so older ones only hold memory.
        while (cache.size() >= (size_t)maxCachedSizes)
        {
            auto oldest = cache.begin();
            for (auto it = cache.begin(); it != cache.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            cache.erase (oldest);
        }
        cache[key] = Entry { image, ++uses };
    }

    static juce::Image resample (const juce::Image& clip, int width, int height);
};

struct CachedResampledImage::make_shared_enabler : public CachedResampledImage
{
    explicit make_shared_enabler (const juce::Image& source) : CachedResampledImage (source) {}
};

CachedResampledImage::CachedResampledImage (const juce::Image& source) : impl (std::make_unique<Impl>())
{
    impl->source = source;
}

CachedResampledImage::~CachedResampledImage() { impl->cache.clear(); }

std::unique_ptr<CachedResampledImage> CachedResampledImage::create (const juce::Image& source)
{
    return std::make_unique<make_shared_enabler> (source);
}

const juce::Image& CachedResampledImage::getSourceImage() const noexcept { return impl->source; }

int CachedResampledImage::getNumCachedSizes() const noexcept { return (int)impl->cache.size(); }

juce::Point<int64_t> CachedResampledImage::targetSize (int aw, int ah, int width, int height) noexcept
{
    if (aw <= 0 || ah <= 0)
        return {};
    if (width <= 0 && height <= 0)
        return { aw, ah };
    // A rounded side far beyond any image is kept in range: it is refused later anyway.
    const auto limited = [] (double x) { return roundHalfToEven (std::min (x, 1.0e15)); };
    if (height <= 0)
        return { width, limited (ah * ((double)width / aw)) };
    if (width <= 0)
        return { limited (aw * ((double)height / ah)), height };
    return { width, height };
}

juce::Image CachedResampledImage::Impl::resample (const juce::Image& clip, int width, int height)
{
    const int c = channelsOf (clip.getFormat());
    if (c == 0)
        return {};
    const int sw = clip.getWidth(), sh = clip.getHeight();
    const int64_t needed = LanczosResizer::workingBytes (sw, sh, width, height, c) + (int64_t)width * height * c;
    if (needed < 0 || needed > maxWorkingBytes)
        return {};

    // The resizer reads and writes packed rows: the images' own pixels when their rows are
    // packed already (a whole ARGB picture is), else copies.
    const juce::Image::BitmapData in (clip, juce::Image::BitmapData::readOnly);
    if (in.pixelStride != c || in.data == nullptr)
        return {};
    const auto sourceRow = (size_t)((int64_t)sw * c);
    std::vector<uint8_t> packed;
    const uint8_t* sourceBytes = in.data;
    if ((size_t)in.lineStride != sourceRow)
    {
        packed.resize (sourceRow * (size_t)sh);
        for (int y = 0; y < sh; ++y)
            std::memcpy (packed.data() + (size_t)y * sourceRow, in.getLinePointer (y), sourceRow);
        sourceBytes = packed.data();
    }

    juce::Image result (clip.getFormat(), width, height, true, juce::SoftwareImageType());
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
    // JUCE reports a failed allocation with null pixels, not an exception: made one here, so
    // that the size is tried again later rather than kept as a null copy.
    if (out.data == nullptr)
        throw std::bad_alloc();
    if (out.pixelStride != c)
        return {};
    const auto rowBytes = (size_t)((int64_t)width * c);
    std::vector<uint8_t> resized;
    const bool direct = (size_t)out.lineStride == rowBytes;
    if (! direct)
        resized.resize (rowBytes * (size_t)height);
    LanczosResizer().resize (sourceBytes, sw, sh, direct ? out.data : resized.data(), width, height, c);

    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = out.getLinePointer (y);
        if (! direct)
            std::memcpy (row, resized.data() + (size_t)y * rowBytes, rowBytes);
        // Premultiplied colour above its alpha would draw as a bright halo where the filter
        // overshoots at a transparent edge.
        if (c == 4)
            for (int x = 0; x < width; ++x, row += 4)
            {
                const uint8_t alpha = row[juce::PixelARGB::indexA];
                for (int ch :
                     { (int)juce::PixelARGB::indexR, (int)juce::PixelARGB::indexG, (int)juce::PixelARGB::indexB })
                    row[ch] = std::min (row[ch], alpha);
            }
    }
    return result;
}

juce::Image CachedResampledImage::getResampled (juce::Rectangle<int> area, int width, int height) noexcept
{
    try
    {
        auto& source = impl->source;
        const int aw = area.getWidth(), ah = area.getHeight();
        if (! source.isValid() || aw <= 0 || ah <= 0)
            return {};
        const auto clip = source.getClippedImage ({ 0, 0, aw, ah });
        if (! clip.isValid())
            return {};

        const auto target = targetSize (aw, ah, std::max (0, width), std::max (0, height));
        if (target == juce::Point<int64_t> (aw, ah))
            return clip;
        // A size that does not fit an int would not fit a key either.
        if (target.x > maxSide || target.y > maxSide)
            return {};
        const int w = (int)target.x, h = (int)target.y;

        const auto key = keyFor (w, h, aw, ah);
        if (auto found = impl->cache.find (key); found != impl->cache.end())
        {
            found->second.lastUse = ++impl->uses;
            return found->second.image;
        }

        // A side that rounds to 0 has no pixels to compute: a null image, kept like a copy.
        const auto result = (w > 0 && h > 0) ? Impl::resample (clip, w, h) : juce::Image();
        impl->store (key, result);
        return result;
    }
    catch (...)
    {
        // Out of memory: nothing drawn this time, and the cache as it was.
        return {};
    }
}

void CachedResampledImage::draw (juce::Graphics& g, juce::Rectangle<float> area) noexcept
{
    try
    {
        const auto& source = impl->source;
        if (! source.isValid() || area.isEmpty())
            return;
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (! (scale > 0.0f) || ! std::isfinite (scale))
            return;
        const auto physical = [scale] (float side)
        { return (double)juce::roundToInt ((double)juce::roundToInt (side) * scale); };
        const double w = physical (area.getWidth()), h = physical (area.getHeight());
        if (w < 1.0 || h < 1.0 || w > maxSide || h > maxSide)
            return;
        const auto copy = getResampled (source.getBounds(), (int)w, (int)h);
        if (! copy.isValid())
            return;
        g.drawImageTransformed (copy,
                                juce::AffineTransform::scale (1.0f / scale).translated (area.getX(), area.getY()));
    }
    catch (...)
    {
    }
}

} // namespace Korvel
