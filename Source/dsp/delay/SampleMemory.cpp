#include "dsp/delay/SampleMemory.h"

#include <atomic>
#include <cstring>
#include <new>

namespace Tavrin::SampleMemory
{

namespace
{
std::atomic<int> pendingFailures { 0 };
std::atomic<int> pendingSuccesses { 0 };
std::atomic<long long> attempts { 0 };
constexpr std::size_t alignment = 16;
}

bool simulateFailure() noexcept
{
    attempts.fetch_add (1, std::memory_order_relaxed);
    int allowed = pendingSuccesses.load (std::memory_order_relaxed);
    while (allowed > 0)
        if (pendingSuccesses.compare_exchange_weak (allowed, allowed - 1, std::memory_order_relaxed))
            return false;
    int pending = pendingFailures.load (std::memory_order_relaxed);
    while (pending > 0)
        if (pendingFailures.compare_exchange_weak (pending, pending - 1, std::memory_order_relaxed))
            return true;
    return false;
}

void* allocateZeroed (std::size_t bytes) noexcept
{
    if (bytes == 0 || simulateFailure())
        return nullptr;

    const std::size_t rounded = (bytes + alignment - 1) & ~(alignment - 1);
    if (rounded < bytes)
        return nullptr;

    void* block = ::operator new (rounded, std::align_val_t (alignment), std::nothrow);
    if (block != nullptr)
        std::memset (block, 0, rounded);
    return block;
}

void release (void* block) noexcept
{
    if (block != nullptr)
        ::operator delete (block, std::align_val_t (alignment));
}

void failNextAllocations (int count, int skip) noexcept
{
    pendingSuccesses.store (skip > 0 ? skip : 0, std::memory_order_relaxed);
    pendingFailures.store (count > 0 ? count : 0, std::memory_order_relaxed);
}

long long allocationAttempts() noexcept { return attempts.load (std::memory_order_relaxed); }

} // namespace Tavrin::SampleMemory
