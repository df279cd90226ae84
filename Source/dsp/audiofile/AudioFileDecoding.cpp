/*
 * Turns raw sample bytes into floats and chooses the header parser for a stream. parseHeader
 * consumes the first four bytes and hands the source on to the WAV or AIFF parser, which fills the
 * format. The encoding stored there later selects a decoder in convert: a small lambda that turns
 * the bytes of one sample into a float, run over the whole block by deinterleave. bytesPerSample
 * supplies the sample width, both for the stride here and for callers that size their buffers.
 */
#include "dsp/audiofile/AudioFile.h"
#include "dsp/audiofile/AudioFileParts.h"

#include <bit>

namespace Tavrin::AudioFileParts
{

// A width of 0 marks an encoding that cannot be decoded; AudioFileStreamReader::open tests for it
// and refuses the file.
int bytesPerSample (Encoding encoding) noexcept
{
    switch (encoding)
    {
        case Encoding::unsigned8:
        case Encoding::signed8: return 1;
        case Encoding::int16LE:
        case Encoding::int16BE: return 2;
        case Encoding::int24LE:
        case Encoding::int24BE: return 3;
        case Encoding::int32LE:
        case Encoding::int32BE:
        case Encoding::float32LE:
        case Encoding::float32BE: return 4;
        case Encoding::unsupported: break;
    }
    return 0;
}

namespace
{
// Builds the value byte by byte, so p needs no alignment and the host byte order does not matter.
// The casts come before the shifts because a byte promoted to int and shifted by 24 could run into
// the sign bit.
uint32_t load32 (const unsigned char* p, bool bigEndian) noexcept
{
    return bigEndian ? ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3]
                     : ((uint32_t)p[3] << 24) | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
}

// Walks the interleaved input once per channel. With 2 channels of 3 bytes the stride is 6,
// channel 1 starts at raw + 3 and its samples land from out + frames on. The output must hold
// frames * channels floats.
template <typename Decode>
void deinterleave (const unsigned char* raw, float* out, uint32_t frames, uint32_t channels, int width,
                   Decode decode) noexcept
{
    const std::size_t stride = (std::size_t)channels * (std::size_t)width;
    for (uint32_t c = 0; c < channels; ++c)
    {
        const unsigned char* p = raw + (std::size_t)c * (std::size_t)width;
        float* channel = out + (std::size_t)c * frames;
        for (uint32_t i = 0; i < frames; ++i, p += stride)
            channel[i] = decode (p);
    }
}

} // namespace

void convert (Encoding encoding, const unsigned char* raw, float* out, uint32_t frames, uint32_t channels) noexcept
{
    // Dividing by the magnitude of the most negative value maps it to exactly -1: for 16 bits,
    // -32768 gives -1 and 32767 gives about 0.99997.
    constexpr float scale8 = 1.0f / 128.0f;
    constexpr float scale16 = 1.0f / 32768.0f;
    constexpr float scale24 = 1.0f / 8388608.0f;
    constexpr float scale32 = 1.0f / 2147483648.0f;
    const int width = bytesPerSample (encoding);

    switch (encoding)
    {
        case Encoding::unsigned8:
            // Unsigned samples are centred on 128: byte 0 gives -1, 128 gives 0 and 255 gives
            // 0.9921875.
            deinterleave (raw, out, frames, channels, width,
                          [] (const unsigned char* p) { return (float)((int)p[0] - 128) * scale8; });
            break;
        case Encoding::signed8:
            deinterleave (raw, out, frames, channels, width,
                          [] (const unsigned char* p) { return (float)(int8_t)p[0] * scale8; });
            break;
        case Encoding::int16LE:
            deinterleave (raw, out, frames, channels, width,
                          [] (const unsigned char* p) { return (float)(int16_t)(p[0] | (p[1] << 8)) * scale16; });
            break;
        case Encoding::int16BE:
            deinterleave (raw, out, frames, channels, width,
                          [] (const unsigned char* p) { return (float)(int16_t)((p[0] << 8) | p[1]) * scale16; });
            break;
        case Encoding::int24LE:
            deinterleave (
                raw, out, frames, channels, width,
                [] (const unsigned char* p) {
                    // The three bytes fill the top of the word, so the shift back by 8 extends the
                    // sign: FF FF FF becomes 0xFFFFFF00, then -1.
                    return (float)((int32_t)(((uint32_t)p[0] << 8) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 24))
                                   >> 8)
                           * scale24;
                });
            break;
        case Encoding::int24BE:
            deinterleave (
                raw, out, frames, channels, width,
                [] (const unsigned char* p) {
                    return (float)((int32_t)(((uint32_t)p[2] << 8) | ((uint32_t)p[1] << 16) | ((uint32_t)p[0] << 24))
                                   >> 8)
                           * scale24;
                });
            break;
        case Encoding::int32LE:
            deinterleave (raw, out, frames, channels, width,
                          [] (const unsigned char* p) { return (float)(int32_t)load32 (p, false) * scale32; });
            break;
        case Encoding::int32BE:
            deinterleave (raw, out, frames, channels, width,
                          [] (const unsigned char* p) { return (float)(int32_t)load32 (p, true) * scale32; });
            break;
        case Encoding::float32LE:
            // Float samples pass bit for bit, without scaling or clamping, so values beyond 1 and
            // NaN reach the output.
            deinterleave (raw, out, frames, channels, width,
                          [] (const unsigned char* p) { return std::bit_cast<float> (load32 (p, false)); });
            break;
        case Encoding::float32BE:
            deinterleave (raw, out, frames, channels, width,
                          [] (const unsigned char* p) { return std::bit_cast<float> (load32 (p, true)); });
            break;
        case Encoding::unsupported: break;
    }
}


// A stream shorter than four bytes counts as an unknown type. The parsers start at byte 4 and
// depend on that position.
int parseHeader (Source& source, Format& format, uint32_t maximumFrames)
{
    char magic[4];
    if (! source.readId (magic))
        return audioFileUnknownType;
    if (sameId (magic, "RIFF"))
        return parseWavHeader (source, format, maximumFrames);
    if (sameId (magic, "FORM"))
        return parseAiffHeader (source, format, maximumFrames);
    return audioFileUnknownType;
}

} // namespace Tavrin::AudioFileParts
