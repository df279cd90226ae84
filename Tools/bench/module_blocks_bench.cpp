// The costliest modules of the processor's stereo path alone at 192 kHz in blocks of 64, each
// block timed: p50_us, p99_us, max_us and mean_us per block, and how lumpy the cost is. Work
// done every N samples shows as blocks dearer at one phase of a period: of the periods of 2 to
// 64 blocks, period_blocks is the one whose phase means differ most (phase_spread_us, dearest
// phase less cheapest); even work has a spread near 0. The chain is the modelled amp with
// every pedal (octavers included) and the grid cabinet. With KORVEL_BENCH_PHASES set, each
// module also prints its phase means over that period and a hash of its output, which tells
// whether a change leaves the output the same to the bit; with KORVEL_BENCH_BLOCK_TIMES set to a
// file name, each timed block goes there as "index microseconds", to find the period of rare
// dear blocks that the phase means average away.

#include "BenchSupport.h"
#include "chain/KorvelTracer.h"
#include "effects/reverb/MultiReverb.h"
#include "effects/space/SpaceReverbV1.h"
#include "stomps/octaver/Subvane.h"
#include "stomps/tuner/GuitarTuner.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr float rate = 192000.0f;
constexpr int block = 64;
constexpr int warmUpBlocks = 512;
constexpr int timedBlocks = 16384;

// Plucked low E and A notes with their decay, so that spectra and levels keep changing.
std::vector<double> plucks (int n)
{
    std::vector<double> x (static_cast<std::size_t> (n));
    const int period = static_cast<int> (rate * 0.75f);
    for (int i = 0; i < n; ++i)
    {
        const int k = i % period;
        const double t = k / static_cast<double> (rate);
        const double f = (i / period) % 2 == 0 ? 82.41 : 110.0;
        x[static_cast<std::size_t> (i)] =
            0.3 * std::exp (-3.0 * t)
            * (std::sin (6.283185307179586 * f * t) + 0.4 * std::sin (12.566370614359172 * f * t));
    }
    return x;
}

// Runs `process (in, outLeft, outRight)` block by block and sets the counters.
void timeBlocks (benchmark::State& state, const std::function<void (const double*, double*, double*)>& process)
{
    const auto x = plucks (static_cast<int> (rate) * 2);
    std::vector<double> left (block), right (block);
    std::vector<double> times (static_cast<std::size_t> (timedBlocks));
    std::size_t position = 0;
    auto next = [&]
    {
        const double* in = x.data() + position;
        position = (position + block) % (x.size() - block);
        return in;
    };
    std::uint64_t hash = 1469598103934665603ull;
    for (auto _ : state)
    {
        for (int b = 0; b < warmUpBlocks; ++b)
            process (next(), left.data(), right.data());
        for (int b = 0; b < timedBlocks; ++b)
        {
            const double* in = next();
            const auto t0 = std::chrono::steady_clock::now();
            process (in, left.data(), right.data());
            times[static_cast<std::size_t> (b)] =
                std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - t0).count();
            benchmark::DoNotOptimize (left.data());
            for (int i = 0; i < block; ++i)
            {
                std::uint64_t bits[2];
                std::memcpy (bits, &left[i], 8);
                std::memcpy (bits + 1, &right[i], 8);
                hash = (hash ^ bits[0]) * 1099511628211ull;
                hash = (hash ^ bits[1]) * 1099511628211ull;
            }
        }
    }
    KorvelBench::writeBlockTimes (times, 1.0);
    int bestPeriod = 1;
    double bestSpread = 0.0;
    for (int period = 2; period <= 64; ++period)
    {
        std::vector<double> sum (static_cast<std::size_t> (period), 0.0);
        for (int b = 0; b < timedBlocks; ++b)
            sum[static_cast<std::size_t> (b % period)] += times[static_cast<std::size_t> (b)];
        const auto [lo, hi] = std::minmax_element (sum.begin(), sum.end());
        const double spread = (*hi - *lo) / (timedBlocks / period);
        // A multiple of a period shows its spread too: keep the shortest unless clearly more.
        if (spread > 1.1 * bestSpread)
        {
            bestSpread = spread;
            bestPeriod = period;
        }
    }
    if (std::getenv ("KORVEL_BENCH_PHASES"))
    {
        std::vector<double> sum (static_cast<std::size_t> (bestPeriod), 0.0);
        for (int b = 0; b < timedBlocks; ++b)
            sum[static_cast<std::size_t> (b % bestPeriod)] += times[static_cast<std::size_t> (b)];
        for (double s : sum)
            std::fprintf (stderr, "%.1f ", s / (timedBlocks / bestPeriod));
        std::fprintf (stderr, "hash %016llx\n", (unsigned long long)hash);
    }
    double mean = 0.0;
    for (double t : times)
        mean += t;
    std::sort (times.begin(), times.end());
    auto at = [&] (double q)
    { return times[std::min (times.size() - 1, static_cast<std::size_t> (q * times.size()))]; };
    state.counters["mean_us"] = mean / timedBlocks;
    state.counters["p50_us"] = at (0.5);
    state.counters["p99_us"] = at (0.99);
    state.counters["max_us"] = times.back();
    state.counters["period_blocks"] = bestPeriod;
    state.counters["phase_spread_us"] = bestSpread;
}

template <class Module>
std::unique_ptr<Module> prepared (std::unique_ptr<Module> m)
{
    m->setSampleRate (rate);
    m->setMaximumBlockSize (block);
    return m;
}

void BM_BlocksOctaver (benchmark::State& state)
{
    auto octaver = prepared (std::make_unique<Tavrin::Subvane>());
    octaver->setParameterValue (Tavrin::Subvane::Shift, 0.0f);
    timeBlocks (state, [&] (const double* in, double* l, double*) { octaver->processDoubleMono (in, l, block); });
}

void BM_BlocksTuner (benchmark::State& state)
{
    auto tuner = prepared (std::make_unique<Tavrin::GuitarTuner>());
    tuner->setParameterValue (Tavrin::GuitarTuner::Status, 1.0f);
    timeBlocks (state, [&] (const double* in, double* l, double*) { tuner->processDoubleMono (in, l, block); });
}

void BM_BlocksSpaceReverb (benchmark::State& state)
{
    auto space = std::make_unique<Tavrin::SpaceReverbV1>();
    space->setParameterValue (Tavrin::SpaceReverbV1::Status, 1.0f);
    space->setParameterValue (Tavrin::SpaceReverbV1::ShimFactor, 0.5f);
    space = prepared (std::move (space));
    timeBlocks (state,
                [&] (const double* in, double* l, double* r) { space->processDoubleStereo (in, in, l, r, block); });
}

// range(0): the algorithm, 0 to 2.
void BM_BlocksMultiReverb (benchmark::State& state)
{
    auto reverb = std::make_unique<Tavrin::MultiReverb>();
    reverb->setParameterValue (Tavrin::MultiReverb::Status, 1.0f);
    reverb->setParameterValue (Tavrin::MultiReverb::Algorithm,
                               (2.0f * static_cast<float> (state.range (0)) + 1.0f) / 6.0f);
    reverb = prepared (std::move (reverb));
    timeBlocks (state,
                [&] (const double* in, double* l, double* r) { reverb->processDoubleStereo (in, in, l, r, block); });
}

// range(0): 0 the modelled amp and cabinet alone, 1 with every pedal.
void BM_BlocksChain (benchmark::State& state)
{
    auto tracer = prepared (std::make_unique<Tavrin::KorvelTracer>());
    (void)tracer->setMetadataValue ("PreampModel", Tavrin::Variant (Tavrin::String ("BognerUberschall")));
    (void)tracer->setMetadataValue ("TonestackModel", Tavrin::Variant (Tavrin::String ("BognerUberschall")));
    tracer->setParameterValue (2, state.range (0) != 0 ? 1.0f : 0.0f); // pre equaliser
    if (state.range (0) != 0)
        for (int status : { 10, 15, 17, 20, 44, 48, 52, 57, 59, 64, 69 })
            tracer->setParameterValue (status, 1.0f);
    timeBlocks (state,
                [&] (const double* in, double* l, double* r) { tracer->processDoubleStereo (in, in, l, r, block); });
}

} // namespace

BENCHMARK (BM_BlocksOctaver)->Iterations (1);
BENCHMARK (BM_BlocksTuner)->Iterations (1);
BENCHMARK (BM_BlocksSpaceReverb)->Iterations (1);
BENCHMARK (BM_BlocksMultiReverb)->ArgName ("algorithm")->DenseRange (0, 2)->Iterations (1);
BENCHMARK (BM_BlocksChain)->ArgName ("pedals")->DenseRange (0, 1)->Iterations (1);
