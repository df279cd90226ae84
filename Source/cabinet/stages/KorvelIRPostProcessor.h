#pragma once

#include <atomic>
#include <memory>

#include "cabinet/cabinets/Quorel.h"
#include "cabinet/convolver/ConvolverDoubleBuffer.h"
#include "cabinet/grids/IRRebuildWorker.h"
#include "dsp/base/AlignedBlockBuffer.h"

namespace Tavrin
{

template <typename T>
class KorvelIRPostProcessor;

// The first cabinet stage: the Quorel cabinet over the built-in grid, then the built-in
// angle filter blended in by the angle blend. It owns the rebuild worker of its cabinet:
// started at prepare, stopped at release and destruction.
template <>
class KorvelIRPostProcessor<float> : public SpecializedAudioProcessor<float>
{
public:
    KorvelIRPostProcessor();
    ~KorvelIRPostProcessor() override;

    Quorel& getCabinet() noexcept { return *cabinet; }
    // 0 leaves the cabinet alone, 1 replaces it by its angle-filtered output.
    void setAngleBlend (float blend) noexcept { angleBlend.store (blend, std::memory_order_relaxed); }
    float getAngleBlend() const noexcept { return angleBlend.load (std::memory_order_relaxed); }
    // The host renders offline: blocks wait for pending microphone rebuilds.
    void setNonRealtime (bool offline) noexcept { cabinet->setNonRealtime (offline); }
    // Stops the rebuild worker (rebuilds then run on the calling thread).
    void release();
    ConvolverDoubleBuffer& getAngleFilter() noexcept { return angleFilter; }

    void sampleRateChanged (float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    void processMono (const float* input, float* output, int numSamples) override;
    using AudioProcessor::processMono;

private:
    void loadAngleFilter (float rate);

    IRRebuildWorker worker; // outlives the cabinet that uses it
    ConvolverDoubleBuffer angleFilter;
    AlignedBlockBuffer<float> scratch;
    std::unique_ptr<Quorel> cabinet;
    std::atomic<float> angleBlend { 0.0f };
    // A sample went into the angle filter that can make its output other than finite (audio
    // thread; cleared with the filter's history).
    bool angleHistoryWild = false;
};

} // namespace Tavrin
