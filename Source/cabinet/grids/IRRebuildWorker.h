#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <vector>

#include "core/threads/Thread.h"

namespace Tavrin
{

class IRRebuildWorker;

// Something whose impulse response is rebuilt off the audio thread (a grid processor).
// request() may be called from any thread, the audio thread included: it only counts and
// wakes the worker. Without a worker the rebuild runs at once on the calling thread.
class IRRebuildClient
{
public:
    virtual ~IRRebuildClient();

    // Returns the request's number; isBuilt (number) tells when its IR has been posted.
    uint32_t request() noexcept;
    bool isBuilt (uint32_t number) const noexcept
    {
        return static_cast<int32_t> (completed.load (std::memory_order_acquire) - number) >= 0;
    }
    uint32_t getLastRequest() const noexcept { return requested.load (std::memory_order_acquire); }
    // Blocks until the request is built (offline renders).
    void waitUntilBuilt (uint32_t number);

    void setRebuildWorker (IRRebuildWorker* worker);
    IRRebuildWorker* getRebuildWorker() const noexcept { return rebuildWorker.load (std::memory_order_acquire); }

    // The worker: rebuilds when a request is outstanding.
    void serviceRequests();

protected:
    // Builds the IR for the current request and posts it (never on the audio thread when
    // a worker is set).
    virtual void rebuildNow() = 0;

private:
    std::atomic<uint32_t> requested { 0 };
    std::atomic<uint32_t> completed { 0 };
    std::atomic<IRRebuildWorker*> rebuildWorker { nullptr };
    std::mutex rebuildMutex; // one rebuild at a time, worker or synchronous
};

// One thread that rebuilds the IRs of its clients: grid blends, rate conversion and
// convolver set-up, off the audio thread. Owned by a cabinet stage: started at prepare,
// stopped and joined at release or destruction.
class IRRebuildWorker : private Runnable
{
public:
    IRRebuildWorker();
    ~IRRebuildWorker() override;

    // Registration happens at set-up time.
    void addClient (IRRebuildClient* client);
    void removeClient (IRRebuildClient* client);

    bool start();
    void stop();
    bool isRunning() const noexcept { return thread.isThreadRunning(); }

    // Any thread, lock-free.
    void notify() noexcept;

private:
    void run() override;

    Thread thread;
    std::mutex clientsMutex;
    std::vector<IRRebuildClient*> clients;
    std::counting_semaphore<2> wake { 0 };
    std::atomic<bool> signalled { false };
};

} // namespace Tavrin
