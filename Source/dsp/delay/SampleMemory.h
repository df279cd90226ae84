#pragma once

#include <cstddef>

namespace Tavrin
{

// Sample storage for delay lines, analysis windows and decoded audio. Every allocation of
// those classes goes through here so that a failed allocation can be reported (and tested)
// instead of leaving a null buffer behind.
namespace SampleMemory
{
// 16-byte aligned, zeroed block of the given byte size; null on failure or for 0 bytes.
void* allocateZeroed (std::size_t bytes) noexcept;
void release (void* block) noexcept;

// True when an allocation about to be made must fail (fault injection for tests); counts
// the attempt. Callers that allocate by other means (array new) ask this first.
bool simulateFailure() noexcept;

// Test hooks: after `skip` allocations that succeed, make the next `count` fail;
// read how many allocations were attempted.
void failNextAllocations (int count, int skip = 0) noexcept;
long long allocationAttempts() noexcept;
}

} // namespace Tavrin
