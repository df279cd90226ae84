#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace Korvel
{

// The sharing manager's worker threads: each job runs on a thread of its own, so no request
// holds up the message thread. The destructor waits for the jobs up to a bound (the requests'
// own time-out); a job still running then is left to end on its own, so every job owns what it
// touches (shared pointers, copies), never its owner's members.
class SwapnelWorkers
{
public:
    explicit SwapnelWorkers (int joinTimeoutMs) : timeoutMs (joinTimeoutMs) {}
    ~SwapnelWorkers();

    SwapnelWorkers (const SwapnelWorkers&) = delete;
    SwapnelWorkers& operator= (const SwapnelWorkers&) = delete;

    // Any thread.
    void start (std::function<void()> job);
    // True when every job had ended within the time.
    bool waitForAll (int milliseconds);
    int getNumRunning() const;

private:
    struct Shared
    {
        std::mutex lock;
        std::condition_variable ended;
        int running = 0;
    };
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void reapEnded();

    const int timeoutMs;
    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::mutex workersLock;
    std::list<Worker> workers;
};

} // namespace Korvel
