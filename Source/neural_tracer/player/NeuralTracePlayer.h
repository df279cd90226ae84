#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "amps/poweramp/DefaultPoweramp.h"
#include "amps/tonestacks/TonestackBank.h"
#include "cabinet/convolver/KorvelIRConvolver.h"
#include "cabinet/stages/KorvelIRPostProcessor.h"
#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/filters/VicanekFilter.h"
#include "neural_tracer/player/AudioPlayerMono.h"
#include "neural_tracer/player/NamModelRunner.h"
#include "neural_tracer/player/SpectrumAccumulator.h"

namespace Tavrin
{

class File;

// Plays one trace: its NAM model through the runner, then the stomp chain (three tone
// filters and a volume curve) or the amp chain (a bank tone stack, the volume curve, the
// power amp's filter, a cabinet and the trace's compensation FIR).
//
// Threads: the audio thread runs the process entries; parameters and metadata come from any
// setting thread; match runs on a worker. A model load builds both channel models and their
// resamplers on the setting thread and hands them over whole (the runner's swap); flags, gains
// and knob values are atomics; knob changes of the tone filters and the power filter are
// applied by the audio thread at the start of its next block. The audio thread only tries
// the process mutex: while matching holds it, the player plays silence.
class NeuralTracePlayer : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameter
    {
        Status = 0,
        Gain,
        Volume,
        TonestackBass,
        TonestackMiddle,
        TonestackTreble,
        PowerampResonance,
        PowerampPresence,
        PowerampLevel,
        CabMicXPosition,
        CabMicYPosition,
        CabMicZPosition,
        CabMicAngle,
        CabResonance,
        CabHPFFrequency,
        CabLPFFrequency,
        NamPlayerGateThreshold,
        NumParameters
    };

    static constexpr int matchWindowSize = 2048;
    static constexpr double matchSampleRate = 44100.0;

    explicit NeuralTracePlayer (const String& name);
    ~NeuralTracePlayer() override;

    void sampleRateChanged (float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    void processMono (const double* input, double* output, int count) override;
    void processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                        int count) override;
    using AudioProcessor::processMono;
    using AudioProcessor::processStereo;
    void parameterChanged (int index, float value) override;
    void metadataChanged (const String& key, const Variant& value) override;
    // Refuses model texts that do not load and compensation data that is not usable, with
    // the old state kept; a model that loads is swapped in here.
    Result canSetMetadata (const String& key, const Variant& value) override;

    // Fits the compensation FIR to the traced hardware (see NeuralTracePlayerMatch.cpp).
    Result match (const File& whiteNoise, const File& processedTracerAudio, const File& unprocessedTracerAudio);

    // The player's volume law: 0 at 0, 0.2 at 0.5, 1 at 1, straight in between.
    static double volumeCurve (double v) noexcept;

    // Observers (tests, the chain's checks).
    int getTonestackSlot() const noexcept { return tonestackSlot.load(); }
    bool tonestackCarriesVolume() const noexcept { return tonestackHasVolume.load(); }
    int getFmvPreset() const noexcept { return fmvPreset.load(); }
    double getInputGain() const noexcept { return inputGain.load(); }
    bool isSilenced() const noexcept { return silenced.load(); }
    bool isStompChainEnabled() const noexcept { return stompChainEnabled.load(); }
    bool isAmpChainEnabled() const noexcept { return ampChainEnabled.load(); }
    bool isCabinetEnabled() const noexcept { return cabinetEnabled.load(); }
    bool isPowerampEnabled() const noexcept { return powerampEnabled.load(); }
    bool isGateEnabled() const noexcept { return gateEnabled.load(); }
    float getGateThresholdDb() const noexcept { return gateThresholdDb.load(); }
    NamModelRunner& getRunner() noexcept { return runner; }
    // Setting threads: the slot of a channel's bank, built now if no selection has built it.
    TonestackBank::Slot& getBankSlot (int channel, int slot);
    KorvelIRPostProcessor<float>& getCabinet (int channel) noexcept
    {
        return channel == 0 ? cabinetLeft : cabinetRight;
    }

private:
    struct Channel;
    // One channel's tone stacks. A slot is built when it is first selected (on a setting
    // thread, under bankMutex, at the bank's rate): the audio thread and the knobs only read
    // the published pointers, and a player plays one slot of 24.
    struct Bank
    {
        std::array<std::unique_ptr<TonestackBank::Slot>, TonestackBank::numSlots> owned; // under bankMutex
        std::array<std::atomic<TonestackBank::Slot*>, TonestackBank::numSlots> live {};
    };
    TonestackBank::Slot& ensureSlot (Bank& bank, int slot);
    template <class Fn>
    void forEachBuiltSlot (Fn&& fn);
    void applyProcessingModeRule();
    void updateCompensationEnabled();
    void applyPendingKnobs() noexcept;
    void runChain (int channel, double* block, int count) noexcept;
    void loadCompensation (const Variant& value);
    void selectTonestack (const String& value);
    void setInputGainFrom (float gainReal, double factor);
    Result loadModelText (const String& text);
    // A stored region fraction, 0 to 1.
    double numberOfMetadata (const char* key) const;

    NamModelRunner runner { NamModelRunner::copied }; // no resamplers without a trace
    Bank tonestackBankLeft, tonestackBankRight;
    std::mutex bankMutex;      // setting and preparing threads: slot builds and rate changes
    float bankRate = 44100.0f; // under bankMutex
    // The tone knobs (Volume, Bass, Middle, Treble) as last set, and whether each ever left
    // 0.5: a slot built later starts where one built with the player would stand.
    std::atomic<float> toneKnobValues[4] { { 0.5f }, { 0.5f }, { 0.5f }, { 0.5f } };
    std::atomic<bool> toneKnobMoved[4] {};
    VicanekFilter<double> bassFilter[2];
    VicanekFilter<double> middleFilter[2];
    VicanekFilter<double> trebleFilter[2];
    DefaultPowerampFilterOnly powerampFilters[2];
    KorvelIRPostProcessor<float> cabinetLeft, cabinetRight;
    KorvelIRConvolver<float> compensationLeft { true }, compensationRight { true };
    std::vector<float> floatIn, floatOut;

    std::atomic<double> inputGain { 1.0 };
    std::atomic<double> inputLevelScalingFactor { 1.0 };
    std::atomic<int> tonestackSlot { 0 };
    std::atomic<int> fmvPreset { 3 };
    std::atomic<bool> tonestackHasVolume { true };
    std::atomic<double> volume { 0.5 };
    std::atomic<bool> powerampEnabled { true };
    std::atomic<bool> cabinetEnabled { true };
    std::atomic<bool> stompChainEnabled { false };
    std::atomic<bool> ampChainEnabled { true };
    std::atomic<bool> silenced { false };
    std::atomic<bool> previewRaw { false };
    std::atomic<bool> gateEnabled { false };
    std::atomic<float> gateThresholdDb { -92.0f };

    // Knob values for the audio thread: tone filter gains (linear) and power filter knobs,
    // each set with a new version number.
    std::atomic<float> toneGains[3] { { 1.0f }, { 1.0f }, { 1.0f } };
    std::atomic<float> powerampKnobs[3] { { 0.5f }, { 0.5f }, { 0.5f } };
    std::atomic<uint32_t> knobVersion { 1 };
    uint32_t appliedKnobVersion = 0; // audio thread

    std::mutex loadMutex; // setting threads: model loads and checks
    String checkedModelText;

    AudioPlayerMono<double> matchPlayers[2];
    // Built by the first match (their transforms are planned then).
    std::unique_ptr<SpectrumAccumulator<double>> matchSpectra[2];
    std::mutex processMutex;
};

} // namespace Tavrin
