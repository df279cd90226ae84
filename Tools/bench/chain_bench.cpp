// The chain at the host rates and block sizes, through KorvelTracer in stereo:
// (a) the modelled amp (the Uber preamp, its FMV tone stack and the power amp, the grid
//     cabinet and the matching EQ) with every effect off;
// (b) the same with every pedal on: octaver, volume, wah, compressor, the seven stomps of
//     the modelled amp and its pre equaliser;
// (c) the neural amp with a standard-size trace and three stomp traces, both slots of the
//     dual cabinet on.
// The stage breakdown runs the stages alone at 48 kHz, block 128. core_share is the time
// spent per second of stereo audio: 0.05 is 5% of one core.

#include "chain/ChainCabinets.h"
#include "chain/ChainMatchingEq.h"
#include "chain/ChainPlayers.h"
#include "chain/ChainTables.h"
#include "chain/KorvelCore.h"
#include "chain/KorvelEq.h"
#include "chain/KorvelTracer.h"
#include "dsp/oversampling/PolyphaseIIROversamplerWrapper.h"
// The seeded standard-size trace models of the chain's tests.
#include "../../Tests/chain/tracer/TraceModels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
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

void setText (Tavrin::KorvelTracer& t, const char* key, const std::string& value)
{
    (void)t.setMetadataValue (key, Tavrin::Variant (Tavrin::String (value))); // fixed, valid values
}

enum Configuration
{
    ModelledAmp = 0,
    EveryPedal = 1,
    NeuralRig = 2
};

void configure (Tavrin::KorvelTracer& t, int configuration)
{
    setText (t, "PreampModel", "BognerUberschall");
    setText (t, "TonestackModel", "BognerUberschall");
    t.setParameterValue (2, 0.0f); // pre equaliser off
    if (configuration == EveryPedal)
    {
        t.setParameterValue (2, 1.0f);
        for (int status : { 10, 15, 17, 20, 44, 48, 52, 57, 59, 64, 69 })
            t.setParameterValue (status, 1.0f);
    }
    if (configuration == NeuralRig)
    {
        setText (t, "PlayerAmpType", "PlayerAmpTypeNeuralTracer");
        setText (t, "NeuralTracerAmpTraceType", "Amp");
        const std::string model = ChainFixtures::standardModelText (3);
        for (const char* key : { "NeuralTracerAmpNamModelData", "NeuralTracerStomp1NamModelData",
                                 "NeuralTracerStomp2NamModelData", "NeuralTracerStomp3NamModelData" })
            setText (t, key, model);
        setText (t, "NeuralTracerAmpCompensationSpectrum", ChainFixtures::unitCompensation().toStdString());
        for (int status : { 26, 32, 38 })
            t.setParameterValue (status, 1.0f);
        t.getCabinets().useBuiltInCabinet();
    }
}

void counters (benchmark::State& state, float rate, int block)
{
    state.counters["core_share"] =
        benchmark::Counter (static_cast<double> (block) / rate,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ns_per_sample"] = benchmark::Counter (
        static_cast<double> (block), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// range(0) configuration, range(1) rate, range(2) block.
void BM_Chain (benchmark::State& state)
{
    const float rate = static_cast<float> (state.range (1));
    const int block = static_cast<int> (state.range (2));
    auto tracer = std::make_unique<Tavrin::KorvelTracer>();
    tracer->setSampleRate (rate);
    tracer->setMaximumBlockSize (block);
    configure (*tracer, static_cast<int> (state.range (0)));
    const auto x = guitarLike (block, rate);
    std::vector<double> l (static_cast<std::size_t> (block)), r (l.size());
    // Past the microphone fades and the players' first blocks.
    for (int i = 0; i < 64; ++i)
        tracer->processDoubleStereo (x.data(), x.data(), l.data(), r.data(), block);
    for (auto _ : state)
    {
        tracer->processDoubleStereo (x.data(), x.data(), l.data(), r.data(), block);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    counters (state, rate, block);
    state.counters["factor"] = Tavrin::oversamplingFactorFor (rate);
}

// Which stages run alone: bit 0 oversampler, bit 1 cores inside it, bit 2 grid cabinet and
// bit 4 dual cabinet, bit 3 post EQ, bit 5 one neural trace player (the amp), bit 6 the
// matching EQ holding its unit impulse.
enum Stages
{
    OversamplerStage = 1,
    CoreStages = 2,
    GridCabinetStages = 4,
    EqStages = 8,
    DualCabinetStages = 16,
    PlayerStage = 32,
    MatchingEqStage = 64
};

struct StageChain
{
    StageChain (float rate, int block, int stages) : block (block), stages (stages)
    {
        if (stages & CoreStages)
        {
            oversampler.addProcessor (new Tavrin::KorvelCore());
            oversampler.addProcessor (new Tavrin::KorvelCore());
        }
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
        cabinets.setDualActive (true);
        matchingEq.prepare (rate, block);
        for (int c = 0; c < 2; ++c)
        {
            eq[c].setSampleRate (rate);
            eq[c].setMaximumBlockSize (block);
        }
        auto& player = players.get (Tavrin::ChainPlayers::ampPlayer);
        player.setSampleRate (rate);
        player.setMaximumBlockSize (block);
        if (stages & PlayerStage)
        {
            (void)player.setMetadataValue ("NamModelData",
                                           Tavrin::Variant (Tavrin::String (ChainFixtures::standardModelText (3))));
            (void)player.setMetadataValue ("CompensationSpectrum", Tavrin::Variant (ChainFixtures::unitCompensation()));
            player.setParameterValue (0, 1.0f);
        }
        const auto x = guitarLike (block, rate);
        for (int c = 0; c < 2; ++c)
        {
            in[c] = x;
            out[c].resize (static_cast<std::size_t> (block));
        }
    }

    void process()
    {
        if (stages & OversamplerStage)
            oversampler.processDoubleStereo (in[0].data(), in[1].data(), out[0].data(), out[1].data(), block);
        else
            for (int c = 0; c < 2; ++c)
                out[c] = in[c];
        if (stages & PlayerStage)
            players.get (Tavrin::ChainPlayers::ampPlayer)
                .processDoubleStereo (out[0].data(), out[1].data(), out[0].data(), out[1].data(), block);
        for (int c = 0; c < 2; ++c)
        {
            if (stages & GridCabinetStages)
                cabinets.processGrid (c, out[c].data(), block);
            if (stages & DualCabinetStages)
                cabinets.processDual (c, out[c].data(), block);
            if (stages & EqStages)
                eq[c].processDoubleMono (out[c].data(), out[c].data(), block);
            if (stages & MatchingEqStage)
                matchingEq.process (c, out[c].data(), block);
        }
    }

    int block, stages;
    Oversampler oversampler { 8, Tavrin::oversamplingStageTable() };
    Tavrin::ChainCabinets cabinets;
    Tavrin::ChainPlayers players;
    Tavrin::ChainMatchingEq matchingEq;
    Tavrin::KorvelEq eq[2];
    std::vector<double> in[2], out[2];
};

// One stage group at 48 kHz, block 128, by range(0): 1 the oversampler around pass-through
// cores, 3 the oversampled cores, 4 the grid cabinet, 8 the post equaliser, 16 the dual
// cabinet with both slots, 32 one neural amp player with a standard-size trace, 64 the
// matching EQ.
void BM_ChainStage (benchmark::State& state)
{
    constexpr float rate = 48000.0f;
    constexpr int block = 128;
    StageChain chain (rate, block, static_cast<int> (state.range (0)));
    for (int i = 0; i < 64; ++i)
        chain.process();
    for (auto _ : state)
    {
        chain.process();
        benchmark::DoNotOptimize (chain.out[0].data());
        benchmark::DoNotOptimize (chain.out[1].data());
    }
    counters (state, rate, block);
}

} // namespace

BENCHMARK (BM_Chain)
    ->ArgsProduct ({ { ModelledAmp, EveryPedal, NeuralRig }, { 44100, 48000, 96000 }, { 32, 128, 1024 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainStage)->ArgsProduct ({ { 1, 3, 4, 8, 16, 32, 64 } })->Unit (benchmark::kMicrosecond);
