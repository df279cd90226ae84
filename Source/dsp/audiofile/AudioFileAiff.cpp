#include "dsp/audiofile/AudioFile.h"
#include "dsp/audiofile/AudioFileParts.h"

#include <cmath>

namespace Tavrin::AudioFileParts
{

// The 80-bit IEEE 754 extended value of an AIFF sample rate, rounded to whole hertz;
// a value that is not a rate (negative, infinite, beyond 32 bits) gives 0.
namespace
{
uint32_t extendedToRate (uint16_t signAndExponent, uint32_t high, uint32_t low) noexcept
{
    const int exponent = signAndExponent & 0x7FFF;
    double rate = exponent == 0x7FFF
                      ? HUGE_VAL
                      : std::ldexp ((double)high, exponent - 16414) + std::ldexp ((double)low, exponent - 16446);
    if (signAndExponent & 0x8000)
        rate = -rate;

    const double rounded = rate + 0.5;
    if (! (rounded >= 0.0) || rounded >= 4294967296.0)
        return 0;
    return (uint32_t)rounded;
}

} // namespace

int parseAiffHeader (Source& source, Format& format, uint32_t maximumFrames)
{
    char type[4];
    if (! source.skip (4) || ! source.readId (type))
        return audioFileBadChunk;
    const bool compressed = sameId (type, "AIFC");
    if (! compressed && ! sameId (type, "AIFF"))
        return audioFileUnknownType;

    if (! source.findChunk ("COMM", true))
        return audioFileBadChunk;

    uint32_t chunkSize = 0, numFrames = 0, high = 0, low = 0;
    uint16_t channels = 0, sampleSize = 0, signAndExponent = 0;
    if (! source.readU32 (chunkSize, true) || ! source.readU16 (channels, true) || ! source.readU32 (numFrames, true)
        || ! source.readU16 (sampleSize, true) || ! source.readU16 (signAndExponent, true)
        || ! source.readU32 (high, true) || ! source.readU32 (low, true))
        return audioFileBadChunk;

    bool isFloat = false;
    if (compressed)
    {
        char compression[4];
        if (! source.readId (compression))
            return audioFileBadChunk;
        if (sameId (compression, "FL32") || sameId (compression, "fl32"))
            isFloat = true;
        else if (! sameId (compression, "NONE"))
            return audioFileUnsupported;
    }

    if (channels == 0 || sampleSize == 0)
        return audioFileBadChunk;

    format = Format();
    if (numFrames != 0)
    {
        uint32_t offset = 0;
        if (! source.seekTo (12) || ! source.findChunk ("SSND", true) || ! source.skip (4)
            || ! source.readU32 (offset, true) || ! source.skip (4) || ! source.skip (offset))
            return audioFileBadChunk;
        format.frames = numFrames;
    }
    if (maximumFrames != 0 && format.frames > maximumFrames)
        format.frames = maximumFrames;

    format.channels = channels;
    format.bitsPerSample = sampleSize;
    format.sampleRate = extendedToRate (signAndExponent, high, low);

    if (isFloat)
        format.encoding = Encoding::float32BE;
    else if (sampleSize <= 8)
        format.encoding = Encoding::signed8;
    else if (sampleSize <= 16)
        format.encoding = Encoding::int16BE;
    else if (sampleSize <= 24)
        format.encoding = Encoding::int24BE;
    else if (sampleSize <= 32)
        format.encoding = Encoding::int32BE;

    return audioFileOk;
}

} // namespace Tavrin::AudioFileParts
