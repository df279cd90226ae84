#include "processor/KorvelProfilerAudioProcessor.h"

#include "library/KorvelProfilesManager.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace
{
using Korvel::KorvelProfilerAudioProcessor;

constexpr double rate = 48000.0;
constexpr int block = 128;

// A 997 Hz tone at -20 dBFS on both inputs, block after block: no whole number of milliseconds
// holds whole periods of it, so that a jump of a delay time shows. It fades in over 20 ms: a
// tone that starts at full slope comes out of the bass drive as a spike of 3 times its steady
// step, whose echo arrives half a second later, just as the first change is made.
struct Tone
{
    static constexpr double fadeIn = 0.02;
    int64_t position = 0;
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
        {
            const double t = (double)position / rate;
            const double onset = t < fadeIn ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * t / fadeIn) : 1.0;
            const float v = (float)(0.1 * onset * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * t));
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, v);
        }
    }
};

struct Player
{
    KorvelProfilerAudioProcessor processor;
    Tone tone;
    juce::AudioBuffer<float> buffer { 2, block };
    juce::MidiBuffer midi;

    Player()
    {
        processor.setNonRealtime (true);
        processor.setPlayConfigDetails (2, 2, rate, block);
        processor.prepareToPlay (rate, block);
    }
    void set (int slot, float value) { processor.getHostParameter (slot)->setValueNotifyingHost (value); }
    // The largest sample-to-sample step of each channel over the next n blocks, and the last
    // samples of the block before (so the first step counts too).
    float largestStep (int blocks)
    {
        float step = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            tone.fill (buffer);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* x = buffer.getReadPointer (ch);
                for (int i = 0; i < block; ++i)
                {
                    step = std::max (step, std::abs (x[i] - last[ch]));
                    last[ch] = x[i];
                }
            }
        }
        return step;
    }
    float last[2] {};
};

// A change a player or host makes while a program plays: the setup first (the module and its
// section on), then the slot from one value to the other and back.
struct Change
{
    const char* name;
    std::vector<std::pair<int, float>> setup;
    int slot;
    float from, to;
};

constexpr std::pair<int, float> stomps { 3, 1.0f }, effects { 10, 1.0f };

// Every level, depth, mix, time and switch a player or host moves, in two parts: the effects,
// and the chain's levels and stomps. Rates, shapes and tone knobs (the graphic equaliser's
// bands and the wah's sweep among them) move the sound by design and are left out.
std::vector<Change> effectChanges()
{
    return {
        { "Effects Status", { effects, { 96, 1.0f }, { 86, 1.0f } }, 10, 1.0f, 0.0f },
        { "Effects Status, delay and spillover", { effects, { 75, 1.0f }, { 150, 1.0f } }, 10, 1.0f, 0.0f },
        { "Tail Spillover", { effects, { 75, 1.0f }, { 86, 1.0f } }, 150, 0.0f, 1.0f },
        { "Delay Status", { effects }, 75, 0.0f, 1.0f },
        { "Delay Status, spillover", { effects, { 150, 1.0f } }, 75, 0.0f, 1.0f },
        { "Delay Time", { effects, { 75, 1.0f }, { 78, 0.0f } }, 76, 0.1f, 0.15f },
        { "Delay Tempo", { effects, { 75, 1.0f }, { 78, 1.0f } }, 77, 0.5f, 0.6f },
        { "Delay BPM Sync", { effects, { 75, 1.0f }, { 76, 0.1f } }, 78, 1.0f, 0.0f },
        { "Delay Feedback", { effects, { 75, 1.0f } }, 79, 0.3f, 0.7f },
        { "Delay Mix", { effects, { 75, 1.0f } }, 80, 0.2f, 0.7f },
        { "Delay Mod Depth", { effects, { 75, 1.0f } }, 84, 0.0f, 0.7f },
        { "Delay Position", { effects, { 75, 1.0f } }, 85, 1.0f, 0.0f },
        { "Reverb Status", { effects }, 86, 0.0f, 1.0f },
        { "Reverb Status, spillover", { effects, { 150, 1.0f } }, 86, 0.0f, 1.0f },
        { "Reverb Wet Level", { effects, { 86, 1.0f } }, 87, 0.2f, 0.7f },
        { "Reverb Dry Level", { effects, { 86, 1.0f } }, 88, 0.1f, 1.0f },
        { "Reverb Pre Delay", { effects, { 86, 1.0f } }, 89, 0.1f, 0.3f },
        { "Reverb Time", { effects, { 86, 1.0f } }, 90, 0.3f, 0.7f },
        { "Reverb Mod Depth", { effects, { 86, 1.0f } }, 94, 0.0f, 0.7f },
        { "Reverb Position", { effects, { 86, 1.0f } }, 95, 0.0f, 1.0f },
        { "Chorus Status", { effects }, 96, 0.0f, 1.0f },
        { "Chorus Depth", { effects, { 96, 1.0f } }, 98, 0.2f, 0.8f },
        { "Chorus Level", { effects, { 96, 1.0f } }, 99, 0.2f, 0.9f },
        { "Flanger Status", { effects }, 100, 0.0f, 1.0f },
        { "Flanger Depth", { effects, { 100, 1.0f } }, 102, 0.2f, 0.8f },
        { "Flanger Feedback", { effects, { 100, 1.0f } }, 103, 0.0f, 0.6f },
        { "Flanger Delay", { effects, { 100, 1.0f } }, 104, 0.3f, 0.7f },
        { "Flanger Level", { effects, { 100, 1.0f } }, 105, 0.2f, 0.9f },
        { "Phaser Status", { effects }, 106, 0.0f, 1.0f },
        { "Phaser Depth", { effects, { 106, 1.0f } }, 108, 0.2f, 0.8f },
        { "Phaser Level", { effects, { 106, 1.0f } }, 109, 0.2f, 0.9f },
        { "Tremolo Status", { effects }, 110, 0.0f, 1.0f },
        { "Tremolo Depth", { effects, { 110, 1.0f } }, 112, 0.2f, 0.9f },
        { "Spaceverb Status", { effects }, 133, 0.0f, 1.0f },
        { "Spaceverb Wet Level", { effects, { 133, 1.0f } }, 134, 0.2f, 0.8f },
        { "Spaceverb Dry Level", { effects, { 133, 1.0f } }, 135, 0.1f, 1.0f },
        { "Spaceverb Pre Delay", { effects, { 133, 1.0f } }, 136, 0.1f, 0.3f },
        { "Spaceverb Time", { effects, { 133, 1.0f } }, 137, 0.3f, 0.7f },
        { "Spaceverb Mod Depth", { effects, { 133, 1.0f } }, 141, 0.0f, 0.7f },
        { "Spaceverb Shimmer Level", { effects, { 133, 1.0f } }, 142, 0.2f, 0.8f },
        { "Spaceverb Shimmer Delay", { effects, { 133, 1.0f } }, 143, 0.3f, 0.7f },
        { "Doubler Status", { effects }, 156, 0.0f, 1.0f },
        { "Doubler Balance", { effects, { 156, 1.0f } }, 159, 0.2f, 0.8f },
    };
}

std::vector<Change> chainChanges()
{
    std::vector<Change> c = {
        { "Output Level", {}, 113, 0.5f, 0.8f },
        { "Post Eq Level", { { 9, 1.0f } }, 74, 0.5f, 0.95f },
        { "Amp Level", {}, 39, 0.5f, 0.95f },
        { "Stomps Status", { stomps, { 21, 1.0f } }, 3, 1.0f, 0.0f },
        { "Post Eq Status", {}, 9, 1.0f, 0.0f },
        { "Volume Pedal Status", { stomps, { 146, 0.5f } }, 145, 0.0f, 1.0f },
        { "Volume Pedal Level", { stomps, { 145, 1.0f } }, 146, 1.0f, 0.3f },
        { "Wah Status", { stomps }, 147, 0.0f, 1.0f },
        { "Wah Auto Bypass", { stomps, { 147, 1.0f }, { 148, 1.0f } }, 149, 0.0f, 1.0f },
        { "Octaver Status", { stomps }, 151, 0.0f, 1.0f },
        { "Octaver Dry Level", { stomps, { 151, 1.0f } }, 154, 0.0f, 1.0f },
        { "Octaver Wet Level", { stomps, { 151, 1.0f } }, 155, 1.0f, 0.3f },
    };
    // The pedals: each switch, then its level with it on.
    const struct
    {
        const char* status;
        const char* level;
        int statusSlot, levelSlot;
    } pedals[] = {
        { "Comp Status", "Comp Makeup Gain", 11, 16 }, { "Od1 Status", "Od1 Level", 17, 20 },
        { "Od2 Status", "Od2 Level", 21, 24 },         { "Od3 Status", "Od3 Level", 25, 29 },
        { "Od4 Status", "Od4 Level", 123, 127 },       { "Dist1 Status", "Dist1 Level", 128, 132 },
        { "Boost1 Status", "Boost1 Level", 114, 115 },
    };
    for (const auto& p : pedals)
    {
        c.push_back ({ p.status, { stomps }, p.statusSlot, 0.0f, 1.0f });
        c.push_back ({ p.level, { stomps, { p.statusSlot, 1.0f } }, p.levelSlot, 0.3f, 0.7f });
    }
    c.push_back ({ "Boost2 Status", { stomps }, 116, 0.0f, 1.0f });
    return c;
}

// Every level and every switch a player moves while playing: the step at the change stays
// within a small factor of the largest step of the steady sound on either side of it, both
// ways. Steps into a level or a switch (0.1-0.3 ms) were 4 to 13 times the steady signal's;
// ramped, the closest is switching the stomps in, at 1.5 times the distorted sound's own.
void expectNoStep (const std::vector<Change>& changes, const juce::MemoryBlock* program, const char* programName)
{
    const int steadyBlocks = (int)(0.25 * rate / block), changeBlocks = (int)(0.02 * rate / block);
    for (const auto& c : changes)
    {
        auto player = std::make_unique<Player>();
        if (program != nullptr)
            player->processor.setStateInformation (program->getData(), (int)program->getSize());
        else
            player->set (30, 0.0f); // the amp clean: the steady sound has no edges of its own
        for (const auto& [slot, value] : c.setup)
            player->set (slot, value);
        player->set (c.slot, c.from);
        (void)player->largestStep (steadyBlocks); // past the start and the first tails
        for (const float value : { c.to, c.from })
        {
            const float before = player->largestStep (steadyBlocks);
            player->set (c.slot, value);
            const float at = player->largestStep (changeBlocks);
            (void)player->largestStep (steadyBlocks); // the new sound's own tails and swells
            const float after = player->largestStep (steadyBlocks);
            EXPECT_LE (at, 1.6f * std::max (before, after))
                << programName << ", " << c.name << " (" << c.slot << ") to " << value << ": steady steps " << before
                << " and " << after;
        }
    }
}

// A core preset's program, as its pack preset loads it.
juce::MemoryBlock presetProgram (const char* name)
{
    KorvelTest::TemporarySpecialLocations locations;
    Korvel::KorvelProfilesManager library (Tavrin::File (KORVEL_TEST_TRACES_DIR), 20001);
    KorvelProfilerAudioProcessor processor;
    processor.setProfilesManager (&library);
    const auto loaded = processor.loadPackPreset ("Korvel Pell Core", name, false, true);
    EXPECT_TRUE (loaded.wasOk()) << name << ": " << loaded.getMessage().toStdString();
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setProfilesManager (nullptr);
    return state;
}

// Three programs: the default one with the amp clean, a bass drive and a clean amp into a
// long plate. Each part of each program is a test of its own, so that they run side by side.
// Values set on the test's thread reach the modules from the processing on that same thread;
// the hand-over from a host's thread is ParameterThreads' to watch.
KORVEL_SLOW ("SessionSound.LevelsAndSwitchesMoveWithoutAStep*", "SessionSound.EffectsMoveWithoutAStep*");
KORVEL_ONE_THREAD ("SessionSound.LevelsAndSwitchesMoveWithoutAStep*", "SessionSound.EffectsMoveWithoutAStep*");
TEST (SessionSound, LevelsAndSwitchesMoveWithoutAStep) { expectNoStep (chainChanges(), nullptr, "default program"); }
TEST (SessionSound, EffectsMoveWithoutAStep) { expectNoStep (effectChanges(), nullptr, "default program"); }

TEST (SessionSound, LevelsAndSwitchesMoveWithoutAStepOnTheBassDrive)
{
    const auto program = presetProgram ("05 SVT Bass Drive");
    expectNoStep (chainChanges(), &program, "05");
}

TEST (SessionSound, EffectsMoveWithoutAStepOnTheBassDrive)
{
    const auto program = presetProgram ("05 SVT Bass Drive");
    expectNoStep (effectChanges(), &program, "05");
}

TEST (SessionSound, LevelsAndSwitchesMoveWithoutAStepOnTheCleanSpring)
{
    const auto program = presetProgram ("02 Bassman Clean Spring");
    expectNoStep (chainChanges(), &program, "02");
}

TEST (SessionSound, EffectsMoveWithoutAStepOnTheCleanSpring)
{
    const auto program = presetProgram ("02 Bassman Clean Spring");
    expectNoStep (effectChanges(), &program, "02");
}

// The plug-in reports no latency, and there is none to report: with every switch off an
// impulse comes out from its first samples on (the oversampler's half-bands, the preamp's
// twice-rate stages and the cabinet respond within a few samples: 8 to 10 at 44.1 to 192 kHz
// reach a thousandth of the peak); what lags a cross-correlation by 12 to 20 samples is where the response
// peaks, the phase of those filters, not a delay a host could take away. A bypassed block
// leaves the input where it is, in line with the processed signal's start.
TEST (SessionSound, NoDelayHidesBehindAReportedLatencyOfZero)
{
    for (const double r : { 44100.0, 96000.0, 192000.0 })
    {
        KorvelProfilerAudioProcessor p;
        p.setNonRealtime (true);
        p.setPlayConfigDetails (2, 2, r, block);
        p.prepareToPlay (r, block);
        for (const int slot : { 1, 2, 3, 9, 10, 40 })
            p.getHostParameter (slot)->setValueNotifyingHost (0.0f);
        EXPECT_EQ (p.getLatencySamples(), 0) << r;

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<float> response;
        for (int b = 0; b < 40; ++b)
        {
            buffer.clear();
            if (b == 30)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, 0, 0.01f);
            p.processBlock (buffer, midi);
            if (b >= 30)
                response.insert (response.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        float peak = 0.0f;
        for (float v : response)
            peak = std::max (peak, std::abs (v));
        ASSERT_GT (peak, 0.0f) << r;
        const auto onset =
            std::find_if (response.begin(), response.end(), [peak] (float v) { return std::abs (v) > 1.0e-3f * peak; });
        EXPECT_LE (onset - response.begin(), 12) << r;

        // Bypassed, the input leaves as it came, at no delay.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, 0.001f * (float)(i + 1));
        p.processBlockBypassed (buffer, midi);
        for (int i = 0; i < block; ++i)
            ASSERT_EQ (buffer.getSample (0, i), 0.001f * (float)(i + 1)) << r;
    }
}


// A decaying 110 Hz pluck every half second at 48 kHz.
float pluck (int64_t sample)
{
    const int t = (int)(sample % 24000);
    return 0.3f * std::exp (-(float)t / 6000.0f) * std::sin (6.2831853f * 110.0f * (float)t / 48000.0f);
}

// After a stretch of random automation of every parameter, the session is saved and a new
// instance restores it; once the restored instance's transients have passed (the compressor's
// slowest release takes a few seconds to let go of the same gain) it plays what the one that
// saved it plays, to -60 dB, for many seeds. What a saved state cannot carry stays out: the
// effects' memories and free-running phases (the section and every effect held off, since an
// effect switched on switches its section on again: the plate's modulation runs on from its
// last clear, and echoes at high feedback ring for up to two minutes, spilled over or not), the
// octaver's phase vocoder (its phases run on from the first sample), and the tuner, whose mute
// would leave nothing to compare.
KORVEL_SLOW ("SessionSound.ARestoredSessionSoundsLikeTheOneThatSavedIt");
TEST (SessionSound, ARestoredSessionSoundsLikeTheOneThatSavedIt)
{
    const int automated = (int)(8.0 * rate / 256), settled = (int)(3.0 * rate / 256),
              compared = (int)(1.0 * rate / 256);
    auto prepare = [] (KorvelProfilerAudioProcessor& p)
    {
        p.setNonRealtime (true);
        p.setPlayConfigDetails (2, 2, rate, 256);
        p.prepareToPlay (rate, 256);
    };
    for (unsigned seed = 1; seed <= 10; ++seed)
    {
        KorvelProfilerAudioProcessor first;
        prepare (first);
        constexpr int held[] = { 1, 10, 75, 86, 96, 100, 106, 110, 133, 150, 151, 156 };
        for (const int slot : held)
            first.getHostParameter (slot)->setValueNotifyingHost (0.0f);
        juce::Random random ((juce::int64)seed);
        std::vector<int> nextMove ((size_t)Korvel::numHostParameters);
        for (auto& m : nextMove)
            m = random.nextInt (automated / 3);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int64_t position = 0;
        auto play = [&] (KorvelProfilerAudioProcessor& p, int64_t at)
        {
            for (int i = 0; i < 256; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, pluck (at + i));
            p.processBlock (buffer, midi);
        };
        for (int b = 0; b < automated; ++b, position += 256)
        {
            // Every parameter moves every 0.2 to 2 s; the gate's threshold stays below -18 dB, so
            // that the plucks open it and every seed has something to compare.
            for (int slot = 0; slot < Korvel::numHostParameters; ++slot)
                if (nextMove[(size_t)slot] == b
                    && std::find (std::begin (held), std::end (held), slot) == std::end (held))
                {
                    const float value = random.nextFloat();
                    first.getHostParameter (slot)->setValueNotifyingHost (slot == 2 ? 0.8f * value : value);
                    nextMove[(size_t)slot] = b + 37 + random.nextInt (338);
                }
            play (first, position);
        }
        juce::MemoryBlock state;
        first.getStateInformation (state);
        KorvelProfilerAudioProcessor restored;
        prepare (restored);
        restored.setStateInformation (state.getData(), (int)state.getSize());
        double signal = 0.0, difference = 0.0;
        for (int b = 0; b < settled + compared; ++b, position += 256)
        {
            play (first, position);
            const juce::AudioBuffer<float> heard (buffer);
            play (restored, position);
            if (b < settled)
                continue;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    const double a = heard.getSample (ch, i), d = a - buffer.getSample (ch, i);
                    signal += a * a;
                    difference += d * d;
                }
        }
        EXPECT_GT (signal, 0.0) << "seed " << seed;
        EXPECT_LE (difference, 1.0e-6 * signal) << "seed " << seed;
    }
}

} // namespace
