// Restores a real processor from arbitrary bytes, as a host restores a saved state, and runs a
// block. A refused state changes nothing; an accepted one plays finite audio.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "processor/KorvelProfilerAudioProcessor.h"

namespace
{
Korvel::KorvelProfilerAudioProcessor* processor = nullptr;
juce::AudioBuffer<float>* buffer = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI(); // for the whole run: JUCE's shutdown at exit would race its own statics
    KorvelFuzz::useScratchLocations();
    processor = new Korvel::KorvelProfilerAudioProcessor();
    processor->setRateAndBufferSizeDetails (48000.0, 64);
    processor->prepareToPlay (48000.0, 64);
    buffer = new juce::AudioBuffer<float> (2, 64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    processor->setStateInformation (data, static_cast<int> (size));
    buffer->clear();
    for (int i = 0; i < 64; ++i)
        buffer->setSample (0, i, 0.1f * std::sin (0.3f * float (i)));
    juce::MidiBuffer midi;
    processor->processBlock (*buffer, midi);
    for (int c = 0; c < buffer->getNumChannels(); ++c)
        for (int i = 0; i < buffer->getNumSamples(); ++i)
            if (! std::isfinite (buffer->getSample (c, i)))
                std::abort();
    return 0;
}
