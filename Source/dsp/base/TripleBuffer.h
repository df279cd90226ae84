#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>

namespace Tavrin
{

// Hands whole records of any size (coefficient sets, filter settings, IR descriptions) from
// setting threads to the audio thread. Three slots: the writer fills its own, then swaps it
// with the middle one in one atomic exchange; the audio thread swaps the middle one with its
// own when a newer record is there. The audio thread never waits and never sees a torn record;
// a record published twice before a take leaves only the later one.
//
// One writer at a time writes, marked by an atomic flag. publish() and modify() wait for it
// (behind a mutex among themselves), so they belong to threads that may wait (message thread,
// loaders). Host automation may arrive on the audio thread, so settings that follow knobs use
// refresh() instead: the owner stores the new values (atomics it keeps itself) and names the
// parts of the record they drive; the parts are rebuilt from the stored values by whichever
// writer holds the flag, at once when it is free, else by the busy writer as it finishes, or
// at the latest by the next take(). Each rebuild reads the values as they are when it runs,
// so the last value stored wins whatever order the writers finish in. A writer that finds the
// flag taken only sets bits in an atomic: refresh() and take() never wait, allocate or call
// into the system's locks (an unlock that wakes a waiter is a system call).
//
// The record is copied by assignment, so it must not allocate when copied (plain arrays and
// numbers, no std::vector).
template <class Record>
class TripleBuffer
{
    static_assert (std::is_nothrow_copy_assignable_v<Record>, "records are copied on the audio thread");

public:
    // Owner-defined groups of fields, one bit each, that refresh() rebuilds.
    using Parts = uint64_t;
    static constexpr Parts allParts = ~Parts (0);

    explicit TripleBuffer (const Record& initial = Record()) : slots { initial, initial, initial } {}

    TripleBuffer (const TripleBuffer&) = delete;
    TripleBuffer& operator= (const TripleBuffer&) = delete;

    // Before the first refresh: the owner's member that rebuilds the named parts of a record
    // from its stored values. It runs on any writer's thread, the audio thread included, so it
    // must neither allocate nor wait.
    template <auto rebuild, class Owner>
    void setRebuild (Owner& owner) noexcept
    {
        rebuildOwner = &owner;
        rebuildParts = [] (void* o, Record& r, Parts p) noexcept { (static_cast<Owner*> (o)->*rebuild) (r, p); };
    }

    // Threads that may wait: a whole record. It replaces every change before it, so parts
    // still waiting for a rebuild are dropped.
    void publish (const Record& record)
    {
        const std::lock_guard<std::mutex> lock (waitingWriters);
        acquireWaiting();
        pendingParts.store (0);
        latest = record;
        publishLatest();
        finish();
    }

    // Threads that may wait: changes a copy of the last record written and publishes it. The
    // change must leave the parts that refresh() rebuilds alone.
    template <class Function>
    void modify (Function&& change)
    {
        const std::lock_guard<std::mutex> lock (waitingWriters);
        acquireWaiting();
        change (latest);
        publishLatest();
        finish();
    }

    // Any thread, the audio thread included; never waits. The owner has stored new values for
    // these parts. Not from inside a change or a rebuild (the flag is held there).
    void refresh (Parts parts) noexcept
    {
        pendingParts.fetch_or (parts);
        if (tryAcquire())
            finish();
    }

    // True while refreshed parts wait for a writer (a test, or an owner deciding to wait).
    bool hasPendingParts() const noexcept { return pendingParts.load() != 0; }

    // Audio thread: true when a record newer than the current one is waiting.
    bool hasUnread() const noexcept { return (middle.load (std::memory_order_acquire) & freshBit) != 0; }

    // Audio thread: rebuilds parts left waiting when no writer is busy, then makes the newest
    // record current; false when nothing new was published.
    bool take() noexcept
    {
        if (pendingParts.load() != 0 && tryAcquire())
            finish();
        if ((middle.load (std::memory_order_acquire) & freshBit) == 0)
            return false;
        const uint32_t previous = middle.exchange (readIndex, std::memory_order_acq_rel);
        readIndex = previous & indexMask;
        return true;
    }

    // Audio thread: the record last taken (the initial one before any take).
    const Record& getCurrent() const noexcept { return slots[readIndex]; }

private:
    bool tryAcquire() noexcept { return ! writing.exchange (true, std::memory_order_seq_cst); }

    // Waiting writers only: the flag is held by a rebuild or a copy, never for long.
    void acquireWaiting() noexcept
    {
        for (int spins = 0; ! tryAcquire(); ++spins)
            if (spins < 64)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for (std::chrono::microseconds (50));
    }

    // While holding the flag.
    void publishLatest() noexcept
    {
        slots[writeIndex] = latest;
        const uint32_t previous = middle.exchange (writeIndex | freshBit, std::memory_order_acq_rel);
        writeIndex = previous & indexMask;
    }

    // Rebuilds what is pending, then lets the flag go. Parts marked by a writer that found the
    // flag taken after the last look are seen after letting go: they are rebuilt here if the
    // flag is free again, else by the writer that took it, which finishes the same way.
    void finish() noexcept
    {
        for (;;)
        {
            if (const Parts parts = pendingParts.exchange (0); parts != 0)
            {
                rebuildParts (rebuildOwner, latest, parts);
                publishLatest();
            }
            writing.store (false, std::memory_order_seq_cst);
            if (pendingParts.load() == 0 || ! tryAcquire())
                return;
        }
    }

    static void rebuildNothing (void*, Record&, Parts) noexcept {}

    static constexpr uint32_t indexMask = 3;
    static constexpr uint32_t freshBit = 4;

    Record slots[3];
    std::atomic<uint32_t> middle { 1 };
    uint32_t readIndex = 0;   // audio thread only
    uint32_t writeIndex = 2;  // writers only, while holding the flag
    Record latest = slots[0]; // writers only: the last record written
    std::atomic<Parts> pendingParts { 0 };
    void (*rebuildParts) (void*, Record&, Parts) noexcept = rebuildNothing;
    void* rebuildOwner = nullptr;
    std::atomic<bool> writing { false }; // a writer holds it
    std::mutex waitingWriters;           // publish() and modify() only
};

} // namespace Tavrin
