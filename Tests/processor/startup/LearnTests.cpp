#include "framework/midi/MidiLearnHandler.h"
#include "framework/properties/PluginProperties.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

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
        processor.handlePendingAudioThreadWork();
    }

    void request (int scope, int target, const char* data = nullptr)
    {
        Tavrin::MidiLearnRequest r;
        r.scope = scope;
        r.target = target;
        if (data != nullptr)
            r.data = Tavrin::Variant (data);
        processor.midiLearnRequested (r);
    }

    void learn (int scope, int target, const juce::MidiMessage& message, const char* data = nullptr)
    {
        request (scope, target, data);
        play (message);
        ASSERT_FALSE (processor.isMidiLearning());
    }

    bool bound (int scope, int type, int target, int number)
    {
        return processor.getMidiLearnHandler()->findBinding (scope, type, target, number) != nullptr;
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

TEST_F (LearnTest, LearningAnActionRemovesOnlyWhatConflicts)
{
    using Tavrin::MidiBinding;
    const auto cc = [] (int n) { return juce::MidiMessage::controllerEvent (1, n, 64); };

    // A global parameter binding on CC 20 stays when the preset scope learns an action there;
    // nothing global changed, so the file is not written.
    learn (1, 30, cc (20));
    std::filesystem::remove (bindingsFile());
    learn (0, MidiBinding::PresetNext, cc (20));
    EXPECT_TRUE (bound (1, 0, 30, 20));
    EXPECT_TRUE (bound (0, 0, MidiBinding::PresetNext, 20));
    EXPECT_FALSE (std::filesystem::exists (bindingsFile()));

    // A global action on that number does conflict: it goes, and the file follows.
    learn (1, MidiBinding::TunerShowHide, cc (21));
    std::filesystem::remove (bindingsFile());
    learn (0, MidiBinding::PresetPrevious, cc (21));
    EXPECT_FALSE (bound (1, 0, MidiBinding::TunerShowHide, 21));
    EXPECT_TRUE (std::filesystem::exists (bindingsFile()));

    // An action has one binding per scope: learning it again moves it.
    learn (0, MidiBinding::PresetNext, juce::MidiMessage::programChange (1, 3));
    EXPECT_FALSE (bound (0, 0, MidiBinding::PresetNext, 20));
    EXPECT_TRUE (bound (0, 1, MidiBinding::PresetNext, 3));

    // A global parameter learn takes the number from a global action.
    learn (1, MidiBinding::TunerShowHide, cc (64));
    learn (1, 10, cc (64));
    EXPECT_FALSE (bound (1, 0, MidiBinding::TunerShowHide, 64));
    EXPECT_TRUE (bound (1, 0, 10, 64));

    // "Preset - User selected" keeps one binding per preset it names.
    learn (0, MidiBinding::PresetUserSelected, cc (30), "A");
    learn (0, MidiBinding::PresetUserSelected, cc (31), "B");
    EXPECT_TRUE (bound (0, 0, MidiBinding::PresetUserSelected, 30));
    learn (0, MidiBinding::PresetUserSelected, cc (32), "A");
    EXPECT_FALSE (bound (0, 0, MidiBinding::PresetUserSelected, 30));
    EXPECT_TRUE (bound (0, 0, MidiBinding::PresetUserSelected, 31));
    EXPECT_TRUE (bound (0, 0, MidiBinding::PresetUserSelected, 32));
}
} // namespace

namespace
{
// The audio thread plays MIDI while the message thread completes the learn, reads the meters
// and carries out what the bindings leave for it.
TEST_F (LearnTest, HandOversBetweenTheAudioAndTheMessageThread)
{
    processor.setParameterValue (10, 0.0f);
    processor.getHostParameter (10)->setValueNotifyingHost (0.0f);
    request (0, 100); // "Flanger Status"
    std::atomic<bool> done { false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 64);
            for (int b = 0; b < 300; ++b)
            {
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, b % 2 == 0 ? 127 : 100), 0);
                for (int i = 0; i < 64; ++i)
                    block.setSample (0, i, 0.1f * std::sin (0.2f * (float)i));
                processor.processBlock (block, midi);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
            done.store (true);
        });
    float level = 0.0f;
    while (! done.load())
    {
        processor.handlePendingAudioThreadWork();
        level = std::max (level, processor.getMeter (0).getValue());
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    audio.join();
    processor.handlePendingAudioThreadWork();

    EXPECT_FALSE (processor.isMidiLearning());
    EXPECT_TRUE (bound (0, 0, 100, 20));
    EXPECT_GT (level, 0.0f);
    // The binding switched the flanger on, and that switched the effects section on.
    EXPECT_EQ (processor.getHostParameter (10)->getValue(), 1.0f);
}
} // namespace
