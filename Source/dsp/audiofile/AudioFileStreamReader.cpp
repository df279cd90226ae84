/*
 * Reads a WAV or AIFF file in blocks and delivers each block as separate float channels. open
 * checks that the path leads to a regular file, parses the header through a Source and sizes two
 * scratch buffers; read then fetches raw bytes, lets convert sort them by channel and copies them
 * to the caller's arrays. A non-null format marks an open file, and framesLeft is the budget that
 * each successful read reduces.
 */
#include "dsp/audiofile/AudioFileStreamReader.h"

#include "dsp/audiofile/AudioFile.h"
#include "dsp/audiofile/AudioFileParts.h"
#include "core/io/OutsideFile.h"

#include <algorithm>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace Tavrin
{

using namespace AudioFileParts;

namespace
{
// Frames decoded per pass: bounds the scratch memory whatever the caller's block size.
constexpr uint32_t framesPerPass = 4096;
} // namespace

AudioFileStreamReader::AudioFileStreamReader() = default;

AudioFileStreamReader::~AudioFileStreamReader() { close(); }

void AudioFileStreamReader::close() noexcept
{
    // The source holds the bare stream pointer, so it goes before fclose. The scratch vectors keep
    // their memory for the next open.
    source.reset();
    format.reset();
    if (stream != nullptr)
        std::fclose (stream);
    stream = nullptr;
    framesLeft = 0;
}

int AudioFileStreamReader::open (const char* path)
{
    close();
    if (path == nullptr || path[0] == 0)
        return audioFileCannotOpen;
    Result why;
    const int descriptor = OutsideFile::openForReading (path, why);
    if (descriptor < 0)
        return audioFileCannotOpen;
    stream = ::fdopen (descriptor, "rb");
    // Until fdopen succeeds the descriptor must be closed by hand; afterwards fclose releases it.
    if (stream == nullptr)
    {
        ::close (descriptor);
        return audioFileCannotOpen;
    }
    struct stat info;
    // The size becomes the bound for every Source read, so pipes, devices and directories are
    // refused.
    if (fstat (fileno (stream), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0)
    {
        close();
        return audioFileCannotOpen;
    }

    try
    {
        source = std::make_unique<Source> (stream, (uint64_t)info.st_size);
        format = std::make_unique<Format>();
        // A maximum of 0 keeps the full announced frame count.
        const int result = parseHeader (*source, *format, 0);
        if (result != audioFileOk)
        {
            close();
            return result;
        }
        const int width = bytesPerSample (format->encoding);
        if (width == 0)
        {
            close();
            return audioFileUnsupported;
        }
        // Every announced sample must be in the file: a truncated file is refused now.
        if ((uint64_t)format->frames * format->channels * (uint64_t)width > source->remaining())
        {
            close();
            return audioFileBadChunk;
        }
        // A short file gets smaller buffers: 1000 frames of 16-bit stereo need 4000 raw bytes and
        // 2000 floats. The minimum of 1 covers a file without frames.
        const uint32_t pass = std::min (framesPerPass, std::max<uint32_t> (format->frames, 1));
        raw.resize ((size_t)pass * format->channels * (size_t)width);
        decoded.resize ((size_t)pass * format->channels);
    }
    catch (const std::bad_alloc&)
    {
        close();
        return audioFileNoMemoryForSamples;
    }
    framesLeft = format->frames;
    return audioFileOk;
}

uint32_t AudioFileStreamReader::getFrames() const noexcept { return format != nullptr ? format->frames : 0; }
uint32_t AudioFileStreamReader::getSampleRate() const noexcept { return format != nullptr ? format->sampleRate : 0; }
uint16_t AudioFileStreamReader::getChannels() const noexcept { return format != nullptr ? format->channels : 0; }
uint16_t AudioFileStreamReader::getBitsPerSample() const noexcept
{
    return format != nullptr ? format->bitsPerSample : 0;
}

int AudioFileStreamReader::read (float* const* channels, uint32_t count)
{
    if (format == nullptr || count > framesLeft)
        return audioFileBadChunk;
    const uint32_t numChannels = format->channels;
    const auto width = (uint64_t)bytesPerSample (format->encoding);
    uint32_t done = 0;
    while (done < count)
    {
        // n exceeds neither framesPerPass nor the frames of the file, so it fits the buffers sized
        // in open. A count of 5000 takes passes of 4096 and 904.
        const uint32_t n = std::min (count - done, framesPerPass);
        if (! source->read (raw.data(), (uint64_t)n * numChannels * width))
        {
            close();
            return audioFileBadChunk;
        }
        convert (format->encoding, raw.data(), decoded.data(), n, numChannels);
        // convert spaces the channels n apart, not a full pass apart, so the offset here must use
        // the same n.
        for (uint32_t c = 0; c < numChannels; ++c)
            std::copy_n (decoded.data() + (size_t)c * n, n, channels[c] + done);
        done += n;
    }
    framesLeft -= count;
    return audioFileOk;
}

} // namespace Tavrin
