// Restores a real processor from arbitrary bytes, as a host restores a saved state, and runs a
// block. A refused state changes nothing; an accepted one plays finite audio.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

#include "FuzzSupport.h"
#include "processor/KorvelProfilerAudioProcessor.h"

namespace
{
Korvel::KorvelProfilerAudioProcessor* processor = nullptr;
juce::AudioBuffer<float>* buffer = nullptr;

// With KORVEL_FUZZ_HEAP=N, every N inputs: the bytes the program holds against what the
// allocator keeps from the system, to tell a leak or a growing cache (the first grows) from
// freed memory the allocator holds on to (only the second grows), and with
// KORVEL_FUZZ_HEAP_PROFILE the allocation stacks of the bytes in use.
void reportHeap()
{
    static const long every = []
    {
        const char* text = std::getenv ("KORVEL_FUZZ_HEAP");
        return text != nullptr ? std::atol (text) : 0L;
    }();
    static long inputs = 0;
    if (every <= 0 || ++inputs % every != 0)
        return;
    std::fprintf (stderr, "heap after %ld inputs: %.1f MB in use, %.1f MB held by the allocator, %.1f MB free in it\n",
                  inputs, double (__sanitizer_get_current_allocated_bytes()) / 1.0e6,
                  double (__sanitizer_get_heap_size()) / 1.0e6, double (__sanitizer_get_free_bytes()) / 1.0e6);
    // With KORVEL_FUZZ_HEAP_PROFILE as well: where the bytes in use were allocated.
    if (std::getenv ("KORVEL_FUZZ_HEAP_PROFILE") != nullptr)
        __sanitizer_print_memory_profile (90, 12);
}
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
    reportHeap();
    return 0;
}
