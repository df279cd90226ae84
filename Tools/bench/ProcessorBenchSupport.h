#pragma once

// What the processor benchmarks share beyond BenchSupport.h: a guitar DI.

#include "BenchSupport.h"
#include "processor/KorvelProfilerAudioProcessor.h"

#include <cmath>

namespace KorvelBench
{
// A plucked low E and A with their decay, over and over: enough to keep the amp working.
inline juce::AudioBuffer<float> guitarDI (double rate, int samples)
{
    juce::AudioBuffer<float> di (1, samples);
    juce::Random random (19);
    const int period = (int)(rate * 0.75);
    for (int i = 0; i < samples; ++i)
    {
        const int n = i % period;
        const double t = n / rate;
        const double f = (i / period) % 2 == 0 ? 82.41 : 110.0;
        const double env = std::exp (-3.0 * t);
        const double pick = n < 64 ? 0.3 * (2.0 * random.nextDouble() - 1.0) : 0.0;
        di.setSample (
            0, i, (float)(0.3 * env * (std::sin (2.0 * M_PI * f * t) + 0.4 * std::sin (4.0 * M_PI * f * t)) + pick));
    }
    return di;
}

} // namespace KorvelBench
