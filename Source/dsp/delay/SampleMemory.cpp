#include "dsp/delay/SampleMemory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Tavrin::SampleMemory
{

namespace
{
std::atomic<int> pendingFailures { 0 };
std::atomic<int> pendingSuccesses { 0 };
std::atomic<long long> attempts { 0 };
constexpr std::size_t alignment = 16;
static_assert (alignof (std::max_align_t) >= alignment, "calloc gives 16-byte aligned blocks");
// Marks a block from calloc in the header (a mapped block records its size there).
constexpr std::size_t zeroSize = 0;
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

// Large blocks are mapped pages of their own, zero as the system hands them over: nothing
// is written to zero them, and a page holds memory only once a line writes into it (whatever
// the allocator's own thresholds). A header before the block keeps its mapped size.
constexpr std::size_t mappedFrom = 64 * 1024;
constexpr std::size_t header = alignment;

void* allocateZeroed (std::size_t bytes) noexcept
{
    if (bytes == 0 || simulateFailure())
        return nullptr;

    const std::size_t rounded = (bytes + alignment - 1) & ~(alignment - 1);
    if (rounded < bytes || rounded > std::numeric_limits<std::size_t>::max() - header)
        return nullptr;
    if (rounded < mappedFrom)
    {
        auto* block = static_cast<unsigned char*> (std::calloc (1, rounded + header));
        if (block == nullptr)
            return nullptr;
        std::memcpy (block, &zeroSize, sizeof zeroSize);
        return block + header;
    }
    const std::size_t mapped = rounded + header;
    void* pages = ::mmap (nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return nullptr;
    std::memcpy (pages, &mapped, sizeof mapped);
    return static_cast<unsigned char*> (pages) + header;
}

void release (void* block) noexcept
{
    if (block == nullptr)
        return;
    auto* start = static_cast<unsigned char*> (block) - header;
    std::size_t mapped = 0;
    std::memcpy (&mapped, start, sizeof mapped);
    if (mapped == zeroSize)
        std::free (start);
    else
        ::munmap (start, mapped);
}

void failNextAllocations (int count, int skip) noexcept
{
    pendingSuccesses.store (skip > 0 ? skip : 0, std::memory_order_relaxed);
    pendingFailures.store (count > 0 ? count : 0, std::memory_order_relaxed);
}

long long allocationAttempts() noexcept { return attempts.load (std::memory_order_relaxed); }

} // namespace Tavrin::SampleMemory
