#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace Korvel::Host
{

struct AudioData
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

// Reads a whole WAV file; a missing, unreadable, empty or corrupt file gives an error
// naming the file.
juce::Result readWavFile (const juce::File& file, AudioData& out);

// Writes through a temporary next to the target, renamed over it only once complete,
// so a failed write leaves any earlier file untouched. bitsPerSample: 16, 24 or 32 (float).
juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                           int bitsPerSample = 32);

// Replaces a file with the given bytes, also through a temporary.
juce::Result writeFileAtomically (const juce::File& file, const void* data, size_t size);

} // namespace Korvel::Host
