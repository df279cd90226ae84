#pragma once

#include "dsp/base/GainRamp.h"
#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"

#include <atomic>
#include <cstdint>

namespace Tavrin
{

// A module whose echoes or reverberation may ring out when it is switched off: with its
// "Tail Spillover" parameter on, "Status" off (or the outer state going to bypass without
// force) plays the tail, otherwise the module bypasses and clears its memories.
//
// Whenever a tail ends, or the outer state returns, the mode follows "Status" again, so an
// effect that is on never stays bypassed.
//
// Clearing the memories is only asked for (from any thread) and done by the audio thread in
// its next process calls, at most clearSamplesPerSample times the call's length at a time:
// only what was written since the last clear is zeroed, a bypassed module goes on clearing
// while it passes its input, and a module whose kernels would run passes its input too until
// the clear is done, so it starts from silence and no block pays for the whole memory.
//
// A tail plays the input at unity; switched off into its tail or on again while it rings, the
// dry glides between the module's own level and unity over a blend's length.
class TailSpilloverProcessor : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    // Ring samples a module may clear per sample of the call that does it.
    static constexpr long long clearSamplesPerSample = 512;

    TailSpilloverProcessor (const String& name, int parameterCount, int numInputChannels, int numOutputChannels,
                            int spilloverParameterIndex, float initialSampleRate = 44100.0f);

    bool isSpilloverOn() const { return getParameterValue (spilloverIndex) >= 0.5f; }
    bool isStatusParameterOn() const { return getParameterValue (statusParameterIndex) >= 0.5f; }
    // The level the module's kernels give the input when it is on.
    virtual double getDryGain() const noexcept { return 1.0; }
    // The level the input reaches the output with at once: a dry that goes through a delay
    // plays out in the tail by itself.
    virtual double getUndelayedDryGain() const noexcept { return getDryGain(); }

    // The outer state: bypass without force lets the tail ring; the return to active with
    // "Status" on stops a running tail.
    void processingStateWillChange (int newState, bool force) override;

    // Any thread: the memories are cleared before the kernels run again.
    void requestClear() noexcept { clearRequests.fetch_add (1, std::memory_order_acq_rel); }
    bool isClearPending() const noexcept
    {
        return clearRequests.load (std::memory_order_acquire) != clearsServed.load (std::memory_order_acquire);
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
    // Called by the module's parameterChanged for "Status".
    void applyStatusWithSpillover (float value);

    // Audio thread, before the kernels run: the call before passed the input by (bypass, a
    // clear, a tail that rang out on silence, mute), so what the module holds of its recent
    // input is silence or old.
    virtual void inputResumed() {}
    // Audio thread, as a tail takes over from the kernels, before they run on silence for the
    // next n samples of the call: the input they no longer hear (right the left for a mono
    // input) and the glide's gain at each sample, with which the input is added on top of the
    // tail (from below 0 up to 0). A module whose dry comes through a delay plays that input
    // out through it here, fading by -glide. The pointers hold for those n samples only.
    virtual void tailTakesOver (const double* left, const double* right, const double* glide, int n)
    {
        (void)left, (void)right, (void)glide, (void)n;
    }

private:
    // Audio thread, each call: tells inputResumed() when the kernels take up the input again.
    void noteCall (bool holding) noexcept;

    // Audio thread, before a call of n samples: goes on with a pending clear; true when the
    // call must pass its input because the clear is not done and the kernels would run.
    bool holdForClear (int n);
    // A call of the kernels while the dry glides: run (offset, count) on pieces of the call,
    // then the input they heard, times what is left of the glide, goes on top. inRight null
    // for a mono input, outRight null for a mono output.
    template <typename T, class Run>
    void glideDry (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int n, Run&& run);

    const int spilloverIndex;
    // The mode the last call ran in, as far as the input went; a fresh module counts as
    // having heard silence.
    int lastCallMode = ProcessingMode::Active;
    std::atomic<uint32_t> clearRequests { 0 };
    std::atomic<uint32_t> clearsServed { 0 };
    // What the dry has above the level of the mode it plays in, since a switch into or out of
    // a tail; 0 at rest.
    GainRamp<double> dryGlide { 0.0 };
    bool glidingIntoTail = false;
    static constexpr int glidePiece = 256;
    double heard[2][glidePiece] {};
    double glideGains[glidePiece] {};
};

} // namespace Tavrin
