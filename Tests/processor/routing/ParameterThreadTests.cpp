#include "processor/KorvelProfilerAudioProcessor.h"

#include "support/AudioThreadGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <thread>

// Host traffic off the audio thread (automation threads, a UI of the host's own): a change is
// recorded on the thread that makes it and reaches the modules from the audio thread, between
// blocks, without either thread waiting for the other.
namespace
{
using Korvel::KorvelProfilerAudioProcessor;
using namespace std::chrono_literals;

class ParameterThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, block);
        processor.prepareToPlay (48000.0, block);
    }

    // On a thread of its own, as a host's audio thread; the counts are of ours only.
    struct Blocks
    {
        int64_t allocations = 0, locks = 0;
    };
    std::future<Blocks> runBlocks (int count, std::function<void()> afterEach = {})
    {
        return std::async (std::launch::async,
                           [this, count, afterEach]
                           {
                               juce::AudioBuffer<float> buffer (2, block);
                               juce::MidiBuffer midi;
                               Blocks counted;
                               for (int b = 0; b < count; ++b)
                               {
                                   buffer.clear();
                                   buffer.setSample (0, 0, 0.25f);
                                   KorvelTest::AudioThreadGuard guard;
                                   processor.processBlock (buffer, midi);
                                   counted.allocations += guard.allocations();
                                   counted.locks += guard.locks();
                                   if (afterEach)
                                       afterEach();
                               }
                               return counted;
                           });
    }

    static constexpr int block = 64;
    juce::ScopedJuceInitialiser_GUI juce;
    KorvelProfilerAudioProcessor processor;
};

// A listener of the host's that keeps the setting thread inside its change, holding JUCE's
// listener lock of that parameter, until it is let go (JUCE calls the listeners added last
// first, so the value reaches ours after that).
struct HoldingListener : juce::AudioProcessorParameter::Listener
{
    std::atomic<bool> inside { false }, letGo { false };
    void parameterValueChanged (int, float) override
    {
        inside.store (true);
        while (! letGo.load())
            std::this_thread::sleep_for (1ms);
    }
    void parameterGestureChanged (int, bool) override {}
};

TEST_F (ParameterThreads, ASetterHeldMidChangeNeverHoldsTheAudioThread)
{
    // Warm up: the first blocks may settle what prepare left.
    runBlocks (4).get();
    const struct
    {
        int slot;
        float value;
        std::function<float()> reached;
        float expected;
    } cases[] = {
        { KorvelProfilerAudioProcessor::outputLevelSlot, 0.75f, [this] { return processor.getOutputGain(); },
          std::pow (10.0f, 0.6f) },
        { 137, 0.8f, [this] { return processor.spaceReverb.getParameterValue (6); }, 0.8f },
        { 143, 0.6f, [this] { return processor.spaceReverb.getParameterValue (20); }, 0.6f },
        { 30, 0.35f, [this] { return processor.tracer.getParameterValue (89); }, 0.35f },
        { 97, 0.9f, [this] { return processor.chorusB.getParameterValue (3); }, 0.9f },
    };
    for (const auto& c : cases)
    {
        auto* parameter = processor.getHostParameter (c.slot);
        ASSERT_NE (parameter, nullptr);
        HoldingListener holding;
        parameter->addListener (&holding);
        std::thread setter ([&] { parameter->setValueNotifyingHost (c.value); });
        while (! holding.inside.load())
            std::this_thread::sleep_for (1ms);

        auto audio = runBlocks (3);
        const bool finished = audio.wait_for (10s) == std::future_status::ready;
        holding.letGo.store (true);
        setter.join();
        parameter->removeListener (&holding);
        ASSERT_TRUE (finished) << "slot " << c.slot << ": the audio thread waited for the held setter";
        runBlocks (1).get();
        const auto counted = audio.get();
        EXPECT_EQ (counted.allocations, 0) << "slot " << c.slot;
        if (KorvelTest::AudioThreadGuard::countsLocks())
        {
            EXPECT_EQ (counted.locks, 0) << "slot " << c.slot;
        }
        // Once the setter is through, the value plays from the next block on.
        EXPECT_NEAR (c.reached(), c.expected, 1.0e-5f) << "slot " << c.slot;
    }
}

TEST_F (ParameterThreads, AThreadMovingEveryParameterLeavesTheAudioThreadQuietAndItsValuesArrive)
{
    runBlocks (4).get();
    const auto& table = Korvel::hostParameterTable();
    std::vector<juce::AudioProcessorParameter*> slots;
    std::vector<float> defaults;
    std::vector<bool> held;
    for (int i = 0; i < Korvel::numHostParameters; ++i)
    {
        const auto& row = table[(size_t)i];
        slots.push_back (processor.getHostParameter (i));
        defaults.push_back (slots.back()->getValue());
        // Switches stay where they are: switching on clears delays and reverbs, another matter.
        held.push_back (juce::String (row.name).contains ("Status") || row.form == Korvel::HostTextForm::OffOn
                        || row.form == Korvel::HostTextForm::PrePost);
    }

    std::atomic<bool> playing { true };
    std::atomic<int> passes { 0 };
    std::thread mover (
        [&]
        {
            for (int pass = 0; playing.load(); ++pass)
            {
                const float offset = 0.2f * std::sin ((float)pass * 0.05f);
                for (size_t i = 0; i < slots.size(); ++i)
                    if (! held[i])
                        slots[i]->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, defaults[i] + offset));
                passes.fetch_add (1);
            }
        });
    // Enough blocks for the mover to go round many times, each block waiting for one more pass.
    auto audio = runBlocks (200,
                            [&]
                            {
                                const int seen = passes.load();
                                while (passes.load() == seen && playing.load())
                                    std::this_thread::yield();
                            });
    const bool finished = audio.wait_for (60s) == std::future_status::ready;
    playing.store (false);
    mover.join();
    ASSERT_TRUE (finished);
    const auto counted = audio.get();
    EXPECT_EQ (counted.allocations, 0) << "heap allocations on the audio thread";
    if (KorvelTest::AudioThreadGuard::countsLocks())
    {
        EXPECT_EQ (counted.locks, 0) << "mutex locks on the audio thread";
    }

    // The mover's last values reach the modules within the blocks that follow.
    runBlocks (Korvel::numHostParameters / 16 + 1).get();
    const struct
    {
        int slot;
        std::function<float()> reached;
    } probes[] = {
        { 137, [this] { return processor.spaceReverb.getParameterValue (6); } },
        { 143, [this] { return processor.spaceReverb.getParameterValue (20); } },
        { 30, [this] { return processor.tracer.getParameterValue (89); } },
        { 97, [this] { return processor.chorusA.getParameterValue (3); } },
        { 80, [this] { return processor.delayPost.getParameterValue (6); } },
    };
    for (const auto& p : probes)
        EXPECT_FLOAT_EQ (p.reached(), slots[(size_t)p.slot]->getValue()) << "slot " << p.slot;
}

} // namespace

namespace
{
// A host's message thread (the one that made the processor) moving a knob while a host may
// play: the modules change only when the audio thread takes the value at its next block.
TEST (MessageThreadChanges, WhilePreparedReachTheModulesAtTheNextBlockOnly)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<KorvelProfilerAudioProcessor> processor;
    // Each block on a thread of its own, as a host's audio thread.
    auto playBlock = [&]
    {
        std::thread (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, 64);
                buffer.clear();
                juce::MidiBuffer midi;
                processor->processBlock (buffer, midi);
            })
            .join();
    };
    std::thread message (
        [&]
        {
            processor = std::make_unique<KorvelProfilerAudioProcessor>();
            auto* parameter = processor->getHostParameter (137);
            parameter->setValueNotifyingHost (0.3f);
            EXPECT_FLOAT_EQ (processor->spaceReverb.getParameterValue (6), 0.3f) << "unprepared: at once";
            processor->setPlayConfigDetails (2, 2, 48000.0, 64);
            processor->prepareToPlay (48000.0, 64);
            playBlock();
            parameter->setValueNotifyingHost (0.8f);
            EXPECT_FLOAT_EQ (parameter->getValue(), 0.8f);
            EXPECT_FLOAT_EQ (processor->spaceReverb.getParameterValue (6), 0.3f) << "prepared: not before a block";
            playBlock();
            EXPECT_FLOAT_EQ (processor->spaceReverb.getParameterValue (6), 0.8f) << "prepared: at the next block";
            processor->releaseResources();
            parameter->setValueNotifyingHost (0.5f);
            EXPECT_FLOAT_EQ (processor->spaceReverb.getParameterValue (6), 0.5f) << "released: at once";
        });
    message.join();
    processor.reset();
}

// A thread routes at once only into the instance whose last block it ran: running another
// instance's blocks (a host rendering one offline on its message thread while another plays)
// makes it no audio thread of this one.
TEST (BlockThreads, AreEachInstancesOwn)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KorvelProfilerAudioProcessor a, b;
    for (auto* p : { &a, &b })
    {
        p->setPlayConfigDetails (2, 2, 48000.0, 64);
        p->prepareToPlay (48000.0, 64);
    }
    auto play = [] (KorvelProfilerAudioProcessor& p)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    };
    auto reverbTime = [] (KorvelProfilerAudioProcessor& p) { return p.spaceReverb.getParameterValue (6); };
    std::thread host (
        [&]
        {
            play (a);
            a.getHostParameter (137)->setValueNotifyingHost (0.3f);
            EXPECT_FLOAT_EQ (reverbTime (a), 0.3f) << "the instance whose blocks this thread runs: at once";
            b.getHostParameter (137)->setValueNotifyingHost (0.4f);
            EXPECT_NE (reverbTime (b), 0.4f) << "another instance: not before its next block";
            play (b);
            EXPECT_FLOAT_EQ (reverbTime (b), 0.4f);
            b.getHostParameter (137)->setValueNotifyingHost (0.6f);
            EXPECT_FLOAT_EQ (reverbTime (b), 0.6f) << "now its block thread: at once";
        });
    host.join();

    // This thread renders a's blocks, then another thread takes them over: this thread's
    // changes wait for a's next block again.
    play (a);
    a.getHostParameter (137)->setValueNotifyingHost (0.5f);
    EXPECT_FLOAT_EQ (reverbTime (a), 0.5f);
    std::thread (play, std::ref (a)).join();
    a.getHostParameter (137)->setValueNotifyingHost (0.7f);
    EXPECT_FLOAT_EQ (reverbTime (a), 0.5f);
    std::thread (play, std::ref (a)).join();
    EXPECT_FLOAT_EQ (reverbTime (a), 0.7f);
}
} // namespace
