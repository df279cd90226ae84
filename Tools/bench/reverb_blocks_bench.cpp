// The effects of the processor's mono path at 192 kHz in blocks of 64, each alone and set up as
// the processor sets it up (the long plate with its early reflections heard, the space reverb
// with its start-up settings): mean_us and p50_us per block, and out_hash, a hash of the
// output (on standard error), which tells whether a change leaves the sound the same to the bit.

#include "effects/delay/FilteredPingPongDelayEffect.h"
#include "effects/modulation/ModulationEffects.h"
#include "effects/reverb/MultiReverb.h"
#include "effects/space/SpaceReverbV1.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace
{
using namespace Tavrin;

// At this rate a block of 64 samples lasts 64 / 192000 s, about 333 us, which is the time to hold
// mean_us and p50_us against. The 12000 timed blocks make 768000 samples, 4 s of sound.
constexpr float blockRate = 192000.0f;
constexpr int blockLength = 64;
constexpr int blocksTimed = 12000;

template <class Module>
void timeMono (benchmark::State& state, Module& m, const char* label)
{
    m.setSampleRate (blockRate);
    m.setMaximumBlockSize (blockLength);
    // A decaying pluck every 0.4 s, so that the tails keep changing.
    std::vector<double> x ((size_t)blockRate);
    // One second of signal: i % 76800 restarts the decay and the sine together, so plucks begin at
    // samples 0, 76800 and 153600, and the last is cut off after 0.2 s.
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double)(i % 76800) / blockRate;
        x[i] = 0.4 * std::exp (-4.0 * t) * std::sin (6.283185307179586 * 110.0 * t);
    }
    std::vector<double> out (blockLength), times (blocksTimed);
    std::uint64_t hash = 1469598103934665603ull;
    size_t at = 0;
    // The first blocksTimed / 8 = 1500 blocks, half a second of sound, have a negative b: they are
    // processed so that the module's state fills, yet stay out of both the times and the hash.
    for (auto _ : state)
        for (int b = -blocksTimed / 8; b < blocksTimed; ++b)
        {
            const auto t0 = std::chrono::steady_clock::now();
            m.processDoubleMono (x.data() + at, out.data(), blockLength);
            const auto t1 = std::chrono::steady_clock::now();
            // The position wraps at 191936, which is 2999 whole blocks, so after the block at
            // 191872 it returns to 0 and a block never reads past the end of x.
            at = (at + blockLength) % (x.size() - blockLength);
            if (b < 0)
                continue;
            times[(size_t)b] = std::chrono::duration<double, std::micro> (t1 - t0).count();
            for (double y : out)
            {
                // The bits of each double are hashed, not its value, so even 0.0 turning into -0.0
                // changes the result. The multiplication after each exclusive or makes the order
                // of the samples count too.
                std::uint64_t bits;
                std::memcpy (&bits, &y, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
        }
    double mean = 0.0;
    for (double t : times)
        mean += t / blocksTimed;
    // Only the element at index 6000 needs its sorted place, so a partial ordering is enough for
    // the median; it shuffles times, which nothing reads as a sequence afterwards.
    std::nth_element (times.begin(), times.begin() + blocksTimed / 2, times.end());
    state.counters["mean_us"] = mean;
    state.counters["p50_us"] = times[blocksTimed / 2];
    std::fprintf (stderr, "%s out_hash %016llx\n", label, (unsigned long long)hash);
}

void BM_ReverbBlocksLongPlate (benchmark::State& state)
{
    auto reverb = std::make_unique<MultiReverb>();
    using Plate = MultiReverb::LongPlate;
    auto& plate = reverb->getCrossfader();
    for (const auto& [type, value] : { std::pair<int, float> { Plate::EarlyLevel, 0.5f },
                                       { Plate::Decay, 0.0f },
                                       { Plate::Bandwidth, 1.0f },
                                       { Plate::Damping, 0.5f },
                                       { Plate::DecayDiffusion1, 0.45f } })
        plate.setParameter (type, value);
    reverb->setParameterValue (MultiReverb::PreDelay, 0.1f);
    timeMono (state, *reverb, "long plate");
}

void BM_ReverbBlocksSpace (benchmark::State& state)
{
    auto space = std::make_unique<SpaceReverbV1>();
    using S = SpaceReverbV1;
    for (const auto& [index, value] : { std::pair<int, float> { S::EarlyReflections, 0.075f },
                                        { S::Bandwidth, 0.214f },
                                        { S::Decay1, 0.938f },
                                        { S::Decay2, 0.84f },
                                        { S::Decay3, 0.88f },
                                        { S::DecayDiffusion, 0.5f },
                                        { S::Damping, 0.3f },
                                        { S::Diffusion1, 0.64f },
                                        { S::Diffusion2, 0.6f },
                                        { S::Definition, 0.4f },
                                        { S::Chorus1, 0.973f },
                                        { S::Chorus2, 0.953f },
                                        { S::ModFactor, 0.3f },
                                        { S::ModSpeed, 0.3f } })
        space->setParameterRealValue (index, value);
    space->setParameterValue (S::ShimFactor, 0.5f);
    timeMono (state, *space, "space reverb");
}

void BM_ReverbBlocksDelay (benchmark::State& state)
{
    // The 44100 is only what the constructor starts with: timeMono calls setSampleRate with 192
    // kHz before the first block.
    auto delay =
        std::make_unique<FilteredPingPongDelayEffect<double>> ("Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f);
    delay->setParameterValue (FilteredPingPongDelayEffect<double>::ModulationDepth, 0.5f);
    timeMono (state, *delay, "delay");
}

template <class Module>
void BM_ReverbBlocksModulation (benchmark::State& state)
{
    Module m ("Modulation");
    // The label is the compiler's own spelling of the type, so the hash lines compare by name only
    // between builds whose compilers spell it alike.
    timeMono (state, m, typeid (Module).name());
}

// One iteration each: the hash, the read position and the module's state run on from pass to pass,
// so a different number of passes would print a different hash.
BENCHMARK (BM_ReverbBlocksLongPlate)->Iterations (1);
BENCHMARK (BM_ReverbBlocksSpace)->Iterations (1);
BENCHMARK (BM_ReverbBlocksDelay)->Iterations (1);
BENCHMARK_TEMPLATE (BM_ReverbBlocksModulation, Chorus)->Iterations (1);
BENCHMARK_TEMPLATE (BM_ReverbBlocksModulation, Flanger)->Iterations (1);
BENCHMARK_TEMPLATE (BM_ReverbBlocksModulation, Phaser)->Iterations (1);
BENCHMARK_TEMPLATE (BM_ReverbBlocksModulation, Tremolo)->Iterations (1);

} // namespace
