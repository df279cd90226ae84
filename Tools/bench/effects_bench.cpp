// The time-based effects: each module in ns per sample and share of one core at 44.1, 96
// and 192 kHz; the multi reverb per algorithm and during the long plate's fade; the space
// reverb with shimmer; the heaviest set the processor runs at once on its stereo path at
// 48 kHz; the memory each reverb holds at 192 kHz; and what the processor's delays and reverbs
// hold resident at 48, 96 and 192 kHz.

#include "effects/delay/FilteredPingPongDelayEffect.h"
#include "effects/modulation/GuitarDoubler.h"
#include "effects/modulation/ModulationEffects.h"
#include "effects/reverb/MultiReverb.h"
#include "effects/space/SpaceReverbV1.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Tavrin;

// Frames per process call throughout these benchmarks. Buffers are sized by it and the counters
// divide by it, so the calls and the counters must use the same value.
constexpr int block = 256;

// A 0.3 sine plus noise within ±0.05. The seed is fixed, so each call returns the same noise and
// runs are repeatable; phase shifts only the sine, which is how the right channel is made to
// differ from the left.
std::vector<double> testSignal (int n, double phase = 0.0)
{
    std::vector<double> x (static_cast<size_t> (n));
    uint32_t s = 12345u;
    for (int i = 0; i < n; ++i)
    {
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The shift below
        // keeps the upper 24 bits, and dividing by 16777216 (2^24) maps them to 0 up to just under
        // 1.
        s = s * 1664525u + 1013904223u;
        x[static_cast<size_t> (i)] = 0.3 * std::sin (0.013 * i + phase) + 0.1 * ((s >> 8) / 16777216.0 - 0.5);
    }
    return x;
}

// Time per sample (frame) and the percentage of one core that real time at `rate` takes.
void counters (benchmark::State& state, double rate, int samplesPerIteration)
{
    const auto flags = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["time_per_sample"] = benchmark::Counter (samplesPerIteration, flags);
    // With the inverted rate this becomes time per iteration × rate × 100 / samples. At 96 kHz a
    // 256-frame block lasts 2667 µs, so one processed in 26.67 µs reads as 1 percent.
    state.counters["core_percent"] = benchmark::Counter (samplesPerIteration / rate / 100.0, flags);
}

// Picks the process call in runModule. With mono, the right input and right output buffers stay
// unused.
enum class Shape
{
    mono,
    monoToStereo,
    stereo
};

// The factory sets any parameters first, then the rate and block size are applied, and only the
// process call is timed. The module keeps its state between iterations while the same input block
// repeats. The rate comes from range(0), so it must be the first argument of every benchmark that
// uses this.
template <class Module, class Make>
void runModule (benchmark::State& state, Shape shape, Make&& make)
{
    const float rate = static_cast<float> (state.range (0));
    std::unique_ptr<Module> m = make();
    m->setSampleRate (rate);
    m->setMaximumBlockSize (block);
    const auto left = testSignal (block), right = testSignal (block, 1.0);
    std::vector<double> outLeft (block), outRight (block);
    for (auto _ : state)
    {
        if (shape == Shape::mono)
            m->processDoubleMono (left.data(), outLeft.data(), block);
        else if (shape == Shape::monoToStereo)
            m->processDoubleMonoToStereo (left.data(), outLeft.data(), outRight.data(), block);
        else
            m->processDoubleStereo (left.data(), right.data(), outLeft.data(), outRight.data(), block);
        benchmark::DoNotOptimize (outLeft.data());
        // Makes the compiler treat memory as read here, so writes to the output buffers cannot be
        // dropped as dead.
        benchmark::ClobberMemory();
    }
    counters (state, rate, block);
}

void rates (benchmark::internal::Benchmark* b) { b->ArgName ("rate")->Arg (44100)->Arg (96000)->Arg (192000); }

void BM_PingPongDelay (benchmark::State& state)
{
    runModule<FilteredPingPongDelayEffect<double>> (state, Shape::monoToStereo,
                                                    []
                                                    {
                                                        // The 44100 passed here is only a starting value;
                                                        // runModule sets the rate under test afterwards.
                                                        auto d = std::make_unique<FilteredPingPongDelayEffect<double>> (
                                                            "Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f);
                                                        d->setParameterValue (12, 0.5f); // modulated
                                                        return d;
                                                    });
}

// Runs through the stereo call here, while BM_HeaviestStereoSet gives each channel its own Chorus
// through the mono call. The two costs are therefore not directly comparable.
void BM_Chorus (benchmark::State& state)
{
    runModule<Chorus> (state, Shape::stereo, [] { return std::make_unique<Chorus> ("Chorus"); });
}

void BM_Flanger (benchmark::State& state)
{
    runModule<Flanger> (state, Shape::mono, [] { return std::make_unique<Flanger> ("Flanger"); });
}

void BM_Phaser (benchmark::State& state)
{
    runModule<Phaser> (state, Shape::mono, [] { return std::make_unique<Phaser> ("Phaser"); });
}

void BM_Tremolo (benchmark::State& state)
{
    runModule<Tremolo> (state, Shape::mono, [] { return std::make_unique<Tremolo> ("Tremolo"); });
}

void BM_Doubler (benchmark::State& state)
{
    runModule<GuitarDoubler> (state, Shape::monoToStereo, [] { return std::make_unique<GuitarDoubler>(); });
}

void BM_MultiReverb (benchmark::State& state)
{
    // Maps the index to the centre of one of three equal parts of 0 to 1: 0 gives 1/6, 1 gives 0.5
    // and 2 gives 5/6. Centres stay clear of rounding at the boundaries.
    const float algorithm = (2.0f * static_cast<float> (state.range (1)) + 1.0f) / 6.0f;
    runModule<MultiReverb> (state, Shape::stereo,
                            [algorithm]
                            {
                                auto r = std::make_unique<MultiReverb>();
                                r->setParameterValue (MultiReverb::Algorithm, algorithm);
                                return r;
                            });
}

// The long plate with a fade always running: both engines, and the blend.
void BM_LongPlateFading (benchmark::State& state)
{
    const float rate = static_cast<float> (state.range (0));
    MultiReverb r;
    r.setSampleRate (rate);
    r.setMaximumBlockSize (block);
    const auto left = testSignal (block), right = testSignal (block, 1.0);
    std::vector<double> outLeft (block), outRight (block);
    int toggle = 0;
    for (auto _ : state)
    {
        // runModule cannot be used here, since a new fade has to be started between blocks
        // whenever the last one has ended.
        if (! r.getCrossfader().isFading())
        {
            state.PauseTiming();
            // The value alternates 0.0, 0.1, 0.0, so each set differs from the one before it. The
            // timer is paused so that the parameter change is not counted as processing.
            r.setParameterValue (MultiReverb::PreDelay, (toggle++ & 1) ? 0.1f : 0.0f);
            state.ResumeTiming();
        }
        r.processDoubleStereo (left.data(), right.data(), outLeft.data(), outRight.data(), block);
        benchmark::DoNotOptimize (outLeft.data());
    }
    counters (state, rate, block);
}

void BM_SpaceReverbWithShimmer (benchmark::State& state)
{
    runModule<SpaceReverbV1> (state, Shape::stereo,
                              []
                              {
                                  auto s = std::make_unique<SpaceReverbV1>();
                                  s->setParameterValue (SpaceReverbV1::ShimFactor, 0.5f);
                                  return s;
                              });
}

// The heaviest set on the stereo path at 48 kHz: pre delays A and B, pre reverbs A and B
// with the long plate mid-fade, the space reverb with shimmer, chorus, flanger, phaser and
// tremolo A and B (one per channel), and the doubler.
void BM_HeaviestStereoSet (benchmark::State& state)
{
    const float rate = 48000.0f;
    using Delay = FilteredPingPongDelayEffect<double>;
    // Insertion order is processing order. The stereo modules run one after another on both
    // channels, then the perChannel ones run on a single channel each.
    std::vector<std::unique_ptr<AudioProcessor>> stereo, perChannel;
    for (int i = 0; i < 2; ++i)
    {
        auto d = std::make_unique<Delay> ("Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f);
        d->setParameterValue (Delay::ModulationDepth, 0.5f);
        stereo.push_back (std::move (d));
    }
    // Borrowed pointers for querying the faders; the stereo vector owns the objects. Its growth
    // moves the unique_ptrs, not the reverbs, so these stay valid.
    std::vector<MultiReverb*> reverbs;
    for (int i = 0; i < 2; ++i)
    {
        auto r = std::make_unique<MultiReverb>();
        reverbs.push_back (r.get());
        stereo.push_back (std::move (r));
    }
    auto space = std::make_unique<SpaceReverbV1>();
    space->setParameterValue (SpaceReverbV1::ShimFactor, 0.5f);
    stereo.push_back (std::move (space));
    // Each pass adds four modules, so indices 0 to 3 form the left chain and 4 to 7 the right. The
    // processing loop depends on this layout.
    for (int i = 0; i < 2; ++i)
    {
        perChannel.push_back (std::make_unique<Chorus> ("Chorus"));
        perChannel.push_back (std::make_unique<Flanger> ("Flanger"));
        perChannel.push_back (std::make_unique<Phaser> ("Phaser"));
        perChannel.push_back (std::make_unique<Tremolo> ("Tremolo"));
    }
    GuitarDoubler doubler;
    for (auto* group : { &stereo, &perChannel })
        for (auto& p : *group)
        {
            p->setSampleRate (rate);
            p->setMaximumBlockSize (block);
        }
    doubler.setSampleRate (rate);
    doubler.setMaximumBlockSize (block);

    std::vector<double> left = testSignal (block), right = testSignal (block, 1.0);
    // Unprocessed copies of the input. The modules work in place, so without restoring these each
    // iteration would feed the previous output back in and the level would drift. The copying is
    // part of the timed work.
    const std::vector<double> inLeft = left, inRight = right;
    int toggle = 0;
    for (auto _ : state)
    {
        for (auto* r : reverbs)
            if (! r->getCrossfader().isFading())
            {
                state.PauseTiming();
                r->setParameterValue (MultiReverb::Time, (toggle++ & 1) ? 0.9f : 1.0f);
                state.ResumeTiming();
            }
        left = inLeft;
        right = inRight;
        for (auto& p : stereo)
            p->processDoubleStereo (left.data(), right.data(), left.data(), right.data(), block);
        for (int i = 0; i < 4; ++i)
        {
            perChannel[i]->processDoubleMono (left.data(), left.data(), block);
            // The offset 4 selects the same effect in the right chain: i = 1 runs the Flanger at
            // index 1 on the left and the one at index 5 on the right.
            perChannel[4 + i]->processDoubleMono (right.data(), right.data(), block);
        }
        doubler.processDoubleStereo (left.data(), right.data(), left.data(), right.data(), block);
        benchmark::DoNotOptimize (left.data());
    }
    counters (state, rate, block);
}

// Memory the reverbs hold for their longest settings at 192 kHz.
void BM_ReverbMemoryAt192k (benchmark::State& state)
{
    MultiReverb multi;
    SpaceReverbV1 space;
    multi.setSampleRate (192000.0f);
    space.setSampleRate (192000.0f);
    // The loop only gives the library something to time; the results are the two counters below,
    // in units of 1048576 bytes.
    for (auto _ : state)
        benchmark::DoNotOptimize (multi.getMemoryBytes());
    state.counters["multi_reverb_MB"] = static_cast<double> (multi.getMemoryBytes()) / 1048576.0;
    state.counters["space_reverb_MB"] = static_cast<double> (space.getEngine().getMemoryBytes()) / 1048576.0;
}

// Resident memory of the processor's delays and reverbs (three delays, three multi reverbs, the
// space reverb) at a rate: built and prepared (built_MB), then after one second of stereo noise
// through each on its default algorithm (played_MB). A line holds memory once it is written.
double residentMegabytes()
{
    // The first field of statm is the total program size and the second the resident size, both in
    // pages, so pages is read only to get past it. With 4096-byte pages, 25600 resident pages give
    // 100 MB. If the file cannot be read the result is 0.
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return (double)resident * (double)sysconf (_SC_PAGESIZE) / 1048576.0;
}

void BM_EffectsResident (benchmark::State& state)
{
    const float rate = static_cast<float> (state.range (0));
    for (auto _ : state)
    {
        // The baseline that later readings are subtracted from, taken before any module exists.
        // The figures cover the whole process, so other allocations between readings count too.
        const double start = residentMegabytes();
        std::vector<std::unique_ptr<TailSpilloverProcessor>> modules;
        // Works on the newest module, so it must be called straight after each push_back and
        // before the next reading.
        const auto prepareLast = [&]
        {
            modules.back()->setSampleRate (rate);
            modules.back()->setMaximumBlockSize (block);
            modules.back()->reset();
        };
        for (int i = 0; i < 3; ++i)
        {
            modules.push_back (std::make_unique<FilteredPingPongDelayEffect<double>> ("Delay", 0.01, 1000.0, 44100.0f));
            prepareLast();
        }
        // Readings between the groups let each be counted by difference. The space reverb has no
        // counter of its own: it is built_MB less delays_MB and multi_reverbs_MB.
        const double delays = residentMegabytes();
        for (int i = 0; i < 3; ++i)
        {
            modules.push_back (std::make_unique<MultiReverb>());
            prepareLast();
        }
        const double reverbs = residentMegabytes();
        modules.push_back (std::make_unique<SpaceReverbV1>());
        prepareLast();
        state.counters["delays_MB"] = delays - start;
        state.counters["multi_reverbs_MB"] = reverbs - delays;
        state.counters["built_MB"] = residentMegabytes() - start;
        const auto left = testSignal (block), right = testSignal (block, 1.0);
        std::vector<double> outLeft (block), outRight (block);
        for (auto& m : modules)
            for (int i = 0; i < static_cast<int> (rate) / block; ++i)
                m->processDoubleStereo (left.data(), right.data(), outLeft.data(), outRight.data(), block);
        // Read while the modules vector is still alive, so it includes the pages first touched
        // during playing.
        state.counters["played_MB"] = residentMegabytes() - start;
    }
}

// Clearing at once one long-plate engine that has played four seconds (every line written):
// what the end of a fade cost in one block before the multi reverb spread it.
void BM_LongPlateReset (benchmark::State& state)
{
    const float rate = static_cast<float> (state.range (0));
    DattorroReverb<double> engine;
    engine.setSampleRate (rate);
    const auto input = testSignal (block);
    std::vector<double> outLeft (block), outRight (block);
    for (auto _ : state)
    {
        state.PauseTiming();
        // Refills the engine before every reset, since the previous iteration cleared it.
        // Multiplying before dividing keeps the block count close to four seconds: at 44100 Hz it
        // is 176400 / 256 = 689 blocks.
        for (int i = 0; i < 4 * static_cast<int> (rate) / block; ++i)
            engine.processStereo (input.data(), input.data(), outLeft.data(), outRight.data(), block);
        state.ResumeTiming();
        engine.reset();
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK (BM_PingPongDelay)->Apply (rates);
BENCHMARK (BM_Chorus)->Apply (rates);
BENCHMARK (BM_Flanger)->Apply (rates);
BENCHMARK (BM_Phaser)->Apply (rates);
BENCHMARK (BM_Tremolo)->Apply (rates);
BENCHMARK (BM_Doubler)->Apply (rates);
// The rate comes first because runModule reads range(0); the algorithm index is range(1). Three
// rates by three algorithms make nine runs.
BENCHMARK (BM_MultiReverb)->ArgNames ({ "rate", "algorithm" })->ArgsProduct ({ { 44100, 96000, 192000 }, { 0, 1, 2 } });
BENCHMARK (BM_LongPlateFading)->Apply (rates);
BENCHMARK (BM_SpaceReverbWithShimmer)->Apply (rates);
BENCHMARK (BM_HeaviestStereoSet);
BENCHMARK (BM_ReverbMemoryAt192k)->Iterations (1);
// The count is fixed because only the short reset is timed. Left to choose, the library would
// repeat the untimed four seconds of playing many times to collect enough measured time.
BENCHMARK (BM_LongPlateReset)->Apply (rates)->Iterations (5)->Unit (benchmark::kMillisecond);
// A single iteration, because the counters are overwritten rather than summed, and memory kept by
// the allocator after one pass could make the next pass seem smaller.
BENCHMARK (BM_EffectsResident)->Arg (48000)->Arg (96000)->Arg (192000)->Iterations (1)->Unit (benchmark::kMillisecond);
