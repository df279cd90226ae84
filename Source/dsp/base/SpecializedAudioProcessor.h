#pragma once

#include <memory>
#include <type_traits>

#include "dsp/base/AlignedBlockBuffer.h"
#include "dsp/base/AudioProcessor.h"
#include "dsp/base/GainRamp.h"

namespace Tavrin
{

// A processor with internal per-channel buffers of sample type T (float or double), sized
// from the maximum block size: 16-byte aligned, a power of two, growing only.
template <typename T>
class BaseSpecializedAudioProcessor : public AudioProcessor
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>, "float or double samples");

public:
    using SampleType = T;

    BaseSpecializedAudioProcessor (int numInputChannels, int numOutputChannels);
    BaseSpecializedAudioProcessor (int numInputChannels, int numOutputChannels, float initialSampleRate);
    ~BaseSpecializedAudioProcessor() override = default;

    // Sizes below 1 are ignored; the buffers grow (even for an unchanged size) before the
    // component's protocol runs.
    void setMaximumBlockSize (int newSize) override;
    void setNumInputChannels (int count) override;
    void setNumOutputChannels (int count) override;

    // Grows every channel buffer to the smallest power of two of at least n samples (zeroed,
    // old contents dropped); never shrinks. False when an allocation failed: the buffers
    // that could not grow keep their old size, and bufferCapacity is the smallest of them.
    bool resizeChannelBuffers (int n);

    int getBufferCapacity() const noexcept { return bufferCapacity; }
    int getNumInputBuffers() const noexcept { return numInputBuffers; }
    int getNumOutputBuffers() const noexcept { return numOutputBuffers; }
    T* getInputBuffer (int channel) noexcept { return inputBuffers[channel].data(); }
    T* getOutputBuffer (int channel) noexcept { return outputBuffers[channel].data(); }

protected:
    std::unique_ptr<AlignedBlockBuffer<T>[]> inputBuffers;
    std::unique_ptr<AlignedBlockBuffer<T>[]> outputBuffers;
    // Where the kernels of the mode being left write while a switch blends (two channels at
    // most, grown with the others).
    AlignedBlockBuffer<T> blendBuffers[2];
    int32_t bufferCapacity = 0;
    int32_t numInputBuffers;
    int32_t numOutputBuffers;

private:
    static bool growSet (std::unique_ptr<AlignedBlockBuffer<T>[]>& set, int32_t& count, int newCount, int capacity);
    void updateCapacity() noexcept;
};

// Answers the entries of the other sample type by converting to T, running the kernel of
// the current mode, and converting back, block by block through the internal buffers.
template <typename T>
class SpecializedAudioProcessor : public BaseSpecializedAudioProcessor<T>
{
public:
    using BaseSpecializedAudioProcessor<T>::BaseSpecializedAudioProcessor;
    ~SpecializedAudioProcessor() override = default;

    // The next call starts in the mode now set, with nothing to blend from: an offline render
    // (an impulse through a copy of the module) wants the mode's own response, not a switch.
    void settleModeSwitch() noexcept
    {
        lastMode = this->getDispatchedMode();
        blend.jumpTo (T (1));
    }

    void processFloatMono (const float* input, float* output, int n) override;
    void processFloatMonoToStereoAlt (const float* input, float* left, float* right, int n) override;
    void processFloatMonoToStereo (const float* input, float* left, float* right, int n) override;
    void processFloatStereo (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                             int n) override;
    void processFloatStereoAlt (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                int n) override;
    void processDoubleMono (const double* input, double* output, int n) override;
    void processDoubleMonoToStereoAlt (const double* input, double* left, double* right, int n) override;
    void processDoubleMonoToStereo (const double* input, double* left, double* right, int n) override;
    void processDoubleStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                              int n) override;
    void processDoubleStereoAlt (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                                 int n) override;

protected:
    // A switch waits for the next call or is under way: the mode being left still sounds.
    bool isSwitchingModes() const noexcept { return ! isSettled (this->getDispatchedMode()); }
    // How long a switch into or out of bypass or mute blends, from the next switch on.
    void setModeBlendSeconds (double seconds) noexcept { blendSeconds = seconds; }

private:
    template <typename U>
    void mono (const U* input, U* output, int n);
    template <typename U>
    void monoToStereo (int configuration, const U* input, U* left, U* right, int n);
    template <typename U>
    void stereo (int configuration, const U* inLeft, const U* inRight, U* outLeft, U* outRight, int n);
    // The largest piece the internal buffers take for a call needing these buffers, 0 when
    // they are missing (no block size set yet, or too few channels).
    int chunkFor (int inputsNeeded, int outputsNeeded) const noexcept;
    // Runs run (mode, outputs) for the dispatched mode into outs. When the mode changed since
    // the last call and one of the two only copies or silences, the old mode's kernels run
    // too, into the blend buffers, and the output moves from theirs to the new over a few
    // milliseconds: a switch never steps the signal, and no state runs twice.
    template <class Run>
    void runBlended (int n, int numOutputs, T* const* outs, Run&& run);

    // Whether a call may go straight to the kernels: no switch waiting or under way.
    bool isSettled (int mode) const noexcept { return mode == lastMode && ! blend.isMoving(); }
    int32_t lastMode = -1; // the mode of the last call, -1 before the first
    int32_t blendFrom = 0;
    double blendSeconds = GainRamp<T>::rampSeconds;
    GainRamp<T> blend;
};

extern template class BaseSpecializedAudioProcessor<float>;
extern template class BaseSpecializedAudioProcessor<double>;
extern template class SpecializedAudioProcessor<float>;
extern template class SpecializedAudioProcessor<double>;

} // namespace Tavrin
