#include "dsp/audiofile/AudioFile.h"

#include "dsp/audiofile/AudioFileParts.h"
#include "core/io/OutsideFile.h"
#include "dsp/delay/SampleMemory.h"

#include <new>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/types.h>

namespace Tavrin
{

using namespace AudioFileParts;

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

int readStream (AudioFile& audioFile, FILE* stream, uint64_t size, uint32_t maximumFrames, bool headerOnly)
{
    audioFile.file = stream;
    Source source (stream, size);
    Format format;
    int result = parseHeader (source, format, maximumFrames);
    if (result == audioFileOk)
        result = deliver (audioFile, source, format, headerOnly);
    std::fclose (stream);
    audioFile.file = nullptr;
    return result;
}
}

int readAudioFile (AudioFile& audioFile, const char* path, uint32_t maximumFrames, bool headerOnly)
{
    if (path == nullptr || path[0] == 0)
        return audioFileCannotOpen;

    Result why;
    const int descriptor = OutsideFile::openForReading (path, why);
    if (descriptor < 0)
        return audioFileCannotOpen;
    FILE* stream = ::fdopen (descriptor, "rb");
    if (stream == nullptr)
    {
        ::close (descriptor);
        return audioFileCannotOpen;
    }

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
