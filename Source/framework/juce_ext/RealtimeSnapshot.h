#pragma once

#include <atomic>
#include <memory>
#include <vector>

namespace Tavrin::juce_ext
{

// An immutable object that control threads replace while one real-time thread reads
// it. Reading is wait-free and allocates nothing; a replaced object is freed only once
// the reader no longer holds it (a single-reader hazard pointer).
//
// publish() and collect() must be serialised by the caller (the application's model
// lock); read() may run on one thread at a time, nested reads included.
template <class T>
class RealtimeSnapshot
{
public:
    RealtimeSnapshot() = default;
    RealtimeSnapshot (const RealtimeSnapshot&) = delete;
    RealtimeSnapshot& operator= (const RealtimeSnapshot&) = delete;

    ~RealtimeSnapshot()
    {
        delete current.load();
        for (auto* old : retired)
            delete old;
    }

    class Reader
    {
    public:
        Reader (Reader&& other) noexcept : owner (other.owner), object (other.object) { other.owner = nullptr; }
        Reader (const Reader&) = delete;
        Reader& operator= (const Reader&) = delete;
        ~Reader()
        {
            if (owner != nullptr && owner->depth.fetch_sub (1) == 1)
                owner->hazard.store (nullptr);
        }

        const T* get() const noexcept { return object; }
        const T* operator->() const noexcept { return object; }
        explicit operator bool() const noexcept { return object != nullptr; }

    private:
        friend class RealtimeSnapshot;
        Reader (RealtimeSnapshot* o, const T* p) noexcept : owner (o), object (p) {}
        RealtimeSnapshot* owner;
        const T* object;
    };

    // Real-time side.
    Reader read() noexcept
    {
        if (depth.fetch_add (1) > 0)
            return Reader (this, hazard.load());

        T* p = current.load();
        for (;;)
        {
            hazard.store (p);
            T* again = current.load();
            if (again == p)
                break;
            p = again;
        }
        return Reader (this, p);
    }

    // Control side: the newest object (may be read directly by control threads).
    const T* peek() const noexcept { return current.load(); }

    void publish (std::unique_ptr<T> next)
    {
        T* old = current.exchange (next.release());
        if (old != nullptr)
            retired.push_back (old);
    }

    // Frees the replaced objects the reader no longer holds. beforeFree runs first when
    // there is something to free, so that work queued by the reader while it held an
    // object (and referring to it) can be finished.
    template <class Fn>
    void collect (Fn&& beforeFree)
    {
        std::vector<T*> freeable;
        const T* held = hazard.load();
        for (auto it = retired.begin(); it != retired.end();)
        {
            if (*it != held)
            {
                freeable.push_back (*it);
                it = retired.erase (it);
            }
            else
                ++it;
        }
        if (freeable.empty())
            return;
        beforeFree();
        for (auto* old : freeable)
            delete old;
    }

    void collect()
    {
        collect ([] {});
    }

    size_t getNumRetired() const noexcept { return retired.size(); }

private:
    std::atomic<T*> current { nullptr };
    std::atomic<T*> hazard { nullptr };
    std::atomic<int> depth { 0 };
    std::vector<T*> retired;
};

// A fixed-capacity single-producer single-consumer queue of trivially copyable events:
// the real-time thread pushes without locking or allocating, a control thread pops.
template <class Event, int Capacity>
class RealtimeEventQueue
{
    static_assert ((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    // False (and the event dropped) when the queue is full.
    bool push (const Event& event) noexcept
    {
        const auto w = writePosition.load (std::memory_order_relaxed);
        if (w - readPosition.load (std::memory_order_acquire) >= (unsigned)Capacity)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }
        slots[w & (Capacity - 1)] = event;
        writePosition.store (w + 1, std::memory_order_release);
        return true;
    }

    bool pop (Event& event) noexcept
    {
        const auto r = readPosition.load (std::memory_order_relaxed);
        if (r == writePosition.load (std::memory_order_acquire))
            return false;
        event = slots[r & (Capacity - 1)];
        readPosition.store (r + 1, std::memory_order_release);
        return true;
    }

    bool isEmpty() const noexcept { return readPosition.load() == writePosition.load(); }
    unsigned getNumDropped() const noexcept { return dropped.load(); }

private:
    Event slots[Capacity] = {};
    std::atomic<unsigned> writePosition { 0 }, readPosition { 0 }, dropped { 0 };
};

} // namespace Tavrin::juce_ext
