/*
 * Hands freshly built convolvers from loading threads to the audio thread through two atomic
 * pointer slots. Loaders build under the mutex, copy the trimmed response into `loaded`, then put
 * the convolver in `pending`. The audio thread's commit moves it to `current` and leaves the old
 * one in `retired`, which a later post or collectGarbage frees.
 */
#include "cabinet/convolver/ConvolverDoubleBuffer.h"

#include <algorithm>

namespace Tavrin
{

ConvolverDoubleBuffer::ConvolverDoubleBuffer()
    : current (new Convolver())
    , loaded (unitImpulse, unitImpulse + unitImpulseLength)
{
}

ConvolverDoubleBuffer::~ConvolverDoubleBuffer()
{
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete current;
}

int ConvolverDoubleBuffer::partitionSizeFor (int hostBlockSize, int irLength) noexcept
{
    // Host block 1 with 2048 taps goes 1, 16, 64 and ends at 64; host block 48 with 300 taps
    // rounds up to 64 and stays there.
    int partition = Convolver::nextPowerOfTwo (hostBlockSize < 1 ? 1 : hostBlockSize);
    if (irLength >= 256)
        partition = std::max (partition, 16);
    if (irLength >= 1024)
        partition = std::max (partition, 64);
    if (irLength >= 4096)
        partition = std::max (partition, 128);
    return partition;
}

bool ConvolverDoubleBuffer::load (const float* ir, int length, float threshold)
{
    std::lock_guard<std::mutex> lock (loaderMutex);
    auto convolver = std::make_unique<Convolver>();
    // The partition length must be chosen before init trims, so the trimmed length is worked out
    // here too; a long silent tail does not raise it.
    const int n = ir == nullptr || length < 1 ? unitImpulseLength : Convolver::trimmedLength (ir, length, threshold);
    if (! convolver->init (ir, length, partitionSizeFor (blockSize.load (std::memory_order_relaxed), n), threshold))
        return false;
    // Copied before posting, because afterwards the audio thread may own the convolver.
    loaded.assign (convolver->getImpulseResponse(),
                   convolver->getImpulseResponse() + convolver->getImpulseResponseLength());
    postLocked (std::move (convolver));
    return true;
}

void ConvolverDoubleBuffer::post (std::unique_ptr<Convolver> convolver)
{
    if (convolver == nullptr)
        return;
    std::lock_guard<std::mutex> lock (loaderMutex);
    loaded.assign (convolver->getImpulseResponse(),
                   convolver->getImpulseResponse() + convolver->getImpulseResponseLength());
    postLocked (std::move (convolver));
}

bool ConvolverDoubleBuffer::setBlockSize (int newBlockSize)
{
    std::lock_guard<std::mutex> lock (loaderMutex);
    blockSize.store (newBlockSize < 1 ? 1 : newBlockSize, std::memory_order_relaxed);
    auto convolver = std::make_unique<Convolver>();
    const int n = static_cast<int> (loaded.size());
    // Threshold 0 trims nothing further, as no magnitude is below zero.
    if (! convolver->init (loaded.data(), n, partitionSizeFor (newBlockSize, n), 0.0f))
        return false;
    postLocked (std::move (convolver));
    return true;
}

std::vector<float> ConvolverDoubleBuffer::getLoadedImpulseResponse() const
{
    std::lock_guard<std::mutex> lock (loaderMutex);
    return loaded;
}

void ConvolverDoubleBuffer::collectGarbage() { delete retired.exchange (nullptr, std::memory_order_acq_rel); }

void ConvolverDoubleBuffer::postLocked (std::unique_ptr<Convolver> convolver)
{
    // Free what the audio thread handed back before and after posting: the audio thread
    // commits only into an empty return slot, so it can always take this convolver.
    collectGarbage();
    // The exchange gives a waiting convolver to exactly one side: either it comes back here to be
    // deleted, or commit already took it.
    delete pending.exchange (convolver.release(), std::memory_order_acq_rel);
    collectGarbage();
}

bool ConvolverDoubleBuffer::commit() noexcept
{
    // An occupied `retired` postpones the swap, since storing over it would leak that convolver.
    if (pending.load (std::memory_order_acquire) == nullptr || retired.load (std::memory_order_acquire) != nullptr)
        return false;
    Convolver* next = pending.exchange (nullptr, std::memory_order_acq_rel);
    if (next == nullptr)
        return false;
    retired.store (current, std::memory_order_release);
    current = next;
    return true;
}

} // namespace Tavrin
