#pragma once

// What the processor benchmarks share: a guitar DI, a temporary user folder over the built
// installed data, and the thread's CPU clock.

#include "core/io/File.h"
#include "processor/KorvelProfilerAudioProcessor.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace KorvelBench
{
inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1.0e-9 * (double)t.tv_nsec;
}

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

struct UserFolder
{
    UserFolder()
    {
        root = std::filesystem::temp_directory_path() / "korvel-bench-home";
        std::filesystem::create_directories (root);
        Tavrin::File::setSpecialLocationOverride (Tavrin::File::userHomeDirectory, Tavrin::File (root.c_str()));
        const char* env = std::getenv ("KORVEL_INSTALLED_DATA_DIR");
        Tavrin::File::setSpecialLocationOverride (Tavrin::File::commonApplicationDataDirectory,
                                                  Tavrin::File (env != nullptr ? env : "build/InstalledData"));
    }
    ~UserFolder()
    {
        Tavrin::File::clearSpecialLocationOverrides();
        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
    }
    std::filesystem::path root;
};

} // namespace KorvelBench
