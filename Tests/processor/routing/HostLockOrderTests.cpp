#include "processor/KorvelProfilerAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A host's parameter callbacks hold JUCE's listener lock of the parameter and then reach the
// model's lock (a gesture opens an undo record under it). A restore, which holds the model
// lock while the profile it carries sets the host slots, must tell the listeners once it has
// let the model lock go, or the two threads take the same two locks in opposite orders.
namespace
{
using Korvel::KorvelProfilerAudioProcessor;

// The default program's state: its session holds the profile, so a restore loads it again
// and sets the host slots on the restoring thread.
juce::MemoryBlock savedState()
{
    KorvelProfilerAudioProcessor source;
    for (int slot : { 10, 30, 86 })
        source.getHostParameter (slot)->setValueNotifyingHost (0.8f);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

// The host's side of each parameter: on each value it asks another thread whether the model
// lock is free, as a host callback that waits on another of its threads would need it to be.
struct ProbingHost final : juce::AudioProcessorParameter::Listener
{
    explicit ProbingHost (const juce::CriticalSection& l) : lock (l) {}
    void parameterValueChanged (int, float) override
    {
        ++told;
        std::thread probe (
            [this]
            {
                if (lock.tryEnter())
                    lock.exit();
                else
                    ++toldUnderTheModelLock;
            });
        probe.join();
    }
    void parameterGestureChanged (int, bool) override {}

    const juce::CriticalSection& lock;
    int told = 0;
    std::atomic<int> toldUnderTheModelLock { 0 };
};

TEST (HostLocks, ARestoreTellsTheHostOfTheSlotsItSetsWithTheModelLockFree)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto state = savedState();
    KorvelProfilerAudioProcessor processor;
    ProbingHost host (processor.getModelLock());
    for (auto* p : processor.getParameters())
        p->addListener (&host);

    ASSERT_TRUE (processor.restoreState (state.getData(), (int)state.getSize()).wasOk());
    processor.setCurrentProgram (processor.getProgramBankAggregator().getCurrentBank()->getCurrentProgramIndex(), true);

    for (auto* p : processor.getParameters())
        p->removeListener (&host);
    EXPECT_GT (host.told, 0) << "the restore set no host slot: the test shows nothing";
    EXPECT_EQ (host.toldUnderTheModelLock.load(), 0);
    // The program's load after the profile's leaves the state's values.
    for (int slot : { 10, 30, 86 })
        EXPECT_FLOAT_EQ (processor.getHostParameter (slot)->getValue(), 0.8f) << slot;
}

// For ThreadSanitizer, which reports a lock-order inversion once it has seen both orders.
TEST (HostLocks, RestoresAndProgramLoadsBesideAHostsGesturesTakeTheLocksInOneOrder)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto state = savedState();
    KorvelProfilerAudioProcessor processor;

    std::atomic<bool> loading { true };
    std::atomic<int> gestures { 0 };
    std::thread host (
        [&]
        {
            const auto& params = processor.getParameters();
            for (int i = 0; loading.load(); ++i)
            {
                auto* p = params[i % Korvel::numHostParameters];
                p->beginChangeGesture();
                p->setValueNotifyingHost (p->getValue());
                p->endChangeGesture();
                ++gestures;
            }
        });

    for (int round = 0; round < 3; ++round)
    {
        EXPECT_TRUE (processor.restoreState (state.getData(), (int)state.getSize()).wasOk());
        processor.setCurrentProgram (processor.getProgramBankAggregator().getCurrentBank()->getCurrentProgramIndex(),
                                     true);
    }
    while (gestures.load() < Korvel::numHostParameters)
        std::this_thread::yield();
    loading.store (false);
    host.join();
}
} // namespace
