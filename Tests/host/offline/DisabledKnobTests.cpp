/*
 * Loads two presets that differ in whether the amp has a working Mids knob, and checks both what
 * the processor tells a host and what the offline host does with a change to it. The first half
 * asks a processor directly and saves its state; the second half restores that state into an
 * offline host and runs a one-event script. The same expectations serve both presets, switched by
 * one flag in the case table.
 */
#include "HostTestSupport.h"

#include "library/KorvelProfilesManager.h"
#include "processor/KorvelProfilerAudioProcessor.h"

using namespace Korvel::Host;

// The AC30's stack has no middle pot: its Mids knob is drawn disabled, hosts read the label
// say so (automation stays allowed, the other amps need it), and the offline host refuses a
// change to it and keeps the state as it was. On the SVT the same knob acts.
TEST (DisabledKnobs, HostsAreToldAndTheOfflineHostRefusesAChange)
{
    KorvelTest::TemporarySpecialLocations locations;
    juce::ScopedJuceInitialiser_GUI juce;
    Korvel::KorvelProfilesManager library (Tavrin::File (KORVEL_TEST_TRACES_DIR), 20001);

    struct Case
    {
        const char* preset;
        bool midsDisabled;
    };
    for (const auto& c : { Case { "03 AC30 Chime Crunch", true }, Case { "05 SVT Bass Drive", false } })
    {
        SCOPED_TRACE (c.preset);
        juce::MemoryBlock state;
        {
            Korvel::KorvelProfilerAudioProcessor processor;
            processor.setProfilesManager (&library);
            ASSERT_TRUE (processor.loadPackPreset ("Korvel Pell Core", c.preset, false, true).wasOk());
            processor.tellHostOfDisabledParameters();
            auto* mids = processor.getHostParameter (Korvel::HostParameter::ampMids);
            auto* treble = processor.getHostParameter (Korvel::HostParameter::ampTreble);
            EXPECT_EQ (processor.isHostParameterDisabled (Korvel::HostParameter::ampMids), c.midsDisabled);
            EXPECT_EQ (mids->getLabel(), c.midsDisabled ? "(disabled)" : "");
            EXPECT_TRUE (mids->isAutomatable());
            // Treble is the control: it must stay enabled and unlabelled on both amps, so
            // disabling has to be decided knob by knob.
            EXPECT_FALSE (processor.isHostParameterDisabled (Korvel::HostParameter::ampTreble));
            EXPECT_EQ (treble->getLabel(), "");
            processor.getStateInformation (state);
        }

        HostSettings settings;
        settings.blockSize = 128;
        OfflineHost host ([] { return std::make_unique<Korvel::KorvelProfilerAudioProcessor>(); }, settings);
        ASSERT_TRUE (host.createInstance().wasOk());
        ASSERT_TRUE (host.setState (state).wasOk());
        auto* mids = host.getProcessor()->getParameters()[Korvel::HostParameter::ampMids];
        const float before = mids->getValue();
        // The target lies on the far side of the middle, at least 0.4 from the current value: 0.5
        // goes to 0.1 and 0.4 goes to 0.9. A refused change can then not be mistaken for an
        // applied one.
        const float wanted = before < 0.5f ? 0.9f : 0.1f;

        HostScript script;
        ASSERT_TRUE (HostScript::parse (R"({"events":[{"sample":0,"type":"param","id":"Amp Middle","value":)"
                                            + juce::String (wanted) + "}]}",
                                        settings.sampleRate, script)
                         .wasOk());
        juce::AudioBuffer<float> input (2, 512), output;
        input.clear();
        const auto r = host.process (input, script, output);
        EXPECT_EQ (r.failed(), c.midsDisabled) << r.getErrorMessage();
        if (c.midsDisabled)
        {
            EXPECT_TRUE (r.getErrorMessage().contains ("\"Amp Middle\" is disabled")) << r.getErrorMessage();
        }
        // The script holds no reload, so the pointer taken before the run still refers to the
        // host's current instance.
        EXPECT_FLOAT_EQ (mids->getValue(), c.midsDisabled ? before : wanted);
    }
}
