// Nanoseconds per sample of the dynamics: the noise gate and the compressor module, and the
// soft-knee compressor the power amp drives for its sag, on a guitar-like signal that keeps
// crossing their thresholds.

#include "stomps/dynamics/DynamicProcessors.h"
#include "stomps/dynamics/NoiseGate.h"
#include "stomps/dynamics/SimpleCompressor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

// The block passed on, the output buffer, the step through the signal and the counter all use this
// size, so the per-sample figure stays right if it changes.
constexpr int blockSize = 256;

std::vector<double> testSignal (int length)
{
    std::vector<double> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        // Falls from 1 to about e^-3 = 0.05, some 26 dB, then jumps back to 1 at the next multiple
        // of 24000.
        const double decay = std::exp (-3.0 * (i % 24000) / 24000.0); // a plucked note every 0.5 s
        x[static_cast<size_t> (i)] = decay * (0.5 * std::sin (0.0172 * i) + 0.2 * std::sin (0.051 * i));
    }
    return x;
}

void perSample (benchmark::State& state)
{
    // The library multiplies the value by the iterations, divides by the time and inverts the
    // result. A block that takes 2.56 us gives 256e-9 / 2.56e-6 = 0.1, inverted to 10 ns per
    // sample.
    state.counters["ns_per_sample"] =
        benchmark::Counter (static_cast<double> (blockSize) * 1e-9,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class Module>
void runModule (benchmark::State& state, Module& module)
{
    module.setSampleRate (48000.0f);
    module.setMaximumBlockSize (blockSize);
    const auto x = testSignal (48000);
    std::vector<double> y (blockSize);
    size_t position = 0;
    for (auto _ : state)
    {
        module.processDoubleMono (x.data() + position, y.data(), blockSize);
        // Wrapping at 48000 - 256 = 47744 keeps each block read inside x. After position 47616
        // comes 47872 % 47744 = 128, so the next pass reads blocks shifted by half a block.
        position = (position + blockSize) % (x.size() - blockSize);
        // The pointer escapes here and the clobber counts as a read of all memory, so the compiler
        // cannot drop the writes to y.
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
    }
    perSample (state);
}

void NoiseGateModule (benchmark::State& state)
{
    Tavrin::NoiseGate gate;
    gate.setParameterRealValue (Tavrin::NoiseGate::Threshold, -30.0f);
    runModule (state, gate);
}
BENCHMARK (NoiseGateModule);

void SimpleCompressorModule (benchmark::State& state)
{
    Tavrin::SimpleCompressor compressor;
    compressor.setParameterRealValue (Tavrin::SimpleCompressor::Threshold, -20.0f);
    runModule (state, compressor);
}
BENCHMARK (SimpleCompressorModule);

void SoftKneeSagPerSample (benchmark::State& state)
{
    Tavrin::SoftKneeCompressor<double> sag (44.0, 44.0, 0.5, 64.0);
    sag.setThreshold (-12.0);
    sag.setSampleRate (48000.0f);
    const auto x = testSignal (48000);
    std::vector<double> y (blockSize);
    size_t position = 0;
    for (auto _ : state)
    {
        // One call per sample, with the same settings and signal as SoftKneeBlock. Change both
        // together, or their figures no longer compare the two ways of calling.
        for (int i = 0; i < blockSize; ++i)
            y[static_cast<size_t> (i)] = sag.processSample (x[position + static_cast<size_t> (i)]);
        position = (position + blockSize) % (x.size() - blockSize);
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
    }
    perSample (state);
}
BENCHMARK (SoftKneeSagPerSample);

void SoftKneeBlock (benchmark::State& state)
{
    Tavrin::SoftKneeCompressor<double> sag (44.0, 44.0, 0.5, 64.0);
    sag.setThreshold (-12.0);
    sag.setSampleRate (48000.0f);
    const auto x = testSignal (48000);
    std::vector<double> y (blockSize);
    size_t position = 0;
    for (auto _ : state)
    {
        sag.processBlock (x.data() + position, y.data(), blockSize);
        position = (position + blockSize) % (x.size() - blockSize);
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
    }
    perSample (state);
}
BENCHMARK (SoftKneeBlock);

} // namespace
