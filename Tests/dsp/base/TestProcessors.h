/*
 * Supplies two small processors whose output shows plainly which kernel ran and with what state.
 * One keeps a history ring per channel that both its kernels read and write, so the mono kernel
 * and the left side of the stereo kernel share one history. The other holds no sample history: its
 * kernels multiply by a gain that arrives through the parameter callback. Public counters are
 * raised inside the overrides, so a test can check the calls as well as the samples.
 */
#pragma once

#include <vector>

#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/base/SpecializedAudioProcessor.h"

namespace Tavrin::test
{

// Delays each channel by `delay` samples: an impulse rings once, `delay` samples later,
// which makes tails easy to see. Records the lengths of its mono kernel calls.
template <typename T>
class DelayProcessor : public SpecializedAudioProcessor<T>
{
public:
    // The delay must be at least 1, because run reads a ring slot and takes the position modulo
    // the delay. Two rings are made whatever the channel counts, one for each side of the stereo
    // kernel.
    DelayProcessor (int delaySamples, int numInputs = 2, int numOutputs = 2)
        : SpecializedAudioProcessor<T> (numInputs, numOutputs)
        , delay (delaySamples)
        , rings { std::vector<T> (static_cast<size_t> (delaySamples), T (0)),
                  std::vector<T> (static_cast<size_t> (delaySamples), T (0)) }
    {
    }

    using AudioProcessor::processMono;
    using AudioProcessor::processStereo;

    void processMono (const T* input, T* output, int n) override
    {
        monoCalls.push_back (n);
        run (0, input, output, n);
    }

    void processStereo (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int n) override
    {
        run (0, inLeft, outLeft, n);
        run (1, inRight, outRight, n);
    }

    void reset() override
    {
        ++resets;
        // The positions can stay where they are: a ring full of zeros reads the same from any
        // slot.
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), T (0));
    }

    std::vector<int> monoCalls;
    int resets = 0;

private:
    void run (int channel, const T* input, T* output, int n)
    {
        auto& ring = rings[channel];
        for (int i = 0; i < n; ++i)
        {
            // The input is read before the output is written, so both may be the same buffer. The
            // slot holds the sample from `delay` steps ago until it is overwritten: with a delay
            // of 2, the input 1, 0, 0 gives 0, 0, 1.
            const T x = input[i];
            output[i] = ring[position[channel]];
            ring[position[channel]] = x;
            position[channel] = (position[channel] + 1) % delay;
        }
    }

    int delay;
    std::vector<T> rings[2];
    int position[2] = { 0, 0 };
};

// Multiplies by the real value of parameter 1 "Gain"; parameter 0 "Status" switches the
// mode. Stereo kernel scales left by gain and right by 2 * gain, so the two are told apart.
class GainModule : public ProgrammableSpecializedAudioProcessor<float>
{
public:
    explicit GainModule (float gain = 0.5f, const String& name = "Gain Module")
        : ProgrammableSpecializedAudioProcessor<float> (name, 2, 2, 2)
    {
        addStatusParameter (1.0f);
        // Here `gain` is the constructor's argument, which hides the member; the member is written
        // only in parameterChanged.
        addParameter (1, "Gain", ParameterRange (0.0f, 1.0f), gain);
        addMetadata ("Colour", Variant ("Red"));
        refreshAll();
    }

    using AudioProcessor::processMono;
    using AudioProcessor::processStereo;

    void processMono (const float* input, float* output, int n) override
    {
        for (int i = 0; i < n; ++i)
            output[i] = input[i] * gain;
    }

    void processStereo (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            outLeft[i] = inLeft[i] * gain;
            outRight[i] = inRight[i] * 2.0f * gain;
        }
    }

    void parameterChanged (int index, float value) override
    {
        // Counts every call, a status change included.
        ++changes;
        if (index == statusParameterIndex)
            applyStatus (value);
        else if (index == 1)
            gain = value;
    }

    void metadataChanged (const String& key, const Variant& value) override { ++metadataChanges; }
    void reset() override { ++resets; }
    void copyStateFrom (const AudioComponent&) override { ++stateCopies; }

    float gain = 0.5f;
    int changes = 0;
    int metadataChanges = 0;
    int resets = 0;
    int stateCopies = 0;
};

} // namespace Tavrin::test
