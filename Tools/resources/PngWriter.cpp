#include "PngWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <zlib.h>

namespace KorvelArt
{
namespace
{
void put32 (std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (uint8_t (v >> shift));
}

void chunk (std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size)
{
    put32 (out, uint32_t (size));
    const size_t start = out.size();
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), data, data + size);
    put32 (out, uint32_t (crc32 (0, out.data() + start, uInt (size + 4))));
}

inline uint8_t paeth (int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    return uint8_t (pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}
} // namespace

juce::MemoryBlock writePng (const juce::Image& source)
{
    const juce::Image image = source.convertedToFormat (juce::Image::ARGB);
    const int w = image.getWidth(), h = image.getHeight();
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    bool opaque = true;
    for (int y = 0; y < h && opaque; ++y)
        for (int x = 0; x < w && opaque; ++x)
            opaque = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getAlpha() == 255;
    const int channels = opaque ? 3 : 4;
    const size_t stride = size_t (w) * size_t (channels);

    std::vector<uint8_t> rows ((stride + 1) * size_t (h));
    std::vector<uint8_t> previous (stride, 0), current (stride), trial (stride);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            juce::PixelARGB p = *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
            p.unpremultiply();
            uint8_t* q = current.data() + size_t (x) * size_t (channels);
            q[0] = p.getRed();
            q[1] = p.getGreen();
            q[2] = p.getBlue();
            if (channels == 4)
                q[3] = p.getAlpha();
        }
        // Each row takes the filter whose output has the smallest sum of magnitudes, the usual
        // guess at what deflate packs best.
        uint8_t* out = rows.data() + size_t (y) * (stride + 1);
        uint64_t best = UINT64_MAX;
        for (uint8_t type = 0; type <= 4; ++type)
        {
            uint64_t cost = 0;
            for (size_t i = 0; i < stride; ++i)
            {
                const int a = i >= size_t (channels) ? current[i - size_t (channels)] : 0;
                const int b = previous[i];
                const int c = i >= size_t (channels) ? previous[i - size_t (channels)] : 0;
                const int predicted = type == 0   ? 0
                                      : type == 1 ? a
                                      : type == 2 ? b
                                      : type == 3 ? (a + b) / 2
                                                  : paeth (a, b, c);
                const uint8_t v = uint8_t (current[i] - predicted);
                trial[i] = v;
                cost += uint64_t (std::abs (int (int8_t (v))));
            }
            if (cost < best)
            {
                best = cost;
                out[0] = type;
                std::copy (trial.begin(), trial.end(), out + 1);
            }
        }
        std::swap (previous, current);
    }

    uLongf packedSize = compressBound (uLong (rows.size()));
    std::vector<uint8_t> packed (packedSize);
    if (compress2 (packed.data(), &packedSize, rows.data(), uLong (rows.size()), 6) != Z_OK)
        return {};

    std::vector<uint8_t> png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<uint8_t> header;
    put32 (header, uint32_t (w));
    put32 (header, uint32_t (h));
    header.insert (header.end(), { 8, uint8_t (opaque ? 2 : 6), 0, 0, 0 });
    chunk (png, "IHDR", header.data(), header.size());
    chunk (png, "IDAT", packed.data(), packedSize);
    chunk (png, "IEND", nullptr, 0);
    return juce::MemoryBlock (png.data(), png.size());
}
} // namespace KorvelArt
