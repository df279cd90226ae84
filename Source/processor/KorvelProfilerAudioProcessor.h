#pragma once

// The plug-in processor, one class over several files. Where each concern lives:
//   the block and its paths (process, runPathMono/MonoStereo/Stereo, MIDI and tempo on the
//     audio thread)                                       ProcessorLoop.cpp
//   host slots to modules (fillBinders, parameterChanged, routeToModules, the section
//     switches, the delay and reverb places)              ProcessorRouting.cpp
//   pack presets and profiles (loadPackPreset, loadProfile, programLoaded)
//                                                         ProcessorLoading.cpp
//   program and session metadata (applyMetadata, applyRouting, applyTrace, transitions)
//                                                         ProcessorMetadata.cpp
//   MIDI learn (midiLearnRequested, completeLearn, handleMidiMessage)
//                                                         ProcessorLearn.cpp
//   the trace preview player and the trace cabinets' manager, kept out of this header
//                                                         PreviewAndCabinets.cpp
//   construction, preparing, state, programs, trace payloads and the editor
//                                                         KorvelProfilerAudioProcessor.cpp
// The host rows themselves are HostParameterTable.cpp; the order the modules play in is
// docs/signal-flow.md.

#include "chain/KorvelTracer.h"
#include "core/containers/LinkedHashMap.h"
#include "dsp/base/GainRamp.h"
#include "dsp/detectors/EnvelopeDetector.h"
#include "effects/delay/FilteredPingPongDelayEffect.h"
#include "effects/modulation/GuitarDoubler.h"
#include "effects/modulation/ModulationEffects.h"
#include "effects/reverb/MultiReverb.h"
#include "effects/space/SpaceReverbV1.h"
#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "framework/juce_ext/AudioThreadHold.h"
#include "framework/juce_ext/BackgroundJobRegistry.h"
#include "framework/juce_ext/ParameterBinder.h"
#include "library/PluginGlobalSettings.h"
#include "neural_tracer/training/NeuralTraceManager.h"
#include "processor/HostParameterTable.h"
#include "processor/TracePayload.h"
#include "processor/TraceUnits.h"
#include "sharing/SwapnelManager.h"
#include "stomps/dynamics/NoiseGate.h"
#include "stomps/tuner/GuitarTuner.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Korvel
{

class KorvelProfilesManager;

// A level meter the audio thread feeds and any thread reads.
class LevelMeter
{
public:
    static constexpr float defaultTimeMs = 1.0f;

    void feed (const float* samples, int n) noexcept;
    float getValue() const noexcept { return value.load (std::memory_order_relaxed); }
    void setValue (float v) noexcept { value.store (v, std::memory_order_relaxed); }
    void setSampleRate (float rate) noexcept;
    void setTimeMs (float ms) noexcept;
    float getCoefficient() const noexcept { return coefficient.load (std::memory_order_relaxed); }
    float getSampleRate() const noexcept { return rate; }

private:
    float rate = 44100.0f;
    float timeMs = defaultTimeMs;
    std::atomic<float> coefficient { Tavrin::EnvelopeDetector<float>::coefficientFor (44100.0f, defaultTimeMs) };
    std::atomic<float> value { 0.0f };
};

// What an editor offers the processor: its sections and its theme.
class KorvelEditorSections
{
public:
    virtual ~KorvelEditorSections() = default;
    virtual EditorSection getCurrentSection() const = 0;
    virtual void showSection (EditorSection section) = 0;
    virtual void updateTheme() = 0;
};

// The three paths a block runs on, as the "Routing" metadata chooses them: one channel, one
// channel in and two out, two channels.
namespace RoutingPath
{
enum Path : int
{
    mono = 0,
    monoToStereo = 1,
    stereo = 2
};
} // namespace RoutingPath

// The plug-in processor: the signal path (tuner, gates, the chain, delays, reverbs, modulation
// effects, doubler and the trace preview player), its 180 host parameters, program metadata
// and session values, pack presets and profiles, trace payloads and MIDI.
class KorvelProfilerAudioProcessor : public Tavrin::juce_ext::AudioApplication, private juce::AsyncUpdater
{
public:
    KorvelProfilerAudioProcessor();
    ~KorvelProfilerAudioProcessor() override;

    const Tavrin::AudioApplicationDescriptor* getApplicationDescriptor() const override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    // The longest tail of the delays and reverbs that play, from their current settings:
    // lock-free, as hosts ask on the message thread while audio runs.
    double getTailLengthSeconds() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    void parameterChanged (int index, float value) override;
    // The cabinets' rebuilds finish here, before audio flows, so a render starts from the IRs set.
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    // Not while a block runs: the traced amp's cabinet packs asked for are loaded and every
    // cabinet rebuild is done, so the next block plays what the program set.
    void settleCabinets();
    void setSampleRate (float sampleRate) override;
    void setBlockSize (int maximumBlockSize) override;
    void releaseProcessingResources() override;
    void reset() override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    // Metadata and session values.
    Tavrin::Result canSetMetadata (const Tavrin::String& key, const Tavrin::Variant& value) override;
    void metadataChanged (const Tavrin::String& key, const Tavrin::Variant& value) override;
    // Numeric session values: a number outside its range is stored at the nearest end, one
    // that is not finite is refused.
    Tavrin::Result canSetSessionMetadata (const Tavrin::String& key, const Tavrin::Variant& value) override;
    Tavrin::Result setSessionMetadataValue (const Tavrin::String& key, const Tavrin::Variant& value) override;
    void sessionMetadataChanged (const Tavrin::String& key, const Tavrin::Variant& value) override;
    void secondMetadataChanged (const Tavrin::String&, const Tavrin::Variant&) override {}
    static Tavrin::String findTonestackModel (const Tavrin::String& traceTonestack);
    static Tavrin::String findPreviewTonestackModel (const Tavrin::String& traceTonestack);
    static bool isValidProfileReference (const Tavrin::Variant& value);

    // Pack presets and profiles (message thread).
    Tavrin::Result loadPackPreset (const Tavrin::String& packName, const Tavrin::String& presetName,
                                   bool keepCurrentAmp, bool applyHostParameters);
    Tavrin::Result loadProfile (const Tavrin::Program& profile, bool keepCurrentAmp, bool applyHostParameters);
    void programLoaded() override;
    bool isLoadedTraceWithoutCabinet();
    void resetTracerStompParameters();
    // The library that pack presets come from; the installed one unless another is given.
    void setProfilesManager (KorvelProfilesManager* manager) noexcept { profilesManager = manager; }
    // Why the last program load could not find its pack preset, "OK" when it could.
    const Tavrin::Result& getProfileWarning() const noexcept { return profileWarning; }
    // The pack preset schema, with the embedded default program read into it.
    static Tavrin::Program makeDefaultProfile();
    // Why the external IR named for a cabinet (slot 0 or 1) could not be used, saying which
    // (missing, not a regular file, too large, unreadable: the cabinet keeps what it played, the
    // unit impulse at first); empty when it plays or none is named. Not on the audio thread.
    static constexpr int numExternalImpulseResponses = 2;
    Tavrin::String getImpulseResponseProblem (int slot) const;

    // Callbacks of the trace being built (any setting thread).
    void forwardParameterToPreviewPlayer (int index, float value);
    void applyTraceToPreviewPlayer (const Tavrin::String& key, const Tavrin::Variant& value);
    void setPreviewPlayerActive (bool active) noexcept { previewPlayerActive.store (active); }
    bool isPreviewPlayerActive() const noexcept { return previewPlayerActive.load(); }

    // MIDI special actions and the tuner page.
    void onMidiMessageSpecialBinding (const Tavrin::MidiBinding& binding) override;
    // While learning, a control or program change goes to the message thread, which completes
    // the learn; anything else is consumed and learning stays armed.
    void handleMidiMessage (const juce::MidiMessage& message) override;
    void midiLearnRequested (const Tavrin::MidiLearnRequest& request) override;
    // Message thread: completes the learn from one raw message (what the queue hands over).
    void completeLearn (const unsigned char* bytes, int numBytes);
    void syncEditorPage();
    void toggleTunerPage();
    EditorSection getRememberedSection() const noexcept { return rememberedSection; }
    // Message thread: runs the work the audio thread left (tuner toggles, learnt bindings,
    // section switches). A timer calls it; tests may call it directly.
    void handlePendingAudioThreadWork();
    // The editor the processor talks to; the active JUCE editor when it offers sections.
    void setEditorSectionsForTesting (KorvelEditorSections* sections) noexcept { testEditor = sections; }
    // The sixteen binders by member name, for tests that hold the binding tables still.
    std::vector<std::pair<const char*, const Tavrin::ParameterBinder*>> getBindersForTesting() const;

    // Brings programs saved by earlier releases to the scales of today's table.
    Tavrin::Result upgradeProgram (Tavrin::Program& program) override;
    Tavrin::Result upgradeProgramBank (Tavrin::ProgramBank& bank) override;
    // The version of programs on today's scales. Upgrades only ever raise a version; 100
    // marks programs that an earlier scheme had already upgraded.
    static constexpr int32_t currentProgramVersion = 1620;
    static constexpr int32_t upgradedMarkVersion = 100;

    // Trace payloads in the current program's metadata.
    void exportProgramFile (const Tavrin::Program& program, const Tavrin::String& key);
    Tavrin::Variant decodeTracePayload (const Tavrin::String& key);
    void setPayloadKey (const Tavrin::String& key) { payloadKey = key; }
    const Tavrin::String& getPayloadKey() const noexcept { return payloadKey; }
    // The key in the settings file ("TracePayloadKey"), else our default. It ships with the
    // plug-in either way: the payloads are obfuscated, not secret.
    static Tavrin::String readPayloadKey (const Tavrin::File& settingsFile);

    // Value texts of the host parameters.
    static juce::String makeOffOnText (float value, int maximumLength);
    static juce::String makePrePostText (float value, int maximumLength);
    static juce::String makeDecibelText (float value, int maximumLength);
    static juce::String makeTempoDivisionText (float value, int maximumLength);

    // Levels, any thread.
    float getInputPeak() const noexcept { return inputPeak.load (std::memory_order_relaxed); }
    // Starts a new running peak (any thread); returns the peak it ended.
    float resetInputPeak() noexcept { return inputPeak.exchange (0.0f, std::memory_order_relaxed); }
    float getOutputPeak() const noexcept
    {
        return juce::jmax (outputMeterLeft.getValue(), outputMeterRight.getValue());
    }
    const LevelMeter& getMeter (int which) const noexcept;
    // Blocks whose output held values that were not finite.
    int getNumNonFiniteBlocks() const noexcept { return nonFiniteBlocks.load (std::memory_order_relaxed); }
    // Blocks played silent while a state or program loaded on another thread.
    int64_t getNumHeldBlocks() const noexcept { return audioHold.getNumHeldBlocks(); }
    // Times a load or a change took the processor from the audio thread while prepared.
    int64_t getNumHolds() const noexcept { return audioHold.getNumHolds(); }

    float getInputGain() const noexcept { return inputGain.load (std::memory_order_relaxed); }
    float getOutputGain() const noexcept { return outputGain.load (std::memory_order_relaxed); }
    int getRouting() const noexcept { return routing.load (std::memory_order_relaxed); }
    int getParameterSection (int slot) const noexcept;
    // Copies taken under the model lock: a program load on another thread rewrites these.
    Tavrin::String getCurrentAmpType() const;
    Tavrin::Program getTraceProgram (int which) const;
    Tavrin::Variant getTracerMetadataValue (const Tavrin::String& key) const;
    // An amp knob over a stack that has no pot for it (the AC30's has no middle, a traced
    // amp's stack may have fewer tone controls): the window draws it disabled and hosts are
    // told as far as their format lets them. Any thread but the audio thread.
    bool isHostParameterDisabled (int slot) const;
    bool isParameterDisabled (int index) const override { return isHostParameterDisabled (index); }
    // Tells the host when the knobs isHostParameterDisabled names change with the program.
    void tellHostOfDisabledParameters();
    // The sharing service, the trace being built and the traced amps' cabinets, for the pages.
    SwapnelManager& getSwapnelManager() noexcept { return swapnelManager; }
    // The jobs behind progress alerts; stopped and joined before the sharing service goes.
    Tavrin::juce_ext::BackgroundJobRegistry& getBackgroundJobs() noexcept { return backgroundJobs; }
    Tavrin::NeuralTraceManager& getNeuralTraceManager() noexcept { return neuralTraceManager; }
    Tavrin::NeuralTraceCabinetManager& getCabinetManager() noexcept { return *cabinetManager; }

    static constexpr int outputLevelSlot = HostParameter::outputLevel;
    static constexpr float transitionMs = 150.0f;

    // The values the editor keeps here while its window is closed, and where each lives.
    std::array<juce::var, 17> editorViewValues;
    struct EditorView
    {
        static constexpr int editorSection = 0;          // int, the section shown
        static constexpr int traceBrowserFilterMode = 1; // int
        static constexpr int selectedPack = 2;           // text, a pack name or "All packs"
        static constexpr int sidebarSection = 3;         // int, the sidebar's open section, -1 none
        static constexpr int presetBrowserShown = 4;     // bool
        static constexpr int searchText = 5;             // text, the sidebar's search
        static constexpr int tracerViewShown = 7;        // bool
        static constexpr int tracerPageIndex = 9;        // int, the wizard's page
        static constexpr int packFilterMode = 11;        // int, 0 all to 3 favourites
        static constexpr int traceBrowserShown = 12;     // bool
    };
    // True until the sidebar's job has registered the user traces (message thread).
    bool userTracesPending = true;
    // The window comes from the window target, which depends on us: it installs its factory
    // (message thread, before a host asks for a window). Without one there is no window.
    using EditorFactory = Tavrin::juce_ext::AudioApplicationEditor* (*)(KorvelProfilerAudioProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;
    KorvelProfilesManager& getProfilesManager();
    Tavrin::LinkedHashMap<int, TableSettings::ColumnSettings> presetTableSettings, traceTableSettings;
    Tavrin::LinkedHashMap<int, BrowserFilterComponentSettings::ListSettings> presetFilterSettings, traceFilterSettings;
    // The MIDI page's tab (0 Global, 1 Preset); empty until a page was closed.
    juce::var midiSettingsScope;
    // The preset browser's search, the search it set aside and whether its filter panel shows.
    juce::var presetSearchText { juce::String() }, presetStashedSearchText { juce::String() },
        presetFilterPanelShown { false };
    // The same for the trace browser.
    juce::var traceSearchText { juce::String() }, traceStashedSearchText { juce::String() },
        traceFilterPanelShown { false };
    // The modules, for the pages and for tests.
    Tavrin::GuitarTuner guitarTuner;
    Tavrin::NoiseGate noiseGateA, noiseGateB;
    // Its amp primes at the first preparation, not in the constructor.
    Tavrin::KorvelTracer tracer { "Korvel Tracer", Tavrin::KorvelTracer::AmpPriming::WhenPrepared };
    Tavrin::FilteredPingPongDelayEffect<double> delayPreA { "Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f };
    Tavrin::FilteredPingPongDelayEffect<double> delayPreB { "Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f };
    Tavrin::FilteredPingPongDelayEffect<double> delayPost { "Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f };
    Tavrin::MultiReverb reverbPreA { "Multi Reverb" }, reverbPreB { "Multi Reverb" }, reverbPost { "Multi Reverb" };
    Tavrin::SpaceReverbV1 spaceReverb { "Space Reverb V1" };
    Tavrin::GuitarDoubler doubler { "Guitar Doubler" };
    Tavrin::Chorus chorusA { "Chorus" }, chorusB { "Chorus" };
    Tavrin::Flanger flangerA { "Flanger" }, flangerB { "Flanger" };
    Tavrin::Phaser phaserA { "Phaser" }, phaserB { "Phaser" };
    Tavrin::Tremolo tremoloA { "Tremolo" }, tremoloB { "Tremolo" };
    using Module = Tavrin::ProgrammableSpecializedAudioProcessor<double>;
    std::unique_ptr<Module> previewPlayerOwner;
    Module& previewPlayer;

    std::map<int, float> keptCabinetValues;

private:
    class WorkTimer;

    // Message thread: the theme a change on another thread left for it.
    void handleAsyncUpdate() override { applyTheme(); }
    void applyTheme();
    void applyStartupSettings();
    void fillBinders();
    void ensureSectionOn (int sectionSlot, float value);
    // The section slot (3 or 10) that switching this slot on turns on, else 0.
    static int sectionSwitchedBy (int slot) noexcept;
    void routeToModules (int slot, float value);
    // Metadata that the modules follow, and what each value does to them.
    static bool metadataReachesModules (const Tavrin::String& key);
    void applyMetadata (const Tavrin::String& key, const Tavrin::Variant& value);
    // A restored state lands between two blocks and plays its cabinets from the first block
    // on, as a saved one played them. A refused state never gets here: it holds nothing.
    void applyRestoredState (const std::function<void()>& apply) override;
    // Whether a change made on this thread reaches the modules now; else the next blocks take it.
    bool routesAtOnce() const noexcept;
    // A state or program load on this thread holds the audio thread out while it runs (when
    // a host may be playing on another thread).
    struct LoadScope : Tavrin::juce_ext::AudioThreadHold::Scope
    {
        explicit LoadScope (KorvelProfilerAudioProcessor& p);
    };
    // Audio thread, before a block: slots other threads changed since they were last taken.
    void applyChangedSlots (int numSamples);
    void setDelayOrReverbStatus (bool reverbs, float value);
    void setDelayOrReverbPosition (bool reverbs, float value);
    template <class Fn>
    void forEachEffectModule (Fn&& fn);
    void startTransition (Tavrin::AudioProcessor& module);
    void finishTransition (Tavrin::AudioProcessor& module);
    void applyTrace (int which, const Tavrin::Variant& payloadValue);
    void applyRouting (const Tavrin::String& text);
    void runPathMono (float* left, int n);
    void runPathMonoStereo (float* left, float* right, int n);
    void runPathStereo (float* left, float* right, int n);
    void runTwoChannelEffects (float* left, float* right, int n);
    void raiseInputPeak (float blockPeak) noexcept;
    void inputStageOne (float* left, int n);
    void outputStageOne (float* left, int n, bool& nonFinite);
    void outputStageTwo (float* left, float* right, int n, bool& nonFinite);
    void followHostTempo();
    KorvelEditorSections* findEditorSections();
    // The last value each slot reached the modules with, whichever thread set it.
    float hostValue (int slot) const;
    float programValue (int slot);
    void setHostValueNotifying (int slot, float value);

    std::atomic<float> inputGain { 2.0f };
    std::atomic<float> outputGain { 1.0f };
    Tavrin::GainRamp<float> outputRamp; // the audio thread's way to outputGain
    std::atomic<int> routing { RoutingPath::mono };
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<bool> previewPlayerActive { false };
    LevelMeter inputMeterLeft, inputMeterRight, outputMeterLeft, outputMeterRight;

    Tavrin::ParameterBinder tracerBinder, delayBinder, reverbBinder, chorusBinder, flangerBinder, phaserBinder,
        tremoloBinder, spaceReverbBinder, doublerBinder, profileBinder, profileTracerBinder, ampTraceBinder,
        stompTrace1Binder, stompTrace2Binder, stompTrace3Binder, previewTraceBinder;
    std::array<ParameterSection::Code, numHostParameters> parameterSections {};
    // The binders' answer for each slot, as routeToModules asks them.
    struct SlotRoute
    {
        enum Kind : uint8_t
        {
            none,
            delays,
            reverbs,
            space,
            tracer,
            chorus,
            flanger,
            phaser,
            tremolo,
            doubler
        };
        Kind kind = none;
        int target = -1;       // the index in that module
        int tracerTarget = -1; // the tracer's index, for the pedal switches
    };
    std::array<SlotRoute, numHostParameters> slotRoutes {};
    std::array<std::atomic<float>, numHostParameters> slotValues {};
    // One bit per slot changed off the message and audio threads, taken by the next blocks.
    std::array<std::atomic<uint64_t>, (numHostParameters + 63) / 64> changedSlots {};
    int applyCursor = 0; // audio thread

    // Read by setting threads that ask for section switches.
    std::atomic<bool> profileLoadInProgress { false };
    std::atomic<bool> programPushInProgress { false };
    bool programLoadedOnce = false;
    EditorSection rememberedSection = ampSection;

    SwapnelManager swapnelManager;
    Tavrin::juce_ext::BackgroundJobRegistry backgroundJobs;
    Tavrin::NeuralTraceManager neuralTraceManager;
    struct CabinetManagerDeleter
    {
        void operator() (Tavrin::NeuralTraceCabinetManager* manager) const { deleteTraceCabinetManager (manager); }
    };
    std::unique_ptr<Tavrin::NeuralTraceCabinetManager, CabinetManagerDeleter> cabinetManager;

    Tavrin::Program ampTraceProgram, stomp1TraceProgram, stomp2TraceProgram, stomp3TraceProgram;
    Tavrin::String currentAmpType;
    // The cabinets of the traced amp, asked for only while it is the amp (loading a pack
    // starts the cabinet manager's worker and reads a large file).
    std::array<Tavrin::String, 2> internalCabinetNames;
    mutable std::mutex impulseResponseProblemsLock;
    std::array<Tavrin::String, numExternalImpulseResponses> impulseResponseProblems; // under its lock
    void requestInternalCabinets();

    Tavrin::String payloadKey { defaultPayloadKey };
    KorvelProfilesManager* profilesManager = nullptr;
    // The pack library the instances share, taken on first use: it goes with the last of them.
    std::shared_ptr<KorvelProfilesManager> sharedProfiles;
    std::once_flag sharedProfilesTaken;
    Tavrin::Result profileWarning;
    KorvelEditorSections* testEditor = nullptr;
    // The window createEditor made, for the message thread. JUCE's getActiveEditor takes its
    // editor lock, which the window's constructor holds while it reads the session values: a
    // change heard under the model's lock must not take it.
    juce::Component::SafePointer<juce::AudioProcessorEditor> openEditor;

    // Left by the audio thread for the message thread.
    std::atomic<int> pendingTunerToggles { 0 };
    static constexpr int learnQueueSize = 32;
    std::array<std::array<unsigned char, 3>, learnQueueSize> learnMessages {};
    juce::AbstractFifo learnQueue { learnQueueSize };
    bool learningSpecialAction = false;
    std::atomic<bool> pendingStompsSection { false }, pendingEffectsSection { false };
    std::atomic<int> nonFiniteBlocks { 0 };
    static bool isInsideProcess() noexcept;
    // Inside a block the audio thread plays silent while a load holds the processor.
    static bool isInsideHeldBlock() noexcept;
    // This thread ran this instance's last block: its changes between blocks route at once.
    bool isBlockThread() const noexcept;
    std::atomic<uint64_t> blockThread { 0 }; // the serial of that thread, 0 before any block
    // Hosts make plug-ins on their message thread; compared without JUCE's thread-id lock,
    // as section switches run on the audio thread under automation.
    const std::thread::id messageThread = std::this_thread::get_id();
    std::unique_ptr<WorkTimer> workTimer;

    // Between prepareToPlay and releaseResources: a host may play on another thread.
    std::atomic<bool> prepared { false };
    // How long no block must start before a load takes the processor without a fade.
    std::atomic<int64_t> idleMicroseconds { 20000 };
    Tavrin::juce_ext::AudioThreadHold audioHold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvelProfilerAudioProcessor)
};

// The sixteen effect modules, in the order the section switch and the lifecycle use.
template <class Fn>
void KorvelProfilerAudioProcessor::forEachEffectModule (Fn&& fn)
{
    fn (delayPreA);
    fn (delayPreB);
    fn (delayPost);
    fn (reverbPreA);
    fn (reverbPreB);
    fn (reverbPost);
    fn (spaceReverb);
    fn (chorusA);
    fn (chorusB);
    fn (flangerA);
    fn (flangerB);
    fn (phaserA);
    fn (phaserB);
    fn (tremoloA);
    fn (tremoloB);
    fn (doubler);
}

} // namespace Korvel
