#pragma once

#include "core/Uncopyable.h"
#include "core/containers/OwnedPointersArray.h"
#include "dsp/base/SpecializedAudioProcessor.h"
#include "dsp/oversampling/PolyphaseIIROversampler.h"

namespace Tavrin
{

// A module that runs its inner processors at F times its own rate (F = 1, 2, 4 or 8)
// through cascaded 2x half-band stages. Processor 0 takes the mono signal or the left
// channel, processor 1 the right channel; both are owned.
template <typename T, InstructionSet I = InstructionSet::Vector128>
class PolyphaseIIROversamplerWrapper : public SpecializedAudioProcessor<T>, private Uncopyable
{
    static_assert (std::is_same_v<T, double>, "the oversampler computes in double");

public:
    using Processor = SpecializedAudioProcessor<T>;

    explicit PolyphaseIIROversamplerWrapper (
        int maximumFactor = 8, const std::vector<OversamplingStage>& stages = defaultOversamplingStages());
    ~PolyphaseIIROversamplerWrapper() override;

    // Takes ownership; the processor runs at the wrapper's rate times the factor.
    void addProcessor (Processor* processor);
    int getNumProcessors() const noexcept { return processors.size(); }
    Processor* getProcessor (int index) const noexcept { return processors[index]; }

    // Requests outside 1, 2, 4 or 8 (or above the maximum) take the nearest lower factor.
    void setOversamplingFactor (int factor);
    int getOversamplingFactor() const noexcept { return oversampler.getOversamplingFactor(); }
    int getMaximumOversamplingFactor() const noexcept { return oversampler.getMaximumOversamplingFactor(); }

    void sampleRateChanged (float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    float getProcessingLatency() const override;
    void tempoChanged (float bpm) override;

    using Processor::processMono;
    using Processor::processStereo;
    void processMono (const T* input, T* output, int numSamples) override;
    void processStereo (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int numSamples) override;

private:
    void runInner (int channel, const T* in, T* out, int count);

    PolyphaseIIROversampler<T, I> oversampler;
    OwnedPointersArray<Processor> processors;
};

extern template class PolyphaseIIROversamplerWrapper<double, InstructionSet::Vector128>;

} // namespace Tavrin
