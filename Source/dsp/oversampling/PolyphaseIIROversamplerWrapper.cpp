/*
 * Runs the inner processors between the up and down resampling of the oversampler and keeps their
 * sample rate, block size and tempo in step with the outer module. The process methods hand the
 * oversampler a callback that leads to runInner, which picks a processor by channel, so the order
 * of adding decides which side it plays. Rate and block size are multiplied by the factor in force
 * wherever they are passed on: when a processor is added, when the factor changes and when the
 * host values change.
 */
#include "dsp/oversampling/PolyphaseIIROversamplerWrapper.h"

#include <algorithm>

namespace Tavrin
{

template <typename T, InstructionSet I>
PolyphaseIIROversamplerWrapper<T, I>::PolyphaseIIROversamplerWrapper (int maximumFactor,
                                                                      const std::vector<OversamplingStage>& stages)
    : Processor (2, 2)
    , oversampler (maximumFactor, stages)
{
}

template <typename T, InstructionSet I>
PolyphaseIIROversamplerWrapper<T, I>::~PolyphaseIIROversamplerWrapper() = default;

template <typename T, InstructionSet I>
void PolyphaseIIROversamplerWrapper<T, I>::addProcessor (Processor* processor)
{
    if (processor == nullptr)
        return;
    // At 48000 Hz and a factor of 4 the processor is set to 192000 Hz, and an outer block of 512
    // becomes 2048.
    processor->setSampleRate (this->getSampleRate() * static_cast<float> (getOversamplingFactor()));
    // One added after the block size was set would otherwise run unprepared until the next change.
    if (this->getMaximumBlockSize() > 0)
        processor->setMaximumBlockSize (this->getMaximumBlockSize() * getOversamplingFactor());
    // Ownership passes even when the array refuses the processor, so a caller must not go on using
    // the pointer without knowing that it was stored.
    if (! processors.add (processor))
        delete processor; // not stored: would otherwise leak
}

template <typename T, InstructionSet I>
void PolyphaseIIROversamplerWrapper<T, I>::setOversamplingFactor (int factor)
{
    // On a false result the inner processors keep the rate and block size they have.
    if (! oversampler.setOversamplingFactor (factor))
        return;
    // Read back from the oversampler, because the factor taken can be lower than the one
    // requested.
    const int f = getOversamplingFactor();
    for (int i = 0; i < processors.size(); ++i)
    {
        processors[i]->setSampleRate (this->getSampleRate() * static_cast<float> (f));
        if (this->getMaximumBlockSize() > 0)
            processors[i]->setMaximumBlockSize (this->getMaximumBlockSize() * f);
    }
}

template <typename T, InstructionSet I>
void PolyphaseIIROversamplerWrapper<T, I>::sampleRateChanged (float newRate)
{
    // Uses the rate passed in, not getSampleRate(), and so does not depend on when the base class
    // stores the new one.
    const float rate = static_cast<float> (getOversamplingFactor()) * newRate;
    for (int i = 0; i < processors.size(); ++i)
        processors[i]->setSampleRate (rate);
}

template <typename T, InstructionSet I>
void PolyphaseIIROversamplerWrapper<T, I>::blockSizeChanged (int newSize)
{
    // The oversampler takes the size at the outer rate, the inner processors the size at the
    // multiplied rate.
    oversampler.prepare (newSize);
    for (int i = 0; i < processors.size(); ++i)
        processors[i]->setMaximumBlockSize (newSize * getOversamplingFactor());
}

template <typename T, InstructionSet I>
void PolyphaseIIROversamplerWrapper<T, I>::reset()
{
    oversampler.reset();
    for (int i = 0; i < processors.size(); ++i)
        processors[i]->requestReset();
}

template <typename T, InstructionSet I>
float PolyphaseIIROversamplerWrapper<T, I>::getProcessingLatency() const
{
    float latency = oversampler.getResamplerLatency();
    // The inner latency counts fast samples, so it is divided by the factor: 12 samples at a
    // factor of 4 add 3 outer samples. Processor 0 alone is asked, so both channels should have
    // equal latency.
    if (processors.size() > 0)
        latency += processors[0]->getLatency() / static_cast<float> (getOversamplingFactor());
    return latency;
}

template <typename T, InstructionSet I>
void PolyphaseIIROversamplerWrapper<T, I>::tempoChanged (float bpm)
{
    // Tempo is not multiplied by the factor, since beats per minute do not depend on the sample
    // rate.
    for (int i = 0; i < processors.size(); ++i)
        if (processors[i]->getTempo() != bpm)
            processors[i]->setTempo (bpm);
}

template <typename T, InstructionSet I>
void PolyphaseIIROversamplerWrapper<T, I>::runInner (int channel, const T* in, T* out, int count)
{
    // A channel without its processor passes through rather than leaving stale samples.
    if (channel < processors.size())
        processors[channel]->processDoubleMono (in, out, count);
    else if (in != out)
        std::copy (in, in + count, out);
}

template <typename T, InstructionSet I>
void PolyphaseIIROversamplerWrapper<T, I>::processMono (const T* input, T* output, int numSamples)
{
    oversampler.processMono (input, output, numSamples,
                             [this] (int channel, const T* in, T* out, int count)
                             { runInner (channel, in, out, count); });
}

template <typename T, InstructionSet I>
void PolyphaseIIROversamplerWrapper<T, I>::processStereo (const T* inLeft, const T* inRight, T* outLeft, T* outRight,
                                                          int numSamples)
{
    // With a single inner processor, channel 1 is only copied at the fast rate, but it still
    // passes through the resampling like the left.
    oversampler.processStereo (inLeft, inRight, outLeft, outRight, numSamples,
                               [this] (int channel, const T* in, T* out, int count)
                               { runInner (channel, in, out, count); });
}

// The member definitions are in this source file, so a further instruction set needs its own
// instantiation here to link.
template class PolyphaseIIROversamplerWrapper<double, InstructionSet::Vector128>;

} // namespace Tavrin
