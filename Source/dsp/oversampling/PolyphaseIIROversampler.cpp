/*
 * Builds and manages the cascade of 2x stages that the processing templates in the header walk
 * through recursively. The constructor designs one filter per stage and shares it between an
 * upsampler and a downsampler, then derives the largest usable factor. prepare() has to succeed
 * before oversampled processing gives anything but silence, while a factor of 1 needs no buffers.
 */
#include "dsp/oversampling/PolyphaseIIROversampler.h"

namespace Tavrin
{

template <typename T, InstructionSet I>
PolyphaseIIROversampler<T, I>::PolyphaseIIROversampler (int maximumFactor, const std::vector<OversamplingStage>& stages)
{
    numStages = static_cast<int> (stages.size());
    for (const auto& stage : stages)
    {
        const auto design = designCoefficients (stage.transitionWidth, stage.attenuation, stage.coefficientsPerPath);
        const auto n = static_cast<int32_t> (design.pathA.size());
        upsamplers.push_back (std::make_unique<Upsampler> (design.pathA.data(), design.pathB.data(), n));
        downsamplers.push_back (std::make_unique<Downsampler> (design.pathA.data(), design.pathB.data(), n));
    }

    // Work buffers exist for the stages that the maximum factor can reach.
    int levels = 0;
    // 2 << levels is the factor reached with one more stage. A maximum of 5 with three stages
    // stops at two levels, so the largest factor is 4.
    while (levels < numStages && (2 << levels) <= maximumFactor)
        ++levels;
    numStageBuffers = levels;
    maxOversamplingFactor = 1 << levels;
    oversamplingFactor = maxOversamplingFactor;
    for (auto& kind : stageBuffers)
        kind.resize (static_cast<size_t> (numStageBuffers));
}

template <typename T, InstructionSet I>
PolyphaseIIROversampler<T, I>::~PolyphaseIIROversampler() = default;

template <typename T, InstructionSet I>
int PolyphaseIIROversampler<T, I>::clampFactor (int factor) const noexcept
{
    // Doubles while the result still fits: 7 gives 4, and zero or negative requests give 1.
    int f = 1;
    while (f < maxOversamplingFactor && f * 2 <= factor)
        f *= 2;
    return f;
}

template <typename T, InstructionSet I>
bool PolyphaseIIROversampler<T, I>::setOversamplingFactor (int factor)
{
    factor = clampFactor (factor);
    if (factor == oversamplingFactor)
        return false;
    oversamplingFactor = factor;
    reset();
    return true;
}

template <typename T, InstructionSet I>
bool PolyphaseIIROversampler<T, I>::prepare (int maximumBlockSize)
{
    bool ok = true;
    if (maximumBlockSize > stageBufferCapacity)
    {
        // Stage i holds samples at 2^(i + 1) times the base rate, so a block of 512 needs 1024,
        // 2048 and 4096. The limit is shifted down for the comparison, rather than the block size
        // up, so the test itself cannot overflow.
        for (int i = 0; i < numStageBuffers && ok; ++i)
            for (auto& kind : stageBuffers)
                ok = ok && maximumBlockSize <= (AlignedBlockBuffer<T>::largestCapacity >> (i + 1))
                     && kind[static_cast<size_t> (i)].ensureCapacity (maximumBlockSize << (i + 1));
        if (! ok)
            for (auto& kind : stageBuffers)
                for (auto& buffer : kind)
                    buffer.release();
        stageBufferCapacity = ok ? maximumBlockSize : 0;
    }
    for (int i = 0; i < numStages; ++i)
    {
        upsamplers[static_cast<size_t> (i)]->prepare (maximumBlockSize << i);
        downsamplers[static_cast<size_t> (i)]->prepare (maximumBlockSize << i);
    }
    return ok;
}

template <typename T, InstructionSet I>
void PolyphaseIIROversampler<T, I>::reset()
{
    for (int i = 0; i < numStages; ++i)
    {
        upsamplers[static_cast<size_t> (i)]->reset();
        downsamplers[static_cast<size_t> (i)]->reset();
    }
}

template <typename T, InstructionSet I>
float PolyphaseIIROversampler<T, I>::getResamplerLatency() const noexcept
{
    float latency = 0.0f;
    if (oversamplingFactor < 2)
        return latency;
    for (int i = 0; i < numStages && (2 << i) <= oversamplingFactor; ++i)
    {
        // Each stage reports its delay in samples of its own higher rate, hence the division. If
        // every filter had a latency of 0.5, factor 8 would give 1/2 + 1/4 + 1/8 = 0.875 base-rate
        // samples.
        const float rate = static_cast<float> (2 << i);
        latency += upsamplers[static_cast<size_t> (i)]->getLatency() / rate
                   + downsamplers[static_cast<size_t> (i)]->getLatency() / rate;
    }
    return latency;
}

template class PolyphaseIIROversampler<double, InstructionSet::Vector128>;

} // namespace Tavrin
