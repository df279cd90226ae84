/*
 * Measures what share of a core a working thread gets during an item, and lets another thread pull
 * it over to its own core when that share is low. The worker calls beginRun, then beginItem and
 * endItem around each piece of work, since these read the calling thread's identity and CPU clock.
 * One mutex guards the state both sides use. Outside Linux nothing is moved.
 */
#include "neural_tracer/training/CoreShare.h"

#include <chrono>

#if defined(__linux__)
#include <time.h>
#endif

namespace Tavrin
{

namespace
{
// A thread that had this much of its core over its item owned it; one that had less than
// `shared` over at least `settled` seconds shares it with another process.
constexpr double owned = 0.9, shared = 0.75, settled = 1e-3;

double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

#if defined(__linux__)
double cpuSeconds (clockid_t clock)
{
    timespec t {};
    if (clock_gettime (clock, &t) != 0)
        return -1.0;
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}
#endif
} // namespace

void CoreShare::beginRun()
{
#if defined(__linux__)
    std::lock_guard<std::mutex> guard (lock);
    thread = pthread_self();
    known = pthread_getaffinity_np (thread, sizeof (cores), &cores) == 0;
#endif
}

void CoreShare::beginItem()
{
    std::lock_guard<std::mutex> guard (lock);
    busy = true;
    itemWall = wallSeconds();
#if defined(__linux__)
    itemCpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
#endif
}

// A move lasts for one item only: the affinity saved by beginRun is put back here.
void CoreShare::endItem()
{
    std::lock_guard<std::mutex> guard (lock);
    busy = false;
    const double wall = wallSeconds() - itemWall;
#if defined(__linux__)
    const double cpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - itemCpu;
    lastShare = wall > 0.0 && itemCpu >= 0.0 ? cpu / wall : 0.0;
    if (moved)
        pthread_setaffinity_np (thread, sizeof (cores), &cores);
#else
    (void)wall;
#endif
    moved = false;
}

bool CoreShare::ownedItsCore() const
{
    std::lock_guard<std::mutex> guard (lock);
    return lastShare >= owned;
}

bool CoreShare::moveToCallersCore()
{
#if defined(__linux__)
    std::lock_guard<std::mutex> guard (lock);
    if (! busy || moved || ! known)
        return false;
    const int here = sched_getcpu();
    if (here < 0 || ! CPU_ISSET (here, &cores))
        return false;
    const double wall = wallSeconds() - itemWall;
    clockid_t clock {};
    if (wall < settled || itemCpu < 0.0 || pthread_getcpuclockid (thread, &clock) != 0)
        return false;
    // With 2 ms elapsed, 1 ms of CPU time is a share of 0.5 and leads to a move, while 1.6 ms
    // gives 0.8 and does not.
    const double cpu = cpuSeconds (clock);
    if (cpu < 0.0 || (cpu - itemCpu) / wall >= shared)
        return false;
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (here, &one);
    // The lock is still held, so endItem cannot slip in between the test and the pinning.
    moved = pthread_setaffinity_np (thread, sizeof (one), &one) == 0;
    return moved;
#else
    return false;
#endif
}

} // namespace Tavrin
