// The processor under host traffic: an audio thread paced in real time (blocks of 32 at
// 44.1 kHz, 64 at 192 kHz), a second thread moving all 180 host parameters without pause
// (setValueNotifyingHost), and, in the ".../2" runs, a third flipping every Status switch every
// 50 ms; the ".../3" runs have no traffic, every Status switch on and the audio thread alone;
// in the ".../4" runs the audio thread sets the moving thread's latest values before each
// block, timed with it, as a VST3 host hands its parameter queues over with the block.
// Each run is compared with a quiet run of its own (a fresh instance, the audio thread
// alone). Figures:
//   p50_us p99_us p999_us max_us  block wall times under traffic
//   quiet_p999_us                 the same percentile of the quiet run
//   p999_vs_quiet                 their ratio (goal at most 1.5)
//   over_half                     blocks that took over half their duration (goal 0)
//   over_budget_pct               the share of blocks that took longer than their duration
//                                 (goal at 192 kHz at most 1)
//   max_vs_budget                 the dearest block over its duration (goal at most 4)
//   change_us                     mean cost of one parameter change on the moving thread
//                                 (goal under 2)
//   flipped_p999_us, p999_vs_still (".../2" runs) a quiet run with every Status switch the
//                                 other way (the switch thread's other half), and the
//                                 traffic's p99.9 against the larger of the two quiet runs
// With KORVEL_BENCH_BLOCK_TIMES set to a file name, each block of the run under test is
// written there as "index microseconds", to see whether the slow blocks come periodically.
// With KORVEL_BENCH_SPIN set, the audio thread waits for each block's start on the clock
// instead of sleeping: a host sleeps, but a core left idle can come back with cold caches or
// after another guest ran on it, and spinning tells that from what the blocks cost.
// The moving thread sets every switch (Status, position, spillover) again to where it is, so
// the ".../1" runs show the cost of parameter changes alone and the ".../2" runs add what
// switching costs.

#if KORVEL_BENCH_WITH_JUCE

#include "ProcessorBenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace KorvelBench;
using Clock = std::chrono::steady_clock;

constexpr double secondsPlayed = 5.0;
constexpr double secondsWarmUp = 0.5;

struct HostRun
{
    std::vector<double> blockSeconds; // after the warm-up
    double changeSeconds = 0.0;
    int64_t changes = 0;
};

enum class Switches
{
    asProgram,
    flipped, // every Status switch the other way
    allOn
};

// How the moving thread's values reach the processor: set from that thread, or handed to the
// audio thread and set there before each block, as a VST3 host's parameter queues are.
enum class Delivery
{
    none,
    fromMover,
    inBlock
};

HostRun runHost (double rate, int block, Delivery delivery, bool flipSwitches, Switches start = Switches::asProgram)
{
    auto processor = std::make_unique<Korvel::KorvelProfilerAudioProcessor>();
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    processor->setBusesLayout (stereo);
    if (start != Switches::asProgram)
        for (int i = 0; i < Korvel::numHostParameters; ++i)
            if (juce::String (Korvel::hostParameterTable()[(size_t)i].name).contains ("Status"))
            {
                auto* p = processor->getParameters()[i];
                p->setValueNotifyingHost (start == Switches::allOn || p->getValue() < 0.5f ? 1.0f : 0.0f);
            }
    processor->prepareToPlay (rate, block);

    // The switches by the program's names (the host sees some under other names), and the
    // slots that switch like them (positions, spillover).
    std::vector<juce::AudioProcessorParameter*> parameters, switches;
    std::vector<float> defaults;
    std::vector<bool> held;
    const auto& table = Korvel::hostParameterTable();
    for (int i = 0; i < Korvel::numHostParameters; ++i)
    {
        const auto& row = table[(size_t)i];
        auto* p = processor->getParameters()[i];
        parameters.push_back (p);
        defaults.push_back (p->getValue());
        const bool status = juce::String (row.name).contains ("Status");
        held.push_back (status || row.form == Korvel::HostTextForm::OffOn || row.form == Korvel::HostTextForm::PrePost);
        if (status)
            switches.push_back (p);
    }
    std::vector<std::atomic<float>> wanted (parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i)
        wanted[i].store (defaults[i]);

    const auto di = guitarDI (rate, (int)rate * 4);
    const int blocks = (int)(secondsPlayed * rate / block);
    const int warmUp = (int)(secondsWarmUp * rate / block);
    HostRun run;
    run.blockSeconds.reserve ((size_t)blocks);
    std::atomic<bool> playing { true };

    std::thread audio (
        [&]
        {
            juce::Thread::setCurrentThreadName ("Host Audio");
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            const auto duration = std::chrono::duration<double> (block / rate);
            const bool spin = std::getenv ("KORVEL_BENCH_SPIN") != nullptr;
            const auto start = Clock::now();
            int position = 0;
            for (int b = 0; b < blocks; ++b)
            {
                const auto due = start + std::chrono::duration_cast<Clock::duration> (duration * b);
                if (spin)
                    while (Clock::now() < due)
                        ;
                else
                    std::this_thread::sleep_until (due);
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, di, 0, position, block);
                position = (position + block) % (di.getNumSamples() - block);
                const auto t0 = Clock::now();
                if (delivery == Delivery::inBlock)
                    for (size_t i = 0; i < parameters.size(); ++i)
                        if (const float v = wanted[i].load (std::memory_order_relaxed); v != parameters[i]->getValue())
                            parameters[i]->setValueNotifyingHost (v);
                processor->processBlock (buffer, midi);
                const auto t1 = Clock::now();
                if (b >= warmUp)
                    run.blockSeconds.push_back (std::chrono::duration<double> (t1 - t0).count());
            }
            playing.store (false);
        });

    std::thread mover;
    if (delivery != Delivery::none)
        mover = std::thread (
            [&]
            {
                juce::Thread::setCurrentThreadName ("Host Parameters");
                // Each value wanders within 0.2 of its default; a switch is set again to
                // where it is, so that only the switch thread switches.
                int64_t pass = 0;
                const auto t0 = Clock::now();
                while (playing.load())
                {
                    const float offset = 0.2f * std::sin ((float)pass * 0.01f);
                    for (size_t i = 0; i < parameters.size(); ++i)
                    {
                        const float v = juce::jlimit (0.0f, 1.0f, defaults[i] + offset);
                        if (delivery == Delivery::inBlock)
                            wanted[i].store (held[i] ? defaults[i] : v, std::memory_order_relaxed);
                        else
                            parameters[i]->setValueNotifyingHost (held[i] ? parameters[i]->getValue() : v);
                    }
                    run.changes += (int64_t)parameters.size();
                    ++pass;
                }
                run.changeSeconds = std::chrono::duration<double> (Clock::now() - t0).count();
            });

    std::thread flipper;
    if (flipSwitches)
        flipper = std::thread (
            [&]
            {
                juce::Thread::setCurrentThreadName ("Host Switches");
                while (playing.load())
                {
                    for (auto* p : switches)
                        p->setValueNotifyingHost (p->getValue() >= 0.5f ? 0.0f : 1.0f);
                    std::this_thread::sleep_for (std::chrono::milliseconds (50));
                }
            });

    audio.join();
    if (mover.joinable())
        mover.join();
    if (flipper.joinable())
        flipper.join();
    processor->releaseResources();
    return run;
}

double percentile (const std::vector<double>& sorted, double q)
{
    if (sorted.empty())
        return 0.0;
    return sorted[std::min (sorted.size() - 1, (size_t)(q * (double)sorted.size()))];
}

void BM_ProcessorUnderHostTraffic (benchmark::State& state)
{
    const double rate = (double)state.range (0);
    const int block = (int)state.range (1);
    const int mode = (int)state.range (2);
    const bool flipSwitches = mode == 2;
    juce::ScopedJuceInitialiser_GUI juce;
    UserFolder folder ("korvel-bench-home");

    for (auto _ : state)
    {
        auto quiet = runHost (rate, block, Delivery::none, false);
        auto busy = mode == 3
                        ? runHost (rate, block, Delivery::none, false, Switches::allOn)
                        : runHost (rate, block, mode == 4 ? Delivery::inBlock : Delivery::fromMover, flipSwitches);
        writeBlockTimes (busy.blockSeconds, 1.0e6, (size_t)(secondsWarmUp * rate / block));
        std::sort (quiet.blockSeconds.begin(), quiet.blockSeconds.end());
        std::sort (busy.blockSeconds.begin(), busy.blockSeconds.end());
        const double duration = block / rate;
        const auto& t = busy.blockSeconds;
        const double quietP999 = percentile (quiet.blockSeconds, 0.999);
        state.counters["p50_us"] = 1.0e6 * percentile (t, 0.5);
        state.counters["p99_us"] = 1.0e6 * percentile (t, 0.99);
        state.counters["p999_us"] = 1.0e6 * percentile (t, 0.999);
        state.counters["max_us"] = t.empty() ? 0.0 : 1.0e6 * t.back();
        state.counters["quiet_p999_us"] = 1.0e6 * quietP999;
        state.counters["quiet_over_half"] = (double)std::count_if (
            quiet.blockSeconds.begin(), quiet.blockSeconds.end(), [duration] (double s) { return s > 0.5 * duration; });
        state.counters["p999_vs_quiet"] = quietP999 > 0.0 ? percentile (t, 0.999) / quietP999 : 0.0;
        state.counters["over_half"] =
            (double)std::count_if (t.begin(), t.end(), [duration] (double s) { return s > 0.5 * duration; });
        state.counters["over_budget_pct"] =
            t.empty()
                ? 0.0
                : 100.0 * (double)std::count_if (t.begin(), t.end(), [duration] (double s) { return s > duration; })
                      / (double)t.size();
        state.counters["max_vs_budget"] = t.empty() ? 0.0 : t.back() / duration;
        state.counters["change_us"] = busy.changes > 0 ? 1.0e6 * busy.changeSeconds / (double)busy.changes : 0.0;
        state.counters["changes"] = (double)busy.changes;
        if (flipSwitches)
        {
            // Half the time every switch is the other way: what that setting costs without
            // any traffic, to tell it from what switching costs.
            auto flipped = runHost (rate, block, Delivery::none, false, Switches::flipped);
            std::sort (flipped.blockSeconds.begin(), flipped.blockSeconds.end());
            const double flippedP999 = percentile (flipped.blockSeconds, 0.999);
            const double still = std::max (quietP999, flippedP999);
            state.counters["flipped_p999_us"] = 1.0e6 * flippedP999;
            state.counters["p999_vs_still"] = still > 0.0 ? percentile (t, 0.999) / still : 0.0;
        }
    }
}
// Arguments: rate, block, 1 = the moving thread, 2 = also the switch thread, 3 = no traffic
// with every Status switch on, 4 = the moving thread's values set on the audio thread.
BENCHMARK (BM_ProcessorUnderHostTraffic)
    ->Args ({ 44100, 32, 1 })
    ->Args ({ 44100, 32, 2 })
    ->Args ({ 192000, 64, 1 })
    ->Args ({ 192000, 64, 2 })
    ->Args ({ 192000, 64, 3 })
    ->Args ({ 192000, 64, 4 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

} // namespace

#endif
