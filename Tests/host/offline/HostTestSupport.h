/*
 * Supplies a small processor whose output can be predicted sample by sample, and a fixture with a
 * temporary folder and file writers, for the tests that drive the offline host. The processor
 * makes the host's behaviour visible: gain and note count show in the audio, while the blocks and
 * note times it receives are kept for inspection. Gain and note count are also its saved state, so
 * a restored instance carries on with the same output.
 */
#pragma once

#include <cstdlib>

#include "host/AudioFileIO.h"
#include "host/OfflineHost.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace HostTest
{

// A gain with one parameter that also counts the MIDI note-ons it has seen. Each output
// sample is input * gain + count * stepPerNote, so note timing shows in the audio.
class CountingGain : public juce::AudioProcessor
{
public:
    static constexpr float stepPerNote = 0.01f;

    CountingGain()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo())
                                    .withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
        // The processor takes ownership of the parameter, so the raw pointer lives as long as the
        // processor does. The default of 1 passes the input through unchanged.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain",
                                                            juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f));
    }

    struct Block
    {
        juce::int64 position;
        int samples;
    };

    juce::AudioParameterFloat* gain = nullptr;
    int notes = 0;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    // One entry per processBlock call, kept out of the saved state, so a restored instance starts
    // with an empty list.
    std::vector<Block> blocks;
    std::vector<juce::int64> noteTimes; // absolute sample of each note-on

    const juce::String getName() const override { return "counting-gain"; }
    // Accepts 1 in 1 out, 1 in 2 out and 2 in 2 out; 2 in 1 out is refused.
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto in = layout.getMainInputChannels();
        const auto out = layout.getMainOutputChannels();
        return in >= 1 && in <= 2 && out >= in && out <= 2;
    }
    void prepareToPlay (double rate, int block) override
    {
        preparedRate = rate;
        preparedBlock = block;
    }
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // Without a play head or a time from it, the block counts as starting at 0.
        juce::int64 position = 0;
        if (auto* head = getPlayHead())
            if (auto info = head->getPosition())
                position = info->getTimeInSamples().orFallback (0);
        blocks.push_back ({ position, buffer.getNumSamples() });

        const int ins = getTotalNumInputChannels();
        // With mono input the last input channel is copied to the extra output first, so the loop
        // below can treat every channel alike.
        for (int ch = ins; ch < getTotalNumOutputChannels(); ++ch)
            buffer.copyFrom (ch, 0, buffer, ins - 1, 0, buffer.getNumSamples());

        // Read once per block, so a change lands on its exact sample only if the host starts a new
        // block there.
        const float g = gain->get();
        auto event = midi.cbegin();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Events up to and including sample i are counted before that sample is written, so a
            // note at 100 already shows at 100. The iterator only moves forward, which works
            // because a MidiBuffer is ordered by time.
            for (; event != midi.cend() && (*event).samplePosition <= i; ++event)
                if ((*event).getMessage().isNoteOn())
                {
                    ++notes;
                    noteTimes.push_back (position + (*event).samplePosition);
                }
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, buffer.getSample (ch, i) * g + (float)notes * stepPerNote);
        }
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& data) override
    {
        // Replaces the old contents of the block. Three 4-byte values follow, which gives the 12
        // bytes the restore checks for, and they must be read back in the same order.
        juce::MemoryOutputStream out (data, false);
        out.writeInt (0x4b434731); // "KCG1"
        out.writeFloat (gain->get());
        out.writeInt (notes);
    }
    void setStateInformation (const void* data, int size) override
    {
        juce::MemoryInputStream in (data, (size_t)size, false);
        // A block of the wrong size or with another first value leaves gain and notes as they
        // were.
        if (size != 12 || in.readInt() != 0x4b434731)
            return;
        *gain = in.readFloat();
        notes = in.readInt();
    }
};

inline Korvel::Host::ProcessorRegistry::Factory countingGainFactory()
{
    return [] { return std::make_unique<CountingGain>(); };
}

// Needs a host that already holds an instance of this type. The reference ends with that instance,
// so take it again after a reload.
inline CountingGain& countingGainOf (const Korvel::Host::OfflineHost& host)
{
    return *dynamic_cast<CountingGain*> (host.getProcessor());
}

// A sine of the given length, one channel per entry of `frequencies`.
inline juce::AudioBuffer<float> sine (int length, std::initializer_list<double> frequencies, double rate = 48000.0)
{
    // Each channel starts at phase 0 and peaks at 0.5.
    juce::AudioBuffer<float> buffer ((int)frequencies.size(), length);
    int ch = 0;
    for (double f : frequencies)
    {
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, (float)(0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate)));
        ++ch;
    }
    return buffer;
}

// Gives every test a message manager and a fresh temporary folder.
class HostFixture : public ::testing::Test
{
protected:
    // Declared first so that it is destroyed last, after the folder and anything a derived test
    // adds.
    juce::ScopedJuceInitialiser_GUI juceInit;
    KorvelTest::TemporaryFolder folder { "korvel-host-test" };
    juce::File dir;

    void SetUp() override
    {
        ASSERT_TRUE (folder.isValid());
        dir = juce::File (folder.path().string());
    }

    // A failed write is recorded by EXPECT, since ASSERT cannot be used in a function that returns
    // a value; the file is returned either way.
    juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& samples, double rate = 48000.0)
    {
        auto file = dir.getChildFile (name);
        EXPECT_TRUE (Korvel::Host::writeWavFile (file, samples, rate).wasOk());
        return file;
    }
    juce::File writeText (const juce::String& name, const juce::String& text)
    {
        auto file = dir.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }
};

} // namespace HostTest
