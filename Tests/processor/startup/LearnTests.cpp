#include "framework/midi/MidiLearnHandler.h"
#include "framework/properties/PluginProperties.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using Korvel::KorvelProfilerAudioProcessor;

std::filesystem::path bindingsFile()
{
    return std::filesystem::path (PluginProperties::getGlobalMidiBindingsFile().getFullPathName().toStdString());
}

class LearnTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    // The binary's environment keeps the user folders in a temporary tree.
    const bool noOldBindings = (std::filesystem::remove (bindingsFile()), true);
    KorvelProfilerAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 64 };

    LearnTest()
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 64);
        processor.prepareToPlay (48000.0, 64);
    }

    void play (const juce::MidiMessage& message, bool guarded = false)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        buffer.clear();
        if (guarded)
        {
            KorvelTest::AudioThreadGuard guard;
            processor.processBlock (buffer, midi);
            EXPECT_EQ (guard.allocations(), 0);
        }
        else
            processor.processBlock (buffer, midi);
        processor.processPendingMessageThreadWork();
    }

    void request (int scope, int target)
    {
        Tavrin::MidiLearnRequest r;
        r.scope = scope;
        r.target = target;
        processor.midiLearnRequested (r);
    }
};

// Learning happens on the message thread: the audio thread only hands the message over.
TEST_F (LearnTest, APresetLearnTravelsWithTheProgram)
{
    request (0, KorvelProfilerAudioProcessor::outputLevelSlot);
    EXPECT_TRUE (processor.isMidiLearning());
    play (juce::MidiMessage::noteOn (1, 60, 1.0f)); // not a control: still armed
    EXPECT_TRUE (processor.isMidiLearning());
    play (juce::MidiMessage::controllerEvent (1, 20, 5), true);
    EXPECT_FALSE (processor.isMidiLearning());

    auto* handler = processor.getMidiLearnHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_NE (handler->findBinding (0, 0, KorvelProfilerAudioProcessor::outputLevelSlot, 20), nullptr);
    EXPECT_FALSE (processor.getMetadataValue ("MIDI Bindings").isNull());
    EXPECT_FALSE (std::filesystem::exists (bindingsFile()));

    // The binding now drives the parameter.
    play (juce::MidiMessage::controllerEvent (1, 20, 127));
    EXPECT_NEAR (processor.getHostParameter (KorvelProfilerAudioProcessor::outputLevelSlot)->getValue(), 1.0f, 1e-6f);
}

TEST_F (LearnTest, AGlobalLearnIsSavedToTheBindingsFile)
{
    request (1, 96);
    play (juce::MidiMessage::programChange (1, 7));
    auto* handler = processor.getMidiLearnHandler();
    EXPECT_NE (handler->findBinding (1, 1, 96, 7), nullptr);
    EXPECT_TRUE (std::filesystem::exists (bindingsFile()));

    // A new instance finds it.
    KorvelProfilerAudioProcessor other;
    EXPECT_NE (other.getMidiLearnHandler()->findBinding (1, 1, 96, 7), nullptr);
}
} // namespace
