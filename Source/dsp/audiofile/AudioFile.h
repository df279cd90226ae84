#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace Tavrin
{

// Result codes of the WAV and AIFF reader.
enum AudioFileResult
{
    audioFileOk = 0,
    audioFileCannotOpen = -1,      // no path or data, empty, or the stream could not be opened
    audioFileBadChunk = -2,        // a chunk could not be reached, 0 channels or bits, data cut short
    audioFileUnknownType = -6,     // neither RIFF/WAVE nor FORM/AIFF or AIFC
    audioFileUnsupported = -7,     // sample format, compression or block size not supported
    audioFileNoMemoryForRaw = -10, // previous content unchanged
    audioFileNoMemoryForSamples = -11
};

// The format facts and samples of a WAV or AIFF file, as floats in -1..1, one block of
// `frames` values per channel (channel c starts at index c * frames).
//
// The samples may be used on another thread while a new file is read into the record:
// the consumer brackets every use with acquireSamples() / releaseSamples(); the reader never
// frees a buffer in use and the consumer never sees a half-built one.
struct AudioFile
{
    AudioFile() = default;
    ~AudioFile();

    AudioFile (const AudioFile&) = delete;
    AudioFile& operator= (const AudioFile&) = delete;

    // Consumer side. True when `samples` holds a complete read, which then stays valid
    // until releaseSamples(); on false nothing must be touched (and nothing is held).
    bool acquireSamples() noexcept;
    void releaseSamples() noexcept;

    const float* getChannel (int channel) const noexcept
    {
        return samples != nullptr && channel >= 0 && channel < channels ? samples + (std::size_t)channel * frames
                                                                        : nullptr;
    }

    FILE* file = nullptr;     // the stream being read; only during a read
    float* samples = nullptr; // frames * channels floats, channel-major, from array new
    std::atomic<bool> ready { false };
    std::atomic<bool> busy { false };
    uint32_t frames = 0;
    uint32_t sampleRate = 0;
    uint32_t channelMask = 0; // speaker mask of an extensible WAV, else 0
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
};

// Reads a WAV or AIFF file. maximumFrames 0 reads all frames; headerOnly fills the format
// fields and releases the samples. Returns an AudioFileResult.
[[nodiscard]] int readAudioFile (AudioFile& audioFile, const char* path, uint32_t maximumFrames, bool headerOnly);

// The same from a file image in memory (all frames, with samples). The bytes stay the caller's.
[[nodiscard]] int readAudioFileFromMemory (AudioFile& audioFile, const void* data, uint32_t numBytes);

// A read-only C stream over bytes in memory; its cursor is freed by fclose.
FILE* openMemoryStream (const void* data, uint64_t numBytes);

// The cursor of a memory stream, with the stream's operations.
struct MemoryStreamCursor
{
    int64_t position;
    uint64_t size;
    const unsigned char* bytes;

    int64_t read (void* destination, uint64_t count) noexcept;
    // Returns the new position, or -1 (position unchanged) for a position outside the data
    // or an unknown whence.
    int64_t seek (int64_t offset, int whence) noexcept;
};

} // namespace Tavrin
