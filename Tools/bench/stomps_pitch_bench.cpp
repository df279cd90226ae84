// Nanoseconds per sample of the guitar tuner (one 8192-point FFT pair per 1024 samples at the
// detector's rate) and of the octaver at each quality, at 44.1, 96 and 192 kHz. The share of
// a core is for one channel at that rate; the octaver runs once per channel.

#include "stomps/octaver/Subvane.h"
#include "stomps/tuner/GuitarTuner.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr int blockSize = 256;

std::vector<double> guitarSignal (double rate, int length)
{
    std::vector<double> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        for (int k = 1; k <= 6; ++k)
            x[static_cast<size_t> (i)] += 0.2 / k * std::sin (6.283185307179586 * 110.0 * k * i / rate + k);
    return x;
}

void counters (benchmark::State& state, double rate)
{
    state.counters["ns_per_sample"] =
        benchmark::Counter (static_cast<double> (blockSize) * 1e-9,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Seconds of work per second of audio at this rate, in percent of one core.
    state.counters["core_percent"] =
        benchmark::Counter (static_cast<double> (blockSize) / (rate * 100.0),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class Module>
void runModule (benchmark::State& state, Module& module, double rate)
{
    const auto x = guitarSignal (rate, static_cast<int> (rate));
    std::vector<double> y (blockSize);
    size_t position = 0;
    for (auto _ : state)
    {
        module.processDoubleMono (x.data() + position, y.data(), blockSize);
        position = (position + blockSize) % (x.size() - blockSize);
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
    }
    counters (state, rate);
}

void Tuner (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (0));
    Tavrin::GuitarTuner tuner;
    tuner.setSampleRate (static_cast<float> (rate));
    tuner.setMaximumBlockSize (blockSize);
    runModule (state, tuner, rate);
}
BENCHMARK (Tuner)->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000);

void Octaver (benchmark::State& state)
{
    const double rate = static_cast<double> (state.range (1));
    const Tavrin::String* qualities[] = { &Tavrin::Subvane::lowQuality(), &Tavrin::Subvane::mediumQuality(),
                                          &Tavrin::Subvane::highQuality() };
    Tavrin::Subvane octaver;
    octaver.setSampleRate (static_cast<float> (rate));
    octaver.setMaximumBlockSize (blockSize);
    (void)octaver.setMetadataValue (Tavrin::Subvane::algorithmKey(), Tavrin::Variant (*qualities[state.range (0)]));
    octaver.setParameterValue (Tavrin::Subvane::Shift, 0.0f);
    octaver.setParameterValue (Tavrin::Subvane::Dry, 0.5f);
    state.SetLabel (qualities[state.range (0)]->toStdString());
    runModule (state, octaver, rate);
}
BENCHMARK (Octaver)->ArgsProduct ({ { 0, 1, 2 }, { 44100, 48000, 96000, 192000 } });

} // namespace
