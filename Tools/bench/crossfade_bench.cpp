// Crossfader cost per sample, idle and during a fade (both instances run and the outputs
// are blended), beside one bare module; and the float-to-double dispatch of a processor.

#include "dsp/base/ProcessorCrossfader.h"
#include "dsp/base/SpecializedAudioProcessorCrossfader.h"
#include "dsp/delay/DelayMixer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// The smallest processor with a queued parameter: one multiply per sample, so the crossfader's own
// work stands out against it. BM_BareModule times it alone and BM_ProcessorCrossfader times two of
// them inside a fader.
class GainModule : public Tavrin::ProgrammableSpecializedAudioProcessor<float>
{
public:
    GainModule() : Tavrin::ProgrammableSpecializedAudioProcessor<float> ("Gain", 2, 2, 2)
    {
        // The status parameter takes index 0 and Gain index 1; parameterChanged and the crossfader
        // benchmark rely on these numbers. Both are registered before refreshAll runs.
        addStatusParameter();
        addParameter (1, "Gain", Tavrin::ParameterRange (0.0f, 1.0f), 0.5f);
        refreshAll();
    }
    using AudioProcessor::processMono;
    void processMono (const float* input, float* output, int n) override
    {
        for (int i = 0; i < n; ++i)
            output[i] = input[i] * gain;
    }
    // Each index other than 0 ends up in gain, which holds only while Gain is the sole parameter
    // besides the status. Another parameter needs its own branch.
    void parameterChanged (int index, float value) override
    {
        if (index == 0)
            applyStatus (value);
        else
            gain = value;
    }
    // Matches the 0.5 default given to addParameter.
    float gain = 0.5f;
};

// Overrides only the double version of processMono, so a float call has to pass through the base
// class's conversion before reaching this loop.
class DoubleGain : public Tavrin::SpecializedAudioProcessor<double>
{
public:
    DoubleGain() : Tavrin::SpecializedAudioProcessor<double> (2, 2) {}
    using AudioProcessor::processMono;
    void processMono (const double* input, double* output, int n) override
    {
        for (int i = 0; i < n; ++i)
            output[i] = input[i] * 0.5;
    }
};

std::vector<float> testSignal (int n)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = 0.5f * std::sin (0.01f * static_cast<float> (i));
    return x;
}

void perSample (benchmark::State& state, int block)
{
    // The rate flag gives block times iterations divided by elapsed time, and kInvert turns that
    // into time per sample: 256 samples in 512 ns show as 2 ns. One iteration must therefore
    // process exactly block samples.
    state.counters["time_per_sample"] = benchmark::Counter (
        double (block), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BareModule (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    GainModule m;
    m.setMaximumBlockSize (block);
    const auto in = testSignal (block);
    std::vector<float> out (static_cast<size_t> (block));
    for (auto _ : state)
    {
        m.processFloatMono (in.data(), out.data(), block);
        benchmark::DoNotOptimize (out.data());
    }
    perSample (state, block);
}

// fading: a fade too long to end within the run, started before timing.
void BM_ProcessorCrossfader (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    const bool fading = state.range (1) != 0;
    // Two separate instances, because a fade runs the old and the new settings side by side.
    Tavrin::SpecializedAudioProcessorCrossfader<float> f (std::make_unique<GainModule>(),
                                                          std::make_unique<GainModule>());
    f.addQueuedParameter (1);
    f.setMaximumBlockSize (block);
    f.setFadeLength (1 << 30);
    const auto in = testSignal (block);
    std::vector<float> out (static_cast<size_t> (block));
    if (fading)
        f.setParameterValue (1, 0.9f);
    // An untimed block lets the fader act on the parameter change before its state is checked and
    // the timing starts.
    f.processFloatMono (in.data(), out.data(), block);
    // Guards both cases: an idle run must not be fading and a fading run must be. After
    // SkipWithError the timed loop is not entered, so no misleading figure is reported.
    if (f.isFading() != fading)
        state.SkipWithError ("unexpected fade state");
    for (auto _ : state)
    {
        f.processFloatMono (in.data(), out.data(), block);
        benchmark::DoNotOptimize (out.data());
    }
    perSample (state, block);
}

void BM_DelayCrossfader (benchmark::State& state)
{
    using Mixer = Tavrin::DelayMixer<float>;
    const int block = static_cast<int> (state.range (0));
    const bool fading = state.range (1) != 0;
    Tavrin::ProcessorCrossfader<Mixer, float> f (std::make_unique<Mixer> (44100.0f, 10.0f),
                                                 std::make_unique<Mixer> (44100.0f, 10.0f), 1 << 30);
    f.getActiveObject().reserve (882);
    f.getStandbyObject().reserve (882);
    f.addQueuedParameter (Mixer::DelayTime);
    // Mix is set in both cases and DelayTime only in the fading one, so the two runs differ by
    // that single change.
    f.setParameter (Mixer::Mix, 0.5f);
    const auto in = testSignal (block);
    std::vector<float> out (static_cast<size_t> (block));
    if (fading)
        f.setParameter (Mixer::DelayTime, 5.0f);
    f.process (in.data(), out.data(), block);
    for (auto _ : state)
    {
        f.process (in.data(), out.data(), block);
        benchmark::DoNotOptimize (out.data());
    }
    perSample (state, block);
}

void BM_FloatCallsOnADoubleProcessor (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    DoubleGain p;
    p.setMaximumBlockSize (block);
    const auto in = testSignal (block);
    std::vector<float> out (static_cast<size_t> (block));
    for (auto _ : state)
    {
        p.processFloatMono (in.data(), out.data(), block);
        benchmark::DoNotOptimize (out.data());
    }
    perSample (state, block);
}

} // namespace

// Two block sizes separate per-block from per-sample cost: a fixed 640 ns per call is 10 ns per
// sample at 64 but 2.5 ns at 256.
BENCHMARK (BM_BareModule)->Arg (64)->Arg (256);
BENCHMARK (BM_ProcessorCrossfader)->ArgNames ({ "block", "fading" })->ArgsProduct ({ { 64, 256 }, { 0, 1 } });
BENCHMARK (BM_DelayCrossfader)->ArgNames ({ "block", "fading" })->ArgsProduct ({ { 64, 256 }, { 0, 1 } });
BENCHMARK (BM_FloatCallsOnADoubleProcessor)->Arg (64)->Arg (256);
