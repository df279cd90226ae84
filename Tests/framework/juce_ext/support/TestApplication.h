/*
 * Provides the application and fixture the bridge tests share. One schema is registered with the
 * host in the constructor and reused for the programs addBank makes, so a parameter index means
 * the same on both sides. Hooks record what they are told in vectors and counters, to be compared
 * afterwards. A bank with a program has to be added before current() is called. The fixture's
 * runBlock sends one block and then, unless told not to, does the pending message-thread work by
 * hand.
 */
#pragma once

#include "core/text/JSON.h"
#include "framework/juce_ext/AudioApplication.h"
#include "framework/midi/MidiLearnHandler.h"

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace BridgeTest
{

using Tavrin::Program;
using Tavrin::ProgramBank;
using Tavrin::String;
using Tavrin::Variant;
using Tavrin::juce_ext::AudioApplication;

inline const Tavrin::AudioApplicationDescriptor& testDescriptor()
{
    // Built once on first use and kept until exit, so the address handed to applications and banks
    // stays valid.
    static Tavrin::AudioApplicationDescriptor d = []
    {
        Tavrin::AudioApplicationDescriptor x (true);
        x.setName ("Bridge Test");
        x.setVersionNumber (20001);
        return x;
    }();
    return d;
}

// The values are indexes into both the schema and the host parameters. numParams must stay last,
// because it also serves as the parameter count.
enum Param
{
    pGain = 0, // -24..6 dB, 1 decimal
    pMode,     // choice A, B, C
    pMix,      // 0..1
    pTime,     // 0..1, the tap target
    numParams
};

// A schema of four parameters and two metadata keys: "Amp" and "MIDI Bindings".
inline Program makeSchema()
{
    Program schema ("Default", numParams, "Bridge Test");
    Tavrin::ParametricComponent::ParameterInfo info;
    info.range = Tavrin::ParameterRange (-24.0f, 6.0f);
    info.decimals = 1;
    info.unit = "dB";
    // Defaults are given normalised: 0.8 along -24 to 6 dB is -24 + 0.8 * 30 = 0 dB on a linear
    // scale.
    schema.insertParameter (pGain, "Gain", info, "", false, 0.8f, 1);

    Tavrin::ParametricComponent::ParameterInfo choice;
    choice.kind = 2;
    choice.labels.add ("A");
    choice.labels.add ("B");
    choice.labels.add ("C");
    // With three labels 0.5 stands for index 1, which is "B".
    schema.insertParameter (pMode, "Mode", choice, "Amp Mode", false, 0.5f, 1);
    schema.addParameter (pMix, "Mix", Tavrin::ParameterRange(), "", true, 0.25f, 2);
    schema.addParameter (pTime, "Time", Tavrin::ParameterRange(), "", false, 0.0f, 1);
    schema.addMetadata ("Amp", Variant ("Clean"));
    schema.addMetadata ("MIDI Bindings", Variant());
    return schema;
}

inline Variant parseJson (const char* text)
{
    Variant v;
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. A
    // text that fails to parse is reported and the test goes on.
    EXPECT_TRUE (Tavrin::JSON::parse (String (text), v).wasOk()) << text;
    return v;
}

// Records every hook; process dispatches MIDI and applies the pGain to the audio.
class TestApplication : public AudioApplication
{
public:
    explicit TestApplication (bool monoInput = false)
        : AudioApplication (
            BusesProperties()
                .withInput ("In", monoInput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo())
                .withOutput ("Out", juce::AudioChannelSet::stereo()),
            &testDescriptor())
        , schema (makeSchema())
    {
        // The schema is a member and so is built after the base class; it can be registered no
        // earlier than in this body.
        registerParameters (schema);
    }

    const Tavrin::AudioApplicationDescriptor* getApplicationDescriptor() const override { return &testDescriptor(); }

    // Banks named with programs named; the first bank becomes current, its first program too.
    void addBank (const char* name, std::initializer_list<const char*> programs, bool select = true)
    {
        // An empty list gives a bank with a name and no program, and returns before begin() would
        // be dereferenced.
        if (programs.size() == 0)
        {
            ProgramBank empty;
            empty.setName (name);
            getProgramBankAggregator().addProgramBank (empty, select);
            return;
        }
        auto it = programs.begin();
        ProgramBank bank (name, Program (*it, schema), &testDescriptor());
        // The first program went into the bank's constructor, so the loop starts at the second.
        for (++it; it != programs.end(); ++it)
            bank.addProgram (Program (*it, schema), false);
        bank.setCurrentProgramIndex (0);
        getProgramBankAggregator().addProgramBank (bank, select);
    }

    void installMidiHandler (const std::filesystem::path& folder)
    {
        const auto file = (folder / "GlobalMidiBindings.kvmb").string();
        // The key has to equal the metadata key in makeSchema: preset bindings are stored in a
        // program just when it has that entry.
        setMidiLearnHandler (new Tavrin::MidiLearnHandler (schema, Tavrin::File (file.c_str()), "MIDI Bindings"));
    }

    // Dereferenced without a check, so there must be a current program.
    Program& current() { return *getProgramBankAggregator().getCurrentProgram(); }
    float hostValue (int index) { return getHostParameter (index)->getValue(); }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        dispatchMidiMessages (midi);
        // Runs after the MIDI has been dispatched. Without a callback the audio is left as it
        // came.
        if (onProcess)
            onProcess (buffer, midi);
    }

    void parameterChanged (int index, float value) override { changes.emplace_back (index, value); }
    void metadataChanged (const String& key, const Variant&) override { metadataKeys.push_back (key.toStdString()); }
    void sessionMetadataChanged (const String& key, const Variant&) override
    {
        sessionKeys.push_back (key.toStdString());
    }
    Tavrin::Result canSetMetadata (const String& key, const Variant& value) override
    {
        // The one refused case, "Amp" set to "Broken", gives tests a predictable failure; other
        // keys and values pass.
        if (key == String ("Amp") && value.isString() && value.getString() == String ("Broken"))
            return Tavrin::Result::fail ("Amp refused");
        return Tavrin::Result::ok();
    }
    void programLoaded() override
    {
        ++loads;
        // The base still has to do its own loading work; the counter is an addition to it.
        AudioApplication::programLoaded();
    }
    void programChanged() override { ++programChanges; }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    Program schema;
    std::vector<std::pair<int, float>> changes;
    std::vector<std::string> metadataKeys, sessionKeys;
    int loads = 0, programChanges = 0;
    std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)> onProcess;
};

// A message manager on this thread and a temporary folder for binding files.
class BridgeFixture : public ::testing::Test
{
protected:
    // Declared first, so JUCE is up before the other members and those of derived fixtures, and
    // shuts down after them.
    juce::ScopedJuceInitialiser_GUI juceInit;
    KorvelTest::TemporaryFolder temporary { "korvel-bridge" };
    std::filesystem::path folder = temporary.path();

    // One block through processBlock with the given MIDI, then the message thread's turn.
    static void runBlock (AudioApplication& app, std::initializer_list<juce::MidiMessage> messages, bool drain = true)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        int t = 0;
        // Messages sit one sample apart, which keeps their order; the 64-sample block has room for
        // 64 of them.
        for (const auto& m : messages)
            midi.addEvent (m, t++);
        app.processBlock (buffer, midi);
        // With drain false the deferred work stays pending, so a test can look at the state in
        // between.
        if (drain)
            app.processPendingMessageThreadWork();
    }
};

} // namespace BridgeTest
