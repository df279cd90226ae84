#include "EsrPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include <zlib.h>

namespace KorvelTrace
{

namespace
{
struct Image
{
    int w, h;
    std::vector<uint8_t> rgb;
    Image (int width, int height) : w (width), h (height), rgb (static_cast<std::size_t> (width * height * 3), 255) {}
    void set (int x, int y, uint32_t colour)
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        auto* p = &rgb[static_cast<std::size_t> ((y * w + x) * 3)];
        p[0] = static_cast<uint8_t> (colour >> 16);
        p[1] = static_cast<uint8_t> (colour >> 8);
        p[2] = static_cast<uint8_t> (colour);
    }
    void line (double x0, double y0, double x1, double y1, uint32_t colour, int thickness = 1)
    {
        const int steps = static_cast<int> (std::max (std::abs (x1 - x0), std::abs (y1 - y0))) + 1;
        for (int i = 0; i <= steps; ++i)
        {
            const double t = static_cast<double> (i) / steps;
            const int x = static_cast<int> (std::lround (x0 + (x1 - x0) * t));
            const int y = static_cast<int> (std::lround (y0 + (y1 - y0) * t));
            for (int dx = -(thickness / 2); dx <= thickness / 2; ++dx)
                for (int dy = -(thickness / 2); dy <= thickness / 2; ++dy)
                    set (x + dx, y + dy, colour);
        }
    }
};

// 3 x 5 glyphs for the axis labels: digits, "-", "e", "." as rows of three bits.
const uint8_t* glyph (char c)
{
    static const uint8_t digits[10][5] = { { 7, 5, 5, 5, 7 }, { 2, 6, 2, 2, 7 }, { 7, 1, 7, 4, 7 }, { 7, 1, 7, 1, 7 },
                                           { 5, 5, 7, 1, 1 }, { 7, 4, 7, 1, 7 }, { 7, 4, 7, 5, 7 }, { 7, 1, 1, 1, 1 },
                                           { 7, 5, 7, 5, 7 }, { 7, 5, 7, 1, 7 } };
    static const uint8_t minus[5] = { 0, 0, 7, 0, 0 }, e[5] = { 0, 7, 7, 4, 7 }, dot[5] = { 0, 0, 0, 0, 2 };
    if (c >= '0' && c <= '9')
        return digits[c - '0'];
    return c == '-' ? minus : (c == 'e' ? e : dot);
}

// Text drawn at twice the glyph size, its right edge at x when rightAligned.
void text (Image& image, int x, int y, const std::string& s, bool rightAligned)
{
    const int advance = 8;
    int left = rightAligned ? x - static_cast<int> (s.size()) * advance : x;
    for (char c : s)
    {
        const uint8_t* g = glyph (c);
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (g[row] & (4 >> col))
                    for (int d = 0; d < 4; ++d)
                        image.set (left + col * 2 + d % 2, y + row * 2 + d / 2, 0x000000);
        left += advance;
    }
}

void put32 (std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back (static_cast<uint8_t> (v >> s));
}

void chunk (std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32 (out, static_cast<uint32_t> (data.size()));
    const std::size_t start = out.size();
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), data.begin(), data.end());
    const uLong crc = crc32 (0L, out.data() + start, static_cast<uInt> (out.size() - start));
    put32 (out, static_cast<uint32_t> (crc));
}

std::vector<uint8_t> encodePng (const Image& image)
{
    std::vector<uint8_t> raw;
    raw.reserve (static_cast<std::size_t> ((image.w * 3 + 1) * image.h));
    for (int y = 0; y < image.h; ++y)
    {
        raw.push_back (0); // no filter
        const auto* row = &image.rgb[static_cast<std::size_t> (y * image.w * 3)];
        raw.insert (raw.end(), row, row + image.w * 3);
    }
    uLongf packedSize = compressBound (static_cast<uLong> (raw.size()));
    std::vector<uint8_t> packed (packedSize);
    if (compress2 (packed.data(), &packedSize, raw.data(), static_cast<uLong> (raw.size()), 9) != Z_OK)
        return {};
    packed.resize (packedSize);

    std::vector<uint8_t> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<uint8_t> header;
    put32 (header, static_cast<uint32_t> (image.w));
    put32 (header, static_cast<uint32_t> (image.h));
    header.insert (header.end(), { 8, 2, 0, 0, 0 }); // 8-bit RGB
    chunk (png, "IHDR", header);
    chunk (png, "IDAT", packed);
    chunk (png, "IEND", {});
    return png;
}
} // namespace

std::vector<uint8_t> makeEsrPlot (const std::vector<float>& esr, double goal, int width, int height)
{
    Image image (width, height);
    const int left = 60, right = width - 20, top = 20, bottom = height - 40;
    double lo = std::log10 (std::max (1e-6, goal)), hi = lo;
    for (float v : esr)
        if (std::isfinite (v) && v > 0.0f)
        {
            lo = std::min (lo, std::log10 (static_cast<double> (v)));
            hi = std::max (hi, std::log10 (static_cast<double> (v)));
        }
    lo = std::floor (lo);
    if (std::log10 (std::max (1e-6, goal)) - lo < 0.2)
        lo -= 1.0; // keep the goal line clear of the axis
    hi = std::max (lo + 1.0, std::ceil (hi));
    const double epochs = std::max<double> (1.0, static_cast<double> (esr.size()));
    auto xOf = [&] (double epoch) { return left + (right - left) * (epoch - 1.0) / std::max (1.0, epochs - 1.0); };
    auto yOf = [&] (double v) { return bottom - (bottom - top) * (std::log10 (v) - lo) / (hi - lo); };

    for (double d = lo; d <= hi + 1e-9; d += 1.0)
    {
        const double y = yOf (std::pow (10.0, d));
        image.line (left, y, right, y, 0xdddddd);
        image.line (left - 6, y, left, y, 0x000000);
        text (image, left - 10, static_cast<int> (y) - 5, "1e" + std::to_string (static_cast<int> (d)), true);
    }
    const int tick = epochs > 50 ? 10 : (epochs > 10 ? 5 : 1);
    for (int e = 1; e <= static_cast<int> (epochs); ++e)
        if (e % tick == 0 || e == 1)
        {
            image.line (xOf (e), bottom, xOf (e), bottom + 6, 0x000000);
            const std::string label = std::to_string (e);
            text (image, static_cast<int> (xOf (e)) - static_cast<int> (label.size()) * 4, bottom + 12, label, false);
        }
    image.line (left, top, left, bottom, 0x000000);
    image.line (left, bottom, right, bottom, 0x000000);
    image.line (left, yOf (goal), right, yOf (goal), 0x1a9c3a);

    for (std::size_t i = 1; i < esr.size(); ++i)
        if (esr[i - 1] > 0.0f && esr[i] > 0.0f && std::isfinite (esr[i - 1]) && std::isfinite (esr[i]))
            image.line (xOf (static_cast<double> (i)), yOf (esr[i - 1]), xOf (static_cast<double> (i + 1)),
                        yOf (esr[i]), 0xc0282d, 3);
    // a mark per epoch while they stand apart
    for (std::size_t i = 0; i < esr.size() && esr.size() <= 40; ++i)
        if (esr[i] > 0.0f && std::isfinite (esr[i]))
            image.line (xOf (static_cast<double> (i + 1)) - 2, yOf (esr[i]), xOf (static_cast<double> (i + 1)) + 2,
                        yOf (esr[i]), 0x000000, 3);
    return encodePng (image);
}

} // namespace KorvelTrace
