#pragma once

#if defined(__linux__)

#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace KorvelTest
{

inline cpu_set_t coreSet (std::initializer_list<int> cores)
{
    cpu_set_t set;
    CPU_ZERO (&set);
    for (const int c : cores)
        CPU_SET (c, &set);
    return set;
}

// The first `wanted` cores this thread may run on (fewer where it has fewer).
inline std::vector<int> allowedCores (size_t wanted)
{
    cpu_set_t allowed;
    std::vector<int> cores;
    if (sched_getaffinity (0, sizeof (allowed), &allowed) != 0)
        return cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < wanted; ++c)
        if (CPU_ISSET (c, &allowed))
            cores.push_back (c);
    return cores;
}

// Threads that keep their cores busy, one a listed core, till they go: another process's load.
class BusyCores
{
public:
    explicit BusyCores (std::initializer_list<int> cores)
    {
        for (const int c : cores)
            threads.emplace_back (
                [this, c]
                {
                    const cpu_set_t one = coreSet ({ c });
                    pthread_setaffinity_np (pthread_self(), sizeof (one), &one);
                    while (! stop.load (std::memory_order_relaxed))
                        ;
                });
    }
    ~BusyCores()
    {
        stop = true;
        for (auto& t : threads)
            t.join();
    }
    BusyCores (const BusyCores&) = delete;
    BusyCores& operator= (const BusyCores&) = delete;

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};

// This thread on `cores` till it goes, and on its own cores again after.
class PinnedThread
{
public:
    explicit PinnedThread (const cpu_set_t& cores)
    {
        sched_getaffinity (0, sizeof (before), &before);
        sched_setaffinity (0, sizeof (cores), &cores);
    }
    ~PinnedThread() { sched_setaffinity (0, sizeof (before), &before); }
    PinnedThread (const PinnedThread&) = delete;
    PinnedThread& operator= (const PinnedThread&) = delete;

private:
    cpu_set_t before;
};

} // namespace KorvelTest

#endif
