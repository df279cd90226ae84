// Feeds arbitrary bytes to the WAV and AIFF reader, twice into the same record so that the
// sample hand-over runs too, and touches every sample a successful read announces.

#include "dsp/audiofile/AudioFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;

    Tavrin::AudioFile audioFile;
    for (int pass = 0; pass < 2; ++pass)
    {
        const int result = Tavrin::readAudioFileFromMemory (audioFile, data, (uint32_t)size);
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
    return 0;
}
