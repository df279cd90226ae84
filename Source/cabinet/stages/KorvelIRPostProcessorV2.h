#pragma once

#include <atomic>
#include <memory>

#include "cabinet/cabinets/Quorel4.h"
#include "cabinet/external/Vastel.h"
#include "cabinet/grids/IRRebuildWorker.h"
#include "dsp/base/AlignedBlockBuffer.h"

namespace Tavrin
{

template <typename T>
class KorvelIRPostProcessorV2;

// The second cabinet stage: two slots, each an internal cabinet (Quorel4 on a pack's grid
// or the transparent cabinet) or an external IR (Vastel), mixed by a balance. It owns the
// rebuild worker of both internal cabinets.
template <>
class KorvelIRPostProcessorV2<float> : public SpecializedAudioProcessor<float>
{
public:
    static constexpr int numSlots = 2;

    KorvelIRPostProcessorV2();
    ~KorvelIRPostProcessorV2() override;

    Quorel4& getInternalCabinet (int slot) noexcept { return *internal[slot]; }
    Vastel<float, 1, InstructionSet::Vector128>& getExternalIR (int slot) noexcept { return *external[slot]; }

    // Message thread: installs a cabinet's grid in a slot (none: the transparent cabinet).
    Result setCabinetHandler (int slot, std::shared_ptr<const RadialIR4DCabinetProcessor::IRHandler> grid);

    void setSlotEnabled (int slot, bool enabled) noexcept { slotEnabled[slot].store (enabled); }
    // 0 plays the internal cabinet, any other value the external IR.
    void setSlotMode (int slot, int mode) noexcept { slotMode[slot].store (mode); }
    // The share of slot 2 in the output.
    void setBalance (float b) noexcept { balance.store (b); }
    void setNonRealtime (bool offline) noexcept;
    void release();

    void sampleRateChanged (float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    void processMono (const float* input, float* output, int numSamples) override;
    using AudioProcessor::processMono;

private:
    void runSlot (int slot, const float* input, float* output, int numSamples);

    IRRebuildWorker worker;
    std::unique_ptr<Quorel4> internal[numSlots];
    std::unique_ptr<Vastel<float, 1, InstructionSet::Vector128>> external[numSlots];
    std::atomic<bool> slotEnabled[numSlots] { true, true };
    std::atomic<int> slotMode[numSlots] { 0, 0 };
    std::atomic<float> balance { 0.5f };
    AlignedBlockBuffer<float> inputCopy, scratch;
};

} // namespace Tavrin
