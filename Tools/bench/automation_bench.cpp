// BM_AutomationClicks: random automation of the levels, depths, mixes, times and switches a
// host moves, on the default program with every effect and stomp section on, a 997 Hz tone at
// -20 dBFS, 48 kHz stereo, blocks of 128. Every 0.6 s one of them takes a random value; a
// change clicks when the largest sample-to-sample step within 20 ms of it passes 1.6 times the
// larger steady step of the 0.25 s before it and of 0.25 s from 0.27 s after it. Counters:
// changes, clicks, worst_ratio (of the worst change), over 120 s of audio (seconds:N for more).

#if KORVEL_BENCH_WITH_JUCE

#include "ProcessorBenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
using namespace KorvelBench;

// The slots moved, switches among them (a switch takes 0 or 1).
constexpr int movedSlots[] = { 3,   9,   10,  11,  16,  17,  20,  21,  24,  25,  29,  39,  74,  75,  76,  77,
                               78,  79,  80,  84,  85,  86,  87,  88,  89,  90,  94,  95,  96,  98,  99,  100,
                               102, 103, 104, 105, 106, 108, 109, 110, 112, 113, 114, 115, 123, 127, 128, 132,
                               133, 134, 135, 136, 137, 141, 142, 143, 145, 146, 147, 148, 151, 154, 155, 156 };

void BM_AutomationClicks (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    const double seconds = (double)state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    UserFolder folder ("korvel-bench-home");

    Korvel::KorvelProfilerAudioProcessor processor;
    processor.setNonRealtime (true);
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.prepareToPlay (rate, block);
    auto set = [&] (int slot, float v) { processor.getHostParameter (slot)->setValueNotifyingHost (v); };
    set (30, 0.0f);
    for (const int slot : { 3, 10 })
        set (slot, 1.0f);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int64_t position = 0;
    float last[2] {};
    auto play = [&] (int blocks)
    {
        float step = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i, ++position)
            {
                const float v = 0.1f * (float)std::sin (2.0 * M_PI * 997.0 * (double)position / rate);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    step = std::max (step, std::abs (buffer.getSample (ch, i) - last[ch]));
                    last[ch] = buffer.getSample (ch, i);
                }
        }
        return step;
    };
    const int steady = (int)(0.25 * rate) / block, change = (int)(0.02 * rate) / block;
    juce::Random random (69);
    int changes = 0, clicks = 0;
    double worst = 0.0;
    for (auto _ : state)
    {
        (void)play (steady);
        for (double t = 0.0; t < seconds; t += 0.6)
        {
            const float before = play (steady);
            const int slot = movedSlots[random.nextInt ((int)std::size (movedSlots))];
            const bool isSwitch = juce::String (Korvel::hostParameterTable()[(size_t)slot].name).contains ("Status");
            set (slot,
                 isSwitch ? (processor.getHostParameter (slot)->getValue() >= 0.5f ? 0.0f : 1.0f) : random.nextFloat());
            const float at = play (change);
            (void)play (steady);
            const float after = play (steady);
            const double ratio = at / std::max (1.0e-9f, std::max (before, after));
            ++changes;
            clicks += ratio > 1.6 ? 1 : 0;
            worst = std::max (worst, ratio);
        }
    }
    state.counters["changes"] = changes;
    state.counters["clicks"] = clicks;
    state.counters["worst_ratio"] = worst;
    processor.releaseResources();
}
BENCHMARK (BM_AutomationClicks)->ArgName ("seconds")->Arg (120)->Iterations (1)->Unit (benchmark::kSecond);

} // namespace

#endif
