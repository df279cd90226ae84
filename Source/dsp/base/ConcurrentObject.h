#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace Tavrin
{

// Hands the latest value of one record from the thread that sets parameters to the audio
// thread, without locks. The published record and a publication count are atomics: a
// record is always read whole, a value published twice before the audio thread looks
// leaves only the later one, and a publication that races a take is seen by the next take
// (never lost). Any number of setting threads, one taking thread.
template <class Record>
class ConcurrentObject
{
    static_assert (std::is_trivially_copyable_v<Record>, "records are copied whole");
    static_assert (std::atomic<Record>::is_always_lock_free, "the audio thread must not wait on a lock");

public:
    explicit ConcurrentObject (const Record& initial) noexcept : published (initial), current (initial) {}

    ConcurrentObject (const ConcurrentObject&) = delete;
    ConcurrentObject& operator= (const ConcurrentObject&) = delete;

    // Setting thread.
    void publish (const Record& record) noexcept
    {
        published.store (record, std::memory_order_release);
        publications.fetch_add (1, std::memory_order_acq_rel);
    }

    // Audio thread: true when something was published since the last take.
    bool hasUnread() const noexcept { return publications.load (std::memory_order_acquire) != taken; }

    // Audio thread: makes the latest publication current; false when there was none.
    bool take() noexcept
    {
        const uint32_t count = publications.load (std::memory_order_acquire);
        if (count == taken)
            return false;
        taken = count;
        current = published.load (std::memory_order_acquire);
        return true;
    }

    // Audio thread: the record last taken (the initial record before any take).
    const Record& getCurrent() const noexcept { return current; }

private:
    std::atomic<Record> published;
    std::atomic<uint32_t> publications { 0 };
    uint32_t taken = 0;
    Record current;
};

} // namespace Tavrin
