#pragma once

#include "dsp/base/AlignedBlockBuffer.h"
#include "dsp/oversampling/PolyphaseIIR2XResampler.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Tavrin
{

// Cascade of 2x half-band stages around an inner process. The inner process is any callable
// inner(int channel, const T* in, T* out, int count) run at F times the base rate.
template <typename T, InstructionSet I = InstructionSet::Vector128>
class PolyphaseIIROversampler
{
public:
    using Upsampler = PolyphaseIIR2XUpsampler<T, I>;
    using Downsampler = PolyphaseIIR2XDownsampler<T, I>;

    explicit PolyphaseIIROversampler (int maximumFactor = 8,
                                      const std::vector<OversamplingStage>& stages = defaultOversamplingStages());
    ~PolyphaseIIROversampler();

    PolyphaseIIROversampler (const PolyphaseIIROversampler&) = delete;
    PolyphaseIIROversampler& operator= (const PolyphaseIIROversampler&) = delete;

    int getMaximumOversamplingFactor() const noexcept { return maxOversamplingFactor; }
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }
    int getNumStages() const noexcept { return numStages; }
    int getStageBufferCapacity() const noexcept { return stageBufferCapacity; }

    // The nearest usable factor at or below the request: a power of two from 1 up to the
    // maximum the stages allow.
    int clampFactor (int factor) const noexcept;

    // Returns true when the factor changed; the resampler states are then cleared.
    bool setOversamplingFactor (int factor);

    // Grows the work buffers for blocks of up to maximumBlockSize base-rate samples. When
    // memory runs out the buffers are dropped and oversampled processing writes silence.
    bool prepare (int maximumBlockSize);
    void reset();

    // Latency of the resampler cascade at the current factor, in base-rate samples.
    float getResamplerLatency() const noexcept;

    Upsampler& getUpsampler (int stage) noexcept { return *upsamplers[static_cast<size_t> (stage)]; }
    Downsampler& getDownsampler (int stage) noexcept { return *downsamplers[static_cast<size_t> (stage)]; }

    template <typename Inner>
    void processMono (const T* in, T* out, int count, Inner&& inner)
    {
        processChannel (0, in, out, count, inner);
    }

    template <typename Inner>
    void processStereo (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int count, Inner&& inner)
    {
        processChannel (0, inLeft, outLeft, count, inner);
        processChannel (1, inRight, outRight, count, inner);
    }

private:
    enum Buffer
    {
        upsampledLeft,
        upsampledRight,
        processedLeft,
        processedRight,
        numBufferKinds
    };

    T* buffer (int kind, int stage) noexcept { return stageBuffers[kind][static_cast<size_t> (stage)].data(); }

    template <typename Inner>
    void processChannel (int channel, const T* in, T* out, int count, Inner& inner)
    {
        if (oversamplingFactor == 1)
        {
            inner (channel, in, out, count);
            return;
        }
        if (stageBufferCapacity <= 0)
        {
            std::fill (out, out + count, T (0));
            return;
        }
        // Longer blocks than the buffers were sized for go through in pieces; the stages keep
        // their state between calls, so the result is the same.
        for (int done = 0; done < count;)
        {
            const int n = std::min (count - done, stageBufferCapacity);
            recurse (channel, in + done, out + done, n, oversamplingFactor, 0, inner);
            done += n;
        }
    }

    template <typename Inner>
    void recurse (int channel, const T* in, T* out, int count, int factor, int stage, Inner& inner)
    {
        T* up = buffer (channel == 0 ? upsampledLeft : upsampledRight, stage);
        T* processed = buffer (channel == 0 ? processedLeft : processedRight, stage);
        upsamplers[static_cast<size_t> (stage)]->process (channel, in, up, count);
        if (factor == 2)
            inner (channel, static_cast<const T*> (up), processed, 2 * count);
        else
            recurse (channel, up, processed, 2 * count, factor / 2, stage + 1, inner);
        downsamplers[static_cast<size_t> (stage)]->process (channel, processed, out, count);
    }

    std::vector<std::unique_ptr<Upsampler>> upsamplers;
    std::vector<std::unique_ptr<Downsampler>> downsamplers;
    int maxOversamplingFactor = 8;
    int numStageBuffers = 0;
    int numStages = 0;
    int oversamplingFactor = 8;
    std::vector<AlignedBlockBuffer<T>> stageBuffers[numBufferKinds];
    int stageBufferCapacity = 0;
};

extern template class PolyphaseIIROversampler<double, InstructionSet::Vector128>;

} // namespace Tavrin
