#pragma once

#include <mutex>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace Tavrin
{

// One trainer thread's hold on its core, as the other trainer threads see it. A batch's items
// are whole, so when another process takes half of a core the thread there ends the batch last
// while a thread that owns its core has nothing left to do: that thread moves the slow one onto
// its own core for the rest of its item, and the slow one takes its own cores back after. What
// is computed, and where, stays the item's; only the core changes. Elsewhere than Linux nothing
// moves.
class CoreShare
{
public:
    // on the thread itself, before its first item of a run
    void beginRun();
    void beginItem();
    // gives the thread its cores back if another moved it
    void endItem();
    // on the thread itself: whether it had its core to itself over its last item
    bool ownedItsCore() const;
    // From a thread that owned its core and has no item left: moves this thread, if it is in an
    // item and has had little of its core over it, to the caller's core. The caller should then
    // leave the core free.
    bool moveToCallersCore();

private:
    mutable std::mutex lock;
    bool busy = false, moved = false;
    double itemWall = 0.0, itemCpu = 0.0, lastShare = 0.0;
#if defined(__linux__)
    pthread_t thread {};
    cpu_set_t cores {};
    bool known = false;
#endif
};

} // namespace Tavrin
