/*
 * Runs processBlock on a second thread under a guard that counts allocations and locks, while the
 * test thread keeps replacing states, programs, bindings and the MIDI handler. The counts are
 * added up per block and must end at zero, locks being checked where the guard can count them. Two
 * smaller tests cover a snapshot that keeps a replaced object until its readers are gone and a
 * bounded queue that drops when full.
 */
#include "framework/juce_ext/support/TestApplication.h"
#include "support/AudioThreadGuard.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <mutex>
#include <thread>

// The guard counts allocations and locks; the sanitizers replace both themselves, so their
// builds only run the stress part.
namespace
{
// Totals over the audio blocks, atomic because the audio thread adds to them and the test thread
// reads them.
std::atomic<long> audioAllocations { 0 };
std::atomic<long> audioLocks { 0 };
} // namespace

using namespace BridgeTest;

namespace
{
// Keeps its hooks allocation-free so that only the framework is measured.
class QuietApplication : public TestApplication
{
public:
    // The base class appends to vectors and builds strings in these hooks, which would allocate on
    // the audio thread and be counted against the framework.
    void parameterChanged (int, float value) override { lastValue.store (value); }
    void metadataChanged (const String&, const Variant&) override {}
    void sessionMetadataChanged (const String&, const Variant&) override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        dispatchMidiMessages (midi);
        // The handle lives no longer than the if, so the program is not held for the rest of the
        // block.
        if (auto program = readCurrentProgram())
            programParameters.store (program->getNumParameters());
        if (auto session = readSessionValues())
            sessionEntries.store (session->size());
        buffer.applyGain (0.5f);
    }
    // Written during process on the audio thread and readable from the test thread, hence atomic.
    std::atomic<float> lastValue { 0.0f };
    std::atomic<int> programParameters { 0 }, sessionEntries { 0 };
};

class AudioThreadSafetyTest : public BridgeFixture
{
};
} // namespace

TEST_F (AudioThreadSafetyTest, AudioCallbackNeitherAllocatesNorLocksWhileBanksAndBindingsAreReplaced)
{
    QuietApplication app;
    app.addBank ("Factory", { "Clean", "Crunch", "Lead" });
    app.addBank ("User Presets 1", { "First" }, false);
    app.installMidiHandler (folder);
    app.programLoaded();

    const char* bindings[] = {
        R"({"CC":[{"7":"Mix","Min":0,"Max":1},{"20":"Preset - Next","Min":0,"Max":1},{"30":"Time","Min":100,"Max":2000,"Tap":true}],
            "PC":[{"3":"Preset - User selected","Min":0,"Max":1,"Data":{"Bank":"Factory","Preset":"Lead"}}]})",
        R"({"CC":[{"7":"Gain","Min":1,"Max":0},{"21":"Preset - Previous","Min":0,"Max":1}],"PC":[{"5":"Mix","Min":0,"Max":1}]})",
    };
    juce::MemoryBlock savedStates[2];
    app.getStateInformation (savedStates[0]);
    // The second state is taken with another program and an extra session entry, so the two saved
    // states differ.
    app.setCurrentProgram (2, false);
    app.storeSessionMetadataValue ("Routing", Variant ("Stereo"));
    app.getStateInformation (savedStates[1]);

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    std::thread audio (
        [&]
        {
            // Buffers are created and MIDI storage reserved before the guard exists, which keeps
            // the test's own allocations out of the counts.
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            // The controller and program numbers match those in the binding texts, so either set
            // finds messages to act on: 7, 20, 30 and program 3 for the first, 7, 21 and program 5
            // for the second. The note matches neither.
            const juce::MidiMessage messages[] = { juce::MidiMessage::controllerEvent (1, 7, 64),
                                                   juce::MidiMessage::controllerEvent (2, 20, 127),
                                                   juce::MidiMessage::controllerEvent (1, 21, 127),
                                                   juce::MidiMessage::controllerEvent (3, 30, 127),
                                                   juce::MidiMessage::programChange (1, 3),
                                                   juce::MidiMessage::programChange (1, 5),
                                                   juce::MidiMessage::noteOn (1, 60, (juce::uint8)100) };
            long n = 0;
            while (running.load())
            {
                midi.clear();
                // Three neighbouring messages per block at samples 0, 10 and 20, wrapping round: n
                // = 6 sends entries 6, 0 and 1.
                for (int i = 0; i < 3; ++i)
                    midi.addEvent (messages[(n + i) % 7], i * 10);
                {
                    // The guard covers processBlock and no more, and its counts are read before it
                    // goes out of scope.
                    KorvelTest::AudioThreadGuard guard;
                    app.processBlock (buffer, midi);
                    audioAllocations.fetch_add (guard.allocations());
                    audioLocks.fetch_add (guard.locks());
                }
                ++n;
                blocks.store (n);
            }
        });

    for (int round = 0; round < 400; ++round)
    {
        switch (round % 6)
        {
            case 0:
                app.setStateInformation (savedStates[round / 6 % 2].getData(), (int)savedStates[0].getSize());
                break;
            case 1: app.setCurrentProgram (round % 3, true); break;
            case 2:
                // Rounds 2, 14, 26 load the first text into the preset scope, rounds 8, 20, 32 the
                // second into the global scope, because round % 4 is 2 for the former and 0 for
                // the latter.
                EXPECT_TRUE (
                    app.getMidiLearnHandler()->fromJSON (parseJson (bindings[round / 6 % 2]), round % 4 == 2).wasOk());
                app.midiBindingsChanged();
                break;
            case 3: EXPECT_TRUE (app.setSessionMetadataValue ("Theme", Variant (round)).wasOk()); break;
            case 4:
            {
                Tavrin::MidiLearnRequest request;
                request.scope = round % 2;
                request.target = pTime;
                app.midiLearnRequested (request);
                break;
            }
            case 5: app.installMidiHandler (folder); break;
        }
        // No message loop runs in this test, so deferred work is carried out by hand after each
        // change.
        app.processPendingMessageThreadWork();
        if (round % 50 == 0)
            std::this_thread::yield();
    }
    // Let the audio side run a little longer against the final model.
    const long target = blocks.load() + 200;
    while (blocks.load() < target)
        std::this_thread::yield();
    running.store (false);
    audio.join();
    app.processPendingMessageThreadWork();

    EXPECT_GT (blocks.load(), 200);
    // Shows that process really read a program, and one with the full set of parameters.
    EXPECT_EQ (app.programParameters.load(), (int)numParams);
    EXPECT_EQ (audioAllocations.load(), 0);
    // Where the guard cannot count locks, a zero would prove nothing, so the check is left out.
    if (KorvelTest::AudioThreadGuard::countsLocks())
    {
        EXPECT_EQ (audioLocks.load(), 0);
    }
}


TEST (RealtimeSnapshot, FreesAReplacedObjectOnlyOnceTheReaderHasLetGo)
{
    // Counts living instances, which shows exactly when the snapshot frees one.
    struct Tracked
    {
        std::atomic<int>* alive;
        explicit Tracked (std::atomic<int>* a) : alive (a) { ++*alive; }
        ~Tracked() { --*alive; }
    };
    std::atomic<int> alive { 0 };
    // Declared after the counter so that it is destroyed first: the objects it still owns
    // decrement that counter.
    Tavrin::juce_ext::RealtimeSnapshot<Tracked> snapshot;
    snapshot.publish (std::make_unique<Tracked> (&alive));
    {
        auto reader = snapshot.read();
        auto nested = snapshot.read();
        EXPECT_EQ (nested.get(), reader.get());
        // Publishing while a reader is active retires the old object instead of freeing it.
        snapshot.publish (std::make_unique<Tracked> (&alive));
        int beforeFreeCalls = 0;
        snapshot.collect ([&] { ++beforeFreeCalls; });
        // Two are alive: the one both readers hold and the newly published one.
        EXPECT_EQ (alive.load(), 2); // still held
        EXPECT_EQ (beforeFreeCalls, 0);
    }
    int beforeFreeCalls = 0;
    // Both handles are gone, so the retired object is freed and the callback runs once.
    snapshot.collect ([&] { ++beforeFreeCalls; });
    EXPECT_EQ (alive.load(), 1);
    EXPECT_EQ (beforeFreeCalls, 1);
    EXPECT_EQ (snapshot.getNumRetired(), 0u);
}

TEST (RealtimeEventQueue, DropsAndCountsWhenFullAndKeepsOrder)
{
    Tavrin::juce_ext::RealtimeEventQueue<int, 4> queue;
    for (int i = 0; i < 6; ++i)
        queue.push (i);
    // Capacity is 4 and six values are pushed, so 4 and 5 are refused; what is already queued is
    // never overwritten.
    EXPECT_EQ (queue.getNumDropped(), 2u);
    int v = -1;
    for (int expected = 0; expected < 4; ++expected)
    {
        ASSERT_TRUE (queue.pop (v));
        EXPECT_EQ (v, expected);
    }
    EXPECT_FALSE (queue.pop (v));
}
