#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/base/AudioComponent.h"

namespace Tavrin
{

// Processing modes and states share one value set.
struct ProcessingMode
{
    enum Value : int32_t
    {
        Active = 10,       // run the kernels
        Bypass = 11,       // copy input to output
        Mute = 12,         // write silence
        MutedTail = 13,    // run the kernels on the input, write silence, for the tail
        TailSpillover = 14 // dry input plus the response to silence, for the tail
    };
};

struct ChannelConfiguration
{
    enum Value : int32_t
    {
        Mono = 0,            // input inputChannelIndex -> output outputChannelIndex
        MonoToStereoAlt = 1, // input inputChannelIndex -> outputs 0 and 1
        MonoToStereo = 2,    // input inputChannelIndex -> outputs 0 and 1
        Stereo = 3,          // inputs 0 and 1 -> outputs 0 and 1
        StereoAlt = 4        // inputs 0 and 1 -> outputs 0 and 1
    };
};

// An audio component placed in a signal chain: channel counts, a channel configuration,
// a tempo, a tail, and a processing mode that decides what the process entries do.
//
// A module writes only its active kernels in the sample type it computes in. The public
// entries reach the kernel of the effective mode (the state when it is not Active, else
// the mode) through a dispatch word that is read and written whole, atomically: the state,
// the mode and the configuration may change on another thread while the audio thread is
// inside a process call, and every call then runs a complete kernel of the old or the new
// mode. The kernel tables themselves are constant.
class AudioProcessor : public AudioComponent
{
public:
    // What the multichannel entries do.
    enum class ChannelsDispatch : uint8_t
    {
        AsMono = 0,
        AsMonoToStereoAlt = 1,
        AsMonoToStereo = 2,
        AsStereo = 3,
        AsStereoAlt = 4,
        CopyChannels = 5,
        ClearChannels = 6
    };

    AudioProcessor (int numInputChannels, int numOutputChannels);
    // Starts at the given rate, with the 250 ms tail counted at that rate.
    AudioProcessor (int numInputChannels, int numOutputChannels, float initialSampleRate);
    ~AudioProcessor() override = default;

    AudioProcessor (const AudioProcessor&) = delete;
    AudioProcessor& operator= (const AudioProcessor&) = delete;

    // Re-expresses the tail at the new rate (keeping its duration), then the component's protocol.
    void setSampleRate (float newRate) override;

    // The process entries. Every kernel accepts the same buffer as input and output.
    virtual void processFloatChannels (const float* const* inputs, float* const* outputs, int numInputs, int numOutputs,
                                       int numSamples);
    virtual void processFloatMono (const float* input, float* output, int numSamples);
    virtual void processFloatMonoToStereoAlt (const float* input, float* left, float* right, int numSamples);
    virtual void processFloatMonoToStereo (const float* input, float* left, float* right, int numSamples);
    virtual void processFloatStereo (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                     int numSamples);
    virtual void processFloatStereoAlt (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                        int numSamples);
    virtual void processDoubleChannels (const double* const* inputs, double* const* outputs, int numInputs,
                                        int numOutputs, int numSamples);
    virtual void processDoubleMono (const double* input, double* output, int numSamples);
    virtual void processDoubleMonoToStereoAlt (const double* input, double* left, double* right, int numSamples);
    virtual void processDoubleMonoToStereo (const double* input, double* left, double* right, int numSamples);
    virtual void processDoubleStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                                      int numSamples);
    virtual void processDoubleStereoAlt (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                                         int numSamples);

    virtual bool supportsChannelConfiguration (int configuration) const;
    // In samples at the processor's rate: the bypass latency when the state or the mode is Bypass.
    virtual float getLatency() const;
    virtual float getProcessingLatency() const { return 0.0f; }
    virtual float getBypassLatency() const { return 0.0f; }

    virtual void tempoChanged (float bpm) {}
    virtual void processingStateWillChange (int newState, bool force) {}
    virtual void processingStateChanged (int newState) {}
    virtual void processingModeWillChange (int newMode) {}
    virtual void processingModeChanged (int newMode) {}
    // The multichannel entries have been chosen anew for this configuration.
    virtual void processDispatchChanged (int configuration) {}
    virtual void setNumInputChannels (int count) {}
    virtual void setNumOutputChannels (int count) {}

#define TAVRIN_DECLARE_KERNELS(T, Suffix)                                                                              \
    virtual void processMono##Suffix (const T* input, T* output, int numSamples);                                      \
    virtual void processMonoToStereoAlt##Suffix (const T* input, T* left, T* right, int numSamples);                   \
    virtual void processMonoToStereo##Suffix (const T* input, T* left, T* right, int numSamples);                      \
    virtual void processStereo##Suffix (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int numSamples);   \
    virtual void processStereoAlt##Suffix (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int numSamples);

    // Active kernels: mono and stereo do nothing; mono to stereo runs mono into the left
    // output and copies it to the right.
    TAVRIN_DECLARE_KERNELS (float, )
    TAVRIN_DECLARE_KERNELS (double, )
    // Write silence.
    TAVRIN_DECLARE_KERNELS (float, Muted)
    TAVRIN_DECLARE_KERNELS (double, Muted)
    // Run the active kernel, write silence, count the tail.
    TAVRIN_DECLARE_KERNELS (float, MutedTail)
    TAVRIN_DECLARE_KERNELS (double, MutedTail)
    // Pass the input and add the active kernel's response to silence, count the tail.
    TAVRIN_DECLARE_KERNELS (float, TailSpillover)
    TAVRIN_DECLARE_KERNELS (double, TailSpillover)
    // Copy the input.
    TAVRIN_DECLARE_KERNELS (float, Bypassed)
    TAVRIN_DECLARE_KERNELS (double, Bypassed)
#undef TAVRIN_DECLARE_KERNELS

    // Unforced, a state change while a tail plays (mode MutedTail or TailSpillover) is stored
    // but takes effect when the tail ends.
    void setProcessingState (int state, bool force);
    void setProcessingMode (int mode);
    // Stores the configuration and, unless the mode is Bypass or Mute, chooses the
    // multichannel entries for it. The value is not checked against supportsChannelConfiguration.
    void setChannelConfiguration (int configuration);
    void setTempo (float bpm);

    // Rebuilds the dispatch from the state, the mode and the configuration.
    void updateProcessDispatch();

    void setTailLength (int samples) noexcept { tailLength.store (samples < 0 ? 0 : samples); }
    // samples = ceil (tailLengthRate * ms / 1000)
    void setTailLengthMs (double milliseconds) noexcept;
    double getTailLengthMs() const noexcept;
    void setPendingMode (int mode) noexcept { pendingMode.store (mode); }
    void setInputChannelIndex (int index) noexcept { inputChannelIndex = index; }
    void setOutputChannelIndex (int index) noexcept { outputChannelIndex = index; }

    int getProcessingState() const noexcept { return processingState.load(); }
    int getProcessingMode() const noexcept { return processingMode.load(); }
    int getEffectiveMode() const noexcept;
    int getChannelConfiguration() const noexcept { return channelConfiguration.load(); }
    int getNumInputChannels() const noexcept { return numInputChannels; }
    int getNumOutputChannels() const noexcept { return numOutputChannels; }
    float getTempo() const noexcept { return tempo; }
    int getTailPosition() const noexcept { return tailPosition.load (std::memory_order_relaxed); }
    int getPendingMode() const noexcept { return pendingMode.load(); }
    int getTailLength() const noexcept { return tailLength.load(); }
    float getTailLengthRate() const noexcept { return tailLengthRate; }
    int getInputChannelIndex() const noexcept { return inputChannelIndex; }
    int getOutputChannelIndex() const noexcept { return outputChannelIndex; }

    // The mode whose kernels the typed entries run, and what the multichannel entries do.
    int getDispatchedMode() const noexcept { return static_cast<int> (dispatch.load() & 0xffu); }
    ChannelsDispatch getChannelsDispatch() const noexcept
    {
        return static_cast<ChannelsDispatch> ((dispatch.load() >> 8) & 0xffu);
    }

    // The typed entries by sample type, for code written once for float and double.
    // configuration picks the alternative kernel (1 or 4) of a channel shape.
    void processMonoEntry (const float* input, float* output, int n) { processFloatMono (input, output, n); }
    void processMonoEntry (const double* input, double* output, int n) { processDoubleMono (input, output, n); }
    void processMonoToStereoEntry (int configuration, const float* input, float* left, float* right, int n)
    {
        if (configuration == ChannelConfiguration::MonoToStereoAlt)
            processFloatMonoToStereoAlt (input, left, right, n);
        else
            processFloatMonoToStereo (input, left, right, n);
    }
    void processMonoToStereoEntry (int configuration, const double* input, double* left, double* right, int n)
    {
        if (configuration == ChannelConfiguration::MonoToStereoAlt)
            processDoubleMonoToStereoAlt (input, left, right, n);
        else
            processDoubleMonoToStereo (input, left, right, n);
    }
    void processStereoEntry (int configuration, const float* inLeft, const float* inRight, float* outLeft,
                             float* outRight, int n)
    {
        if (configuration == ChannelConfiguration::StereoAlt)
            processFloatStereoAlt (inLeft, inRight, outLeft, outRight, n);
        else
            processFloatStereo (inLeft, inRight, outLeft, outRight, n);
    }
    void processStereoEntry (int configuration, const double* inLeft, const double* inRight, double* outLeft,
                             double* outRight, int n)
    {
        if (configuration == ChannelConfiguration::StereoAlt)
            processDoubleStereoAlt (inLeft, inRight, outLeft, outRight, n);
        else
            processDoubleStereo (inLeft, inRight, outLeft, outRight, n);
    }

    template <typename T>
    using MonoKernel = void (AudioProcessor::*) (const T*, T*, int);
    template <typename T>
    using MonoToStereoKernel = void (AudioProcessor::*) (const T*, T*, T*, int);
    template <typename T>
    using StereoKernel = void (AudioProcessor::*) (const T*, const T*, T*, T*, int);

protected:
    // The kernels of the dispatched mode, for T float or double. configuration is 1 or 2
    // for the mono-to-stereo shape and 3 or 4 for the stereo one.
    template <typename T>
    void dispatchMono (const T* input, T* output, int numSamples);
    template <typename T>
    void dispatchMonoToStereo (int configuration, const T* input, T* left, T* right, int numSamples);
    template <typename T>
    void dispatchStereo (int configuration, const T* inLeft, const T* inRight, T* outLeft, T* outRight, int numSamples);
    // The same for the kernels of a given mode (Active to TailSpillover).
    template <typename T>
    void dispatchMonoAs (int mode, const T* input, T* output, int numSamples);
    template <typename T>
    void dispatchMonoToStereoAs (int mode, int configuration, const T* input, T* left, T* right, int numSamples);
    template <typename T>
    void dispatchStereoAs (int mode, int configuration, const T* inLeft, const T* inRight, T* outLeft, T* outRight,
                           int numSamples);

private:
    template <typename T>
    void processChannels (const T* const* inputs, T* const* outputs, int numInputs, int numOutputs, int numSamples);
    template <typename T>
    void runMutedTail (MonoKernel<T> kernel, const T* input, T* output, int numSamples);
    template <typename T>
    void runMutedTail (MonoToStereoKernel<T> kernel, const T* input, T* left, T* right, int numSamples);
    template <typename T>
    void runMutedTail (StereoKernel<T> kernel, const T* inLeft, const T* inRight, T* outLeft, T* outRight,
                       int numSamples);
    template <typename T>
    void runTailSpillover (MonoKernel<T> kernel, const T* input, T* output, int numSamples);
    template <typename T>
    void runTailSpillover (MonoToStereoKernel<T> kernel, const T* input, T* left, T* right, int numSamples);
    template <typename T>
    void runTailSpillover (StereoKernel<T> kernel, const T* inLeft, const T* inRight, T* outLeft, T* outRight,
                           int numSamples);

    // Runs kernel (left block, right block, count) on 32-sample blocks of silence and adds
    // the result into the outputs (right may be null).
    template <typename T, class Kernel>
    void spillOver (T* outLeft, T* outRight, int numSamples, Kernel&& kernel);
    // Counts a call's samples into the tail and switches to the pending mode at its end.
    void advanceTail (int numSamples);
    static ChannelsDispatch channelsDispatchFor (int configuration) noexcept;
    static uint32_t packDispatch (int mode, ChannelsDispatch channels) noexcept
    {
        return static_cast<uint32_t> (mode & 0xff) | (static_cast<uint32_t> (channels) << 8);
    }

    // Kernel set in bits 0-7 (a mode value), ChannelsDispatch in bits 8-15.
    std::atomic<uint32_t> dispatch { packDispatch (ProcessingMode::Active, ChannelsDispatch::ClearChannels) };
    std::atomic<int32_t> processingState { ProcessingMode::Active };
    std::atomic<int32_t> processingMode { ProcessingMode::Active };
    std::atomic<int32_t> channelConfiguration { ChannelConfiguration::Mono };
    int32_t numInputChannels;
    int32_t numOutputChannels;
    float tempo = 120.0f;
    std::atomic<int32_t> tailPosition { 0 };
    std::atomic<int32_t> pendingMode { ProcessingMode::Active };
    std::atomic<int32_t> tailLength { 0 };
    float tailLengthRate;
    int32_t inputChannelIndex = 0;
    int32_t outputChannelIndex = 0;
};

} // namespace Tavrin
