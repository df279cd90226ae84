#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace Tavrin
{

namespace AudioFileParts
{
class Source;
struct Format;
} // namespace AudioFileParts

// Reads a WAV or AIFF file block by block, for files too long to hold in memory: the
// same header checks as readAudioFile, and the file must hold every frame it announces
// (a truncated file is refused when opened, not padded).
class AudioFileStreamReader
{
public:
    AudioFileStreamReader();
    ~AudioFileStreamReader();

    AudioFileStreamReader (const AudioFileStreamReader&) = delete;
    AudioFileStreamReader& operator= (const AudioFileStreamReader&) = delete;

    // Returns an AudioFileResult; any earlier file is closed first.
    [[nodiscard]] int open (const char* path);
    void close() noexcept;

    uint32_t getFrames() const noexcept;
    uint32_t getSampleRate() const noexcept;
    uint16_t getChannels() const noexcept;
    uint16_t getBitsPerSample() const noexcept;
    uint32_t getFramesLeft() const noexcept { return framesLeft; }

    // Reads the next `count` frames (at most getFramesLeft()) as floats in -1..1, one
    // pointer per channel. Returns an AudioFileResult; on failure the file is closed.
    [[nodiscard]] int read (float* const* channels, uint32_t count);

private:
    FILE* stream = nullptr;
    std::unique_ptr<AudioFileParts::Source> source;
    std::unique_ptr<AudioFileParts::Format> format;
    std::vector<unsigned char> raw;
    std::vector<float> decoded;
    uint32_t framesLeft = 0;
};

} // namespace Tavrin
