#pragma once

#include <atomic>
#include <memory>

#include "cabinet/convolver/ConvolverDoubleBuffer.h"
#include "cabinet/processor/SpeakerResonanceFilter.h"
#include "dsp/base/ProcessorCrossfader.h"
#include "dsp/base/SpecializedAudioProcessor.h"
#include "dsp/base/TemporaryBufferHolder.h"
#include "dsp/base/TripleBuffer.h"
#include "dsp/delay/DelayMixer.h"
#include "dsp/filters/VicanekFilter.h"

namespace Tavrin
{

template <typename T, InstructionSet I>
class IRCabinetProcessor;

// One miked-cabinet voice: speaker resonance blended with the dry signal, a crossfaded
// delay, gain with polarity, zero-latency convolution with the cabinet IR, high-pass,
// low-pass and output level. Owners write the settings from any setting thread; they reach
// the audio thread whole at the start of the next block. IRs arrive through the convolver
// hand-over.
template <>
class IRCabinetProcessor<float, InstructionSet::Vector128> : public SpecializedAudioProcessor<float>
{
public:
    struct Settings
    {
        float resonance = 0.0f;
        float gain = 1.0f; // magnitude; the polarity is phaseInverted
        bool phaseInverted = false;
        float outputLevel = 1.0f;
        float highPassFrequency = 10.0f;
        float highPassBlend = 1.0f;
        float lowPassFrequency = 22000.0f;
        float lowPassBlend = 1.0f;
        float delayMs = 0.0f;         // the owner's delay
        float distanceDelayMs = 0.0f; // a grid's microphone distance, added to it
        bool delayCrossfade = true;
    };

    // The longest delay the mixers hold without allocating (owner plus distance delay).
    static constexpr float maximumDelayMs = 100.0f;

    IRCabinetProcessor();
    ~IRCabinetProcessor() override = default;

    // Any thread, host automation on the audio thread included: never waits. A setting
    // that finds another writer busy reaches the audio thread by the next block.
    void setResonance (float amount);
    void setGain (float gain);
    void setPhaseInverted (bool inverted);
    void setOutputLevel (float level);
    void setHighPass (float frequency, float blend);
    void setLowPass (float frequency, float blend);
    void setDelay (float milliseconds);
    void setDistanceDelay (float milliseconds);
    void setDelayCrossfadeEnabled (bool enabled);
    void setSettings (const Settings& s);

    // Loading threads: the IR plays from the audio thread's next block on.
    bool loadImpulseResponse (const float* ir, int length, float threshold = 1e-6f)
    {
        return convolvers.load (ir, length, threshold);
    }
    bool loadUnitImpulse() { return convolvers.loadUnitImpulse(); }
    ConvolverDoubleBuffer& getConvolvers() noexcept { return convolvers; }

    // Audio thread: what the last block used.
    const Settings& getAppliedSettings() const noexcept { return applied; }
    int getDelayFadeLength() const noexcept { return delay.getFadeLength(); }
    bool isDelayFading() const noexcept { return delay.isFading(); }
    int getAppliedDelaySamples() noexcept { return delay.getActiveObject().getDelaySamples(); }

    void sampleRateChanged (float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    void processMono (const float* input, float* output, int numSamples) override;
    using AudioProcessor::processMono;

private:
    void applySettings (const Settings& s) noexcept;
    void applyDelay (float totalMs, bool crossfade) noexcept;
    // The setters' fields, in the order of Settings.
    enum Field
    {
        Resonance = 0,
        Gain,
        PhaseInverted,
        OutputLevel,
        HighPassFrequency,
        HighPassBlend,
        LowPassFrequency,
        LowPassBlend,
        DelayMs,
        DistanceDelayMs,
        DelayCrossfade,
        numFields
    };
    void change (int field, float value) noexcept;
    // Brings the named fields (a bit each) of a record up to date from wanted.
    void rebuildSettings (Settings& s, TripleBuffer<Settings>::Parts fields) noexcept;

    SpeakerResonanceFilter<double> resonance;
    ConvolverDoubleBuffer convolvers;
    VicanekFilter<float> highPass;
    VicanekFilter<float> lowPass;
    ProcessorCrossfader<DelayMixer<float>, float> delay;
    TemporaryBufferHolder<float, 1> scratch { 512 };
    TripleBuffer<Settings> settings;
    std::atomic<float> wanted[numFields] {}; // each field as last set, on any thread
    Settings applied;
    float appliedDelayMs = 0.0f;
};

// The voice settings that the cabinets' parameters drive, as a parameter sets them:
// value the proportion, real the value in the parameter's range.
enum class VoiceParameter
{
    Resonance,
    HighPass,
    LowPass,
    Delay,
    Phase,
    LevelDb
};
void applyVoiceParameter (IRCabinetProcessor<float, InstructionSet::Vector128>& voice, VoiceParameter parameter,
                          float value, float real);

// Two voices for two channels with a balance between them. Owners write every setting
// and load every IR into both.
template <typename T, InstructionSet I>
class IRCabinetDualChannelProcessor;

template <>
class IRCabinetDualChannelProcessor<float, InstructionSet::Vector128> : public SpecializedAudioProcessor<float>
{
public:
    using Voice = IRCabinetProcessor<float, InstructionSet::Vector128>;

    IRCabinetDualChannelProcessor();
    ~IRCabinetDualChannelProcessor() override = default;

    Voice& getLeft() noexcept { return *left; }
    Voice& getRight() noexcept { return *right; }
    template <class Fn>
    void forBoth (Fn&& fn)
    {
        fn (*left);
        fn (*right);
    }

    // 0 plays channel 1 alone, 1 channel 2 alone, in the balanced layouts.
    void setBalance (float b) noexcept { balance.store (b, std::memory_order_relaxed); }
    float getBalance() const noexcept { return balance.load (std::memory_order_relaxed); }

    void sampleRateChanged (float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    void processMono (const float* input, float* output, int numSamples) override;
    void processMonoToStereo (const float* input, float* outLeft, float* outRight, int numSamples) override;
    void processStereo (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                        int numSamples) override;
    void processStereoAlt (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                           int numSamples) override;
    using AudioProcessor::processMono;
    using AudioProcessor::processMonoToStereo;
    using AudioProcessor::processStereo;
    using AudioProcessor::processStereoAlt;

private:
    std::unique_ptr<Voice> left, right;
    std::atomic<float> balance { 0.0f };
};

} // namespace Tavrin
