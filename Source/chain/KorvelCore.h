#pragma once

#include <atomic>
#include <cstdint>

#include "chain/KorvelCoreStages.h"
#include "chain/KorvelEq.h"
#include "dsp/base/GainRamp.h"
#include "dsp/base/TemporaryBufferHolder.h"

namespace Tavrin
{

// The modelled amp rig of one channel: seven circuit-modelled stomps, a pre equaliser and
// the amp block (preamp, tone stack, power amp with its level compensation), then a scaled
// copy of its own input. It runs inside the chain's oversampler and is addressed by index:
// 64 slots, of which only 63 ("Direct Dry Level") is declared.
class KorvelCore : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Index
    {
        StompsStatusIndex = 1,
        PreEqStatusIndex = 2,
        AmplifierStatusIndex = 6,
        FirstStompIndex = 7,
        LastStompIndex = 38,
        FirstPreEqIndex = 39,
        LastPreEqIndex = 51,
        PreampGainIndex = 52,
        FirstTonestackIndex = 53,
        TonestackMiddleIndex = 54,
        LastTonestackIndex = 57,
        FirstPowerampIndex = 58,
        LastPowerampIndex = 62,
        DirectDryLevelIndex = 63,
        NumIndices = 64
    };

    enum Stomp
    {
        OD808 = 0,
        BBPreamp,
        DS1,
        Boost33,
        PrecisionDrive,
        HM2,
        MXR6Bands,
        NumStomps
    };

    enum Tonestack
    {
        FMVStack = 0,
        PVStack,
        BaxandallStack,
        NumTonestacks
    };

    static constexpr int numPreamps = 11;
    static constexpr int uberschallPreamp = 5;
    static constexpr int svtPreamp = 9;
    static constexpr int defaultTubeStage = 1; // 6L6

    KorvelCore();
    ~KorvelCore() override;

    void sampleRateChanged (float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    // Not on the audio thread (it allocates and runs 100 ms of silence): the preamps and tube
    // stages settle from rest, as after a rate change, so the amp plays as a freshly prepared
    // one does. While priming is held (an owner not yet prepared) a rate change or this call
    // only marks the amp as due, and releasing the hold primes what is due.
    void primeAmp();
    void holdPriming (bool hold);
    bool isPrimingDue() const noexcept { return primingDue; }
    void processMono (const double* input, double* output, int numSamples) override;
    void parameterChanged (int index, float value) override;

    // The amp block with the amplifier on, and with it off (a plain copy).
    void processAmpBlock (const double* input, double* output, int count);
    void copyThrough (const double* input, double* output, int count);

    // Loads the FMV components of tone-stack model k and selects the FMV stack and column k;
    // a model the FMV stack does not serve changes nothing.
    void applyFMVTonestackPreset (int model);
    // The Peavey stack (fixed components) with its level column.
    void selectPVTonestack() noexcept;
    // The bass amp's Baxandall stack at its standard components, with its level column.
    void applyBaxandallTonestackPreset();
    // Setting threads: the power amp's tube stage, 0 "EL34" to 4 "EL84".
    void selectTubeStage (int index);
    int getTubeStage() noexcept { return CoreStages::tubeStage (*ampStages); }

    // Selection values, written whole by the chain's model choice; a block reads them once.
    std::atomic<int32_t> preampIndex { uberschallPreamp };
    std::atomic<int32_t> tonestackIndex { FMVStack };
    std::atomic<int32_t> powerampIndex { 0 };
    std::atomic<int32_t> levelColumn { 0 };

    KorvelEq& getPreEq() noexcept { return preEq; }
    ProgrammableSpecializedAudioProcessor<double>& getStomp (int index) noexcept
    {
        return CoreStages::stomp (*stompStages, index);
    }
    KorvelPreampModel& getPreamp (int index) noexcept { return CoreStages::preamp (*ampStages, index); }
    BaseIIRFilter<double>& getTonestack (int index) noexcept { return CoreStages::tonestack (*stompStages, index); }
    FMVTonestack& getFMVTonestack() noexcept { return CoreStages::fmvStack (*stompStages); }
    float getTonestackTarget (int stack, int knob) noexcept
    {
        return CoreStages::tonestackTarget (*stompStages, stack, knob);
    }
    KorvelPowerampModel& getPoweramp() noexcept { return CoreStages::poweramp (*ampStages); }
    bool isAmplifierOn() const noexcept { return amplifierOn.load (std::memory_order_relaxed); }
    double getDryGain() const noexcept { return dryGain.load (std::memory_order_relaxed); }
    int getDryBufferSize() const noexcept { return dryBuffer.getSize(); }
    int getDryBufferCapacity() const noexcept { return dryBuffer.getCapacity(); }
    // Samples of silence each preamp stage and tube stage ran at the last rate change.
    int getPrimingLength() const noexcept { return primingLength; }

    // The stomp and its parameter a core index in 7 to 38 drives; false outside.
    static bool stompParameterFor (int index, int& stomp, int& parameter) noexcept;

private:
    void processChunk (const double* input, double* output, int count);

    KorvelEq preEq;
    CoreStages::Stomps* stompStages;
    CoreStages::Amp* ampStages;
    std::atomic<bool> amplifierOn { true };
    std::atomic<double> dryGain { 0.0 };
    TemporaryBufferHolder<double, 1> dryBuffer { 512 };
    // The audio thread's way to the amp's level and to dryGain.
    GainRamp<double> ampLevel, dryLevel { 0.0 };
    int primingLength = 0;
    bool primingHeld = false, primingDue = false;
};

} // namespace Tavrin
