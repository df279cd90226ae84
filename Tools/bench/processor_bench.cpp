// The plug-in's processor as a host runs it: the default program, 48 kHz stereo in and out,
// blocks of 128, a guitar DI at the input. Each block is timed on its own:
//   cpu_share     mean CPU time of a block over the block's duration (goal under 0.10)
//   p999_share    the 99.9th percentile of the blocks' wall times over the block's duration
//                 (goal under 0.25)
// BM_ProcessorSwitchOn: Reverb, Delay and Spaceverb Status switched off and on again after 13 s
// of play (every delay and reverb memory written), stereo, at 48, 96 and 192 kHz with blocks of
// 128: the dearest block until every module is clear again (worst_us, worst_share of the
// block's duration), the dearest of the 200 blocks before (steady_us), and how many blocks the
// clear took; /whole:1 clears every delay and reverb at once in the switch-on block, as the
// modules did before they spread the clear.
// BM_ProcessorEverySwitchOn: every Status switch on (switches:1) or the default program
// (switches:0), the stereo routing, a guitar DI, 5 s at 192 kHz with blocks of 64 and of 1:
// cpu_share (goals: under 0.70 with every switch on at 64, under 1.0 at 1), over_budget (the
// share of blocks whose wall time passed their duration) and p999_share.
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

// A processor with stereo in and out, prepared; null (and the benchmark skipped) when refused.
std::unique_ptr<Korvel::KorvelProfilerAudioProcessor> stereoProcessor (benchmark::State& state, double rate, int block)
{
    auto processor = std::make_unique<Korvel::KorvelProfilerAudioProcessor>();
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! processor->setBusesLayout (stereo))
    {
        state.SkipWithError ("the processor refused stereo in and out");
        return nullptr;
    }
    processor->prepareToPlay (rate, block);
    return processor;
}

void BM_ProcessorDefaultProgram (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    juce::ScopedJuceInitialiser_GUI juce;
    UserFolder folder ("korvel-bench-home");

    auto processor = stereoProcessor (state, rate, block);
    if (processor == nullptr)
        return;

    const auto di = guitarDI (rate, (int)rate * 8);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<double> wall;
    wall.reserve (1 << 20);
    int position = 0;

    // CPU time over the whole run: reading the thread's clock per block would cost more than
    // a light block does.
    const double cpuStart = threadSeconds();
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

    const double cpu = threadSeconds() - cpuStart;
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

void BM_ProcessorSwitchOn (benchmark::State& state)
{
    const double rate = (double)state.range (0);
    const bool whole = state.range (1) != 0;
    constexpr int block = 128;
    juce::ScopedJuceInitialiser_GUI juce;
    UserFolder folder ("korvel-bench-home");

    auto processor = stereoProcessor (state, rate, block);
    if (processor == nullptr)
        return;
    auto set = [&] (int slot, float v) { processor->getHostParameter (slot)->setValueNotifyingHost (v); };
    for (const auto& [slot, v] : { std::pair { 150, 0.0f }, { 10, 1.0f }, { 75, 1.0f }, { 86, 1.0f }, { 133, 1.0f } })
        set (slot, v);
    // The stereo path runs every module; Pre is the position of both, the post ones stay off.
    if (! processor->setMetadataValue ("Routing", Tavrin::Variant ("Stereo")).wasOk())
    {
        state.SkipWithError ("the processor refused the stereo routing");
        return;
    }
    Tavrin::TailSpilloverProcessor* modules[] = { &processor->delayPreA, &processor->delayPreB, &processor->reverbPreA,
                                                  &processor->reverbPreB, &processor->spaceReverb };

    const auto di = guitarDI (rate, (int)rate);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int position = 0;
    auto next = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, di, 0, position, block);
        position = (position + block) % (di.getNumSamples() - block);
    };
    double worstSeen = 0.0, blocksSeen = 0.0, steadySeen = 0.0;
    for (auto _ : state)
    {
        const int played = (int)rate * 13 / block;
        for (int i = 0; i < played; ++i)
        {
            next();
            const auto t0 = std::chrono::steady_clock::now();
            processor->processBlock (buffer, midi);
            if (i >= played - 200)
                steadySeen = std::max (steadySeen,
                                       std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
        }
        for (const int slot : { 75, 86, 133 })
            set (slot, 0.0f);
        for (const int slot : { 75, 86, 133 })
            set (slot, 1.0f);

        double worst = 0.0;
        int blocks = 0;
        do
        {
            next();
            const auto t0 = std::chrono::steady_clock::now();
            if (whole && blocks == 0)
            {
                for (auto* m : modules)
                    m->reset();
                processor->delayPost.reset();
                processor->reverbPost.reset();
            }
            processor->processBlock (buffer, midi);
            const auto t1 = std::chrono::steady_clock::now();
            worst = std::max (worst, std::chrono::duration<double> (t1 - t0).count());
            ++blocks;
        } while (std::any_of (std::begin (modules), std::end (modules), [] (auto* m) { return m->isClearPending(); }));
        state.SetIterationTime (worst);
        worstSeen = std::max (worstSeen, worst);
        blocksSeen = std::max (blocksSeen, (double)blocks);
    }
    state.counters["worst_us"] = 1.0e6 * worstSeen;
    state.counters["steady_us"] = 1.0e6 * steadySeen;
    state.counters["worst_share"] = worstSeen / (block / rate);
    state.counters["blocks_to_clear"] = blocksSeen;
    processor->releaseResources();
}
void BM_ProcessorEverySwitchOn (benchmark::State& state)
{
    const double rate = (double)state.range (0);
    const int block = (int)state.range (1);
    const bool switches = state.range (2) != 0;
    juce::ScopedJuceInitialiser_GUI juce;
    UserFolder folder ("korvel-bench-home");

    auto processor = stereoProcessor (state, rate, block);
    if (processor == nullptr)
        return;
    for (int i = 0; i < Korvel::numHostParameters && switches; ++i)
        if (juce::String (Korvel::hostParameterTable()[(size_t)i].name).contains ("Status"))
            processor->getHostParameter (i)->setValueNotifyingHost (1.0f);
    if (! processor->setMetadataValue ("Routing", Tavrin::Variant ("Stereo")).wasOk())
    {
        state.SkipWithError ("the processor refused the stereo routing");
        return;
    }

    const auto di = guitarDI (rate, (int)rate * 4);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const int blocks = (int)(5.0 * rate) / block;
    std::vector<double> wall ((size_t)blocks);
    double cpu = 0.0;
    for (auto _ : state)
    {
        int position = 0;
        const double cpuStart = threadSeconds();
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, di, 0, position, block);
            position = (position + block) % (di.getNumSamples() - block);
            const auto t0 = std::chrono::steady_clock::now();
            processor->processBlock (buffer, midi);
            wall[(size_t)b] = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
        }
        cpu = threadSeconds() - cpuStart;
    }
    const double duration = block / rate;
    std::sort (wall.begin(), wall.end());
    state.counters["cpu_share"] = cpu / blocks / duration;
    state.counters["over_budget"] =
        (double)std::count_if (wall.begin(), wall.end(), [duration] (double w) { return w > duration; }) / blocks;
    state.counters["p999_share"] = wall[std::min (wall.size() - 1, (size_t)(0.999 * (double)wall.size()))] / duration;
    processor->releaseResources();
}
BENCHMARK (BM_ProcessorEverySwitchOn)
    ->ArgNames ({ "rate", "block", "switches" })
    ->Args ({ 192000, 64, 1 })
    ->Args ({ 192000, 1, 1 })
    ->Args ({ 192000, 64, 0 })
    ->Args ({ 192000, 1, 0 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

BENCHMARK (BM_ProcessorSwitchOn)
    ->ArgNames ({ "rate", "whole" })
    ->ArgsProduct ({ { 48000, 96000, 192000 }, { 0, 1 } })
    ->Iterations (3)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);

} // namespace

#endif
