// Nanoseconds per sample of the modelled amp's parts at the core's oversampled rates (176.4
// and 192 kHz): each preamp model (both halves), each power tube, and a preamp with the power
// amp, steady and while the gain knob glides (a prototype and its sections redesigned every
// fourth sample). Two amp cores (two channels) take 2 fs ns_per_sample 1e-9 of one core.

#include "amps/poweramp/DefaultPoweramp.h"
#include "amps/preamps/PreampModels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace Tavrin;

constexpr int blockSize = 256;

std::vector<double> guitar (float fs)
{
    std::vector<double> x (blockSize);
    for (int i = 0; i < blockSize; ++i)
        x[static_cast<size_t> (i)] =
            0.2 * std::sin (6.283185307179586 * 196.0 * i / fs) + 0.05 * std::sin (6.283185307179586 * 1318.5 * i / fs);
    return x;
}

// A knob under automation: a triangle between 0.1 and 0.9, 0.002 per block, so the glide
// never settles and follows a smooth path.
float knobRamp (int block)
{
    const int period = 800;
    const int k = block % period;
    const float t = static_cast<float> (k < period / 2 ? k : period - k) / (period / 2);
    return 0.1f + 0.8f * t;
}

void counters (benchmark::State& state, float fs)
{
    state.counters["ns_per_sample"] =
        benchmark::Counter (static_cast<double> (blockSize) * 1e-9,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["fs"] = fs;
}

std::unique_ptr<KorvelPreampModel> makeModel (int id)
{
    switch (id)
    {
        case 0: return std::make_unique<BassmanPreamp>();
        case 1: return std::make_unique<WizardPreamp> (0);
        case 2: return std::make_unique<WizardPreamp> (1);
        case 3: return std::make_unique<Evh5153Preamp>();
        case 4: return std::make_unique<Ac30Preamp>();
        case 5: return std::make_unique<UberPreamp>();
        case 6: return std::make_unique<Pv5150Preamp>();
        case 7: return std::make_unique<TCrownPreamp>();
        case 8: return std::make_unique<Vh4Preamp>();
        case 9: return std::make_unique<SvtPreamp>();
        default: return std::make_unique<BrevickPreamp>();
    }
}

const char* modelName (int id)
{
    static const char* names[] = { "Bassman", "Wizard", "WizardLow", "Evh5153", "Ac30",   "Uber",
                                   "Pv5150",  "TCrown", "Vh4",       "Svt",     "Brevick" };
    return names[id];
}

// range(0): preamp id, range(1): rate, range(2): 1 to glide, range(3): power tube + 1 (0 none).
void preamp (benchmark::State& state)
{
    const int id = static_cast<int> (state.range (0));
    const auto fs = static_cast<float> (state.range (1));
    const bool glide = state.range (2) != 0;
    const int tube = static_cast<int> (state.range (3)) - 1;
    auto model = makeModel (id);
    model->setSampleRate (fs);
    DefaultPoweramp power;
    power.setSampleRate (fs);
    if (tube >= 0)
        power.selectTubeStage (tube);
    const auto input = guitar (fs);
    std::vector<double> x (blockSize);
    std::string label = modelName (id);
    if (tube >= 0)
        label += "+power";
    state.SetLabel (label + (glide ? " gliding" : " steady"));
    int n = 0;
    for (auto _ : state)
    {
        if (glide)
            model->setParameter (0, knobRamp (n++));
        x = input;
        model->processStage1 (x.data(), x.data(), blockSize);
        model->processStage2 (x.data(), x.data(), blockSize);
        if (tube >= 0)
        {
            for (double& v : x)
                v *= 0.2;
            power.process (x.data(), x.data(), blockSize);
        }
        benchmark::DoNotOptimize (x.data());
    }
    counters (state, fs);
}

// range(0): tube, range(1): rate, range(2): 1 to glide the resonance knob.
void powerStage (benchmark::State& state)
{
    const int tube = static_cast<int> (state.range (0));
    const auto fs = static_cast<float> (state.range (1));
    const bool glide = state.range (2) != 0;
    static const char* names[] = { "EL34", "6L6", "KT88", "KT77", "EL84" };
    state.SetLabel (std::string (names[tube]) + (glide ? " gliding" : " steady"));
    DefaultPoweramp power;
    power.setSampleRate (fs);
    power.selectTubeStage (tube);
    const auto input = guitar (fs);
    std::vector<double> x (blockSize);
    int n = 0;
    for (auto _ : state)
    {
        if (glide)
            power.setParameter (0, knobRamp (n++));
        for (int i = 0; i < blockSize; ++i)
            x[static_cast<size_t> (i)] = 20.0 * input[static_cast<size_t> (i)];
        power.process (x.data(), x.data(), blockSize);
        benchmark::DoNotOptimize (x.data());
    }
    counters (state, fs);
}

void preampArgs (benchmark::internal::Benchmark* b)
{
    for (int id = 0; id <= 10; ++id)
        for (int fs : { 176400, 192000 })
            for (int glide : { 0, 1 })
                b->Args ({ id, fs, glide, 0 });
    // A typical amp (Uber with the 6L6) and the heaviest (Brevick), with the power amp.
    for (int id : { 5, 10 })
        for (int fs : { 176400, 192000 })
            for (int glide : { 0, 1 })
                b->Args ({ id, fs, glide, 2 });
}

void powerArgs (benchmark::internal::Benchmark* b)
{
    for (int tube = 0; tube < 5; ++tube)
        for (int fs : { 176400, 192000 })
            for (int glide : { 0, 1 })
                b->Args ({ tube, fs, glide });
}

} // namespace

BENCHMARK (preamp)->Apply (preampArgs);
BENCHMARK (powerStage)->Apply (powerArgs);
