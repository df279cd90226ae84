/*
 * Times pedals one mono block of 64 samples per iteration and reports the cost per sample and as a
 * share of one core. A table of factories drives it: the registration step walks the table to
 * choose sample rates, and the timed function uses the same index to build a fresh pedal. Setup
 * and the input sine stay outside the timed loop, while the knob changes of a sweeping run are
 * timed with the audio.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "stomps/pedals/BossDS1.h"
#include "stomps/pedals/BossHM2.h"
#include "stomps/pedals/Fortin33.h"
#include "stomps/pedals/MXRM109.h"
#include "stomps/pedals/MaxonOD808.h"
#include "stomps/pedals/PrecisionDrive.h"
#include "stomps/pedals/Wah.h"
#include "stomps/pedals/XoticBBPreamp.h"

// Every modelled pedal at the rates the chain runs it at (the wah and the volume pedal at
// host rates, the others inside the core's oversampled block), steady and with its knobs
// sweeping continuously (new targets every block, so the glides never settle).
namespace
{

using Pedal = Tavrin::ProgrammableSpecializedAudioProcessor<double>;

struct PedalKind
{
    const char* name;
    std::function<std::unique_ptr<Pedal>()> make;
    // Parameter indices for setParameterValue; a sweep gives them all the same value.
    std::vector<int> sweptKnobs;
};

// Built on the first call, which comes during static initialisation, when Apply runs
// pedalArguments. The reference stays valid for the rest of the program.
const std::vector<PedalKind>& kinds()
{
    using namespace Tavrin;
    // Order matters: pedalArguments gives host rates to entries 0 and 1, so a new pedal placed
    // before them would shift that choice.
    static const std::vector<PedalKind> all = {
        { "Volume", [] { return std::make_unique<TavrinVolumePedal> ("Volume Left"); }, { 1 } },
        { "Wah", [] { return std::make_unique<DunlopCryBabyGCB95> ("Wah Cry Baby Left"); }, { 1 } },
        { "DS1", [] { return std::make_unique<BossDS1Lite> ("DS-1"); }, { 1, 2, 3 } },
        { "OD808", [] { return std::make_unique<MaxonOD808Lite> ("OD808"); }, { 1, 2, 3 } },
        { "BBPreamp", [] { return std::make_unique<XoticBBPreampLite> ("BB Preamp"); }, { 1, 2, 3, 4 } },
        { "33", [] { return std::make_unique<Fortin33> ("33"); }, { 1 } },
        { "M109", [] { return std::make_unique<MXRM109> ("MXR6Bands"); }, { 1, 2, 3, 4, 5, 6 } },
        { "PrecisionDrive",
          [] { return std::make_unique<HorizonDevicesPrecisionDriveLite> ("Precision Drive"); },
          { 1, 2, 3 } },
        { "HM2", [] { return std::make_unique<BossHM2Lite> ("HM2"); }, { 8, 9, 10 } },
    };
    return all;
}

// Arguments: pedal index, sample rate, sweep (0 steady, 1 sweeping).
void Pedals_Process (benchmark::State& state)
{
    const auto& kind = kinds()[static_cast<size_t> (state.range (0))];
    const auto rate = static_cast<float> (state.range (1));
    const bool sweep = state.range (2) != 0;
    constexpr int block = 64;

    auto pedal = kind.make();
    pedal->setSampleRate (rate);
    pedal->setMaximumBlockSize (block);
    std::vector<double> in (block), out (block);
    double phase = 0.0;
    // Filled once and fed again in each iteration. At 48 kHz the 64 samples hold about 0.26 of a
    // cycle.
    for (int i = 0; i < block; ++i)
        in[static_cast<size_t> (i)] = 0.3 * std::sin (2.0 * M_PI * 196.0 * i / rate);

    int count = 0;
    for (auto _ : state)
    {
        if (sweep)
        {
            // About one sweep per second of audio.
            phase += 2.0 * M_PI * block / rate;
            // Stays between 0.05 and 0.95, short of both ends of the knob. At 48 kHz a full sweep
            // takes 750 blocks.
            const auto value = static_cast<float> (0.5 + 0.45 * std::sin (phase));
            for (int k : kind.sweptKnobs)
                pedal->setParameterValue (k, value);
        }
        pedal->processDoubleMono (in.data(), out.data(), block);
        benchmark::DoNotOptimize (out.data());
        ++count;
    }
    const double samples = static_cast<double> (count) * block;
    // Inverting the rate gives seconds per sample; the console adds the SI prefix.
    state.counters["ns/sample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Samples over rate is seconds of audio, so the inverted rate is processing time per second of
    // audio: 1 s of audio handled in 0.02 s gives 0.02.
    state.counters["core share"] =
        benchmark::Counter (samples / rate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (std::string (kind.name) + (sweep ? " sweeping" : " steady"));
}

void pedalArguments (benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < static_cast<int> (kinds().size()); ++i)
    {
        const bool hostRate = i <= 1; // the volume pedal and the wah
        // The higher rates are four times 44.1 and 48 kHz. With two pedals at three rates and
        // seven at two, each steady and sweeping, there are 40 runs.
        const std::vector<int> rates =
            hostRate ? std::vector<int> { 44100, 48000, 96000 } : std::vector<int> { 176400, 192000 };
        for (int rate : rates)
            for (int sweep : { 0, 1 })
                b->Args ({ i, rate, sweep });
    }
}

} // namespace

BENCHMARK (Pedals_Process)->Apply (pedalArguments);
