#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>

namespace Tavrin
{

// Hands whole records of any size (coefficient sets, filter settings, IR descriptions) from
// setting threads to the audio thread. Three slots: the writer fills its own, then swaps it
// with the middle one in one atomic exchange; the audio thread swaps the middle one with its
// own when a newer record is there. The audio thread never waits and never sees a torn record;
// a record published twice before a take leaves only the later one.
//
// Writers (message thread, host automation threads) are serialised by a mutex only they take.
// The record is copied by assignment, so it must not allocate when copied (plain arrays and
// numbers, no std::vector).
template <class Record>
class TripleBuffer
{
    static_assert (std::is_nothrow_copy_assignable_v<Record>, "records are copied on the audio thread");

public:
    explicit TripleBuffer (const Record& initial = Record()) : slots { initial, initial, initial } {}

    TripleBuffer (const TripleBuffer&) = delete;
    TripleBuffer& operator= (const TripleBuffer&) = delete;

    // Setting threads.
    void publish (const Record& record)
    {
        std::lock_guard<std::mutex> lock (writerMutex);
        slots[writeIndex] = record;
        latest = record;
        const uint32_t previous = middle.exchange (writeIndex | freshBit, std::memory_order_acq_rel);
        writeIndex = previous & indexMask;
    }

    // Setting threads: changes a copy of the last published record and publishes it.
    template <class Function>
    void modify (Function&& change)
    {
        std::lock_guard<std::mutex> lock (writerMutex);
        slots[writeIndex] = latest;
        change (slots[writeIndex]);
        latest = slots[writeIndex];
        const uint32_t previous = middle.exchange (writeIndex | freshBit, std::memory_order_acq_rel);
        writeIndex = previous & indexMask;
    }

    // Any thread, the audio thread included: modify() when no other writer is busy, else
    // nothing (false). It never waits, so the caller keeps the change and tries again.
    template <class Function>
    bool tryModify (Function&& change)
    {
        std::unique_lock<std::mutex> lock (writerMutex, std::try_to_lock);
        if (! lock.owns_lock())
            return false;
        slots[writeIndex] = latest;
        change (slots[writeIndex]);
        latest = slots[writeIndex];
        const uint32_t previous = middle.exchange (writeIndex | freshBit, std::memory_order_acq_rel);
        writeIndex = previous & indexMask;
        return true;
    }

    // Audio thread: true when a record newer than the current one is waiting.
    bool hasUnread() const noexcept { return (middle.load (std::memory_order_acquire) & freshBit) != 0; }

    // Audio thread: makes the newest record current; false when nothing new was published.
    bool take() noexcept
    {
        if ((middle.load (std::memory_order_acquire) & freshBit) == 0)
            return false;
        const uint32_t previous = middle.exchange (readIndex, std::memory_order_acq_rel);
        readIndex = previous & indexMask;
        return true;
    }

    // Audio thread: the record last taken (the initial one before any take).
    const Record& getCurrent() const noexcept { return slots[readIndex]; }

private:
    static constexpr uint32_t indexMask = 3;
    static constexpr uint32_t freshBit = 4;

    Record slots[3];
    std::atomic<uint32_t> middle { 1 };
    uint32_t readIndex = 0;   // audio thread only
    uint32_t writeIndex = 2;  // writers only, under writerMutex
    Record latest = slots[0]; // writers only: what modify() starts from
    std::mutex writerMutex;
};

} // namespace Tavrin
