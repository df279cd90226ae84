// Feeds arbitrary bytes to the WAV and AIFF reader, twice into the same record so that the
// sample hand-over runs too, and touches every sample a successful read announces. The
// same bytes then go through the block-by-block reader, which must agree on the format.

#include "dsp/audiofile/AudioFile.h"
#include "dsp/audiofile/AudioFileStreamReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
// One in-memory file for the whole run, rewritten for every input.
const std::string& scratchPath()
{
    static const std::string path = []
    {
        const int fd = memfd_create ("audiofile-fuzz", 0);
        if (fd < 0)
            std::abort();
        return "/proc/self/fd/" + std::to_string (fd);
    }();
    return path;
}

void readInBlocks (const uint8_t* data, size_t size, const Tavrin::AudioFile& whole, int wholeResult)
{
    FILE* file = std::fopen (scratchPath().c_str(), "wb");
    if (file == nullptr || std::fwrite (data, 1, size, file) != size || std::fclose (file) != 0)
        std::abort();

    Tavrin::AudioFileStreamReader reader;
    const int result = reader.open (scratchPath().c_str());
    if (result != Tavrin::audioFileOk)
    {
        // Whatever the whole read accepted with samples, the block reader accepts too.
        if (wholeResult == Tavrin::audioFileOk && whole.frames != 0 && whole.channels != 0 && size > 0 && data[0] != 0)
            std::abort();
        return;
    }
    if (wholeResult == Tavrin::audioFileOk
        && (reader.getFrames() != whole.frames || reader.getChannels() != whole.channels))
        std::abort();

    constexpr uint32_t block = 1000;
    std::vector<float> scratch ((size_t)block * reader.getChannels());
    std::vector<float*> channels (reader.getChannels());
    for (size_t c = 0; c < channels.size(); ++c)
        channels[c] = scratch.data() + c * block;
    volatile float sum = 0.0f;
    while (reader.getFramesLeft() > 0)
    {
        const uint32_t n = reader.getFramesLeft() < block ? reader.getFramesLeft() : block;
        if (reader.read (channels.data(), n) != Tavrin::audioFileOk)
            std::abort(); // the open checked that every frame is there
        sum = sum + scratch[0];
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;

    Tavrin::AudioFile audioFile;
    int result = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        result = Tavrin::readAudioFileFromMemory (audioFile, data, (uint32_t)size);
        if (result != 0 && result != -1 && result != -2 && result != -6 && result != -7 && result != -10
            && result != -11)
            std::abort();

        if (audioFile.acquireSamples())
        {
            const size_t count = (size_t)audioFile.frames * audioFile.channels;
            volatile float sum = 0.0f;
            for (size_t i = 0; i < count; ++i)
                sum = sum + audioFile.samples[i];
            audioFile.releaseSamples();
        }
        else if (result == 0 && audioFile.frames != 0 && audioFile.channels != 0)
        {
            std::abort(); // samples announced but not published
        }
    }
    readInBlocks (data, size, audioFile, result);
    return 0;
}
