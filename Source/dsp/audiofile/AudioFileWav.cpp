/*
 * Walks the chunks of a WAV file twice, first for the sample format and then for the data, so the
 * two may come in either order. The first pass settles the encoding, the second the frame count.
 */
#include "dsp/audiofile/AudioFile.h"
#include "dsp/audiofile/AudioFileParts.h"

namespace Tavrin::AudioFileParts
{

int parseWavHeader (Source& source, Format& format, uint32_t maximumFrames)
{
    char id[4];
    if (! source.skip (4) || ! source.readId (id))
        return audioFileBadChunk;
    if (! sameId (id, "WAVE"))
        return audioFileUnknownType;

    if (! source.findChunk ("fmt ", false))
        return audioFileBadChunk;

    uint32_t chunkSize = 0, rate = 0, byteRate = 0;
    uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    if (! source.readU32 (chunkSize, false) || ! source.readU16 (tag, false) || ! source.readU16 (channels, false)
        || ! source.readU32 (rate, false) || ! source.readU32 (byteRate, false) || ! source.readU16 (blockAlign, false)
        || ! source.readU16 (bits, false))
        return audioFileBadChunk;

    format = Format();
    // With this tag the real format code sits in the extension, behind the channel mask; validBits
    // is read only to step past it.
    if (tag == 0xFFFE)
    {
        uint16_t extensionSize = 0, validBits = 0, subFormat = 0;
        if (! source.readU16 (extensionSize, false) || ! source.readU16 (validBits, false)
            || ! source.readU32 (format.channelMask, false) || ! source.readU16 (subFormat, false))
            return audioFileBadChunk;
        tag = subFormat;
    }

    if (tag != 1 && tag != 3)
        return audioFileUnsupported;
    if (channels == 0 || bits == 0)
        return audioFileBadChunk;

    // Rounds the bits up to whole bytes: 12 gives 2, 24 gives 3. Stereo at 24 bits must then
    // announce a blockAlign of 6, so samples padded to a wider container are refused.
    const uint32_t width = ((bits - 1u) / 8u) + 1u;
    if (width * channels != blockAlign)
        return audioFileUnsupported;

    uint32_t dataSize = 0;
    // Byte 12 is the first chunk after the "WAVE" identifier.
    if (! source.seekTo (12) || ! source.findChunk ("data", false) || ! source.readU32 (dataSize, false))
        return audioFileBadChunk;

    // Drops an incomplete last frame: 1003 bytes of 16-bit stereo give 250 frames.
    format.frames = dataSize / width / channels;
    if (maximumFrames != 0 && format.frames > maximumFrames)
        format.frames = maximumFrames;
    format.sampleRate = rate;
    format.bitsPerSample = bits;
    format.channels = channels;

    // A width above 4 leaves the encoding unsupported although the result is audioFileOk, so
    // callers must check the encoding.
    if (tag == 3 && width == 4)
        format.encoding = Encoding::float32LE;
    else if (width == 1)
        format.encoding = Encoding::unsigned8;
    else if (width == 2)
        format.encoding = Encoding::int16LE;
    else if (width == 3)
        format.encoding = Encoding::int24LE;
    else if (width == 4)
        format.encoding = Encoding::int32LE;

    return audioFileOk;
}

} // namespace Tavrin::AudioFileParts
