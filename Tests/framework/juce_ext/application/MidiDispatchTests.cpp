/*
 * Feeds MIDI messages through a test application's audio block and checks what reaches its
 * parameters, its programs and the host. Bindings arrive as JSON or by learning, and runBlock then
 * plays messages against them. Setting a value starts on the audio side, while telling the host,
 * finishing a learn and writing the global file wait for the message thread. Tests that look
 * between the two halves pass false to runBlock and then call processPendingMessageThreadWork
 * themselves.
 */
#include "framework/juce_ext/support/TestApplication.h"
#include "support/MessagePump.h"

#include "framework/midi/MidiTapTempo.h"

#include <cmath>
#include <thread>

using namespace BridgeTest;
using Tavrin::MidiBinding;

namespace
{
// Bank order matters to the tests: Factory is 0, User Presets 1 is 1 and Empty is 2. Each test
// starts on Clean, program 0 of Factory, whose Mix is 0.25.
class MidiDispatchTest : public BridgeFixture
{
protected:
    TestApplication app;

    void SetUp() override
    {
        BridgeFixture::SetUp();
        app.addBank ("Factory", { "Clean", "Default", "Lead" });
        app.addBank ("User Presets 1", { "First", "User Preset 1" }, false);
        app.addBank ("Empty", {}, false);
        app.installMidiHandler (folder);
        app.programLoaded();
    }

    // Loads bindings that belong to the current program; bindGlobal passes false for those shared
    // by all programs. A failed ASSERT_TRUE here leaves only this helper, so the test body still
    // runs on.
    void bindPreset (const char* json)
    {
        ASSERT_TRUE (app.getMidiLearnHandler()->fromJSON (parseJson (json), true).wasOk());
        app.midiBindingsChanged();
    }
    void bindGlobal (const char* json)
    {
        ASSERT_TRUE (app.getMidiLearnHandler()->fromJSON (parseJson (json), false).wasOk());
        app.midiBindingsChanged();
    }
    static juce::MidiMessage cc (int channel, int number, int value)
    {
        return juce::MidiMessage::controllerEvent (channel, number, value);
    }
    static juce::MidiMessage pc (int number) { return juce::MidiMessage::programChange (1, number); }
};
} // namespace

TEST_F (MidiDispatchTest, ControlChangesSetTheirParameterOverTheBindingRangeOnAnyChannel)
{
    // The second binding has Min above Max, which turns the direction round: value 0 gives 0.8 and
    // 127 gives 0.2. The channels 1, 4 and 16 differ on purpose, since a binding holds no channel.
    bindPreset (R"({"CC":[{"7":"Mix","Min":0.2,"Max":0.8},{"8":"Time","Min":0.8,"Max":0.2}]})");
    struct Case
    {
        juce::MidiMessage message;
        int param;
        float expected;
    };
    for (const auto& c : { Case { cc (1, 7, 0), pMix, 0.2f }, Case { cc (4, 7, 127), pMix, 0.8f },
                           Case { cc (1, 8, 0), pTime, 0.8f }, Case { cc (16, 8, 127), pTime, 0.2f } })
    {
        runBlock (app, { c.message });
        EXPECT_NEAR (app.hostValue (c.param), c.expected, 1e-6f);
        EXPECT_NEAR (app.current().getParameter (c.param).value, c.expected, 1e-6f);
        EXPECT_EQ (app.changes.back().first, c.param);
    }
    // Notes and unbound numbers do nothing.
    const auto changes = app.changes.size();
    // The note shares number 7 with a bound controller, so a dispatcher that looked at the number
    // without the message type would move Mix.
    runBlock (app, { juce::MidiMessage::noteOn (1, 7, (juce::uint8)100), cc (1, 9, 64) });
    EXPECT_EQ (app.changes.size(), changes);
}

TEST_F (MidiDispatchTest, AudioThreadChangesReachTheHostOnlyFromTheMessageThread)
{
    struct HostListener : juce::AudioProcessorListener
    {
        int changes = 0;
        bool onMessageThread = true;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            ++changes;
            // Stays false after one call from a wrong thread, so a later correct call can't hide
            // it.
            onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    app.addListener (&host);
    bindPreset (R"({"CC":[{"7":"Mix","Min":0,"Max":1}]})");
    app.changes.clear();
    // With false the block is processed but the message-thread half stays pending, so the host
    // must have heard nothing yet.
    runBlock (app, { cc (1, 7, 127) }, false);
    EXPECT_EQ (host.changes, 0);
    app.processPendingMessageThreadWork();
    EXPECT_EQ (host.changes, 1);
    EXPECT_TRUE (host.onMessageThread);
    // Exactly one entry: forwarding to the host must not come back as a second change of Mix.
    EXPECT_EQ (std::count_if (app.changes.begin(), app.changes.end(), [] (auto c) { return c.first == pMix; }), 1);
    // The listener is a local, while app belongs to the fixture and outlives it, so it must be
    // detached before the test returns.
    app.removeListener (&host);
}

TEST_F (MidiDispatchTest, AutomationFromAnotherThreadIsKeptWhileTheMessageThreadForwards)
{
    // While the message thread tells the host about a MIDI change, the host automates
    // another parameter from its own thread: that value must reach the program.
    struct AutomatingHost : juce::AudioProcessorListener
    {
        juce::AudioProcessor* processor = nullptr;
        bool automated = false;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            // The thread below changes Time, which calls this listener again from that thread; the
            // index test returns there at once. The flag keeps a further Mix change from starting
            // a second thread.
            if (index != pMix || automated)
                return;
            automated = true;
            // Joining holds the message thread inside its own notification until the other thread
            // has set Time, so the two changes overlap in every run. A setter that waited for the
            // message thread would deadlock here.
            std::thread ([this] { processor->getParameters()[pTime]->setValueNotifyingHost (0.7f); }).join();
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    host.processor = &app;
    app.addListener (&host);
    bindPreset (R"({"CC":[{"7":"Mix","Min":0,"Max":1}]})");
    app.changes.clear();
    runBlock (app, { cc (1, 7, 127) });
    app.removeListener (&host);
    ASSERT_TRUE (host.automated);
    EXPECT_EQ (std::count_if (app.changes.begin(), app.changes.end(), [] (auto c) { return c.first == pTime; }), 1);
    app.processPendingMessageThreadWork();
    EXPECT_NEAR (app.current().getParameter (pTime).value, 0.7f, 1e-6f);
}

TEST_F (MidiDispatchTest, ProgramChangesToggleAndPresetBindingsHideGlobalOnes)
{
    // A program change carries no value, so its binding flips between the ends of the range: Mix
    // goes from 0.25 to 1, then to 0.
    bindGlobal (R"({"PC":[{"5":"Mix","Min":0,"Max":1}],"CC":[{"7":"Time","Min":0,"Max":1}]})");
    runBlock (app, { pc (5) });
    EXPECT_FLOAT_EQ (app.hostValue (pMix), 1.0f);
    runBlock (app, { pc (5) });
    EXPECT_FLOAT_EQ (app.hostValue (pMix), 0.0f);

    // Controller 7 is now bound twice. The program's binding to Gain wins, and the global one to
    // Time must stay silent, not run as well.
    bindPreset (R"({"CC":[{"7":"Gain","Min":0,"Max":1}]})");
    const float timeBefore = app.hostValue (pTime);
    runBlock (app, { cc (1, 7, 127) });
    EXPECT_FLOAT_EQ (app.hostValue (pGain), 1.0f);
    EXPECT_FLOAT_EQ (app.hostValue (pTime), timeBefore);

    // With the program's binding gone, the hidden global one answers again without being reloaded.
    app.getMidiLearnHandler()->removePresetBinding (0, pGain, 7);
    runBlock (app, { cc (1, 7, 127) });
    EXPECT_FLOAT_EQ (app.hostValue (pTime), 1.0f);
}

TEST_F (MidiDispatchTest, NextAndPreviousStepOverProgramsNamedDefault)
{
    // The bank holds Clean, Default, Lead. Next from Clean passes over Default to Lead, Next again
    // wraps to Clean, and Previous from there wraps back to Lead.
    bindGlobal (R"({"CC":[{"20":"Preset - Next","Min":0,"Max":1},{"21":"Preset - Previous","Min":0,"Max":1}]})");
    app.current().setParameterValue (pMix, 0.9f); // unsaved edit, dropped by the step
    runBlock (app, { cc (1, 20, 127) });
    EXPECT_EQ (app.current().getName(), String ("Lead"));
    // The stored program still has 0.25, so the edit to 0.9 wasn't written into it on leaving.
    EXPECT_FLOAT_EQ (app.getProgramBankAggregator().getBank (0).getProgram (0).getParameter (pMix).value, 0.25f);
    runBlock (app, { cc (1, 20, 127) });
    EXPECT_EQ (app.current().getName(), String ("Clean"));
    runBlock (app, { cc (1, 21, 127) });
    EXPECT_EQ (app.current().getName(), String ("Lead"));

    // A bank without programs: nothing happens, nothing breaks.
    app.setCurrentProgramBank (String ("Empty"), false);
    runBlock (app, { cc (1, 20, 127), cc (1, 21, 127) });
    EXPECT_EQ (app.getProgramBankAggregator().getCurrentBankIndex(), 2);
}

TEST_F (MidiDispatchTest, UserSelectedLoadsTheNamedProgramOfTheNamedBank)
{
    // The names match whatever their case, and "default" stands for the user bank and its "User
    // Preset 1", even though Factory has a program called Default.
    bindGlobal (R"({"PC":[{"3":"Preset - User selected","Min":0,"Max":1,"Data":{"Bank":"default","Preset":"DEFAULT"}}],
                   "CC":[{"4":"Preset - User selected","Min":0,"Max":1,"Data":{"Bank":"Nowhere","Preset":"First"}},
                         {"5":"Preset - User selected","Min":0,"Max":1,"Data":"First"}]})");
    // An unknown bank and a Data value that isn't an object both leave the program alone. First
    // does exist in User Presets 1, but it isn't looked up elsewhere when its bank is missing.
    runBlock (app, { cc (1, 4, 1), cc (1, 5, 1) });
    EXPECT_EQ (app.current().getName(), String ("Clean"));
    runBlock (app, { pc (3) });
    EXPECT_EQ (app.getProgramBankAggregator().getCurrentBank()->getName(), String ("User Presets 1"));
    EXPECT_EQ (app.current().getName(), String ("User Preset 1"));
}

TEST_F (MidiDispatchTest, TapTempoSetsTheTargetFromTheAverageAndAnEmptyRangeGivesNoNaN)
{
    auto& taps = Tavrin::MidiTapTempo::getShared();
    // The tap history is shared, so taps left by earlier code would enter the average.
    taps.reset();
    // The tap runs on the message thread from the pTime the audio thread read; drive it directly.
    bindGlobal (R"({"CC":[{"30":"Time","Min":100,"Max":2000,"Tap":true}]})");
    runBlock (app, { cc (1, 30, 127) });
    runBlock (app, { cc (1, 30, 127) });
    runBlock (app, { cc (1, 30, 127) });
    // Three taps within microseconds: an average of ~0 ms, below the minimum.
    EXPECT_FLOAT_EQ (app.hostValue (pTime), 0.0f);

    taps.reset();
    bindGlobal (R"({"CC":[{"31":"Time","Min":500,"Max":500,"Tap":true}]})");
    // Time is already 0 from the first half; starting at 0.5 proves that the taps set it. With Min
    // equal to Max, scaling by the width of the range would be 0 / 0.
    app.getHostParameter (pTime)->setValueNotifyingHost (0.5f);
    for (int i = 0; i < 3; ++i)
        runBlock (app, { cc (1, 31, 127) });
    EXPECT_TRUE (std::isfinite (app.hostValue (pTime)));
    EXPECT_FLOAT_EQ (app.hostValue (pTime), 0.0f);
}

TEST_F (MidiDispatchTest, LearningCompletesOnTheMessageThreadAndTravelsWithTheProgram)
{
    Tavrin::MidiLearnRequest request;
    // Scope 0 stores the binding in the current program, scope 1 in the global file.
    request.scope = 0;
    request.target = pMix;
    request.minimum = 0.0f;
    request.maximum = 1.0f;
    app.midiLearnRequested (request);
    EXPECT_TRUE (app.isMidiLearning());

    runBlock (app, { juce::MidiMessage::noteOn (1, 60, (juce::uint8)1) }, false);
    EXPECT_TRUE (app.isMidiLearning()); // notes are not learned
    // Learning ends in two steps: the audio side takes the controller and stops listening, while
    // the handler stays in learning mode until the message thread stores the binding.
    runBlock (app, { cc (2, 14, 127) }, false);
    EXPECT_FALSE (app.isMidiLearning());
    EXPECT_TRUE (app.getMidiLearnHandler()->isLearning()); // completes on the message thread
    EXPECT_FLOAT_EQ (app.hostValue (pMix), 0.25f);         // the learned message sets nothing
    app.processPendingMessageThreadWork();
    EXPECT_FALSE (app.getMidiLearnHandler()->isLearning());

    const auto& stored = app.current().getMetadataEntry ("MIDI Bindings").value;
    ASSERT_TRUE (stored.isObject());
    EXPECT_TRUE (stored.getProperty ("CC").isArray());

    // Learned on channel 2 but played on channel 1, and it still drives Mix.
    runBlock (app, { cc (1, 14, 0) });
    EXPECT_FLOAT_EQ (app.hostValue (pMix), 0.0f);

    // Another program without bindings: CC 14 no longer drives Mix; back again, it does.
    app.setCurrentProgram (2, false);
    runBlock (app, { cc (1, 14, 127) });
    EXPECT_FLOAT_EQ (app.hostValue (pMix), 0.25f);
    app.setCurrentProgram (0, false);
    runBlock (app, { cc (1, 14, 127) });
    EXPECT_FLOAT_EQ (app.hostValue (pMix), 1.0f);

    // Requests with an unknown scope are ignored.
    request.scope = 2;
    app.midiLearnRequested (request);
    EXPECT_FALSE (app.isMidiLearning());
}

TEST_F (MidiDispatchTest, LearningAGlobalBindingWritesItsFileOnlyFromTheMessageThread)
{
    const auto file = folder / "GlobalMidiBindings.kvmb";
    Tavrin::MidiLearnRequest request;
    request.scope = 1;
    request.target = pGain;
    app.midiLearnRequested (request);
    runBlock (app, { cc (1, 40, 100) }, false);
    EXPECT_FALSE (std::filesystem::exists (file)); // nothing written on the audio thread
    app.processPendingMessageThreadWork();
    ASSERT_TRUE (std::filesystem::exists (file));
    // The request left its range at the defaults, under which 127 takes Gain to 1.
    runBlock (app, { cc (1, 40, 127) });
    EXPECT_FLOAT_EQ (app.hostValue (pGain), 1.0f);
}

TEST_F (MidiDispatchTest, ActionsQueuedForADestroyedInstanceDieWithIt)
{
    // Under the sanitizers this would show a queued action running on a freed instance.
    auto doomed = std::make_unique<TestApplication>();
    doomed->addBank ("B", { "x", "y" });
    doomed->installMidiHandler (folder);
    // Written out because bindGlobal works on the fixture's own app, not on this second instance.
    ASSERT_TRUE (doomed->getMidiLearnHandler()
                     ->fromJSON (parseJson (R"({"CC":[{"20":"Preset - Next","Min":0,"Max":1}]})"), false)
                     .wasOk());
    doomed->midiBindingsChanged();
    // Passing false leaves the step to the next program queued when the instance is destroyed.
    runBlock (*doomed, { cc (1, 20, 1) }, false);
    doomed.reset();
    // Running the message loop after the reset gives a leftover action its chance to run; getting
    // past this line is the whole check.
    Korvel::Testing::pumpMessages (30);
    SUCCEED();
}
