// Oversampler throughput: the half-band cascade round trip (up, copy, down) per base-rate
// sample, beside juce::dsp::Oversampling built with the same stages (transition widths and
// stop-band attenuations) when JUCE is available.

#include "dsp/oversampling/PolyphaseIIROversampler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#if KORVEL_BENCH_WITH_JUCE
#include <juce_dsp/juce_dsp.h>
#endif

namespace
{

// The phase depends on the sample index alone, so a longer block starts with the same samples as a
// shorter one and runs can be repeated exactly. The amplitudes 0.5 and 0.25 keep the peak within
// 0.75.
std::vector<double> testSignal (int n)
{
    std::vector<double> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = 0.5 * std::sin (0.01 * i) + 0.25 * std::sin (0.37 * i);
    return x;
}

void setCounters (benchmark::State& state, int block, double latency)
{
    // The flags multiply the block by the iteration count, divide by the measured time and invert,
    // which gives seconds per base-rate sample. With a block of 64 and 1000 iterations in 1 ms
    // that is 1 ms / 64000, about 15.6 ns.
    state.counters["time_per_sample"] = benchmark::Counter (
        double (block), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["latency"] = latency;
}

void BM_TavrinOversampler (benchmark::State& state)
{
    const int factor = static_cast<int> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    Tavrin::PolyphaseIIROversampler<double> os;
    os.setOversamplingFactor (factor);
    os.prepare (block);
    const auto in = testSignal (block);
    std::vector<double> out (static_cast<size_t> (block));
    // A bare copy takes the place of an oversampled effect, so the time is that of the filters and
    // the calls around them.
    auto inner = [] (int, const double* i, double* o, int n) { std::copy (i, i + n, o); };
    for (auto _ : state)
    {
        os.processMono (in.data(), out.data(), block, inner);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, block, os.getResamplerLatency());
}

#if KORVEL_BENCH_WITH_JUCE
template <typename T>
void BM_JuceOversampling (benchmark::State& state)
{
    const int factor = static_cast<int> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    juce::dsp::Oversampling<T> os (1);
    const auto& stages = Tavrin::defaultOversamplingStages();
    // A stage doubles the rate, so factor 8 takes three passes (2, 4, 8) and factor 2 takes one.
    // The stage table needs an entry for each pass.
    for (int i = 0; (2 << i) <= factor; ++i)
    {
        // JUCE expects the stop-band level as negative decibels, hence the minus sign below: an
        // attenuation of 100 dB is passed as -99.99.
        const auto& s = stages[static_cast<size_t> (i)];
        // A hair below our attenuation so that JUCE's order rounding lands on the same order.
        const float dB = static_cast<float> (
            -Tavrin::attenuationForSectionsPerPath (s.transitionWidth, s.coefficientsPerPath) + 0.01);
        const float tw = static_cast<float> (s.transitionWidth);
        os.addOversamplingStage (juce::dsp::Oversampling<T>::filterHalfBandPolyphaseIIR, tw, dB, tw, dB);
    }
    // Sizes the buffers of the stages added so far, so it has to follow the loop above.
    os.initProcessing (static_cast<size_t> (block));
    const auto signal = testSignal (block);
    juce::AudioBuffer<T> buffer (1, block);
    for (int i = 0; i < block; ++i)
        buffer.setSample (0, i, static_cast<T> (signal[static_cast<size_t> (i)]));
    juce::dsp::AudioBlock<T> audio (buffer);
    for (auto _ : state)
    {
        auto up = os.processSamplesUp (audio);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        // Writes the result back into buffer, which is then the next iteration's input.
        os.processSamplesDown (audio);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    setCounters (state, block, static_cast<double> (os.getLatencyInSamples()));
}
#endif

// Gives 21 runs, three factors by seven block sizes. The benchmarks read the factor as range 0 and
// the block as range 1, so the order here must match.
void oversamplingArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "factor", "block" });
    for (int factor : { 2, 4, 8 })
        for (int block = 32; block <= 2048; block *= 2)
            b->Args ({ factor, block });
}

} // namespace

BENCHMARK (BM_TavrinOversampler)->Apply (oversamplingArgs);
#if KORVEL_BENCH_WITH_JUCE
BENCHMARK_TEMPLATE (BM_JuceOversampling, double)->Apply (oversamplingArgs);
BENCHMARK_TEMPLATE (BM_JuceOversampling, float)->Apply (oversamplingArgs);
#endif
