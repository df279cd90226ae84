#include "processor/KorvelProfilerAudioProcessor.h"

#include "framework/juce_ext/AudioApplicationUndo.h"
#include "support/AudioThreadGuard.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// States restored and programs loaded on a control thread while a host plays on its audio
// thread: the load holds the audio thread out (a fade, silence, a fade back in) and lands
// whole between two blocks, and the audio thread never waits, allocates or locks for it.
namespace
{
using Korvel::KorvelProfilerAudioProcessor;

constexpr double rate = 48000.0;
constexpr int block = 64;

float input (int64_t sample)
{
    return 0.3f * std::sin (0.021f * (float)sample) * std::exp (-1.0e-4f * (float)(sample % 24000));
}

void fill (juce::AudioBuffer<float>& buffer, int64_t start)
{
    for (int i = 0; i < block; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, input (start + i));
}

void prepare (KorvelProfilerAudioProcessor& p)
{
    p.setPlayConfigDetails (2, 2, rate, block);
    p.prepareToPlay (rate, block);
}

// A state of the default program with most knobs moved and a few effects on.
juce::MemoryBlock movedState (float offset)
{
    KorvelProfilerAudioProcessor source;
    const auto& table = Korvel::hostParameterTable();
    for (int i = 0; i < Korvel::numHostParameters; ++i)
    {
        const auto& row = table[(size_t)i];
        auto* p = source.getHostParameter (i);
        const bool isSwitch = juce::String (row.name).contains ("Status") || row.form == Korvel::HostTextForm::OffOn
                              || row.form == Korvel::HostTextForm::PrePost;
        if (! isSwitch && ! juce::String (row.name).startsWith ("Cab"))
            p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, p->getValue() + offset));
    }
    for (int slot : { 10, 86, 96, 133 })
        source.getHostParameter (slot)->setValueNotifyingHost (1.0f);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

// What a host's audio thread saw of each block.
struct Played
{
    std::vector<float> left; // every block, held ones too
    std::vector<bool> held;
    int64_t allocations = 0, locks = 0;
    std::atomic<int> blocks { 0 };
};

// A host's audio thread at a host's pace, a little faster than real time, until told to stop.
std::thread playWhile (KorvelProfilerAudioProcessor& processor, std::atomic<bool>& playing, Played& played)
{
    return std::thread (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            for (int64_t position = 0; playing.load(); position += block)
            {
                fill (buffer, position);
                const int64_t heldBefore = processor.getNumHeldBlocks();
                {
                    KorvelTest::AudioThreadGuard guard;
                    processor.processBlock (buffer, midi);
                    played.allocations += guard.allocations();
                    played.locks += guard.locks();
                }
                played.held.push_back (processor.getNumHeldBlocks() != heldBefore);
                ++played.blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (400));
            }
        });
}

// Lets the audio thread play on a little after the control thread, stops it, and checks that
// it never allocated nor locked.
void stopPlaying (std::atomic<bool>& playing, std::thread& audio, const Played& played)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    playing.store (false);
    audio.join();
    EXPECT_EQ (played.allocations, 0) << "heap allocations on the audio thread";
    if (KorvelTest::AudioThreadGuard::countsLocks())
    {
        EXPECT_EQ (played.locks, 0) << "mutex locks on the audio thread";
    }
}

KORVEL_SLOW ("LoadWhilePlaying.RestoresAndProgramLoadsHoldTheAudioThreadOutWithoutItEverWaiting");
TEST (LoadWhilePlaying, RestoresAndProgramLoadsHoldTheAudioThreadOutWithoutItEverWaiting)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::MemoryBlock states[] = { movedState (0.1f), movedState (-0.1f) };
    KorvelProfilerAudioProcessor processor;
    prepare (processor);

    std::atomic<bool> playing { true };
    Played played;
    std::thread audio = playWhile (processor, playing, played);

    // The host's message thread: it has never run a block.
    bool refused = false;
    int64_t heldByRefusal = -1;
    std::thread control (
        [&]
        {
            for (int round = 0; round < 6; ++round)
            {
                const auto& state = states[round % 2];
                processor.setStateInformation (state.getData(), (int)state.getSize());
                processor.setCurrentProgram (
                    processor.getProgramBankAggregator().getCurrentBank()->getCurrentProgramIndex(), true);
                processor.getHostParameter (30)->setValueNotifyingHost (0.2f + 0.1f * (float)round);
            }
            // A state refused whole changes nothing, the audio thread's blocks included.
            const auto heldBefore = processor.getNumHeldBlocks();
            const char foreign[] = "{\"Model\": \"Demo Application\", \"Name\": \"Default\"}";
            refused = processor.restoreState (foreign, (int)sizeof (foreign)).failed();
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            heldByRefusal = processor.getNumHeldBlocks() - heldBefore;
        });
    control.join();
    stopPlaying (playing, audio, played);
    EXPECT_GT (processor.getNumHeldBlocks(), 0) << "the loads never held the audio thread out";
    EXPECT_FALSE (played.held.back()) << "the audio thread was left held";
    EXPECT_TRUE (refused);
    EXPECT_EQ (heldByRefusal, 0) << "a refused state held the audio thread out";
    // The last change, made on the control thread after the loads, reached the chain.
    EXPECT_FLOAT_EQ (processor.tracer.getParameterValue (89), 0.7f);
}

// Metadata changed outside a load (the pages, an undo) reaches the modules the same way:
// the audio thread is held out while it lands.
TEST (LoadWhilePlaying, MetadataChangesHoldTheAudioThreadOutToo)
{
    juce::ScopedJuceInitialiser_GUI juce;
    KorvelProfilerAudioProcessor processor;
    for (int slot : { 10, 86 })
        processor.getHostParameter (slot)->setValueNotifyingHost (1.0f);
    prepare (processor);

    std::atomic<bool> playing { true };
    Played played;
    std::thread audio = playWhile (processor, playing, played);

    int64_t heldByName = -1;
    while (played.blocks.load() < 4)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    std::thread control (
        [&]
        {
            const char* amps[] = { "TracerAmp", "KorvelAmp" };
            const char* algorithms[] = { "Plate", "Hall", "LongPlate" };
            const char* routings[] = { "Stereo", "Mono/Stereo", "Mono" };
            const char* cabModes[] = { "TracerAmpCabIRModeExternal", "TracerAmpCabIRModeInternal" };
            for (int round = 0; round < 6; ++round)
            {
                (void)processor.setMetadataValue ("AmpType", Tavrin::Variant (amps[round % 2]));
                (void)processor.setMetadataValue ("ReverbAlgorithm", Tavrin::Variant (algorithms[round % 3]));
                (void)processor.setMetadataValue ("Routing", Tavrin::Variant (routings[round % 3]));
                (void)processor.setMetadataValue ("TracerAmpCabIRMode1", Tavrin::Variant (cabModes[round % 2]));
                (void)processor.setMetadataValue ("TracerAmpTrace", Tavrin::Variant (""));
            }
            for (int i = 0; i < 3; ++i)
                (void)processor.getUndoRedoHandler().undo();
            // A name the modules do not follow holds nothing.
            const auto holdsBefore = processor.getNumHolds();
            (void)processor.setMetadataValue ("TempoBpm", Tavrin::Variant (97.0));
            heldByName = processor.getNumHolds() - holdsBefore;
            (void)processor.setMetadataValue ("Routing", Tavrin::Variant ("Stereo"));
        });
    control.join();
    stopPlaying (playing, audio, played);
    // Each change holds once, however quickly it lands (often within the gap between blocks).
    EXPECT_GE (processor.getNumHolds(), 33)
        << "the changes did not hold the audio thread out " << processor.getNumHolds();
    EXPECT_EQ (heldByName, 0);
    EXPECT_EQ (processor.getRouting(), 2);
}

TEST (LoadWhilePlaying, ARestoredStateLandsWholeBetweenTwoBlocksAsIfRestoredThere)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::MemoryBlock state = movedState (0.1f);

    // Restored on a control thread while the audio thread plays.
    KorvelProfilerAudioProcessor playing;
    prepare (playing);
    constexpr int before = 40, after = 120;
    std::atomic<bool> restored { false };
    std::vector<std::vector<float>> outputs; // the blocks played, not the held ones
    std::atomic<int> numPlayed { 0 };
    int playedBeforeHold = -1;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            int64_t position = 0;
            int left = after;
            while (left > 0)
            {
                fill (buffer, position);
                const int64_t heldBefore = playing.getNumHeldBlocks();
                const bool done = restored.load();
                playing.processBlock (buffer, midi);
                if (playing.getNumHeldBlocks() != heldBefore)
                {
                    if (playedBeforeHold < 0)
                        playedBeforeHold = (int)outputs.size();
                    continue; // silence: the modules were the control thread's, the input is not used
                }
                outputs.emplace_back (buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
                numPlayed.fetch_add (1);
                position += block;
                if (done)
                    --left;
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }
        });
    while (numPlayed.load() < before)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    std::thread control (
        [&]
        {
            playing.setStateInformation (state.getData(), (int)state.getSize());
            restored.store (true);
        });
    control.join();
    audio.join();
    ASSERT_GE (playedBeforeHold, 0) << "the restore did not hold the audio thread out";

    // The same input, the state restored between the same two blocks on the one thread.
    KorvelProfilerAudioProcessor stopped;
    prepare (stopped);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // The fades: 5 ms out before the hold, 5 ms in after it.
    const int fadeBlocks = (int)std::ceil (0.005 * rate / block);
    int compared = 0;
    for (int b = 0; b < (int)outputs.size(); ++b)
    {
        if (b == playedBeforeHold)
            stopped.setStateInformation (state.getData(), (int)state.getSize());
        fill (buffer, (int64_t)b * block);
        stopped.processBlock (buffer, midi);
        const bool fading = (b >= playedBeforeHold - fadeBlocks && b < playedBeforeHold + fadeBlocks);
        if (fading)
            continue;
        for (int i = 0; i < block; ++i)
            ASSERT_EQ (outputs[(size_t)b][(size_t)i], buffer.getSample (0, i)) << "block " << b << ", sample " << i;
        compared += b >= playedBeforeHold ? 1 : 0;
    }
    EXPECT_GE (compared, after - fadeBlocks - 1);

    // Every slot of the state is in effect, as the stopped instance has it.
    for (int i = 0; i < Korvel::numHostParameters; ++i)
        EXPECT_EQ (playing.getHostParameter (i)->getValue(), stopped.getHostParameter (i)->getValue()) << "slot " << i;
    for (int index = 0; index < playing.tracer.getNumParameters(); ++index)
        EXPECT_EQ (playing.tracer.getParameterValue (index), stopped.tracer.getParameterValue (index))
            << "chain slot " << index;
    EXPECT_EQ (playing.reverbPost.getParameterValue (3), stopped.reverbPost.getParameterValue (3));
    EXPECT_EQ (playing.spaceReverb.getParameterValue (6), stopped.spaceReverb.getParameterValue (6));
}

} // namespace
