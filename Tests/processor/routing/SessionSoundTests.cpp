#include "processor/KorvelProfilerAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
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
// ways. Steps into a level or a switch (0.1-0.3 ms) were 4 to 13 times the steady signal's.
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
            EXPECT_LE (at, 1.5f * std::max (before, after))
                << c.name << " to " << value << ": steady steps " << before << " and " << after;
        }
    }
}

} // namespace
