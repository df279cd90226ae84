#include "dsp/audiofile/AudioFile.h"

#include "dsp/delay/SampleMemory.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <sched.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace Tavrin
{

//==============================================================================
// Memory streams

int64_t MemoryStreamCursor::read (void* destination, uint64_t count) noexcept
{
    const uint64_t available = size - (uint64_t)position;
    const uint64_t n = count < available ? count : available;
    if (n > 0)
        std::memcpy (destination, bytes + position, (std::size_t)n);
    position += (int64_t)n;
    return (int64_t)n;
}

int64_t MemoryStreamCursor::seek (int64_t offset, int whence) noexcept
{
    int64_t target = 0;
    switch (whence)
    {
        case SEEK_SET: target = offset < 0 ? 0 : offset; break;
        case SEEK_CUR:
            if (__builtin_add_overflow (position, offset, &target))
                return -1;
            if (target < 0)
                target = 0;
            break;
        case SEEK_END:
            if (size > (uint64_t)INT64_MAX || __builtin_add_overflow ((int64_t)size, offset, &target) || target < 0)
                return -1;
            break;
        default: return -1;
    }

    if ((uint64_t)target > size)
        return -1;
    position = target;
    return target;
}

namespace
{
#if defined(__APPLE__)
int memoryRead (void* cookie, char* destination, int count)
{
    return (int)static_cast<MemoryStreamCursor*> (cookie)->read (destination, count < 0 ? 0 : (uint64_t)count);
}

fpos_t memorySeek (void* cookie, fpos_t offset, int whence)
{
    return (fpos_t) static_cast<MemoryStreamCursor*> (cookie)->seek ((int64_t)offset, whence);
}
#else
ssize_t memoryRead (void* cookie, char* destination, size_t count)
{
    return (ssize_t) static_cast<MemoryStreamCursor*> (cookie)->read (destination, count);
}

int memorySeek (void* cookie, off64_t* offset, int whence)
{
    const int64_t position = static_cast<MemoryStreamCursor*> (cookie)->seek ((int64_t)*offset, whence);
    if (position < 0)
        return -1;
    *offset = (off64_t)position;
    return 0;
}
#endif

int memoryClose (void* cookie)
{
    delete static_cast<MemoryStreamCursor*> (cookie);
    return 0;
}
}

FILE* openMemoryStream (const void* data, uint64_t numBytes)
{
    if (data == nullptr)
        return nullptr;

    auto* cursor = new (std::nothrow) MemoryStreamCursor { 0, numBytes, static_cast<const unsigned char*> (data) };
    if (cursor == nullptr)
        return nullptr;

#if defined(__APPLE__)
    FILE* stream = funopen (cursor, memoryRead, nullptr, memorySeek, memoryClose);
#else
    cookie_io_functions_t functions {};
    functions.read = memoryRead;
    functions.seek = memorySeek;
    functions.close = memoryClose;
    FILE* stream = fopencookie (cursor, "rb", functions);
#endif

    if (stream == nullptr)
        delete cursor;
    return stream;
}

//==============================================================================
// Sample hand-over

AudioFile::~AudioFile()
{
    ready.store (false);
    while (busy.load())
        sched_yield();
    delete[] samples;
}

bool AudioFile::acquireSamples() noexcept
{
    // Sequentially consistent on both sides: the reader clears `ready` then tests `busy`,
    // the consumer sets `busy` then tests `ready`; weaker orderings would let each miss
    // the other's store and the reader free a buffer in use.
    busy.store (true);
    if (ready.load())
        return true;
    busy.store (false, std::memory_order_release);
    return false;
}

void AudioFile::releaseSamples() noexcept { busy.store (false, std::memory_order_release); }

namespace
{
// Takes the samples away from any consumer, waiting while one uses them, and frees them.
void withdrawSamples (AudioFile& audioFile) noexcept
{
    audioFile.ready.store (false);
    while (audioFile.busy.load())
        sched_yield();
    delete[] audioFile.samples;
    audioFile.samples = nullptr;
}

//==========================================================================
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

//==========================================================================
// Sample decoding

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

uint32_t load32 (const unsigned char* p, bool bigEndian) noexcept
{
    return bigEndian ? ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3]
                     : ((uint32_t)p[3] << 24) | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
}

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

void convert (Encoding encoding, const unsigned char* raw, float* out, uint32_t frames, uint32_t channels) noexcept
{
    constexpr float scale8 = 1.0f / 128.0f;
    constexpr float scale16 = 1.0f / 32768.0f;
    constexpr float scale24 = 1.0f / 8388608.0f;
    constexpr float scale32 = 1.0f / 2147483648.0f;
    const int width = bytesPerSample (encoding);

    switch (encoding)
    {
        case Encoding::unsigned8:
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

//==========================================================================

struct Format
{
    uint32_t frames = 0;
    uint32_t sampleRate = 0;
    uint32_t channelMask = 0;
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
    Encoding encoding = Encoding::unsupported;
};

void storeFields (AudioFile& audioFile, const Format& format) noexcept
{
    audioFile.frames = format.frames;
    audioFile.bitsPerSample = format.bitsPerSample;
    audioFile.channels = format.channels;
    audioFile.sampleRate = format.sampleRate;
    audioFile.channelMask = format.channelMask;
}

// Reads the samples that follow the stream position into the record (both formats).
int deliver (AudioFile& audioFile, Source& source, const Format& format, bool headerOnly)
{
    const uint64_t count = (uint64_t)format.frames * format.channels;
    if (count == 0 || headerOnly)
    {
        withdrawSamples (audioFile);
        storeFields (audioFile, format);
        return audioFileOk;
    }

    const int width = bytesPerSample (format.encoding);
    if (width == 0)
        return audioFileUnsupported;

    // The samples must be in the stream: a header announcing more than the file holds
    // (a truncated or lying file) is refused before anything is allocated.
    const uint64_t rawBytes = count * (uint64_t)width;
    if (rawBytes > source.remaining())
        return audioFileBadChunk;

    unsigned char* raw =
        SampleMemory::simulateFailure() ? nullptr : new (std::nothrow) unsigned char[(std::size_t)rawBytes];
    if (raw == nullptr)
        return audioFileNoMemoryForRaw;
    if (! source.read (raw, rawBytes))
    {
        delete[] raw;
        return audioFileBadChunk;
    }

    withdrawSamples (audioFile);
    float* samples = SampleMemory::simulateFailure() ? nullptr : new (std::nothrow) float[(std::size_t)count];
    if (samples == nullptr)
    {
        delete[] raw;
        audioFile.frames = 0;
        return audioFileNoMemoryForSamples;
    }

    convert (format.encoding, raw, samples, format.frames, format.channels);
    delete[] raw;

    audioFile.samples = samples;
    storeFields (audioFile, format);
    audioFile.ready.store (true, std::memory_order_release);
    return audioFileOk;
}

bool sameId (const char* id, const char* expected) noexcept { return std::memcmp (id, expected, 4) == 0; }

int readWav (AudioFile& audioFile, Source& source, uint32_t maximumFrames, bool headerOnly)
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

    Format format;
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

    const uint32_t width = ((bits - 1u) / 8u) + 1u;
    if (width * channels != blockAlign)
        return audioFileUnsupported;

    uint32_t dataSize = 0;
    if (! source.seekTo (12) || ! source.findChunk ("data", false) || ! source.readU32 (dataSize, false))
        return audioFileBadChunk;

    format.frames = dataSize / width / channels;
    if (maximumFrames != 0 && format.frames > maximumFrames)
        format.frames = maximumFrames;
    format.sampleRate = rate;
    format.bitsPerSample = bits;
    format.channels = channels;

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

    return deliver (audioFile, source, format, headerOnly);
}

// The 80-bit IEEE 754 extended value of an AIFF sample rate, rounded to whole hertz;
// a value that is not a rate (negative, infinite, beyond 32 bits) gives 0.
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

int readAiff (AudioFile& audioFile, Source& source, uint32_t maximumFrames, bool headerOnly)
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

    Format format;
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

    return deliver (audioFile, source, format, headerOnly);
}

int readStream (AudioFile& audioFile, FILE* stream, uint64_t size, uint32_t maximumFrames, bool headerOnly)
{
    audioFile.file = stream;
    Source source (stream, size);

    int result = audioFileUnknownType;
    char magic[4];
    if (source.readId (magic))
    {
        if (sameId (magic, "RIFF"))
            result = readWav (audioFile, source, maximumFrames, headerOnly);
        else if (sameId (magic, "FORM"))
            result = readAiff (audioFile, source, maximumFrames, headerOnly);
    }

    std::fclose (stream);
    audioFile.file = nullptr;
    return result;
}
}

int readAudioFile (AudioFile& audioFile, const char* path, uint32_t maximumFrames, bool headerOnly)
{
    if (path == nullptr || path[0] == 0)
        return audioFileCannotOpen;

    FILE* stream = std::fopen (path, "rb");
    if (stream == nullptr)
        return audioFileCannotOpen;

    struct stat info;
    if (fstat (fileno (stream), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0)
    {
        std::fclose (stream);
        return audioFileCannotOpen;
    }

    return readStream (audioFile, stream, (uint64_t)info.st_size, maximumFrames, headerOnly);
}

int readAudioFileFromMemory (AudioFile& audioFile, const void* data, uint32_t numBytes)
{
    if (data == nullptr || numBytes == 0 || *static_cast<const unsigned char*> (data) == 0)
        return audioFileCannotOpen;

    FILE* stream = openMemoryStream (data, numBytes);
    if (stream == nullptr)
        return audioFileCannotOpen;

    return readStream (audioFile, stream, numBytes, 0, false);
}

} // namespace Tavrin
