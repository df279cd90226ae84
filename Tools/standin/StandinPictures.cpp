#include "StandinPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>


namespace KorvelStandin
{

namespace
{
void appendMarker (std::string& out, unsigned char marker, const std::vector<unsigned char>& body)
{
    out += { static_cast<char> (0xff), static_cast<char> (marker) };
    const auto length = static_cast<uint32_t> (body.size() + 2);
    out += { static_cast<char> (length >> 8), static_cast<char> (length & 0xff) };
    out.append (body.begin(), body.end());
}

// Most significant bit first, with 0xff bytes stuffed as JPEG wants.
struct JpegBits
{
    std::string out;
    uint32_t buffer = 0;
    int count = 0;
    void put (uint32_t bits, int length)
    {
        for (int i = length - 1; i >= 0; --i)
        {
            buffer = (buffer << 1) | ((bits >> i) & 1u);
            if (++count == 8)
                flushByte();
        }
    }
    void flushByte()
    {
        out.push_back (static_cast<char> (buffer & 0xff));
        if ((buffer & 0xff) == 0xff)
            out.push_back (0);
        buffer = 0;
        count = 0;
    }
    void finish()
    {
        while (count != 0)
            put (1, 1);
    }
};
} // namespace

std::string makeAvatarJpeg (unsigned char red, unsigned char green, unsigned char blue, unsigned width, unsigned height)
{
    width = std::max (8u, width / 8 * 8);
    height = std::max (8u, height / 8 * 8);
    const double r = red, g = green, b = blue;
    const double components[3] = { 0.299 * r + 0.587 * g + 0.114 * b, 128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
                                   128 + 0.5 * r - 0.418688 * g - 0.081312 * b };
    std::string jpeg = { static_cast<char> (0xff), static_cast<char> (0xd8) };
    std::vector<unsigned char> table (65, 1);
    table[0] = 0; // 8-bit precision, table 0: every step 1
    appendMarker (jpeg, 0xdb, table);
    appendMarker (jpeg, 0xc0,
                  { 8, static_cast<unsigned char> (height >> 8), static_cast<unsigned char> (height & 0xff),
                    static_cast<unsigned char> (width >> 8), static_cast<unsigned char> (width & 0xff), 3, 1, 0x11, 0,
                    2, 0x11, 0, 3, 0x11, 0 });
    // The standard DC table, and an AC table holding only the end of block, coded "0".
    std::vector<unsigned char> dc = { 0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0 };
    for (unsigned char v = 0; v < 12; ++v)
        dc.push_back (v);
    appendMarker (jpeg, 0xc4, dc);
    std::vector<unsigned char> ac = { 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    appendMarker (jpeg, 0xc4, ac);
    appendMarker (jpeg, 0xda, { 3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0 });

    // Codes of the standard DC table by category, as (code, length).
    static const std::pair<uint32_t, int> dcCodes[12] = { { 0b00, 2 },      { 0b010, 3 },      { 0b011, 3 },
                                                          { 0b100, 3 },     { 0b101, 3 },      { 0b110, 3 },
                                                          { 0b1110, 4 },    { 0b11110, 5 },    { 0b111110, 6 },
                                                          { 0b1111110, 7 }, { 0b11111110, 8 }, { 0b111111110, 9 } };
    JpegBits bits;
    int previous[3] = { 0, 0, 0 };
    const unsigned columns = width / 8;
    for (unsigned block = 0; block < columns * (height / 8); ++block)
        for (int c = 0; c < 3; ++c)
        {
            // A luma ramp across wide pictures; one colour in an 8 x 8 one.
            const double ramp = c == 0 && columns > 1 ? 48.0 * (block % columns) / (columns - 1) - 24.0 : 0.0;
            const double value = std::clamp (components[c] + ramp, 0.0, 255.0);
            const int dcValue = static_cast<int> (std::lround (8.0 * (value - 128.0)));
            const int diff = dcValue - previous[c];
            previous[c] = dcValue;
            const int magnitude = std::abs (diff);
            int category = 0;
            while ((1 << category) <= magnitude)
                ++category;
            bits.put (dcCodes[category].first, dcCodes[category].second);
            if (category > 0)
                bits.put (static_cast<uint32_t> (diff > 0 ? diff : diff + (1 << category) - 1), category);
            bits.put (0, 1); // end of block
        }
    bits.finish();
    jpeg += bits.out;
    jpeg += { static_cast<char> (0xff), static_cast<char> (0xd9) };
    return jpeg;
}

std::string makeAvatarGif (unsigned char red, unsigned char green, unsigned char blue)
{
    std::string gif = "GIF89a";
    gif += { 8, 0, 8, 0, static_cast<char> (0x80), 0, 0 }; // 8 x 8, a global table of two colours
    gif += { static_cast<char> (red), static_cast<char> (green), static_cast<char> (blue) };
    gif += { static_cast<char> (255 - red), static_cast<char> (255 - green), static_cast<char> (255 - blue) };
    gif += { ',', 0, 0, 0, 0, 8, 0, 8, 0, 0 };
    gif.push_back (2); // minimum code size: codes of 3 bits, clear 4, end 5
    // A clear code before every two pixels keeps the table from growing past 3-bit codes.
    std::vector<int> codes;
    for (int i = 0; i < 64; ++i)
    {
        if (i % 2 == 0)
            codes.push_back (4);
        codes.push_back ((i % 8) < 4 ? 0 : 1);
    }
    codes.push_back (5);
    std::string data;
    uint32_t buffer = 0;
    int count = 0;
    for (int code : codes)
    {
        buffer |= static_cast<uint32_t> (code) << count;
        count += 3;
        while (count >= 8)
        {
            data.push_back (static_cast<char> (buffer & 0xff));
            buffer >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        data.push_back (static_cast<char> (buffer & 0xff));
    for (std::size_t at = 0; at < data.size(); at += 255)
    {
        const auto n = std::min<std::size_t> (255, data.size() - at);
        gif.push_back (static_cast<char> (n));
        gif += data.substr (at, n);
    }
    gif.push_back (0);
    gif.push_back (';');
    return gif;
}

} // namespace KorvelStandin
