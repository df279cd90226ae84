/*
 * Builds a small gain and mute processor on the framework's AudioApplication. One schema defines
 * the parameters and is reused for the registration, both programs, their bank and the MIDI
 * handler, so indices and names agree throughout. At run time parameterChanged turns normalised
 * values into a gain in dB and a mute flag, and process reads these two atomics for each block.
 */
#include "host/DemoApplication.h"

#include "core/text/JSON.h"
#include "framework/juce_ext/AudioApplication.h"
#include "framework/midi/MidiLearnHandler.h"

namespace Korvel::Host
{

namespace
{
using Tavrin::Program;
using Tavrin::ProgramBank;
using Tavrin::String;
using Tavrin::Variant;

// A function static, because the base class constructor takes its address before any member of the
// derived class exists, and the bank and getApplicationDescriptor() use the same object.
const Tavrin::AudioApplicationDescriptor& demoDescriptor()
{
    static const Tavrin::AudioApplicationDescriptor descriptor = []
    {
        Tavrin::AudioApplicationDescriptor d (true);
        d.setName ("Demo Application");
        d.setVersionNumber (20001);
        return d;
    }();
    return descriptor;
}

Program makeSchema()
{
    Program schema ("Default", 2, "Demo Application");
    Tavrin::ParametricComponent::ParameterInfo gain;
    gain.range = Tavrin::ParameterRange (-24.0f, 12.0f);
    gain.decimals = 1;
    gain.unit = "dB";
    // The default is normalised: 0 dB lies 24 dB above the bottom of a range 36 dB wide, so it is
    // 24/36, about 0.667.
    schema.insertParameter (0, "Gain", gain, "", false, 24.0f / 36.0f, 1);
    Tavrin::ParametricComponent::ParameterInfo mute;
    mute.kind = 2;
    mute.labels.add ("Off");
    mute.labels.add ("On");
    schema.insertParameter (1, "Mute", mute, "", false, 0.0f, 1);
    // Declares the metadata key with an empty value; "Clean" fills it in below, and the MIDI
    // handler is given the same key.
    schema.addMetadata ("MIDI Bindings", Variant());
    return schema;
}

class DemoApplication final : public Tavrin::juce_ext::AudioApplication
{
public:
    DemoApplication()
        : AudioApplication (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo())
                                .withOutput ("Output", juce::AudioChannelSet::stereo()),
                            &demoDescriptor())
    {
        const Program schema = makeSchema();
        registerParameters (schema);

        Program clean ("Clean", schema);
        Variant bindings;
        (void)Tavrin::JSON::parse (
            String (R"({"CC":[{"7":"Gain","Min":0,"Max":1}],"PC":[{"1":"Preset - Next","Min":0,"Max":1}]})"), bindings);
        clean.setMetadataValue ("MIDI Bindings", bindings);
        clean.storeCurrentAsDefaults();
        Program quiet ("Quiet", schema);
        quiet.setParameterRealValue (0, -12.0f);
        quiet.storeCurrentAsDefaults();

        ProgramBank bank ("Factory", schema, &demoDescriptor());
        bank.addProgram (clean, true);
        bank.addProgram (quiet, false);
        // The bank goes in before "Clean" is chosen by name, since it is the bank that brings that
        // program.
        getProgramBankAggregator().addProgramBank (bank, true);
        setCurrentProgram (String ("Clean"), true);

        // No global bindings file: everything the demo binds travels with its programs.
        setMidiLearnHandler (new Tavrin::MidiLearnHandler (schema, Tavrin::File(), "MIDI Bindings"));
        programLoaded();
    }

    const Tavrin::AudioApplicationDescriptor* getApplicationDescriptor() const override { return &demoDescriptor(); }

    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        const auto in = layout.getMainInputChannels();
        const auto out = layout.getMainOutputChannels();
        // Allows mono to mono, mono to stereo and stereo to stereo. At least one input is
        // required, which keeps ins - 1 in process() a valid channel.
        return in >= 1 && in <= 2 && out >= in && out <= 2;
    }

    void parameterChanged (int index, float value) override
    {
        // Reverses the normalisation of the schema's range: 0 gives -24 dB, 1/3 gives -12 dB and 1
        // gives 12 dB. The offset and width must change together with that range.
        if (index == 0)
            gainDb.store (-24.0f + 36.0f * value);
        else if (index == 1)
            muted.store (value >= 0.5f);
    }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // MIDI comes before the gain is read, so a parameter change made during dispatch counts
        // for this block.
        dispatchMidiMessages (midi);
        const int ins = getTotalNumInputChannels();
        // With mono in and stereo out, channel 1 gets a copy of channel 0; otherwise its content
        // would not be the input.
        for (int ch = ins; ch < getTotalNumOutputChannels(); ++ch)
            buffer.copyFrom (ch, 0, buffer, ins - 1, 0, buffer.getNumSamples());
        buffer.applyGain (muted.load() ? 0.0f : juce::Decibels::decibelsToGain (gainDb.load(), -1000.0f));
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

private:
    // The start values match the schema defaults, 0 dB and not muted. Being atomic, they can be
    // set on one thread while process() reads them on another.
    std::atomic<float> gainDb { 0.0f };
    std::atomic<bool> muted { false };
};
} // namespace

std::unique_ptr<juce::AudioProcessor> createDemoApplication() { return std::make_unique<DemoApplication>(); }

} // namespace Korvel::Host
