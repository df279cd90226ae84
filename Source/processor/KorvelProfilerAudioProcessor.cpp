#include "processor/KorvelProfilerAudioProcessor.h"

#include "core/io/FileInputStream.h"
#include "core/io/OutsideFile.h"
#include "core/text/JSON.h"
#include "framework/juce_ext/WindowCaches.h"
#include "framework/midi/MidiLearnHandler.h"
#include "framework/programs/ProgramBank.h"
#include "framework/programs/ProgramBankFiles.h"
#include "framework/properties/PluginProperties.h"
#include "chain/ChainTables.h"
#include "library/PluginGlobalSettings.h"
#include "neural_tracer/training/TonestackModelInfo.h"
#include "processor/DefaultProgram.h"
#include "processor/SharedNames.h"
#include "sharing/KorvelSwapnelImpl.h"

#include <algorithm>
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

std::string pathOf (const Tavrin::File& file) { return file.getFullPathName().toStdString(); }

// Ended training sessions are disposed of on the message thread; without one (a command-line
// host) they go with the next run or the processor.
void postToMessageThread (std::function<void()> task)
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync (std::move (task));
}
} // namespace

//==============================================================================
void LevelMeter::feed (const float* samples, int n) noexcept
{
    // One owner thread feeds; readers only see the stored value.
    const float c = coefficient.load (std::memory_order_relaxed);
    float state = value.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        const float x = std::abs (samples[i]);
        state = x > state ? x : state + (x - state) * c;
    }
    value.store (state, std::memory_order_relaxed);
}

void LevelMeter::setSampleRate (float newRate) noexcept
{
    rate = newRate;
    coefficient.store (Tavrin::EnvelopeDetector<float>::coefficientFor (rate, timeMs), std::memory_order_relaxed);
}

void LevelMeter::setTimeMs (float ms) noexcept
{
    timeMs = ms;
    coefficient.store (Tavrin::EnvelopeDetector<float>::coefficientFor (rate, timeMs), std::memory_order_relaxed);
}

//==============================================================================
// The window until the full editor exists: JUCE's generic one, with the sections the
// processor asks for remembered, and the view state handed back when it closes.
namespace
{
std::atomic<KorvelProfilerAudioProcessor::EditorFactory> editorFactory { nullptr };
} // namespace

// Runs on the message thread what the audio thread leaves for it.
class KorvelProfilerAudioProcessor::WorkTimer final : public juce::Timer
{
public:
    explicit WorkTimer (KorvelProfilerAudioProcessor& p) : owner (p) {}
    void timerCallback() override
    {
        owner.handlePendingAudioThreadWork();
        owner.tellHostOfDisabledParameters();
    }

private:
    KorvelProfilerAudioProcessor& owner;
};

//==============================================================================
KorvelProfilerAudioProcessor::KorvelProfilerAudioProcessor()
    // Both buses start active: a VST3, LV2 or standalone host that keeps a bus as it comes
    // would otherwise play nothing.
    : AudioApplication (BusesProperties()
                            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                            .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                        &korvelDescriptor())
    , previewPlayerOwner (makeTracePreviewPlayer())
    , previewPlayer (*previewPlayerOwner)
    // The binding keeps a reference to the trace manager built next.
    , swapnelManager (std::make_unique<KorvelSwapnelImpl> (neuralTraceManager))
    , neuralTraceManager (
          pathOf (PluginProperties::getUserTracesFolder()), pathOf (PluginProperties::getTracerToneFile()), "zelvtrc",
          [this] (int index, float value) { forwardParameterToPreviewPlayer (index, value); },
          [this] (const String& key, const Variant& value) { applyTraceToPreviewPlayer (key, value); }, &swapnelManager,
          &korvelDescriptor(), postToMessageThread)
    , cabinetManager (makeTraceCabinetManager())
    , ampTraceProgram (neuralTraceManager.getSchemaProgram())
    , stomp1TraceProgram (neuralTraceManager.getSchemaProgram())
    , stomp2TraceProgram (neuralTraceManager.getSchemaProgram())
    , stomp3TraceProgram (neuralTraceManager.getSchemaProgram())
{
    Tavrin::juce_ext::WindowCaches::instanceMade();
    editorViewValues = { juce::var (1),     juce::var (0),    juce::var (""),    juce::var (-1), juce::var (false),
                         juce::var (""),    juce::var (""),   juce::var (false), juce::var (""), juce::var (0),
                         juce::var (false), juce::var (0),    juce::var (false), juce::var (0),  juce::var (""),
                         juce::var (""),    juce::var (false) };
    applyStartupSettings();
    payloadKey = readPayloadKey (PluginGlobalSettings::getDefaultSettingsFile());
    // The user's trace files are kept under the same key. It hides their content from a
    // casual look; anyone with the plug-in can read them, so it is no protection.
    neuralTraceManager.programTextKey = payloadKey.toStdString();

    Program schema = makeHostParameterSchema();
    // Every program and state of ours carries the plug-in's name: a state saved by another
    // processor is told apart by it and refused.
    schema.setModel (korvelDescriptor().getName());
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
        slotValues[(size_t)i].store (schema.getParameter (i).value, std::memory_order_relaxed);
    registerParameters (schema);

    convertLegacyBanks (schema, &korvelDescriptor());
    Tavrin::ProgramBankFiles::loadProgramFiles (getProgramBankAggregator(), PluginProperties::getUserPresetsFolder(),
                                                ".kvup", "Default", schema);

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

    fillBinders();

    upgradeAllProgramBanks();
    setCurrentProgram (String ("Default"), true);
    programLoadedOnce = false;

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        workTimer = std::make_unique<WorkTimer> (*this);
        workTimer->startTimer (10);
    }
}

KorvelProfilerAudioProcessor::~KorvelProfilerAudioProcessor()
{
    // Before any member goes: a timer callback on the wrapper's message thread would reach
    // the modules while another thread destroys them.
    stopMessageThreadTimers (workTimer.get());
    workTimer.reset();
    cancelPendingUpdate();
    // The last instance takes what its windows kept for the process.
    Tavrin::juce_ext::WindowCaches::instanceGone();
}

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

double KorvelProfilerAudioProcessor::getTailLengthSeconds() const
{
    double longestMs = 0.0;
    const Tavrin::AudioProcessor* ringing[] = { &delayPreA,  &delayPreB,  &delayPost,  &reverbPreA,
                                                &reverbPreB, &reverbPost, &spaceReverb };
    for (const auto* module : ringing)
    {
        // A module switched off still rings out what it holds.
        const int mode = module->getEffectiveMode();
        if (mode == Tavrin::ProcessingMode::Active || mode == Tavrin::ProcessingMode::TailSpillover)
            longestMs = std::max (longestMs, module->getTailLengthMs());
    }
    return longestMs / 1000.0;
}

void KorvelProfilerAudioProcessor::setEditorFactory (EditorFactory factory) noexcept { editorFactory.store (factory); }

bool KorvelProfilerAudioProcessor::hasEditor() const { return editorFactory.load() != nullptr; }

juce::AudioProcessorEditor* KorvelProfilerAudioProcessor::createEditor()
{
    auto factory = editorFactory.load();
    if (factory == nullptr)
        return nullptr;
    auto* editor = factory (*this);
    // The window's one timer; its constructor starts none.
    editor->startTimer (33);
    openEditor = editor;
    return editor;
}

KorvelEditorSections* KorvelProfilerAudioProcessor::findEditorSections()
{
    if (testEditor != nullptr)
        return testEditor;
    return dynamic_cast<KorvelEditorSections*> (openEditor.getComponent());
}

//==============================================================================
// Lifecycle

void KorvelProfilerAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    prepared.store (false, std::memory_order_release);
    AudioApplication::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    settleCabinets();
    // Loads fade over 5 ms; a host that has started no block for two blocks' time and 5 ms is
    // taken as stopped.
    audioHold.prepare ((int)std::ceil (sampleRate * 0.005));
    outputRamp.setSampleRate (sampleRate);
    outputRamp.settle();
    const double blockSeconds = maximumExpectedSamplesPerBlock / std::max (sampleRate, 1.0);
    idleMicroseconds.store ((int64_t)(1.0e6 * std::clamp (2.0 * blockSeconds + 0.005, 0.005, 0.25)),
                            std::memory_order_relaxed);
    prepared.store (true, std::memory_order_release);
}

void KorvelProfilerAudioProcessor::releaseProcessingResources() { prepared.store (false, std::memory_order_release); }

void KorvelProfilerAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    AudioApplication::setNonRealtime (isNonRealtime);
    // Offline, every block plays the IRs asked for before it.
    tracer.setNonRealtime (isNonRealtime);
}

void KorvelProfilerAudioProcessor::applyRestoredState (const std::function<void()>& apply)
{
    const LoadScope load (*this);
    apply();
    settleCabinets();
}

void KorvelProfilerAudioProcessor::settleCabinets()
{
    waitForTraceCabinets (*cabinetManager);
    tracer.settleCabinets();
}

void KorvelProfilerAudioProcessor::setSampleRate (float sampleRate)
{
    guitarTuner.setSampleRate (sampleRate);
    noiseGateA.setSampleRate (sampleRate);
    noiseGateB.setSampleRate (sampleRate);
    tracer.setSampleRate (sampleRate);
    tracer.prepareAmp();
    forEachEffectModule ([sampleRate] (Tavrin::AudioComponent& m) { m.setSampleRate (sampleRate); });
    for (auto* meter : { &inputMeterLeft, &inputMeterRight, &outputMeterLeft, &outputMeterRight })
        meter->setSampleRate (sampleRate);
    previewPlayer.setSampleRate (sampleRate);
}

void KorvelProfilerAudioProcessor::setBlockSize (int n)
{
    if (n < 1)
        return;
    guitarTuner.setMaximumBlockSize (n);
    noiseGateA.setMaximumBlockSize (n);
    noiseGateB.setMaximumBlockSize (n);
    tracer.setMaximumBlockSize (n);
    forEachEffectModule ([n] (Tavrin::AudioComponent& m) { m.setMaximumBlockSize (n); });
    previewPlayer.setMaximumBlockSize (n);
}

void KorvelProfilerAudioProcessor::reset()
{
    resetInputPeak();
    guitarTuner.reset();
    noiseGateA.reset();
    noiseGateB.reset();
    tracer.reset();
    forEachEffectModule ([] (Tavrin::AudioComponent& m) { m.reset(); });
    for (auto* meter : { &inputMeterLeft, &inputMeterRight, &outputMeterLeft, &outputMeterRight })
        meter->setValue (0.0f);
    previewPlayer.reset();
    outputRamp.settle();
}

const LevelMeter& KorvelProfilerAudioProcessor::getMeter (int which) const noexcept
{
    switch (which)
    {
        case 0: return inputMeterLeft;
        case 1: return inputMeterRight;
        case 2: return outputMeterLeft;
        default: return outputMeterRight;
    }
}

String KorvelProfilerAudioProcessor::getCurrentAmpType() const
{
    const juce::ScopedLock sl (getModelLock());
    return currentAmpType;
}

Variant KorvelProfilerAudioProcessor::getTracerMetadataValue (const String& key) const
{
    const juce::ScopedLock sl (getModelLock());
    return tracer.getMetadataValue (key);
}

bool KorvelProfilerAudioProcessor::isHostParameterDisabled (int slot) const
{
    if (slot != HostParameter::ampBass && slot != HostParameter::ampMids)
        return false;
    const int knob = slot == HostParameter::ampBass ? 0 : 1;
    const juce::ScopedLock sl (getModelLock());
    if (currentAmpType == String ("TracerAmp"))
    {
        const auto& model = Tavrin::getTonestackModel (ampTraceProgram.hasMetadata ("TonestackModel")
                                                           ? ampTraceProgram.getMetadataEntry ("TonestackModel").value
                                                           : Variant());
        return ! (knob == 0 ? model.hasBass() : model.hasMiddle());
    }
    const Variant model = tracer.getMetadataValue ("TonestackModel");
    return ! Tavrin::ChainTables::modelledTonestackHasKnob (model.isString() ? model.getString() : String(), knob);
}

void KorvelProfilerAudioProcessor::tellHostOfDisabledParameters()
{
    const int slots[] = { HostParameter::ampBass, HostParameter::ampMids };
    bool disabled[2] = {};
    {
        // A load holding the model lock is waited for by the next tick, not by the message thread.
        const juce::ScopedTryLock sl (getModelLock());
        if (! sl.isLocked())
            return;
        for (int k = 0; k < 2; ++k)
            disabled[k] = isHostParameterDisabled (slots[k]);
    }
    // The host hears of it with the model lock free, as of any value.
    for (int k = 0; k < 2; ++k)
        setParameterDisabled (slots[k], disabled[k]);
}

Program KorvelProfilerAudioProcessor::getTraceProgram (int which) const
{
    const juce::ScopedLock sl (getModelLock());
    switch (which)
    {
        case 0: return ampTraceProgram;
        case 1: return stomp1TraceProgram;
        case 2: return stomp2TraceProgram;
        default: return stomp3TraceProgram;
    }
}

//==============================================================================
// Module start-up settings

void KorvelProfilerAudioProcessor::applyStartupSettings()
{
    using Tavrin::ParameterRange;
    using Tavrin::TaperType;
    using Gate = Tavrin::NoiseGate;
    using Delay = Tavrin::FilteredPingPongDelayEffect<double>;
    using Reverb = Tavrin::MultiReverb;
    using Plate = Reverb::LongPlate;
    using Space = Tavrin::SpaceReverbV1;
    for (auto* gate : { &noiseGateA, &noiseGateB })
    {
        gate->setParameterRange (Gate::Threshold, ParameterRange (-90.0f, 0.0f));
        gate->setParameterValue (Gate::Threshold, 0.0f);
        gate->setParameterRange (Gate::Attack, ParameterRange (0.01f, 50.0f));
        gate->setParameterRealValue (Gate::Attack, 5.0f);
        gate->setParameterRange (Gate::Decay, ParameterRange (1.0f, 200.0f));
        gate->setParameterRealValue (Gate::Decay, 10.0f);
        gate->storeCurrentAsDefaults();
    }
    for (auto* delay : { &delayPreA, &delayPreB, &delayPost })
    {
        const float excursion = std::ceil (delay->getSampleRate() * 0.2f / 1000.0f);
        delay->setMaximumModulationDepth (excursion >= 1.0f && excursion < 2.0e9f ? (int)excursion : 0);
        delay->setParameterRange (Delay::DelayTime, ParameterRange (1.0f, 2000.0f));
        delay->setParameterRange (Delay::HpfFrequency, ParameterRange (20.0f, 1000.0f, TaperType::Convex, 9.0f));
        delay->setParameterRange (Delay::LpfFrequency, ParameterRange (1000.0f, 22050.0f, TaperType::Convex, 9.0f));
        delay->setParameterValue (Delay::ModulationType, 0.1f);
        delay->storeCurrentAsDefaults();
    }
    for (auto* reverb : { &reverbPreA, &reverbPreB, &reverbPost })
    {
        reverb->setParameterRange (Reverb::HpfFrequency, ParameterRange (20.0f, 1000.0f));
        reverb->setParameterRange (Reverb::LpfFrequency, ParameterRange (1000.0f, 22050.0f));
        auto& plate = reverb->getCrossfader();
        plate.setParameter (Plate::EarlyLevel, 0.5f);
        plate.setParameter (Plate::Decay, 0.0f);
        plate.setParameter (Plate::Bandwidth, 1.0f);
        plate.setParameter (Plate::Damping, 0.5f);
        plate.setParameter (Plate::DecayDiffusion1, 0.45f);
        reverb->applyStartupHallCoefficients();
        reverb->storeCurrentAsDefaults();
    }
    const std::pair<int, float> space[] = { { Space::EarlyReflections, 0.075f },
                                            { Space::Bandwidth, 0.214f },
                                            { Space::Decay1, 0.938f },
                                            { Space::Decay2, 0.84f },
                                            { Space::Decay3, 0.88f },
                                            { Space::DecayDiffusion, 0.5f },
                                            { Space::Damping, 0.3f },
                                            { Space::Diffusion1, 0.64f },
                                            { Space::Diffusion2, 0.6f },
                                            { Space::Definition, 0.4f },
                                            { Space::Chorus1, 0.973f },
                                            { Space::Chorus2, 0.953f },
                                            { Space::ModFactor, 0.3f },
                                            { Space::ModSpeed, 0.3f },
                                            { Space::OutputNodes, 0.0f } };
    for (const auto& [index, value] : space)
        spaceReverb.setParameterRealValue (index, value);
    spaceReverb.storeCurrentAsDefaults();
    for (auto* meter : { &inputMeterLeft, &inputMeterRight, &outputMeterLeft, &outputMeterRight })
        meter->setTimeMs (200.0f);
    // Properties the chain and the player declare; a refusal leaves their own factor.
    (void)tracer.setMetadataValue ("NeuralTracerInputLevelScalingFactor", Variant (0.5));
    (void)previewPlayer.setMetadataValue ("InputLevelScalingFactor", Variant (0.5));
}

String KorvelProfilerAudioProcessor::readPayloadKey (const Tavrin::File& settingsFile)
{
    // A small JSON object; anything unreadable or too large gives the default key.
    String text;
    if (Tavrin::OutsideFile::readText (settingsFile, 1 << 20, text).failed())
        return defaultPayloadKey;
    Variant root;
    if (! Tavrin::JSON::parseDocument (text, root).wasOk() || ! root.isObject())
        return defaultPayloadKey;
    const Variant& key = root.getProperty ("TracePayloadKey");
    if (! key.isString() || key.getString().isEmpty())
        return defaultPayloadKey;
    return key.getString();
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
    // The unused first row held a level in older programs.
    if (v < 1100)
        program.setParameterValue (HostParameter::unused,
                                   decibelScale (program.getParameter (HostParameter::unused).value));
    if (v < 1400)
    {
        const float c = program.getParameter (HostParameter::chorusRate).value;
        program.setParameterValue (HostParameter::chorusRate, 9.0f * c / (8.0f * c + 1.0f));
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
    // The gates' floor, where the threshold slot switches them off.
    if (std::isnan (value) || value <= -90.0f)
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
