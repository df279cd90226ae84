/*
 * Drives a complete processor the way a host, the editor and the library do, and checks what
 * arrives at its modules, meters, trace manager and preview player. Values go in through host
 * slots, metadata, session metadata, profiles or a saved state, and the tests then read the module
 * parameters and modes or run audio through processBlock. Most tests share a fixture that builds a
 * new processor each time, while those that need an installed pack, a settings file or several
 * processors build their own. The last tests compare whole renders and move settings from other
 * threads. Wherever a pointer to a local object is handed to the fixture's processor, the test
 * clears it before the object goes.
 */
#include "processor/KorvelProfilerAudioProcessor.h"

#include "core/text/JSON.h"
#include "processor/TracePayload.h"
#include "dsp/delay/DelayLine.h"
#include "framework/programs/ProgramBank.h"
#include "library/KorvelProfilesManager.h"
#include "library/ProfileSchema.h"
#include "framework/properties/PluginProperties.h"
#include "sharing/KorvelSwapnelImpl.h"
#include "chain/tracer/ChainCabinetsImpulse.h"
#include "neural_tracer/training/cabinets/CabinetPackFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryUserData.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

namespace
{
using Korvel::KorvelProfilerAudioProcessor;
using Tavrin::String;
using Tavrin::Variant;
namespace fs = std::filesystem;

// Runs during static initialisation, because a test environment has to be registered before the
// tests start. GoogleTest takes ownership of the object, so nothing here deletes it; the pointer
// exists to give the call a place at namespace scope.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);

// Gives each test a new processor in its constructed state: not prepared, no editor, no play head.
// Tests that process audio have to call setPlayConfigDetails and prepareToPlay themselves.
class RoutingTest : public ::testing::Test
{
protected:
    // Has to stay above the processor: members are built in this order and destroyed in reverse,
    // so JUCE is up before the processor is constructed and still up while it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    KorvelProfilerAudioProcessor processor;

    // Reads the normalised 0 to 1 value the host sees, which a test can compare with the value
    // that reached the module.
    float hostValue (int slot) { return processor.getHostParameter (slot)->getValue(); }
    // Takes the path of a host or editor change, with listeners notified, whereas
    // processor.setParameterValue addresses the processor directly. The tests about switches that
    // move other switches use this path and read the outcome back with hostValue.
    void setHostValue (int slot, float value) { processor.getHostParameter (slot)->setValueNotifyingHost (value); }
    std::string metadata (const char* key) { return processor.getMetadataValue (key).getString().toStdString(); }
};

// One host slot to the module parameters it reaches.
TEST_F (RoutingTest, SlotsReachTheirModuleParameters)
{
    using Module = Tavrin::ProgrammableComponent;
    // Each row is a slot and the module and parameter index pairs that must follow it. A slot can
    // reach one module, a pair, or parameters with different indices: slot 150 lands on index 7 of
    // a delay, 10 of a reverb and 27 of the space reverb.
    const struct
    {
        int slot;
        std::vector<std::pair<Module*, int>> targets;
    } cases[] = {
        { 97, { { &processor.chorusA, 3 }, { &processor.chorusB, 3 } } },
        { 99, { { &processor.chorusA, 4 }, { &processor.chorusB, 4 } } },
        { 80, { { &processor.delayPreA, 6 }, { &processor.delayPreB, 6 }, { &processor.delayPost, 6 } } },
        { 94, { { &processor.reverbPreA, 6 }, { &processor.reverbPost, 6 } } },
        { 137, { { &processor.spaceReverb, 6 } } },
        { 144, { { &processor.spaceReverb, 21 } } },
        { 104, { { &processor.flangerA, 2 }, { &processor.flangerB, 2 } } },
        { 111, { { &processor.tremoloA, 3 }, { &processor.tremoloB, 3 } } },
        { 160, { { &processor.doubler, 4 } } },
        { 30, { { &processor.tracer, 89 } } },
        { 46, { { &processor.tracer, 107 } } },
        { 149, { { &processor.tracer, 19 } } },
        { 179, { { &processor.tracer, 43 } } },
        { 150, { { &processor.delayPost, 7 }, { &processor.reverbPreB, 10 }, { &processor.spaceReverb, 27 } } },
    };
    // Two values are tried, so that a parameter that merely happens to rest at one of them fails
    // on the other.
    for (const auto& c : cases)
        for (const float v : { 0.3f, 0.7f })
        {
            processor.setParameterValue (c.slot, v);
            for (const auto& [module, index] : c.targets)
                EXPECT_FLOAT_EQ (module->getParameterValue (index), v) << "slot " << c.slot << " to " << index;
        }

    // The gate threshold switches both gates and reaches the chain and the preview player.
    processor.setParameterValue (2, 0.3f);
    // On a gate, parameter 1 is the threshold and parameter 0 the on switch. A threshold of 0.3
    // therefore has to set both, and the return to 0 further down has to switch both gates off
    // again.
    for (auto* gate : { &processor.noiseGateA, &processor.noiseGateB })
    {
        EXPECT_FLOAT_EQ (gate->getParameterValue (1), 0.3f);
        EXPECT_EQ (gate->getParameterValue (0), 1.0f);
    }
    EXPECT_FLOAT_EQ (processor.tracer.getParameterValue (141), 0.3f);
    EXPECT_FLOAT_EQ (processor.previewPlayer.getParameterValue (16), 0.3f);
    processor.setParameterValue (2, 0.0f);
    EXPECT_EQ (processor.noiseGateA.getParameterValue (0), 0.0f);
    EXPECT_EQ (processor.noiseGateB.getParameterValue (0), 0.0f);

    // The output level spans -24 to +24 dB.
    const std::pair<float, float> levels[] = { { 0.0f, -1.2f }, { 0.25f, -0.6f }, { 0.5f, 0.0f }, { 1.0f, 1.2f } };
    for (const auto& [v, power] : levels)
    {
        processor.setParameterValue (KorvelProfilerAudioProcessor::outputLevelSlot, v);
        EXPECT_NEAR (processor.getOutputGain(), std::pow (10.0f, power), 1e-4f) << v;
    }
}

TEST_F (RoutingTest, DelayAndReverbFollowStatusAndPosition)
{
    // The delays and the reverbs obey the same rule through different slots, so one table serves
    // both groups.
    const struct
    {
        int statusSlot, positionSlot;
        Tavrin::ProgrammableComponent *preA, *preB, *post;
    } groups[] = { { 75, 85, &processor.delayPreA, &processor.delayPreB, &processor.delayPost },
                   { 86, 95, &processor.reverbPreA, &processor.reverbPreB, &processor.reverbPost } };
    // The two columns on the right are the expected on switches of the modules before and after.
    // Position splits at one half: 0.49 still plays in front and 0.5 already plays behind. With
    // the status at 0 neither side is on, whatever the position.
    const struct
    {
        float status, position;
        float pre, post;
    } table[] = { { 1.0f, 0.0f, 1.0f, 0.0f },
                  { 1.0f, 0.49f, 1.0f, 0.0f },
                  { 1.0f, 0.5f, 0.0f, 1.0f },
                  { 0.0f, 0.0f, 0.0f, 0.0f },
                  { 0.0f, 1.0f, 0.0f, 0.0f } };
    // The processor is not rebuilt between rows, so each row starts from the switches the one
    // before it left. That makes the table a test of the transitions as well as of the end states.
    for (const auto& g : groups)
        for (const auto& row : table)
        {
            // Either order of the two changes ends the same way.
            for (const bool statusFirst : { true, false })
            {
                // Both calls write the same two slots; the flag decides which goes first. With the
                // position first, the modules are routed once with the new position and the old
                // status before the status arrives.
                setHostValue (statusFirst ? g.statusSlot : g.positionSlot, statusFirst ? row.status : row.position);
                setHostValue (statusFirst ? g.positionSlot : g.statusSlot, statusFirst ? row.position : row.status);
                EXPECT_EQ (g.preA->getParameterValue (0), row.pre) << g.statusSlot << " " << row.position;
                EXPECT_EQ (g.preB->getParameterValue (0), row.pre);
                EXPECT_EQ (g.post->getParameterValue (0), row.post);
            }
        }
}

TEST_F (RoutingTest, SectionSwitches)
{
    // Effects off bypasses every effect module and leaves their own switches alone.
    setHostValue (96, 1.0f);
    // Slot 10 is the switch of the effects section. It acts on the processing state of the
    // modules, not on their parameters.
    setHostValue (10, 0.0f);
    for (auto* m : std::initializer_list<Tavrin::AudioProcessor*> { &processor.delayPreA, &processor.reverbPost,
                                                                    &processor.spaceReverb, &processor.chorusA,
                                                                    &processor.tremoloB, &processor.doubler })
        EXPECT_EQ (m->getProcessingState(), Tavrin::ProcessingMode::Bypass);
    // The chorus keeps its own switch at 1 while bypassed. That stored value is what lets it come
    // back as Active below when the section is switched on, without anyone setting slot 96 again.
    EXPECT_EQ (processor.chorusA.getParameterValue (0), 1.0f);
    setHostValue (10, 1.0f);
    EXPECT_EQ (processor.chorusA.getProcessingState(), Tavrin::ProcessingMode::Active);

    // Switching an effect or a pedal on while its section is off turns the section on.
    setHostValue (10, 0.0f);
    setHostValue (100, 1.0f);
    EXPECT_EQ (hostValue (10), 1.0f);
    EXPECT_EQ (processor.flangerB.getProcessingState(), Tavrin::ProcessingMode::Active);
    // Slot 3 is the section switch for the pedals and slot 17 the switch of one pedal. Turning the
    // pedal off must leave the section off, while turning it on must raise the section and reach
    // parameter 1 of the chain.
    setHostValue (3, 0.0f);
    setHostValue (17, 0.0f); // switching off never touches it
    EXPECT_EQ (hostValue (3), 0.0f);
    setHostValue (17, 1.0f);
    EXPECT_EQ (hostValue (3), 1.0f);
    EXPECT_EQ (processor.tracer.getParameterValue (1), 1.0f);

    // Slots 4 to 8 move nothing.
    const float before = processor.tracer.getParameterValue (2);
    for (int slot = 4; slot <= 8; ++slot)
        processor.setParameterValue (slot, 1.0f - before);
    EXPECT_EQ (processor.tracer.getParameterValue (2), before);
}

TEST_F (RoutingTest, MetadataAndSessionValues)
{
    // The three algorithms sit at the middle of three equal bands of the parameter: 1/6, 3/6 and
    // 5/6. The order of the rows matters: the unknown name Foo comes directly after Hall and must
    // read as 5/6, the value Hall has just set.
    const struct
    {
        Variant value;
        float algorithm;
    } reverbs[] = { { "Plate", 0.5f },       { "Hall", 5.0f / 6.0f }, { "", 1.0f / 6.0f },         { 3, 1.0f / 6.0f },
                    { "Hall", 5.0f / 6.0f }, { "Foo", 5.0f / 6.0f },  { "LongPlate", 1.0f / 6.0f } };
    for (const auto& r : reverbs)
    {
        processor.metadataChanged ("ReverbAlgorithm", r.value);
        for (auto* m : { &processor.reverbPreA, &processor.reverbPreB, &processor.reverbPost })
            EXPECT_FLOAT_EQ (m->getParameterValue (1), r.algorithm) << r.value.toString().toStdString();
    }

    // The locked routing decides over the requested one: with Mono locked, a request for Stereo
    // still gives routing 0. The rows depend on their order too. Quad is not a known routing and
    // gives 0, while the chain's channel configuration must read the same as in the row before.
    const struct
    {
        const char* locked;
        const char* routing;
        int expected, configuration;
    } routings[] = { { "LockedRoutingNone", "Stereo", 2, Tavrin::ChannelConfiguration::Stereo },
                     { "LockedRoutingNone", "Mono/Stereo", 1, Tavrin::ChannelConfiguration::MonoToStereo },
                     { "LockedRoutingNone", "Quad", 0, Tavrin::ChannelConfiguration::MonoToStereo },
                     { "Mono", "Stereo", 0, Tavrin::ChannelConfiguration::Mono } };
    for (const auto& r : routings)
    {
        // The lock is stored before the routing is set, because it takes part in what the routing
        // call decides.
        processor.storeSessionMetadataValue ("LockedRouting", Variant (r.locked));
        ASSERT_TRUE (processor.setMetadataValue ("Routing", Variant (r.routing)).wasOk());
        EXPECT_EQ (processor.getRouting(), r.expected) << r.routing;
        EXPECT_EQ (processor.tracer.getChannelConfiguration(), r.configuration) << r.routing;
    }

    // The input gain is centred on a factor of 2, not on unity: 0.5 gives 2, and the ends lie 24
    // dB to either side, about 0.126 and 31.7.
    const std::pair<double, float> inputs[] = { { 0.0, 2.0f * std::pow (10.0f, -1.2f) },
                                                { 1.0, 2.0f * std::pow (10.0f, 1.2f) },
                                                { 0.5, 2.0f } };
    for (const auto& [v, gain] : inputs)
    {
        ASSERT_TRUE (processor.setSessionMetadataValue ("InputLevel", Variant (v)).wasOk());
        // The tolerance is scaled by the expected gain, because the gains span a factor of about
        // 250 and one absolute limit would be far too strict at the top or too loose at the
        // bottom.
        EXPECT_NEAR (processor.getInputGain(), gain, 1e-4f * gain);
    }
    // A text value is accepted without an error, and the gain must then read 2, the same as for
    // 0.5.
    ASSERT_TRUE (processor.setSessionMetadataValue ("InputLevel", Variant ("loud")).wasOk());
    EXPECT_FLOAT_EQ (processor.getInputGain(), 2.0f);

    // A reference with content needs exactly one bar between two parts: none and two are both
    // refused. A number is refused too, with the same message.
    const std::pair<Variant, bool> references[] = {
        { "a", false }, { "a|b", true }, { "a|b|c", false }, { 7, false }, { "", true }
    };
    for (const auto& [value, accepted] : references)
    {
        const auto result = processor.canSetMetadata ("ProfileReference", value);
        EXPECT_EQ (result.wasOk(), accepted) << value.toString().toStdString();
        if (! accepted)
        {
            EXPECT_EQ (result.getMessage().toStdString(), "ProfileReference is not valid");
        }
    }

    // Several incoming names may share one model: both stomp names lead to the same pedal model,
    // and the generic amp name leads to a specific amp model.
    const std::pair<const char*, const char*> tonestacks[] = {
        { "TonestackModelIbanezTS9", "NeuralTracerTonestackModelMaxonOD808" },
        { "TonestackModelGenericStomp", "NeuralTracerTonestackModelMaxonOD808" },
        { "TonestackModelGenericAmp", "NeuralTracerTonestackModelJCM800" },
        { "TonestackModelVoxAC30", "NeuralTracerTonestackModelVoxAC30" },
        { "", "NeuralTracerTonestackModelJCM800" },
    };
    for (const auto& [from, to] : tonestacks)
        EXPECT_EQ (KorvelProfilerAudioProcessor::findTonestackModel (from).toStdString(), to);
    // The preview player has names of its own for the stacks, without the prefix the chain uses,
    // so it has a separate lookup. An unknown name falls back to the same amp stack as the known
    // one tested here.
    EXPECT_EQ (KorvelProfilerAudioProcessor::findPreviewTonestackModel ("TonestackModelJCM800").toStdString(),
               "MarshallJCM800");
    EXPECT_EQ (KorvelProfilerAudioProcessor::findPreviewTonestackModel ("nothing").toStdString(), "MarshallJCM800");
}

// Follows the chain's processing mode through an amp change: Active, then MutedTail with Active
// pending, and back to Active once enough samples have run.
TEST_F (RoutingTest, AnAmpSwitchMutesTheChainUntilItIsDone)
{
    processor.setPlayConfigDetails (1, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    auto& chain = processor.tracer;
    ASSERT_EQ (chain.getProcessingMode(), Tavrin::ProcessingMode::Active);

    ASSERT_TRUE (processor.setMetadataValue ("AmpType", Variant ("TracerAmp")).wasOk());
    EXPECT_EQ (chain.getProcessingMode(), Tavrin::ProcessingMode::MutedTail);
    // 7200 samples are 150 ms at the 48 kHz set above, so the expected number changes with the
    // sample rate of the test.
    EXPECT_EQ (chain.getTailLength(), 7200);
    EXPECT_EQ (chain.getPendingMode(), Tavrin::ProcessingMode::Active);
    EXPECT_EQ (chain.getMetadataValue ("PlayerAmpType").getString().toStdString(), "PlayerAmpTypeNeuralTracer");

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Fifteen is the smallest number of blocks that outlasts the mute: 14 * 512 = 7168 samples
    // fall short of 7200, and 15 * 512 = 7680 pass it.
    for (int block = 0; block < 15; ++block)
        processor.processBlock (buffer, midi);
    EXPECT_EQ (chain.getProcessingMode(), Tavrin::ProcessingMode::Active);

    // The same amp again starts nothing but sets the chain's amp once more.
    (void)chain.setMetadataValue ("PlayerAmpType", Variant ("PlayerAmpTypeKorvelTracer"));
    // A different amp type was written directly to the chain just above. Without that, the check
    // of the type below would pass even if this second call had done nothing.
    ASSERT_TRUE (processor.setMetadataValue ("AmpType", Variant ("TracerAmp")).wasOk());
    EXPECT_EQ (chain.getProcessingMode(), Tavrin::ProcessingMode::Active);
    EXPECT_EQ (chain.getMetadataValue ("PlayerAmpType").getString().toStdString(), "PlayerAmpTypeNeuralTracer");

    // An empty trace clears the amp trace without a mute.
    ASSERT_TRUE (processor.setMetadataValue ("TracerAmpTrace", Variant ("")).wasOk());
    EXPECT_EQ (chain.getProcessingMode(), Tavrin::ProcessingMode::Active);
    EXPECT_EQ (chain.getMetadataValue ("NeuralTracerAmpTonestackModel").getString().toStdString(),
               "NeuralTracerTonestackModelJCM800");
}

TEST_F (RoutingTest, ProfilesKeepLockedSectionsAndUpgradeOldValues)
{
    // Builds the same profile at a chosen version. The four values are picked so that an upgrade
    // shows: each differs from what the upgrade turns it into, or stays put when no upgrade
    // applies.
    auto profileAt = [] (int version)
    {
        Tavrin::Program profile ("01 Test", Korvel::profileSchemaParameterCount, "");
        Korvel::declareProfileSchema (profile);
        profile.setBank ("Test Pack");
        profile.setVersion (version);
        profile.setParameterValue (profile.findParameterIndex ("Cab Mic X Position"), 0.2f);
        profile.setParameterValue (profile.findParameterIndex ("Cab Mic Y Position"), 0.5f);
        profile.setParameterValue (profile.findParameterIndex ("Chorus Rate"), 0.5f);
        profile.setParameterValue (profile.findParameterIndex ("Reverb Dry Level"), 0.3f);
        return profile;
    };
    // Each upgrade has its own version limit. The cabinet X position is mirrored at 700, from 0.2
    // to 1 - 0.2 = 0.8, but no longer at 799. The reverb dry level is forced to 1 at 799 and kept
    // at 929. The chorus rate moves from 0.5 to 0.9 up to 929 and is kept from 930 on.
    const struct
    {
        int version;
        float cabX, reverbDry, chorusRate;
    } upgrades[] = {
        { 700, 0.8f, 1.0f, 0.9f }, { 799, 0.2f, 1.0f, 0.9f }, { 929, 0.2f, 0.3f, 0.9f }, { 930, 0.2f, 0.3f, 0.5f }
    };
    for (const auto& u : upgrades)
    {
        ASSERT_TRUE (processor.loadProfile (profileAt (u.version), false, true).wasOk());
        EXPECT_FLOAT_EQ (hostValue (41), u.cabX) << u.version;
        EXPECT_FLOAT_EQ (hostValue (88), u.reverbDry) << u.version;
        EXPECT_FLOAT_EQ (hostValue (97), u.chorusRate) << u.version;
    }
    EXPECT_EQ (metadata ("ProfileName"), "01 Test");
    EXPECT_EQ (metadata ("ProfilePack"), "Test Pack");
    // The loaded profile stores a reference of two parts around a single bar, which is the shape
    // canSetMetadata accepts for this key.
    EXPECT_EQ (metadata ("ProfileReference"), "VGVzdCBQYWNr|MDEgVGVzdA==");
    EXPECT_TRUE (processor.getSessionMetadataValue ("Profile").isString());

    // Locked effects keep their slots and skip the upgrades that touch them.
    setHostValue (97, 0.25f);
    // Both slots get values that neither the profile nor its upgrades would produce, so any write
    // by the load shows.
    setHostValue (88, 0.4f);
    ASSERT_TRUE (processor.setSessionMetadataValue ("SectionLockEffects", Variant (true)).wasOk());
    ASSERT_TRUE (processor.loadProfile (profileAt (700), false, true).wasOk());
    EXPECT_FLOAT_EQ (hostValue (97), 0.25f);
    EXPECT_FLOAT_EQ (hostValue (88), 0.4f);
    // Slot 41 belongs to the cabinet, not to the locked effects, so it is still loaded and
    // upgraded from 0.2 to 0.8. This shows that the load ran and that the lock held back one
    // section rather than the whole profile.
    EXPECT_FLOAT_EQ (hostValue (41), 0.8f);
}

// Nothing is loaded before the first checks: the warning and the pushed values are already the
// outcome of constructing the processor.
TEST_F (RoutingTest, AMissingPackStillPushesTheProgramAndWarns)
{
    // A fresh user folder has no core pack: the program is heard as stored all the same.
    EXPECT_TRUE (processor.getProfileWarning().failed());
    EXPECT_NE (processor.getProfileWarning().getMessage().toStdString().find ("Korvel Pell Core"), std::string::npos);
    for (int slot : { 30, 80, 113 })
        EXPECT_EQ (processor.getHostParameter (slot)->getValue(), processor.getHostParameter (slot)->getDefaultValue());
    // Compares the chain with the host slot, so a default that reached the host side but not the
    // module would fail here.
    EXPECT_FLOAT_EQ (processor.tracer.getParameterValue (89), hostValue (30));
    // The embedded preset stands in for its own pack preset on the chain's side.
    EXPECT_EQ (processor.tracer.getMetadataValue ("PreampModel").getString().toStdString(), "Wizard");
    EXPECT_EQ (processor.loadPackPreset ("Korvel Pell Core", "01 Jubilee Maxon High Gain C414", false, true)
                   .getMessage()
                   .toStdString(),
               "Pack not found");
}

// A pack of two presets in a folder of its own, as the library reads packs.
std::unique_ptr<Korvel::KorvelProfilesManager> makePackLibrary (const KorvelTest::TemporaryFolder& folder)
{
    // Starts from the full profile schema, so that each preset has all parameters and differs from
    // the others in name and preamp gain alone. The schema program is named Default, which matters
    // for the filter below.
    Tavrin::Program schema ("Default", Korvel::profileSchemaParameterCount, "");
    Korvel::declareProfileSchema (schema);
    Tavrin::ProgramBank bank ("Test Pack", schema,
                              &Korvel::KorvelProfilesManager::ApplicationDescriptor::getInstance());
    const std::pair<const char*, float> presets[] = { { "01 Crunch", 0.1f }, { "02 Lead", 0.2f } };
    for (const auto& [name, gain] : presets)
    {
        Tavrin::Program p (name, schema);
        p.setParameterValue ("Preamp Gain", gain);
        bank.addProgram (p, false);
    }
    // The bank is written to JSON and then edited there, as the pack's program list, version and
    // application name are adjusted in the saved form rather than through the bank.
    Variant json = Variant::newObject();
    bank.toJSON (json);
    Variant programs = Variant::newArray();
    // Leaves out the entry named Default, the name of the schema program, so the pack holds just
    // the two presets.
    for (const Variant& p : *json.getProperty ("Programs").getArray())
        if (! (p.getProperty ("Name").getString() == String ("Default")))
            programs.append (p);
    json.setProperty ("Programs", programs);
    Variant attributes = json.getProperty ("Attributes");
    attributes.setProperty ("Version", Variant (int32_t (910)));
    json.setProperty ("Attributes", attributes);
    Variant application = json.getProperty ("Application");
    application.setProperty ("Name", Variant ("Korvel - Tracer"));
    json.setProperty ("Application", application);
    // Each stream is a temporary that is flushed and closed at the end of its own statement. All
    // three files are thus complete on disk before the manager is given the folder.
    std::ofstream (folder.path ("Test Pack.kvt")) << Tavrin::JSON::toString (json).toStdString();
    std::ofstream (folder.path ("Test Pack.kvi")) << "Artist;;artist";
    std::ofstream (folder.path ("Test Pack.kvp")) << "no picture"; // a pack needs one, a bad one shows none
    return std::make_unique<Korvel::KorvelProfilesManager> (Tavrin::File (folder.path().string()), 20001);
}

TEST_F (RoutingTest, PackPresetsAreFoundByExactPackAndAnyCasePreset)
{
    // Declared before the library, so the folder is destroyed after the manager that works on it.
    KorvelTest::TemporaryFolder folder;
    auto library = makePackLibrary (folder);
    // The processor receives a plain pointer while this test keeps the ownership. The pointer is
    // set back to null at the end, because the library goes with the test body, before the
    // fixture's processor does.
    processor.setProfilesManager (library.get());
    // The pack is checked first and with exact case, the preset second and without regard to case.
    // The row that succeeds has to stay last, since the checks after the loop read the state it
    // leaves.
    const struct
    {
        const char* pack;
        const char* preset;
        const char* result;
    } cases[] = { { "test pack", "02 Lead", "Pack not found" },
                  { "", "02 Lead", "Pack not found" },
                  { "Test Pack", "nothing", "Preset not found in selected Pack" },
                  { "Test Pack", "", "Preset not found in selected Pack" },
                  { "Test Pack", "02 LEAD", "OK" } };
    for (const auto& c : cases)
        EXPECT_EQ (processor.loadPackPreset (c.pack, c.preset, false, true).getMessage().toStdString(), c.result)
            << c.pack << " / " << c.preset;
    // 0.2 is the gain makePackLibrary stored for the second preset, so this shows that its values
    // arrived and not merely its name.
    EXPECT_FLOAT_EQ (hostValue (30), 0.2f);
    EXPECT_EQ (metadata ("ProfileName"), "02 Lead");

    // A program that names the pack preset takes it on load, and the warning goes.
    processor.programLoaded();
    EXPECT_TRUE (processor.getProfileWarning().wasOk()) << processor.getProfileWarning().getMessage().toStdString();
    processor.setProfilesManager (nullptr);
}

// Implements the editor's interface without a window. It records the section it was told to show
// and counts theme updates, so a test can see what the processor asked for.
struct FakeEditor : Korvel::KorvelEditorSections
{
    Korvel::EditorSection section = Korvel::effectsSection;
    int themes = 0;
    Korvel::EditorSection getCurrentSection() const override { return section; }
    void showSection (Korvel::EditorSection s) override { section = s; }
    void updateTheme() override { ++themes; }
};

TEST_F (RoutingTest, TheTunerToggleReturnsToThePageBefore)
{
    processor.toggleTunerPage(); // no editor: nothing
    // With no editor attached, the toggle must leave the remembered section at 1 and must not try
    // to show anything.
    EXPECT_EQ (processor.getRememberedSection(), 1);

    FakeEditor editor;
    processor.setEditorSectionsForTesting (&editor);
    // Page 5 is the tuner. The first toggle leaves page 3 for it, and the second can return to 3
    // only because the processor remembered where it came from. The fake starts on the effects
    // page, which is 3.
    const std::pair<int, int> steps[] = { { 3, 5 }, { 5, 3 } };
    for (const auto& [from, to] : steps)
    {
        EXPECT_EQ (editor.section, from);
        processor.toggleTunerPage();
        EXPECT_EQ (editor.section, to);
    }
    ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant ("Light")).wasOk());
    EXPECT_EQ (editor.themes, 1);
    // The editor is a local object, so the processor has to let go of it before the test body
    // ends.
    processor.setEditorSectionsForTesting (nullptr);
}

TEST_F (RoutingTest, LifecycleAndStartupSettings)
{
    processor.setSampleRate (48000.0f);
    // The expected value is the coefficient of a one-pole smoother with a time constant of 200 ms.
    // At 48 kHz that is 9600 samples, so 1 - exp(-1 / 9600), about 0.000104.
    for (int m = 0; m < 4; ++m)
        EXPECT_NEAR (processor.getMeter (m).getCoefficient(), 1.0f - std::exp (-1000.0f / (200.0f * 48000.0f)), 1e-9f);
    EXPECT_EQ (processor.previewPlayer.getSampleRate(), 48000.0f);

    // The gates start at -90 dB, 5 ms and 10 ms, and those are their defaults too.
    for (auto* gate : { &processor.noiseGateA, &processor.noiseGateB })
    {
        EXPECT_FLOAT_EQ (gate->getParameterRange (1).minimum, -90.0f);
        // getParameterRealValue gives the value in its unit, here milliseconds, whereas
        // getParameterValue gives the normalised one. The default check two lines down compares
        // normalised with normalised.
        EXPECT_NEAR (gate->getParameterRealValue (2), 5.0f, 1e-3f);
        EXPECT_NEAR (gate->getParameterRealValue (3), 10.0f, 1e-3f);
        EXPECT_EQ (gate->getParameterDefaultValue (2), gate->getParameterValue (2));
    }
    EXPECT_FLOAT_EQ (processor.delayPost.getParameterRange (1).maximum, 2000.0f);
    EXPECT_EQ (processor.delayPreA.getMaximumModulationDepth(), 9);
    EXPECT_NEAR (processor.spaceReverb.getParameterRealValue (7), 0.938f, 1e-3f);
    for (auto* reverb : { &processor.reverbPreA, &processor.reverbPreB, &processor.reverbPost })
        EXPECT_EQ (reverb->getHall().getTank().halves[0].diffuser1->gain, -0.375); // the tuned hall

    // After a reset the meters and the input peak start from zero.
    processor.setPlayConfigDetails (1, 2, 48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // A single non-zero sample in the left channel of a silent block. The peak must be exactly
    // this value, meter 0 must rise for the left input, and meter 1 for the right input must stay
    // at zero.
    buffer.setSample (0, 3, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (processor.getInputPeak(), 0.5f);
    EXPECT_GT (processor.getMeter (0).getValue(), 0.0f);
    EXPECT_EQ (processor.getMeter (1).getValue(), 0.0f);
    processor.reset();
    EXPECT_EQ (processor.getInputPeak(), 0.0f);
    for (int m = 0; m < 4; ++m)
        EXPECT_EQ (processor.getMeter (m).getValue(), 0.0f);

    const std::string header = processor.getSwapnelManager().getClient().getRequestHeaders().toStdString();
    // rfind with a start position of 0 can match only at the very beginning, so a result of 0
    // means that the headers start with this text.
    EXPECT_EQ (header.rfind ("Zelv-Product-Name: Zelv Korvel Pell\nZelv-Product-Version: 2.0.1\n"
                             "Zelv-System-Information: Undefined||",
                             0),
               0u);
    EXPECT_EQ (std::count (header.begin(), header.end(), '\n'), 3);
    // The last header line with its leading newline is 31 characters long. Together with the three
    // newlines counted above, this fixes the layout at four lines with no newline after the last.
    EXPECT_EQ (header.substr (header.size() - 31), "\nContent-Type: application/json");
}

// What the host shows is what the module plays.
TEST_F (RoutingTest, HostRangesMatchTheModules)
{
    // The factor converts what the host displays into the module's own unit. For slot 82 one unit
    // on the host's side is 1000 on the module's side; the other slots use the same unit on both.
    const struct
    {
        int slot;
        Tavrin::ProgrammableComponent* module;
        int index;
        float hostUnit; // module units per host unit
    } cases[] = { { 2, &processor.noiseGateA, 1, 1.0f },
                  { 81, &processor.delayPreA, 8, 1.0f },
                  { 82, &processor.delayPost, 9, 1000.0f },
                  { 65, &processor.tracer.getPostEq (0), 4, 1.0f } };
    for (const auto& c : cases)
        for (const float v : { 0.0f, 0.25f, 0.5f, 1.0f })
        {
            processor.setParameterValue (c.slot, v);
            const float shown = processor.getHostParameter (c.slot)->convertFrom0to1 (v) * c.hostUnit;
            // The tolerance has a relative part for large values and a fixed 0.001 for values near
            // zero, where a relative limit alone would shrink to nothing.
            EXPECT_NEAR (shown, c.module->getParameterRealValue (c.index), 1e-3f * std::abs (shown) + 1e-3f)
                << "slot " << c.slot << " at " << v;
        }
}

TEST_F (RoutingTest, TheLoopsEdges)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 64);
    // Fills the left channel with a sine and the right with a constant. The two differ in shape,
    // so a mixed-up or copied channel can be told from a correct one.
    auto fill = [&buffer] (float l, float r)
    {
        for (int i = 0; i < 64; ++i)
        {
            buffer.setSample (0, i, l * std::sin (0.1f * (float)i));
            buffer.setSample (1, i, r);
        }
    };

    // Two outputs and no routing the processor knows: the block leaves as it came.
    processor.storeSessionMetadataValue ("LockedRouting", Variant ("LockedRoutingNone"));
    ASSERT_TRUE (processor.setMetadataValue ("Routing", Variant ("Stereo")).wasOk());
    fill (0.2f, 0.3f);
    processor.processBlock (buffer, midi);
    // Clears the peak and the meters that the first block raised, so the readings below come from
    // the next block alone.
    processor.reset();
    ASSERT_EQ (processor.getRouting(), 2);

    // Stereo: the input peak follows the left input only.
    fill (0.0f, 0.4f);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getInputPeak(), 0.0f);
    EXPECT_GT (processor.getMeter (1).getValue(), 0.0f);

    // Mono with two outputs: the right output is the left one.
    ASSERT_TRUE (processor.setMetadataValue ("Routing", Variant ("Mono")).wasOk());
    // The inputs are made clearly different, 0.2 against 0.9, so an output pair that is equal
    // sample for sample cannot come from two channels processed separately.
    fill (0.2f, 0.9f);
    processor.processBlock (buffer, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
    EXPECT_EQ (processor.getMeter (3).getValue(), processor.getMeter (2).getValue());

    // A zero-length block touches only the right meters.
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    // This meter was above zero after the stereo block, and the empty block must bring it to zero
    // although it carries no samples.
    EXPECT_EQ (processor.getMeter (1).getValue(), 0.0f);
}

// A host that plays at 90 bpm while the delays follow the tempo.
struct FixedPlayHead : juce::AudioPlayHead
{
    // Left empty, the play head still returns a position, only one without a tempo. That is a
    // different case from having no play head at all.
    std::optional<double> bpm;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

TEST_F (RoutingTest, DelaysFollowTheHostTempoWhenSynced)
{
    processor.setPlayConfigDetails (1, 2, 48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    FixedPlayHead head;
    // The processor is given the address of a local object, which is why the play head is set back
    // to null at the end of the test.
    processor.setPlayHead (&head);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 64);

    head.bpm = 90.0;
    // Slot 78 is the switch for tempo sync. Setting it does not push a tempo by itself here: each
    // check follows a processBlock call, where the play head is asked.
    processor.setParameterValue (78, 0.0f);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.delayPreA.getTempo(), 120.0f); // not synced: nothing reaches the delays

    processor.setParameterValue (78, 1.0f);
    processor.processBlock (buffer, midi);
    for (auto* d : { &processor.delayPreA, &processor.delayPreB, &processor.delayPost })
        EXPECT_EQ (d->getTempo(), 90.0f);

    head.bpm.reset(); // a position without a tempo means 120
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.delayPost.getTempo(), 120.0f);
    processor.setPlayHead (nullptr);
}

TEST_F (RoutingTest, TheTraceBeingBuiltReachesThePreviewPlayer)
{
    auto& player = processor.previewPlayer;
    // The indices of the trace and of the player are shifted: trace parameter 0 is player
    // parameter 1, as player parameter 0 is its status.
    processor.forwardParameterToPreviewPlayer (0, 0.7f); // "Gain"
    EXPECT_FLOAT_EQ (player.getParameterValue (1), 0.7f);
    const float status = player.getParameterValue (0);
    // The trace program has parameters 0 to 14, so 15 is one past the end. The status is compared
    // because a forwarded value must not end up there by mistake.
    processor.forwardParameterToPreviewPlayer (15, 0.1f); // nothing bound
    EXPECT_EQ (player.getParameterValue (0), status);

    // The display form with plus signs and the compact form lead to the same stored type. The
    // unknown word Rig falls back to AmpCab.
    const std::pair<const char*, const char*> types[] = { { "Stomp + Amp + Cab", "StompAmpCab" },
                                                          { "StompAmpCab", "StompAmpCab" },
                                                          { "Amp + Cab", "AmpCab" },
                                                          { "Rig", "AmpCab" } };
    for (const auto& [given, expected] : types)
    {
        processor.applyTraceToPreviewPlayer ("TraceType", Variant (given));
        EXPECT_EQ (player.getMetadataValue ("TraceType").getString().toStdString(), expected) << given;
    }

    // Without a model the player is bypassed, and a change does not mute it; an active one
    // is muted for 150 ms after the swap.
    ASSERT_EQ (player.getProcessingMode(), Tavrin::ProcessingMode::Bypass);
    processor.applyTraceToPreviewPlayer ("TraceData", Variant (""));
    EXPECT_EQ (player.getProcessingMode(), Tavrin::ProcessingMode::Bypass);
    // The player is forced to Active by hand, as it has no model that would make it so. Without
    // this the mute could not be observed: the bypassed player above stays bypassed.
    player.setProcessingMode (Tavrin::ProcessingMode::Active);
    processor.applyTraceToPreviewPlayer ("TonestackModel", Variant ("TonestackModelIbanezTS9"));
    EXPECT_EQ (player.getProcessingMode(), Tavrin::ProcessingMode::MutedTail);
    // 6615 samples are 150 ms at 44.1 kHz, since this test never prepares the processor for
    // another rate. The chain's mute of the same length is 7200 samples in the test at 48 kHz.
    EXPECT_EQ (player.getTailLength(), 6615);
    EXPECT_EQ (player.getPendingMode(), Tavrin::ProcessingMode::Active);
    EXPECT_EQ (player.getMetadataValue ("TonestackModel").getString().toStdString(), "MaxonOD808");
}

// The sharing manager comes first, the trace manager with the user's folders and the preview
// callbacks next, and the processor's trace programs are copies of the trace manager's.
TEST_F (RoutingTest, TheTraceManagerIsWiredToTheSharingManagerAndThePreviewPlayer)
{
    auto& traces = processor.getNeuralTraceManager();
    // The cast yields null when the interface is of another type, and the assertion ends the test
    // before the pointer is used.
    auto* binding = dynamic_cast<Korvel::KorvelSwapnelImpl*> (&processor.getSwapnelManager().getPluginInterface());
    ASSERT_NE (binding, nullptr);
    // Compares addresses: the sharing side must refer to the processor's own trace manager, not to
    // one that merely looks the same.
    EXPECT_EQ (&binding->getTraceManager(), &traces);
    EXPECT_EQ (traces.swapnelManager, &processor.getSwapnelManager());
    EXPECT_EQ (traces.userTracesFolder, PluginProperties::getUserTracesFolder().getFullPathName().toStdString());
    EXPECT_EQ (traces.referenceAudioFile, PluginProperties::getTracerToneFile().getFullPathName().toStdString());
    EXPECT_EQ (traces.traceFileExtension, "zelvtrc");

    for (int which = 0; which < 4; ++which)
    {
        const Tavrin::Program& program = processor.getTraceProgram (which);
        ASSERT_EQ (program.getNumParameters(), 15);
        // Checks each of the 15 values of all four programs against the schema, then a few known
        // defaults, so that a schema that is itself wrong does not pass unnoticed.
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ (program.getParameter (i).value, traces.getSchemaProgram().getParameter (i).value) << i;
        EXPECT_EQ (program.getParameter (14).value, 1.0f); // "CabLPFFrequency" open
        EXPECT_EQ (program.getParameter (10).value, 0.0f); // "CabMicZPosition"
        EXPECT_TRUE (program.hasMetadata ("UserId"));
        EXPECT_NEAR (program.getMetadataEntry ("CabMatchingAudioFileStartTime").value.getDouble(), 0.088, 1e-6);
    }

    // What the trace manager publishes reaches the preview player; a reset publishes the
    // defaults again.
    auto& player = processor.previewPlayer;
    traces.traceProgram.setParameterValue (0, 0.8f);
    traces.traceProgram.setParameterValue (14, 0.25f);
    traces.traceProgram.setMetadataValue ("TonestackModel", Variant ("TonestackModelVoxAC30"));
    // Despite its name, this call publishes the current values of the trace program: the 0.8 and
    // 0.25 written just above arrive at the player. It is resetTrace below that goes back to the
    // defaults, 0.5 and 1.
    traces.resetTraceParameters();
    EXPECT_FLOAT_EQ (player.getParameterValue (1), 0.8f);
    EXPECT_FLOAT_EQ (player.getParameterValue (15), 0.25f);
    EXPECT_EQ (player.getMetadataValue ("TonestackModel").getString().toStdString(), "VoxAC30");
    traces.resetTrace();
    EXPECT_FLOAT_EQ (player.getParameterValue (1), 0.5f);
    EXPECT_FLOAT_EQ (player.getParameterValue (15), 1.0f);
    EXPECT_EQ (player.getMetadataValue ("TonestackModel").getString().toStdString(), "MarshallJCM800");
}

// The pages read the trace slot and the amp's stack on the message thread while a program
// load rewrites them on another: each read is whole, one value or the other.
TEST_F (RoutingTest, TheTraceSlotAndStackReadWholeWhileALoadRewritesThem)
{
    // A minimal trace whose name differs from that of the schema program. It is encoded with the
    // processor's own key, because the processor has to decode it with that key when the metadata
    // is set.
    const String text (R"({"Model":"WaveNet","Name":"Loaded","Attributes":{},"Parameters":[],"Metadata":{}})");
    String payload;
    ASSERT_TRUE (Korvel::TracePayload::encode (text, processor.getPayloadKey(), payload).wasOk());
    // Taken before any trace is loaded. It is the name the slot shows again whenever the loader
    // clears the trace, and so one of the two names a read may return.
    const std::string schemaName = processor.getTraceProgram (0).getName().toStdString();
    ASSERT_TRUE (processor.setMetadataValue ("TracerAmpTrace", Variant (payload)).wasOk());
    ASSERT_EQ (processor.getTraceProgram (0).getName().toStdString(), "Loaded");

    auto profileWith = [] (const char* stack)
    {
        Tavrin::Program profile ("01 Test", Korvel::profileSchemaParameterCount, "");
        Korvel::declareProfileSchema (profile);
        profile.setMetadataValue ("TonestackModel", Variant (stack));
        return profile;
    };
    // Built before the thread starts, so the loader reads finished programs and does not construct
    // any while the test is reading.
    const Tavrin::Program profiles[] = { profileWith ("VoxAC30"), profileWith ("JCM800") };
    ASSERT_TRUE (processor.loadProfile (profiles[0], true, false).wasOk());
    ASSERT_EQ (processor.getTracerMetadataValue ("TonestackModel").getString().toStdString(), "VoxAC30");

    // Atomic because the loader writes it while this thread polls it; a plain bool would be a data
    // race.
    std::atomic<bool> done { false };
    std::thread loader (
        [&]
        {
            // Even rounds clear the trace and load the first stack, odd rounds set the trace and
            // load the second. Both values therefore change in each round while the main thread
            // reads them.
            for (int i = 0; i < 100; ++i)
            {
                (void)processor.setMetadataValue ("TracerAmpTrace", Variant (i % 2 == 0 ? String() : payload));
                (void)processor.loadProfile (profiles[i % 2], true, false);
            }
            done = true;
        });
    int reads = 0;
    // The second condition guarantees at least one read, even when the loader has finished before
    // this thread gets here.
    while (! done || reads == 0)
    {
        const std::string name = processor.getTraceProgram (0).getName().toStdString();
        // An expectation rather than an assertion: an assertion would return from the test with
        // the thread still joinable, and destroying such a std::thread terminates the program.
        EXPECT_TRUE (name == "Loaded" || name == schemaName) << name;
        const std::string stack = processor.getTracerMetadataValue ("TonestackModel").getString().toStdString();
        EXPECT_TRUE (stack == "VoxAC30" || stack == "JCM800") << stack;
        ++reads;
    }
    // The loader uses the payload, the profiles and the flag by reference, so it has to end before
    // these locals go out of scope.
    loader.join();
}

// The host hears the longest tail of the delays and reverbs that play, as they are set now.
TEST_F (RoutingTest, TheTailIsTheLongestOfTheRingingModules)
{
    using Mode = Tavrin::ProcessingMode;
    // The three delays, the three reverbs and the space reverb. They are all bypassed first, so
    // the total starts from a known zero and each later value comes from the one module under
    // test.
    Tavrin::AudioProcessor* ringing[] = { &processor.delayPreA,  &processor.delayPreB,  &processor.delayPost,
                                          &processor.reverbPreA, &processor.reverbPreB, &processor.reverbPost,
                                          &processor.spaceReverb };
    for (auto* m : ringing)
        m->setProcessingMode (Mode::Bypass);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);

    // A reverb rings for its 30 s while it plays or rings out, and no more once it has.
    auto& reverb = processor.reverbPost;
    reverb.setProcessingState (Mode::Active, true);
    // TailSpillover is the mode in which a module takes no new input but still rings out, and it
    // has to count towards the tail just as Active does.
    reverb.setProcessingMode (Mode::TailSpillover);
    EXPECT_NEAR (processor.getTailLengthSeconds(), 30.0, 1e-3);
    reverb.setProcessingMode (Mode::Bypass);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);

    // A delay's tail grows with its feedback.
    auto& delay = processor.delayPost;
    delay.setProcessingState (Mode::Active, true);
    delay.setProcessingMode (Mode::Active);
    (void)delay.setParameterValue (Tavrin::FilteredPingPongDelayEffect<double>::WetLevel, 0.5f);
    (void)delay.setParameterValue (Tavrin::FilteredPingPongDelayEffect<double>::Feedback, 0.2f);
    const double shortTail = processor.getTailLengthSeconds();
    (void)delay.setParameterValue (Tavrin::FilteredPingPongDelayEffect<double>::Feedback, 0.6f);
    const double longTail = processor.getTailLengthSeconds();
    EXPECT_GT (shortTail, 0.0);
    EXPECT_GT (longTail, shortTail);
    // With all the others bypassed, the longest tail is this delay's own. The module reports
    // milliseconds and the host is told seconds, hence the division.
    EXPECT_NEAR (longTail, delay.getTailLengthMs() / 1000.0, 1e-9);
}

// A traced amp's internal cabinets load on the cabinet manager's worker and play in the
// chain's slots; a name that no pack has leaves the slot transparent.
// A complete pack of IRs of `samples` in the installed Cabinets folder; returns the folder.
fs::path installPack (const std::string& name, int samples = 64)
{
    const fs::path folder (Tavrin::File::getSpecialLocation (Tavrin::File::commonApplicationDataDirectory)
                               .getChildFile ("Zelv/Korvel Pell/Resources/Cabinets")
                               .getFullPathName()
                               .toStdString());
    // Succeeds without an error when the folder is already there, so several tests can install
    // packs one after another.
    fs::create_directories (folder);
    KorvelTest::ZipWriter zip;
    zip.add ("Config.json", KorvelTest::packConfig (3, 2, 2, 2, samples));
    KorvelTest::addCompleteGrid (zip, 3, 2, 2, samples);
    zip.add ("Filter.wav", KorvelTest::markedWav (0.75f, samples));
    // Binary mode keeps the archive's bytes from being changed by newline translation on Windows.
    // The temporary stream is closed at the end of the statement, so the pack is complete when the
    // function returns. The caller removes it, since the folder is shared by all tests of the run.
    std::ofstream (folder / (name + ".kvc"), std::ios::binary) << zip.text();
    return folder;
}

TEST (TraceCabinets, TheTracedAmpsCabinetPlaysInTheChain)
{
    // Installed before the processor is built, so the pack is already in place when the cabinet is
    // asked for by name.
    const fs::path folder = installPack ("Test Cab");
    // Not a fixture test, so it has to set up JUCE itself, ahead of the processor for the same
    // reason as in the fixture.
    juce::ScopedJuceInitialiser_GUI juce;
    KorvelProfilerAudioProcessor processor;
    // The traced amp plays the cabinet slots only for a trace without a cabinet: this test
    // plays them itself.
    ASSERT_TRUE (processor.setMetadataValue ("AmpType", Variant ("TracerAmp")).wasOk());
    auto& cabinets = processor.tracer.getCabinets();
    cabinets.prepare (48000.0f, 128);
    cabinets.setDualActive (true);
    cabinets.setNonRealtime (true); // each block waits for the rebuild of a new grid
    cabinets.setSlotEnabled (1, false);
    cabinets.setDualParameter (20, 0.0f, 0.0f); // the first slot only
    // Measures the cabinet stage by itself, not the whole chain, so that amp, effects and gates
    // cannot blur the comparison.
    auto impulse = [&cabinets] { return KorvelTest::impulseThroughSlot (cabinets); };
    // The largest absolute difference between two responses at the same index. The length of the
    // first is used for both, so the second must not be shorter.
    auto difference = [] (const std::vector<double>& a, const std::vector<double>& b)
    {
        double d = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            d = std::max (d, std::abs (a[i] - b[i]));
        return d;
    };
    // The response before any cabinet is named. It serves twice: the loaded pack must differ from
    // it, and an unknown name must bring it back.
    const auto transparent = impulse();

    ASSERT_TRUE (processor.setMetadataValue ("TracerAmpInternalCabIR1", Variant ("Test Cab")).wasOk());
    // The cabinet is loaded on another thread, so this has to come between setting the name and
    // measuring; otherwise the old response might still be heard.
    processor.settleCabinets();
    const auto pack = impulse();
    EXPECT_GT (difference (pack, transparent), 1e-2);

    ASSERT_TRUE (processor.setMetadataValue ("TracerAmpInternalCabIR1", Variant ("No Such Cab")).wasOk());
    processor.settleCabinets();
    // The limits lie three powers of ten apart: a pack counts as playing above 0.01, and the slot
    // as transparent below 0.00001.
    EXPECT_LT (difference (impulse(), transparent), 1e-5);
    fs::remove (folder / "Test Cab.kvc");
}

TEST (PayloadKey, ComesFromTheSettingsFileOrOurDefault)
{
    KorvelTest::TemporaryFolder folder;
    const auto file = folder.path ("Settings.json");
    // A null content means that no file is written at all. The key is taken from the file only in
    // the case of a usable text; a number in its place or a file that is not JSON leads to the
    // default.
    const std::pair<const char*, const char*> cases[] = {
        { nullptr, Korvel::defaultPayloadKey },
        { R"({ "TracePayloadKey" : "our own key 1234" })", "our own key 1234" },
        { R"({ "TracePayloadKey" : "" })", Korvel::defaultPayloadKey },
        { R"({ "TracePayloadKey" : 12 })", Korvel::defaultPayloadKey },
        { "not json", Korvel::defaultPayloadKey },
    };
    for (const auto& [content, key] : cases)
    {
        // Removes the file of the case before. In the first round there is none, which fs::remove
        // reports by its return value and not as an error.
        fs::remove (file);
        if (content != nullptr)
            std::ofstream (file) << content;
        EXPECT_EQ (KorvelProfilerAudioProcessor::readPayloadKey (Tavrin::File (file.string())).toStdString(), key)
            << (content != nullptr ? content : "no file");
    }
}

// A host that saves a session and opens it again hears the same.
TEST_F (RoutingTest, ARestoredStatePlaysTheSame)
{
    ASSERT_TRUE (processor.setMetadataValue ("Routing", Variant ("Mono/Stereo")).wasOk());
    ASSERT_TRUE (processor.setMetadataValue ("ReverbAlgorithm", Variant ("Hall")).wasOk());
    // Switches both a delay and a reverb into play and moves some continuous settings, so that the
    // state has something to carry in each kind of value.
    for (const auto& [slot, value] :
         { std::pair<int, float> { 10, 1.0f }, { 75, 1.0f }, { 85, 1.0f }, { 96, 1.0f }, { 30, 0.4f }, { 113, 0.4f } })
        setHostValue (slot, value);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    KorvelProfilerAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int)state.getSize());
    EXPECT_EQ (restored.getRouting(), 1);
    // Both processors go through the same preparation and reset, so any difference in sound comes
    // from the state and not from leftovers. The sine is counted across blocks, 128 * block + i,
    // to avoid a jump at each block edge.
    auto render = [] (KorvelProfilerAudioProcessor& p)
    {
        p.setPlayConfigDetails (1, 2, 48000.0, 128);
        p.prepareToPlay (48000.0, 128);
        p.reset();
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        for (int block = 0; block < 40; ++block)
        {
            for (int i = 0; i < 128; ++i)
                buffer.setSample (0, i, 0.2f * std::sin (0.03f * (float)(i + 128 * block)));
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 128);
        }
        return out;
    };
    const auto a = render (processor);
    const auto b = render (restored);
    ASSERT_EQ (a.size(), b.size());
    // Asserts rather than expects, so the first differing sample ends the test instead of
    // producing a message for each of the 10240.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1e-6f) << i;
}

// A decaying 110 Hz pluck every half second at 48 kHz, at a sample.
float pluck (int sample)
{
    // Restarts every 24000 samples. The level falls by a factor of e each 6000 samples and is down
    // to about 0.3 * 0.018 = 0.005 at the restart. Half a second holds 55 whole cycles of 110 Hz,
    // so the sine starts again at zero phase. The count must not be negative, as the remainder
    // would then be negative and the level would grow.
    const int t = sample % 24000;
    return 0.3f * std::exp (-(float)t / 6000.0f) * std::sin (6.2831853f * 110.0f * (float)t / 48000.0f);
}

// A session saved after its first render and opened again renders the same, whether the
// host restores the state before or after it prepares the plug-in: no knob may play off its
// value and no stage may start from anything but its rest.
TEST_F (RoutingTest, ARestoredSessionRendersAsItsFirstRender)
{
    // Offline mode is set before the preparation. Unlike the test above there is no reset here:
    // the processor has to come to rest through preparing and restoring alone.
    auto prepare = [] (KorvelProfilerAudioProcessor& p)
    {
        p.setNonRealtime (true);
        p.setPlayConfigDetails (2, 2, 48000.0, 1024);
        p.prepareToPlay (48000.0, 1024);
    };
    auto render = [] (KorvelProfilerAudioProcessor& p)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 1024);
        juce::MidiBuffer midi;
        // 60 blocks of 1024 are 61440 samples, or 1.28 s, which covers the start of three plucks.
        for (int block = 0; block < 60; ++block)
        {
            for (int i = 0; i < 1024; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, pluck (i + 1024 * block));
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 1024);
        }
        return out;
    };
    prepare (processor);
    const auto first = render (processor);
    juce::MemoryBlock state;
    // Saved after the render, so a stage that let its running state leak into the saved values
    // would show up as a difference.
    processor.getStateInformation (state);

    // Both orders occur with hosts. A new processor is built for each, so the second round cannot
    // profit from the first.
    for (const bool restoreFirst : { false, true })
    {
        KorvelProfilerAudioProcessor reopened;
        if (! restoreFirst)
            prepare (reopened);
        reopened.setStateInformation (state.getData(), (int)state.getSize());
        if (restoreFirst)
            prepare (reopened);
        const auto again = render (reopened);
        ASSERT_EQ (again.size(), first.size());
        // At most the last bit of a float sample.
        for (size_t i = 0; i < first.size(); ++i)
            ASSERT_LE (std::abs (again[i] - first[i]),
                       std::numeric_limits<float>::epsilon() * std::max (1.0f, std::abs (first[i])))
                << "sample " << i << (restoreFirst ? ", restored before prepare" : ", restored after prepare");
    }
}

// The README's main job in small: the default program plays a guitar-like signal.
TEST_F (RoutingTest, TheDefaultProgramPlaysEveryPath)
{
    // The numbers are the values getRouting gives for Mono, Mono/Stereo and Stereo. Only the last
    // gets two input channels below.
    const int routes[] = { 0, 1, 2 };
    for (const int route : routes)
    {
        processor.setPlayConfigDetails (route == 2 ? 2 : 1, 2, 48000.0, 128);
        processor.prepareToPlay (48000.0, 128);
        // Lifts any lock first, since a locked routing would win over the one this round asks for.
        processor.storeSessionMetadataValue ("LockedRouting", Variant ("LockedRoutingNone"));
        ASSERT_TRUE (processor
                         .setMetadataValue ("Routing", Variant (route == 0   ? "Mono"
                                                                : route == 1 ? "Mono/Stereo"
                                                                             : "Stereo"))
                         .wasOk());
        processor.reset();
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        double energy = 0.0;
        int phase = 0;
        // 150 blocks of 128 are 19200 samples, or 0.4 s, which stays within the first pluck.
        for (int block = 0; block < 150; ++block)
        {
            for (int i = 0; i < 128; ++i, ++phase)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, pluck (phase));
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                {
                    // Checked before the sample is added up: one NaN would spoil the sum without
                    // telling where it came from.
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << route;
                    energy += (double)buffer.getSample (ch, i) * buffer.getSample (ch, i);
                }
        }
        EXPECT_GT (energy, 1.0) << route;
        // The processor's own count is checked as well as the output samples, so a bad block that
        // it noticed is reported even if the buffer that left it was finite.
        EXPECT_EQ (processor.getNumNonFiniteBlocks(), 0) << route;
        processor.releaseResources();
    }
}

} // namespace

// Every switch that brings a delay or reverb back: the thread that moves it clears nothing, the
// audio thread clears a bounded share per block until every module is silent again.
KORVEL_SLOW ("RoutingTest.SwitchingEffectsOnClearsOnTheAudioThreadInBoundedSteps");
TEST_F (RoutingTest, SwitchingEffectsOnClearsOnTheAudioThreadInBoundedSteps)
{
    // The first value takes the effect out of play and the second brings it back. For a status
    // that is 0 then 1. For a position it is 1 then 0, which moves the effect behind and then in
    // front again.
    const struct
    {
        const char* name;
        int slot;
        float first, second;
    } switches[] = {
        { "Reverb Status", 86, 0.0f, 1.0f },   { "Delay Status", 75, 0.0f, 1.0f },
        { "Reverb Position", 95, 1.0f, 0.0f }, { "Delay Position", 85, 1.0f, 0.0f },
        { "Effects Status", 10, 0.0f, 1.0f },  { "Spaceverb Status", 133, 0.0f, 1.0f },
    };
    Tavrin::TailSpilloverProcessor* modules[] = { &processor.delayPreA,  &processor.delayPreB,  &processor.delayPost,
                                                  &processor.reverbPreA, &processor.reverbPreB, &processor.reverbPost,
                                                  &processor.spaceReverb };
    constexpr int block = 64;
    // The upper limit for one block: all seven modules clearing at their full rate at once. A
    // single call that wiped a whole memory would exceed it.
    const long long share =
        (long long)std::size (modules) * Tavrin::TailSpilloverProcessor::clearSamplesPerSample * block;
    for (const double rate : { 48000.0, 192000.0 })
    {
        processor.setPlayConfigDetails (2, 2, rate, block);
        processor.prepareToPlay (rate, block);
        ASSERT_TRUE (processor.setMetadataValue ("Routing", Variant ("Stereo")).wasOk());
        // Puts the delay, the reverb, the effects section and the space reverb into play, with
        // both positions in front. Each switch below then starts from a running effect and also
        // ends in one.
        for (const auto& [slot, value] : { std::pair { 150, 0.0f },
                                           { 10, 1.0f },
                                           { 85, 0.0f },
                                           { 95, 0.0f },
                                           { 75, 1.0f },
                                           { 86, 1.0f },
                                           { 133, 1.0f } })
            setHostValue (slot, value);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, block);
        // The fixed seed makes the noise the same on each run, so a failure can be repeated.
        juce::Random random (7);
        auto play = [&]
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
            // The counter belongs to the calling thread and keeps growing, so the work of one
            // block is the difference between the readings around it.
            const long long before = Tavrin::DelayClearScope::clearedOnThisThread();
            processor.processBlock (buffer, midi);
            return Tavrin::DelayClearScope::clearedOnThisThread() - before;
        };
        for (const auto& s : switches)
        {
            SCOPED_TRACE (std::string (s.name) + " at " + std::to_string ((int)rate));
            // At 48 kHz these are 24000 / 64 = 375 blocks and at 192 kHz 1500. Without signal in
            // the memories, a missing clear would go unnoticed.
            for (int i = 0; i < (int)rate / 2 / block; ++i)
                play(); // half a second: the memories hold signal

            // A host thread sets the switch, the audio thread routes it in its next block; a
            // flip undone before any block ran would never reach the modules.
            long long clearedThere = 0;
            auto fromHost = [&] (float value)
            {
                std::thread host (
                    [&]
                    {
                        // Read inside the thread, because the counter is kept per thread; outside
                        // it would show the work of the audio side. Joining right after makes the
                        // sum safe to read without a lock.
                        const long long before = Tavrin::DelayClearScope::clearedOnThisThread();
                        setHostValue (s.slot, value);
                        clearedThere += Tavrin::DelayClearScope::clearedOnThisThread() - before;
                    });
                host.join();
            };
            fromHost (s.first);
            play();
            fromHost (s.second);
            EXPECT_EQ (clearedThere, 0);

            auto pending = [&] {
                return std::any_of (std::begin (modules), std::end (modules),
                                    [] (auto* m) { return m->isClearPending(); });
            };
            // The block that routes the switch starts the clear.
            long long cleared = play();
            ASSERT_LE (cleared, share);
            int blocks = 1;
            // A short clear may already be finished within this first block. Either something is
            // still pending or something has been cleared; neither would mean that the switch
            // started nothing.
            EXPECT_TRUE (pending() || cleared > 0);
            while (pending())
            {
                const long long now = play();
                ASSERT_LE (now, share);
                cleared += now;
                // Ends the loop with a failure if a module never finishes. 10000 blocks are 640000
                // samples, more than three seconds even at 192 kHz.
                ASSERT_LT (++blocks, 10000);
            }
            EXPECT_GT (cleared, 0);
        }
    }
}

// Automation of the settings that fade between two engines (the long plate's Time and Pre
// Delay, the microphone moves of the cabinet) follows the value within the host's blocks: an
// offline render in blocks of 7 and one in blocks of 256, both split at each change as a host
// does, agree to rounding.
KORVEL_SLOW ("RoutingTest.FadedSettingsFollowAutomationWhateverTheBlockSize");
TEST_F (RoutingTest, FadedSettingsFollowAutomationWhateverTheBlockSize)
{
    const struct
    {
        const char* name;
        int slot;
    } settings[] = { { "Reverb Time", 90 }, { "Reverb Pre Delay", 89 }, { "Cab Mic Y", 42 }, { "Cab Mic Z", 43 } };
    constexpr double rate = 48000.0;
    constexpr int length = 72000;
    std::vector<float> input ((size_t)length);
    juce::Random random (3);
    // Changes at uneven times, so that fades end inside the coarse blocks and later changes
    // wait for them.
    std::vector<int> changes;
    // The gaps are 2500 to 5499 samples, which gives between 13 and 29 changes over the 1.5 s.
    // Neither a block of 7 nor one of 256 is lined up with them in general.
    for (int at = 1500; at < length; at += 2500 + random.nextInt (3000))
        changes.push_back (at);
    for (int i = 0; i < length; ++i)
        input[(size_t)i] =
            0.3f * std::sin (0.031f * (float)i) * (i % 9000 < 3000 ? 1.0f : 0.2f) + 0.05f * (random.nextFloat() - 0.5f);

    for (const auto& s : settings)
    {
        SCOPED_TRACE (s.name);
        auto render = [&] (int block)
        {
            // A new processor for each render, so neither render inherits fades or memories from
            // the other.
            auto p = std::make_unique<KorvelProfilerAudioProcessor>();
            // Prepared for 256 samples in both renders. The block size then differs in the
            // processBlock calls alone and not in anything sized during preparation.
            p->setPlayConfigDetails (1, 2, rate, 256);
            p->setNonRealtime (true);
            for (const auto& [slot, value] : { std::pair { 10, 1.0f }, { 86, 1.0f }, { 87, 0.8f }, { s.slot, 0.1f } })
                p->getHostParameter (slot)->setValueNotifyingHost (value);
            p->prepareToPlay (rate, 256);
            // Holds the whole left channel and then the whole right one. Appending block by block
            // would order the samples by block size, and the two renders could not be compared
            // index by index.
            std::vector<float> out (2 * (size_t)length);
            juce::MidiBuffer midi;
            size_t next = 0;
            for (int at = 0; at < length;)
            {
                if (next < changes.size() && changes[next] == at)
                {
                    // Gives 0.1, 0.47, 0.84 and 0.41 for the first four changes and stays between
                    // 0.1 and 0.9. It depends on the number of the change alone, so both renders
                    // get the same values.
                    p->getHostParameter (s.slot)->setValueNotifyingHost (0.1f + std::fmod (0.37f * (float)next, 0.8f));
                    ++next;
                }
                // A block ends at the next change at the latest. With blocks of 256 and the first
                // change at 1500, the sixth block starts at 1280 and is cut to 220 samples. The
                // length is at least 1, as a change at the current position has been dealt with
                // just above.
                const int n = std::min ({ block, length - at, next < changes.size() ? changes[next] - at : length });
                juce::AudioBuffer<float> buffer (2, n);
                // The second channel is output alone and has no input copied to it, and a new
                // buffer's content is undefined.
                buffer.clear();
                buffer.copyFrom (0, 0, input.data() + at, n);
                p->processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    std::copy_n (buffer.getReadPointer (c), n, out.data() + (size_t)c * length + at);
                at += n;
            }
            return out;
        };
        const auto fine = render (7), coarse = render (256);
        double signal = 0.0, difference = 0.0;
        for (size_t i = 0; i < fine.size(); ++i)
        {
            signal += (double)coarse[i] * coarse[i];
            difference += ((double)fine[i] - coarse[i]) * ((double)fine[i] - coarse[i]);
        }
        // Rules out two silent renders, which would agree without proving anything, and keeps the
        // division below from dividing by zero.
        ASSERT_GT (signal, 0.0);
        // The energy of the difference relative to that of the signal, in dB. -110 dB is a power
        // ratio of 1e-11. The small constant keeps the logarithm finite: identical renders give
        // -300 dB.
        EXPECT_LT (10.0 * std::log10 (difference / signal + 1e-30), -110.0);
    }
}

// Never prepared, the cabinet stages' rebuild workers still run from construction. Each
// switch to the traced amp has the manager's worker install the default program's pack
// cabinet; destroying the processor frees the manager before the chain while a rebuild may
// still be reading that grid.
TEST (UnpreparedAmpSwitch, TracerAmpBackAndForthThenDestroyLeavesNoRace)
{
    const fs::path folder = installPack ("4x12 Cali V30 - Dyn 57", 1024);
    juce::ScopedJuceInitialiser_GUI juce;
    // The processor lives inside the loop, so it is built and destroyed six times, which gives the
    // threads several chances to meet in an unlucky order.
    for (int run = 0; run < 6; ++run)
    {
        KorvelProfilerAudioProcessor processor;
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE (processor.setMetadataValue ("AmpType", Variant ("TracerAmp")).wasOk());
            ASSERT_TRUE (processor.setMetadataValue ("AmpType", Variant ("KorvelAmp")).wasOk());
        }
        // Ends on the traced amp, so that a cabinet may still be loading when the scope closes.
        // There is no settleCabinets call here, unlike in the cabinet test, because waiting would
        // remove the very overlap this test is after.
        ASSERT_TRUE (processor.setMetadataValue ("AmpType", Variant ("TracerAmp")).wasOk());
        EXPECT_EQ (processor.getCurrentAmpType().toStdString(), "TracerAmp");
    }
    fs::remove (folder / "4x12 Cali V30 - Dyn 57.kvc");
}
