#include "processor/KorvelProfilerAudioProcessor.h"

#include "core/text/JSON.h"
#include "framework/midi/MidiLearnHandler.h"
#include "framework/programs/ProgramBank.h"
#include "framework/programs/ProgramBankFiles.h"
#include "framework/properties/PluginProperties.h"
#include "processor/DefaultProgram.h"
#include "processor/SharedNames.h"

#include <cmath>

namespace Korvel
{

namespace
{
using Tavrin::Program;
using Tavrin::String;
using Tavrin::Variant;

const Tavrin::AudioApplicationDescriptor& korvelDescriptor()
{
    // The plug-in's own descriptor: banks and program files are tagged with it.
    return PluginProperties::getInstance();
}

constexpr const char* corePackName = "Korvel Pell Core";

juce::File toJuce (const Tavrin::File& file)
{
    return juce::File (juce::String::fromUTF8 (file.getFullPathName().toRawUTF8()));
}

// Banks of the older layout become user preset files; the converted folder is kept beside
// them under the first free name "Banks (Legacy)", "Banks (Legacy)(2)" and so on, so a failed
// rename leaves it in place and nothing is overwritten.
void convertLegacyBanks (const Program& schema, const Tavrin::AudioApplicationDescriptor* descriptor)
{
    const Tavrin::File banks = PluginProperties::getInstance().getBanksFolder();
    if (banks.getFullPathName().getNumBytesAsUTF8() == 0 || ! banks.isDirectory())
        return;
    if (! Tavrin::ProgramBankFiles::createProgramFiles (banks, ".bank", PluginProperties::getUserPresetsFolder(),
                                                        "kvup", schema, descriptor))
        return;
    const juce::File folder = toJuce (banks);
    const juce::String base = folder.getFileName() + " (Legacy)";
    juce::File target = folder.getSiblingFile (base);
    for (int n = 2; target.exists(); ++n)
        target = folder.getSiblingFile (base + "(" + juce::String (n) + ")");
    folder.moveFileTo (target);
}

String base64Of (const String& text)
{
    return String (juce::Base64::toBase64 (text.toRawUTF8(), (size_t)text.getNumBytesAsUTF8()).toStdString());
}

float outputGainOf (float normalised)
{
    const auto& row = hostParameterTable()[KorvelProfilerAudioProcessor::outputLevelSlot];
    const float db = row.minimum + (row.maximum - row.minimum) * juce::jlimit (0.0f, 1.0f, normalised);
    return juce::Decibels::decibelsToGain (db);
}
} // namespace

KorvelProfilerAudioProcessor::KorvelProfilerAudioProcessor()
    : AudioApplication (BusesProperties()
                            .withInput ("Input", juce::AudioChannelSet::stereo())
                            .withOutput ("Output", juce::AudioChannelSet::stereo()),
                        &korvelDescriptor())
{
    Program schema = makeHostParameterSchema();
    currentAmpType = schema.getMetadataEntry ("AmpType").value.getString();

    // The embedded program names 145 of the slots: their values become the host defaults.
    Variant json;
    // Our own compiled-in text, tested to parse: its results are not checked at start-up.
    (void)Tavrin::JSON::parse (String (defaultProgramText), json);
    (void)schema.fromJSON (json);
    for (int i = 0; i < schema.getNumParameters(); ++i)
        schema.setParameterDefaultValue (i, schema.getParameter (i).value);

    const String presetName = schema.getName();
    schema.addMetadata ("ProfileReference", Variant (base64Of (corePackName) + "|" + base64Of (presetName)));
    schema.addMetadata ("ProfileName", Variant (presetName));
    schema.addMetadata ("ProfilePack", Variant (corePackName));
    schema.setName ("Default");

    for (int i = 0; i < numHostParameters; ++i)
        hostValues[(size_t)i].store (schema.getParameter (i).value);
    registerParameters (schema);

    convertLegacyBanks (schema, &korvelDescriptor());
    Tavrin::ProgramBankFiles::loadProgramFiles (getProgramBankAggregator(), PluginProperties::getUserPresetsFolder(),
                                                ".kvup", "Default", schema);

    // A missing or broken bindings file leaves the global bindings empty until one is learned.
    auto* handler =
        new Tavrin::MidiLearnHandler (schema, PluginProperties::getGlobalMidiBindingsFile(), "MIDI Bindings");
    // A missing or bad bindings file leaves the global bindings empty, as on a fresh install.
    (void)handler->loadBindings (PluginProperties::getGlobalMidiBindingsFile());
    setMidiLearnHandler (handler);

    storeSessionMetadataValue ("InputLevel", Variant (0.5));
    storeSessionMetadataValue ("GUIScalingFactor", Variant ((double)0.93f));
    storeSessionMetadataValue ("ShowProfilePackImage", Variant (true));
    storeSessionMetadataValue ("GUITheme", Variant ("Dark"));
    storeSessionMetadataValue ("LockedRouting", Variant ("LockedRoutingNone"));
    storeSessionMetadataValue ("SectionLockStomps", Variant (false));
    storeSessionMetadataValue ("SectionLockEq", Variant (false));
    storeSessionMetadataValue ("SectionLockEffects", Variant (false));
    storeSessionMetadataValue ("TunerMute", Variant (false));
    storeSessionMetadataValue ("TunerFrequency", Variant (440.0));
    storeSessionMetadataValue ("TunerSensitivity", Variant (0.5));
    storeSessionMetadataValue ("MiniTunerStatus", Variant (false));

    upgradeAllProgramBanks();
    setCurrentProgram (String ("Default"), true);
    programLoaded();
    programLoadedOnce = false;
}

KorvelProfilerAudioProcessor::~KorvelProfilerAudioProcessor() = default;

const Tavrin::AudioApplicationDescriptor* KorvelProfilerAudioProcessor::getApplicationDescriptor() const
{
    return &korvelDescriptor();
}

bool KorvelProfilerAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto in = layout.getMainInputChannels();
    const auto out = layout.getMainOutputChannels();
    return in >= 1 && in <= 2 && out >= 1 && out <= 2;
}

juce::AudioProcessorEditor* KorvelProfilerAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void KorvelProfilerAudioProcessor::parameterChanged (int index, float value)
{
    if (index >= 0 && index < numHostParameters)
        hostValues[(size_t)index].store (value, std::memory_order_relaxed);
}

void KorvelProfilerAudioProcessor::setSampleRate (float sampleRate)
{
    outputGain.reset ((double)sampleRate, 0.02);
    outputGain.setCurrentAndTargetValue (outputGainOf (hostValues[outputLevelSlot].load()));
}

void KorvelProfilerAudioProcessor::reset()
{
    outputGain.setCurrentAndTargetValue (outputGainOf (hostValues[outputLevelSlot].load()));
}

void KorvelProfilerAudioProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    dispatchMidiMessages (midiMessages);

    const int n = buffer.getNumSamples();
    const int ins = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    if (n <= 0 || outs <= 0)
        return;

    // Mono path: the first input is metered and reaches every output.
    float inPeak = 0.0f;
    if (ins > 0)
    {
        const float* data = buffer.getReadPointer (0);
        for (int i = 0; i < n; ++i)
            if (std::isfinite (data[i]))
                inPeak = juce::jmax (inPeak, std::abs (data[i]));
    }
    else
        buffer.clear();
    inputPeak.store (inPeak, std::memory_order_relaxed);
    for (int ch = 1; ch < outs; ++ch)
        buffer.copyFrom (ch, 0, buffer, 0, 0, n);

    outputGain.setTargetValue (outputGainOf (hostValues[outputLevelSlot].load (std::memory_order_relaxed)));
    if (outputGain.isSmoothing())
    {
        auto* const* channels = buffer.getArrayOfWritePointers();
        for (int i = 0; i < n; ++i)
        {
            const float g = outputGain.getNextValue();
            for (int ch = 0; ch < outs; ++ch)
                channels[ch][i] *= g;
        }
    }
    else
        buffer.applyGain (0, n, outputGain.getTargetValue());

    // A value that is not finite would reach the host: the whole block goes silent and the
    // processing starts again from rest.
    bool finite = true;
    for (int ch = 0; ch < outs && finite; ++ch)
    {
        const float* data = buffer.getReadPointer (ch);
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += (double)data[i];
        finite = std::isfinite (sum);
    }
    if (! finite)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, n);
        reset();
        nonFiniteBlocks.fetch_add (1, std::memory_order_relaxed);
    }

    float outPeak = 0.0f;
    for (int ch = 0; ch < outs; ++ch)
        outPeak = juce::jmax (outPeak, buffer.getMagnitude (ch, 0, n));
    outputPeak.store (outPeak, std::memory_order_relaxed);
}

namespace
{
// A stored linear gain 2p as a level from -24 to +24 dB.
float decibelScale (float p)
{
    const float d = 20.0f * std::log10 (2.0f * p);
    if (d >= 24.0f)
        return 1.0f;
    if (! (d > -24.0f))
        return 0.0f;
    return (d + 24.0f) / 48.0f;
}
} // namespace

Tavrin::Result KorvelProfilerAudioProcessor::upgradeProgram (Program& program)
{
    const int32_t v = program.getVersion();
    if (v == upgradedMarkVersion || v >= currentProgramVersion || program.getNumParameters() <= outputLevelSlot)
        return Tavrin::Result::ok();
    if (v < 1100)
        program.setParameterValue (0, decibelScale (program.getParameter (0).value));
    if (v < 1400)
    {
        const float c = program.getParameter (97).value;
        program.setParameterValue (97, 9.0f * c / (8.0f * c + 1.0f));
    }
    program.setParameterValue (outputLevelSlot, decibelScale (program.getParameter (outputLevelSlot).value));
    program.storeCurrentAsDefaults();
    program.setVersion (currentProgramVersion);
    return Tavrin::Result::ok();
}

Tavrin::Result KorvelProfilerAudioProcessor::upgradeProgramBank (Tavrin::ProgramBank& bank)
{
    for (int i = 0; i < bank.getNumPrograms(); ++i)
        (void)upgradeStoredProgram (bank.getProgram (i)); // a program that cannot be upgraded stays as it was
    return Tavrin::Result::ok();
}

void KorvelProfilerAudioProcessor::exportProgramFile (const Program& program, const String& key)
{
    Variant json;
    program.toJSON (json);
    String payload;
    if (TracePayload::encode (Tavrin::JSON::toString (json), payloadKey, payload).wasOk())
        (void)setMetadataValue (key, Variant (payload));
}

Variant KorvelProfilerAudioProcessor::decodeTracePayload (const String& key)
{
    Variant program;
    const Variant& value = getMetadataValue (key);
    if (value.isString())
        (void)TracePayload::decode (value.getString(), payloadKey, program); // failure: a null program
    return program;
}

juce::String KorvelProfilerAudioProcessor::makeOffOnText (float value, int) { return value < 0.5f ? "Off" : "On"; }

juce::String KorvelProfilerAudioProcessor::makePrePostText (float value, int) { return value < 0.5f ? "Pre" : "Post"; }

juce::String KorvelProfilerAudioProcessor::makeDecibelText (float value, int)
{
    if (std::isnan (value) || value <= -92.0f)
        return "OFF";
    return juce::String (value, 1) + " dB";
}

juce::String KorvelProfilerAudioProcessor::makeTempoDivisionText (float value, int)
{
    const auto& names = tempoNoteValueNames();
    const float index = std::isfinite (value) ? std::nearbyint (value) : 0.0f;
    return names[juce::jlimit (0, names.size() - 1, (int)index)];
}

} // namespace Korvel
