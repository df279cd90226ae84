// The plug-in's processor as a host runs it: the default program, 48 kHz stereo in and out,
// blocks of 128, a guitar DI at the input. Each block is timed on its own:
//   cpu_share     mean CPU time of a block over the block's duration (goal under 0.10)
//   p999_share    the 99.9th percentile of the blocks' wall times over the block's duration
//                 (goal under 0.25)
// The user folder is a temporary one; the installed data is build/InstalledData or
// KORVEL_INSTALLED_DATA_DIR.

#if KORVEL_BENCH_WITH_JUCE

#include "ProcessorBenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
using namespace KorvelBench;

void BM_ProcessorDefaultProgram (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    juce::ScopedJuceInitialiser_GUI juce;
    KorvelBench::UserFolder folder ("korvel-bench-home");

    auto processor = std::make_unique<Korvel::KorvelProfilerAudioProcessor>();
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! processor->setBusesLayout (stereo))
    {
        state.SkipWithError ("the processor refused stereo in and out");
        return;
    }
    processor->prepareToPlay (rate, block);

    const auto di = guitarDI (rate, (int)rate * 8);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<double> wall;
    wall.reserve (1 << 20);
    int position = 0;

    // CPU time over the whole run: reading the thread's clock per block would cost more than
    // a light block does.
    const double cpuStart = KorvelBench::threadSeconds();
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, di, 0, position, block);
        position = (position + block) % (di.getNumSamples() - block);

        const auto t0 = std::chrono::steady_clock::now();
        processor->processBlock (buffer, midi);
        const auto t1 = std::chrono::steady_clock::now();
        if (wall.size() < wall.capacity())
            wall.push_back (std::chrono::duration<double> (t1 - t0).count());
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double cpu = KorvelBench::threadSeconds() - cpuStart;
    const double duration = block / rate;
    const auto blocks = (double)state.iterations();
    std::sort (wall.begin(), wall.end());
    const double p999 = wall.empty() ? 0.0 : wall[std::min (wall.size() - 1, (size_t)(0.999 * (double)wall.size()))];
    state.counters["cpu_share"] = blocks > 0 ? cpu / blocks / duration : 0.0;
    state.counters["p999_share"] = p999 / duration;
    state.counters["mean_us"] = blocks > 0 ? 1.0e6 * cpu / blocks : 0.0;
    state.counters["p999_us"] = 1.0e6 * p999;
    processor->releaseResources();
}
// 60 s of audio: enough blocks for a steady 99.9th percentile.
BENCHMARK (BM_ProcessorDefaultProgram)->Iterations (22500)->Unit (benchmark::kMicrosecond);

} // namespace

#endif
