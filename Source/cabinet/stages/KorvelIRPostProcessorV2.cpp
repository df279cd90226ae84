/*
 * Runs two cabinet slots over the same mono input and mixes their outputs by the balance. A slot
 * gives silence when disabled, its internal cabinet in mode 0 and its external IR in other modes.
 * Rate, block size and reset go to both processors of a slot whatever its mode, so a change of
 * mode finds the other one prepared. The internal cabinets hand their rebuilds to one shared
 * worker, which the rate and block size callbacks start and release stops.
 */
#include "cabinet/stages/KorvelIRPostProcessorV2.h"

#include <cstring>

namespace Tavrin
{

KorvelIRPostProcessorV2<float>::KorvelIRPostProcessorV2() : SpecializedAudioProcessor<float> (1, 1, 44100.0f)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        internal[slot] = std::make_unique<Quorel4> (Quorel4CabinetHandler::getTransparentCabinet().getGrid());
        internal[slot]->setParameterRange (Quorel4::Level, ParameterRange (-36.0f, 0.0f));
        internal[slot]->setRebuildWorker (&worker);
        external[slot] = std::make_unique<Vastel<float, 1, InstructionSet::Vector128>> ("External IR Processor");
    }
    inputCopy.ensureCapacity (512);
    scratch.ensureCapacity (512);
}

KorvelIRPostProcessorV2<float>::~KorvelIRPostProcessorV2()
{
    // The cabinets let go of the worker before it stops. The worker is declared ahead of them and
    // so is destroyed after them.
    for (auto& cabinet : internal)
        cabinet->setRebuildWorker (nullptr);
    worker.stop();
}

Result
KorvelIRPostProcessorV2<float>::setCabinetHandler (int slot,
                                                   std::shared_ptr<const RadialIR4DCabinetProcessor::IRHandler> grid)
{
    if (slot < 0 || slot >= numSlots)
        return Result::fail ("No such cabinet slot");
    return internal[slot]->setCabinetHandler (std::move (grid));
}

void KorvelIRPostProcessorV2<float>::setNonRealtime (bool offline) noexcept
{
    for (auto& cabinet : internal)
        cabinet->setNonRealtime (offline);
}

void KorvelIRPostProcessorV2<float>::release() { worker.stop(); }

void KorvelIRPostProcessorV2<float>::sampleRateChanged (float newRate)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        internal[slot]->setSampleRate (newRate);
        external[slot]->setSampleRate (newRate);
    }
    worker.start();
}

void KorvelIRPostProcessorV2<float>::blockSizeChanged (int newSize)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        internal[slot]->setMaximumBlockSize (newSize);
        external[slot]->setMaximumBlockSize (newSize);
    }
    inputCopy.ensureCapacity (newSize);
    scratch.ensureCapacity (newSize);
    worker.start();
}

void KorvelIRPostProcessorV2<float>::reset()
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        internal[slot]->reset();
        external[slot]->reset();
    }
}

void KorvelIRPostProcessorV2<float>::runSlot (int slot, const float* input, float* output, int numSamples)
{
    // A disabled slot still writes its whole output, because the mix reads both buffers in full.
    if (! slotEnabled[slot].load (std::memory_order_relaxed))
        std::memset (output, 0, static_cast<std::size_t> (numSamples) * sizeof (float));
    else if (slotMode[slot].load (std::memory_order_relaxed) == 0)
        internal[slot]->processFloatMono (input, output, numSamples);
    else
        external[slot]->processFloatMono (input, output, numSamples);
}

void KorvelIRPostProcessorV2<float>::processMono (const float* input, float* output, int numSamples)
{
    // With room for 512 samples, a block of 1200 runs as 512, 512 and 176.
    const int chunk = std::min (inputCopy.capacity(), scratch.capacity());
    const float b = balance.load (std::memory_order_relaxed);
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        // Input and output may be the same buffer, and slot 0 writes its result there before slot
        // 1 reads. The copy keeps the dry input for both.
        std::memcpy (inputCopy.data(), input + start, static_cast<std::size_t> (n) * sizeof (float));
        float* y = output + start;
        runSlot (0, inputCopy.data(), y, n);
        runSlot (1, inputCopy.data(), scratch.data(), n);
        const float* s = scratch.data();
        // A slot that is off still takes its share: at balance 0.25 with slot 1 off, slot 0 plays
        // at 0.75.
        for (int i = 0; i < n; ++i)
            y[i] = s[i] * b + y[i] * (1.0f - b);
    }
}

} // namespace Tavrin
