#include "processor/KorvelProfilerAudioProcessor.h"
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

// A 1 kHz tone at -20 dBFS on both inputs, block after block.
struct Tone
{
    int64_t position = 0;
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
        {
            const float v =
                0.1f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double)position / rate);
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

// Every level and every switch a player moves while playing: the step at the change stays
// within a small factor of the largest step of the steady sound on either side of it, both
// ways. Steps into a level or a switch (0.1-0.3 ms) were 4 to 13 times the steady signal's;
// ramped, the closest is switching the stomps in, at 1.5 times the distorted sound's own.
KORVEL_SLOW ("SessionSound.LevelsAndSwitchesMoveWithoutAStep");
TEST (SessionSound, LevelsAndSwitchesMoveWithoutAStep)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<int, float>> setup;
        int slot;
        float from, to;
    } cases[] = {
        { "Output Level", {}, 113, 0.5f, 0.8f },
        { "Post Eq Level", {}, 74, 0.5f, 0.95f },
        { "Amp Level", {}, 39, 0.5f, 0.95f },
        { "Stomps Status", {}, 3, 1.0f, 0.0f },
        { "Post Eq Status", {}, 9, 1.0f, 0.0f },
        { "Effects Status", { { 96, 1.0f }, { 86, 1.0f } }, 10, 1.0f, 0.0f },
        { "Spaceverb Status", { { 10, 1.0f } }, 133, 0.0f, 1.0f },
        { "Spaceverb Dry Level", { { 10, 1.0f }, { 133, 1.0f } }, 135, 0.1f, 1.0f },
        { "Chorus Status", { { 10, 1.0f } }, 96, 0.0f, 1.0f },
        { "Flanger Status", { { 10, 1.0f } }, 100, 0.0f, 1.0f },
        { "Phaser Status", { { 10, 1.0f } }, 106, 0.0f, 1.0f },
        { "Tremolo Status", { { 10, 1.0f } }, 110, 0.0f, 1.0f },
        { "Delay Status", { { 10, 1.0f } }, 75, 0.0f, 1.0f },
        { "Reverb Status", { { 10, 1.0f } }, 86, 0.0f, 1.0f },
        { "Reverb Position", { { 10, 1.0f }, { 86, 1.0f } }, 95, 0.0f, 1.0f },
        { "Reverb Dry Level", { { 10, 1.0f }, { 86, 1.0f } }, 88, 0.1f, 1.0f },
    };
    const int steadyBlocks = (int)(0.25 * rate / block), changeBlocks = (int)(0.02 * rate / block);
    for (const auto& c : cases)
    {
        auto player = std::make_unique<Player>();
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
                << c.name << " to " << value << ": steady steps " << before << " and " << after;
        }
    }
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
