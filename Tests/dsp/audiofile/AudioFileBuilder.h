/*
 * Assembles audio file images in memory from the inside out. Bytes appends numbers in either byte
 * order, the body functions fill the format and sample chunks, chunk adds identifier and size, and
 * riff or form wraps the finished chunks into a file. makeContent supplies the sample data,
 * calling encode for each sample so that the stored bytes and the float expected back are made
 * together. Sizes and alignment can be overridden to make headers that disagree with their
 * content.
 */
#pragma once

// Builds WAV and AIFF file images byte by byte for the reader tests.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace audiofile_test
{

// The appenders return the object itself, so fields can be chained in file order.
struct Bytes
{
    std::vector<uint8_t> v;

    // Copies exactly four characters without a terminator, so a shorter string must not be passed.
    Bytes& id (const char* four)
    {
        v.insert (v.end(), four, four + 4);
        return *this;
    }
    Bytes& u8 (unsigned x)
    {
        v.push_back ((uint8_t)x);
        return *this;
    }
    Bytes& le16 (unsigned x)
    {
        u8 (x & 0xFF);
        return u8 ((x >> 8) & 0xFF);
    }
    Bytes& le32 (uint32_t x)
    {
        le16 (x & 0xFFFF);
        return le16 (x >> 16);
    }
    Bytes& be16 (unsigned x)
    {
        u8 ((x >> 8) & 0xFF);
        return u8 (x & 0xFF);
    }
    Bytes& be32 (uint32_t x)
    {
        be16 (x >> 16);
        return be16 (x & 0xFFFF);
    }
    Bytes& append (const std::vector<uint8_t>& other)
    {
        v.insert (v.end(), other.begin(), other.end());
        return *this;
    }
    Bytes& append (const Bytes& other) { return append (other.v); }
    size_t size() const { return v.size(); }
};

// A chunk: identifier, size (the true one unless told), body and the pad byte of odd sizes.
inline Bytes chunk (const char* id, const Bytes& body, bool bigEndian, int64_t statedSize = -1)
{
    Bytes c;
    c.id (id);
    // Any negative value means the true size. A stated one changes this field alone: the body and
    // its padding stay as they are.
    const uint32_t size = statedSize >= 0 ? (uint32_t)statedSize : (uint32_t)body.size();
    bigEndian ? c.be32 (size) : c.le32 (size);
    c.append (body);
    // Padding is not counted in the size: a 3-byte body states 3 but takes 4 bytes, making the
    // chunk 12 bytes long.
    if (body.size() % 2 == 1)
        c.u8 (0);
    return c;
}

inline Bytes riff (const std::vector<Bytes>& chunks)
{
    Bytes body;
    body.id ("WAVE");
    for (const auto& c : chunks)
        body.append (c);
    Bytes file;
    // The size covers the WAVE identifier and the padded chunks, but not the 8 bytes of RIFF and
    // the size itself.
    file.id ("RIFF").le32 ((uint32_t)body.size()).append (body);
    return file;
}

inline Bytes form (const char* type, const std::vector<Bytes>& chunks)
{
    Bytes body;
    body.id (type);
    for (const auto& c : chunks)
        body.append (c);
    Bytes file;
    file.id ("FORM").be32 ((uint32_t)body.size()).append (body);
    return file;
}

inline Bytes fmtBody (unsigned tag, unsigned channels, uint32_t rate, unsigned bits, int blockAlign = -1)
{
    // Rounds up to whole bytes, so 12 bits take 2. Stereo at 24 bits gives an alignment of 6 and,
    // at 44100 Hz, a byte rate of 264600.
    const unsigned bytes = (bits + 7) / 8;
    // Zero counts as an override, and an overridden alignment changes the byte rate too.
    const unsigned align = blockAlign >= 0 ? (unsigned)blockAlign : bytes * channels;
    Bytes b;
    b.le16 (tag).le16 (channels).le32 (rate).le32 (rate * align).le16 (align).le16 (bits);
    return b;
}

inline Bytes extensibleFmtBody (unsigned subFormat, unsigned channels, uint32_t rate, unsigned bits, uint32_t mask)
{
    Bytes b = fmtBody (0xFFFE, channels, rate, bits);
    // 22 is the length of what follows it: 2 for the valid bits, 4 for the mask and 16 for the
    // GUID, whose first two bytes are subFormat.
    b.le16 (22).le16 (bits).le32 (mask).le16 (subFormat);
    // The rest of the sub-format GUID.
    const uint8_t tail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
    b.v.insert (b.v.end(), tail, tail + sizeof (tail));
    return b;
}

// The 80-bit extended form of a positive sample rate.
inline Bytes extended (double rate)
{
    Bytes b;
    int exponent = 0;
    const double mantissa = std::frexp (rate, &exponent); // rate = m * 2^e, 0.5 <= m < 1
    // A mantissa of at least 0.5 puts the top bit at 1, as this format stores its leading one
    // explicitly.
    const uint64_t bits = (uint64_t)std::ldexp (mantissa, 64);
    // The exponent drops by one because the format counts from 1.x and frexp from 0.5. For 44100,
    // frexp gives 16, so 16398 is stored and the bytes begin 40 0E AC 44.
    b.be16 ((unsigned)(exponent - 1 + 16383)).be32 ((uint32_t)(bits >> 32)).be32 ((uint32_t)bits);
    return b;
}

inline Bytes commBody (unsigned channels, uint32_t frames, unsigned bits, double rate,
                       const char* compression = nullptr)
{
    Bytes b;
    // These fields take 18 bytes; a compression identifier and its empty name bring the body to
    // 24.
    b.be16 (channels).be32 (frames).be16 (bits).append (extended (rate));
    if (compression != nullptr)
        b.id (compression).u8 (0).u8 (0); // empty Pascal name, padded
    return b;
}

inline Bytes ssndBody (const std::vector<uint8_t>& samples, uint32_t offset = 0)
{
    Bytes b;
    b.be32 (offset).be32 (0);
    // Filler that is not silence, so a reader that ignores the offset returns wrong samples.
    for (uint32_t i = 0; i < offset; ++i)
        b.u8 (0xEE);
    return b.append (samples);
}

// Sample formats of the tests: how a value in -1..1 is stored and what the reader returns.
enum class Sample
{
    wavU8,
    int16,
    int24,
    int32,
    float32,
    aiffS8
};

inline int widthOf (Sample s)
{
    switch (s)
    {
        case Sample::wavU8:
        case Sample::aiffS8: return 1;
        case Sample::int16: return 2;
        case Sample::int24: return 3;
        default: return 4;
    }
}

// Appends one sample and returns the value the reader must give back for it.
inline float encode (Bytes& out, Sample s, double value, bool bigEndian)
{
    // Writes the low width bytes of raw. For three bytes the shifts run 16, 8, 0 in big-endian
    // order and 0, 8, 16 otherwise.
    auto put = [&] (uint64_t raw, int width)
    {
        for (int k = 0; k < width; ++k)
        {
            const int shift = bigEndian ? 8 * (width - 1 - k) : 8 * k;
            out.u8 ((unsigned)((raw >> shift) & 0xFF));
        }
    };
    switch (s)
    {
        case Sample::wavU8:
        {
            // Scaled by 127 but read back over 128, so 1.0 is stored as 255 and expected as
            // 0.9921875, not 1.
            const int q = (int)std::lround (value * 127);
            out.u8 ((unsigned)(q + 128));
            return (float)q / 128.0f;
        }
        case Sample::aiffS8:
        {
            const int q = (int)std::lround (value * 127);
            out.u8 ((unsigned)(uint8_t)(int8_t)q);
            return (float)q / 128.0f;
        }
        case Sample::int16:
        {
            const int32_t q = (int32_t)std::lround (value * 32767);
            put ((uint32_t)q, 2);
            return (float)q / 32768.0f;
        }
        case Sample::int24:
        {
            const int32_t q = (int32_t)std::lround (value * 8388607);
            // The conversion keeps the two's complement bits and put drops the top byte: -8388607
            // is FF800001 and is stored as 800001.
            put ((uint32_t)q, 3);
            return (float)q / 8388608.0f;
        }
        case Sample::int32:
        {
            const int32_t q = (int32_t)std::llround (value * 2147483647.0);
            put ((uint32_t)q, 4);
            // Divided as a double, since a float cannot hold every 32-bit value; rounding happens
            // once, at the end.
            return (float)((double)q / 2147483648.0);
        }
        case Sample::float32:
        {
            const float f = (float)value;
            uint32_t raw;
            // Copies the bit pattern, so put can order the bytes of a float like those of an
            // integer.
            std::memcpy (&raw, &f, 4);
            put (raw, 4);
            return f;
        }
    }
    return 0.0f;
}

// Interleaved sine (odd channels) and ramp (even channels) content and the channel-major
// values the reader must return.
struct Content
{
    std::vector<uint8_t> bytes;
    std::vector<float> expected;
};

// Frames are written in file order while expected keeps each channel together. With 2 channels of
// 4 frames, channel 1 of frame 2 is sample 5 in the file but expected[6].
inline Content makeContent (Sample s, int channels, int frames, bool bigEndian)
{
    Content content;
    content.expected.resize ((size_t)channels * (size_t)frames);
    Bytes b;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            // Channels count from 0 here, so the first is the sine, with a period of 23 frames.
            // The ramp runs from -1 to 0.998, and max avoids a division by zero for a single
            // frame.
            const double value = c % 2 == 0 ? 0.9 * std::sin (2.0 * M_PI * (i + 0.25) / 23.0)
                                            : -1.0 + 2.0 * i / std::max (frames - 1, 1) * 0.999;
            content.expected[(size_t)c * (size_t)frames + (size_t)i] = encode (b, s, value, bigEndian);
        }
    content.bytes = b.v;
    return content;
}

} // namespace audiofile_test
