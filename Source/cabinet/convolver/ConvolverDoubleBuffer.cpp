#include "cabinet/convolver/ConvolverDoubleBuffer.h"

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

bool ConvolverDoubleBuffer::load (const float* ir, int length, float threshold)
{
    std::lock_guard<std::mutex> lock (loaderMutex);
    auto convolver = std::make_unique<Convolver>();
    if (! convolver->init (ir, length, blockSize.load (std::memory_order_relaxed), threshold))
        return false;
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
    if (! convolver->init (loaded.data(), static_cast<int> (loaded.size()), newBlockSize, 0.0f))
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
    delete pending.exchange (convolver.release(), std::memory_order_acq_rel);
    collectGarbage();
}

bool ConvolverDoubleBuffer::commit() noexcept
{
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
