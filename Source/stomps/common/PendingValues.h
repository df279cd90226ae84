#pragma once

#include <atomic>
#include <cstdint>

namespace Tavrin
{

// Parameter values set on any thread and applied by the audio thread at the start of its next
// block: each value is an atomic, and a mask of changed slots is exchanged whole, so a change
// that races the take is applied by the next one. Up to 32 slots.
template <int N>
class PendingValues
{
    static_assert (N > 0 && N <= 32, "one bit per slot");

public:
    void set (int slot, double value) noexcept
    {
        values[slot].store (value, std::memory_order_relaxed);
        changed.fetch_or (1u << slot, std::memory_order_release);
    }

    double get (int slot) const noexcept { return values[slot].load (std::memory_order_relaxed); }

    // Audio thread: calls apply (slot, value) for every slot changed since the last call.
    template <class Function>
    void take (Function&& apply)
    {
        uint32_t mask = changed.exchange (0, std::memory_order_acquire);
        for (int slot = 0; mask != 0; ++slot, mask >>= 1)
            if ((mask & 1u) != 0)
                apply (slot, values[slot].load (std::memory_order_relaxed));
    }

    bool hasChanges() const noexcept { return changed.load (std::memory_order_acquire) != 0; }

private:
    std::atomic<double> values[N] {};
    std::atomic<uint32_t> changed { 0 };
};

} // namespace Tavrin
