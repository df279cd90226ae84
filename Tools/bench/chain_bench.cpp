// The modelled amp chain: two KorvelCores (the Uber preamp with its FMV stack and the power
// amp; stomps and pre equaliser off) inside the polyphase oversampler,
// both cabinet slots of the second cabinet stage on each channel, and the post equaliser.
// core_share is the time spent per second of stereo audio: 0.05 is 5% of one core.

#include "chain/ChainCabinets.h"
#include "chain/ChainTables.h"
#include "chain/KorvelCore.h"
#include "chain/KorvelEq.h"
#include "dsp/oversampling/PolyphaseIIROversamplerWrapper.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Oversampler = Tavrin::PolyphaseIIROversamplerWrapper<double>;

std::vector<double> guitarLike (int n, double rate)
{
    std::vector<double> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[i] = 0.4 * std::sin (2.0 * 3.141592653589793 * 110.0 * i / rate)
               + 0.2 * std::sin (2.0 * 3.141592653589793 * 331.0 * i / rate);
    return x;
}

// Which stages run: bit 0 oversampler, bit 1 cores inside it, bit 2 cabinets, bit 3 post EQ.
enum Stages
{
    OversamplerStage = 1,
    CoreStages = 2,
    CabinetStages = 4,
    EqStages = 8,
    WholeChain = 15
};

struct Chain
{
    Chain (float rate, int block, int stages) : block (block), stages (stages)
    {
        if (stages & CoreStages)
        {
            oversampler.addProcessor (new Tavrin::KorvelCore());
            oversampler.addProcessor (new Tavrin::KorvelCore());
        }
        // The amp alone: stomps and pre equaliser off, as with effects off.
        for (int c = 0; c < oversampler.getNumProcessors(); ++c)
        {
            auto* core = static_cast<Tavrin::KorvelCore*> (oversampler.getProcessor (c));
            core->setParameterValue (Tavrin::KorvelCore::StompsStatusIndex, 0.0f);
            core->setParameterValue (Tavrin::KorvelCore::PreEqStatusIndex, 0.0f);
        }
        oversampler.setSampleRate (rate);
        oversampler.setOversamplingFactor (Tavrin::oversamplingFactorFor (rate));
        oversampler.setMaximumBlockSize (block);
        cabinets.prepare (rate, block);
        cabinets.useBuiltInCabinet();
        for (int c = 0; c < 2; ++c)
        {
            eq[c].setSampleRate (rate);
            eq[c].setMaximumBlockSize (block);
        }
        const auto x = guitarLike (block, rate);
        for (int c = 0; c < 2; ++c)
            in[c] = x;
        for (int c = 0; c < 2; ++c)
            out[c].resize (static_cast<std::size_t> (block));
    }

    void process()
    {
        if (stages & OversamplerStage)
            oversampler.processDoubleStereo (in[0].data(), in[1].data(), out[0].data(), out[1].data(), block);
        else
            for (int c = 0; c < 2; ++c)
                out[c] = in[c];
        if (stages & CabinetStages)
            for (int c = 0; c < 2; ++c)
                cabinets.process (c, out[c].data(), block);
        if (stages & EqStages)
            for (int c = 0; c < 2; ++c)
                eq[c].processDoubleMono (out[c].data(), out[c].data(), block);
    }

    int block, stages;
    Oversampler oversampler { 8, Tavrin::oversamplingStageTable() };
    Tavrin::ChainCabinets cabinets;
    Tavrin::KorvelEq eq[2];
    std::vector<double> in[2], out[2];
};

void run (benchmark::State& state, float rate, int block, int stages)
{
    Chain chain (rate, block, stages);
    for (int i = 0; i < 8; ++i)
        chain.process();
    for (auto _ : state)
    {
        chain.process();
        benchmark::DoNotOptimize (chain.out[0].data());
        benchmark::DoNotOptimize (chain.out[1].data());
    }
    state.counters["core_share"] =
        benchmark::Counter (static_cast<double> (block) / rate,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ns_per_sample"] = benchmark::Counter (
        static_cast<double> (block), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["factor"] = Tavrin::oversamplingFactorFor (rate);
}

// The modelled amp with effects off, at the host rates and block sizes.
void BM_ChainModelledAmp (benchmark::State& state)
{
    run (state, static_cast<float> (state.range (0)), static_cast<int> (state.range (1)), WholeChain);
}

// One stage group at 48 kHz, by range(1): 1 the oversampler around pass-through cores,
// 3 the oversampled cores, 4 the cabinets, 8 the post equaliser.
void BM_ChainStage (benchmark::State& state)
{
    run (state, static_cast<float> (state.range (0)), 128, static_cast<int> (state.range (1)));
}

} // namespace

BENCHMARK (BM_ChainModelledAmp)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 32, 128, 1024 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainStage)->ArgsProduct ({ { 48000 }, { 1, 3, 4, 8 } })->Unit (benchmark::kMicrosecond);
