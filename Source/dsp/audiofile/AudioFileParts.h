#pragma once

// What the WAV and AIFF parts of the reader share: a bounded view of the stream, the sample
// encodings and the format a header describes.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/types.h>

namespace Tavrin::AudioFileParts
{

// Bounded reading: every skip and every sample read is checked against the bytes the
// stream really holds, so a lying header never drives an allocation or a seek past the end.
class Source
{
public:
    Source (FILE* f, uint64_t totalSize) : stream (f), size (totalSize) {}

    bool read (void* destination, uint64_t count) noexcept
    {
        if (count > remaining())
            return false;
        const std::size_t got = std::fread (destination, 1, (std::size_t)count, stream);
        position += got;
        return got == count;
    }

    bool skip (uint64_t count) noexcept
    {
        if (count > remaining())
            return false;
        if (count == 0)
            return true;
        return seekTo (position + count);
    }

    bool seekTo (uint64_t target) noexcept
    {
        if (target > size || fseeko (stream, (off_t)target, SEEK_SET) != 0)
            return false;
        position = target;
        return true;
    }

    bool readId (char id[4]) noexcept { return read (id, 4); }

    bool readU16 (uint16_t& value, bool bigEndian) noexcept
    {
        unsigned char b[2];
        if (! read (b, 2))
            return false;
        value = bigEndian ? (uint16_t)((b[0] << 8) | b[1]) : (uint16_t)((b[1] << 8) | b[0]);
        return true;
    }

    bool readU32 (uint32_t& value, bool bigEndian) noexcept
    {
        unsigned char b[4];
        if (! read (b, 4))
            return false;
        value = bigEndian ? ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3]
                          : ((uint32_t)b[3] << 24) | ((uint32_t)b[2] << 16) | ((uint32_t)b[1] << 8) | b[0];
        return true;
    }

    // Reads chunk identifiers, skipping whole chunks (odd sizes padded to even), until
    // `wanted`. False when the stream ends first.
    bool findChunk (const char* wanted, bool bigEndian) noexcept
    {
        for (;;)
        {
            char id[4];
            if (! readId (id))
                return false;
            if (std::memcmp (id, wanted, 4) == 0)
                return true;
            uint32_t chunkSize = 0;
            if (! readU32 (chunkSize, bigEndian) || ! skip (((uint64_t)chunkSize + 1) & ~(uint64_t)1))
                return false;
        }
    }

    uint64_t remaining() const noexcept { return size - position; }

private:
    FILE* stream;
    uint64_t size;
    uint64_t position = 0;
};

enum class Encoding
{
    unsupported,
    unsigned8,
    signed8,
    int16LE,
    int16BE,
    int24LE,
    int24BE,
    int32LE,
    int32BE,
    float32LE,
    float32BE
};

int bytesPerSample (Encoding encoding) noexcept;

// Decodes `frames` interleaved frames of raw bytes into channel-major floats
// (channel c at out + c * frames).
void convert (Encoding encoding, const unsigned char* raw, float* out, uint32_t frames, uint32_t channels) noexcept;

struct Format
{
    uint32_t frames = 0;
    uint32_t sampleRate = 0;
    uint32_t channelMask = 0;
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
    Encoding encoding = Encoding::unsupported;
};

inline bool sameId (const char* id, const char* expected) noexcept { return std::memcmp (id, expected, 4) == 0; }

// Read the header after the first four bytes ("RIFF" or "FORM") and leave the source at
// the first sample; the format's frames are those the header announces (at most
// maximumFrames, unless 0). Return an AudioFileResult.
int parseWavHeader (Source& source, Format& format, uint32_t maximumFrames);
int parseAiffHeader (Source& source, Format& format, uint32_t maximumFrames);

// Reads the first four bytes and parses the header of either format.
int parseHeader (Source& source, Format& format, uint32_t maximumFrames);

} // namespace Tavrin::AudioFileParts
