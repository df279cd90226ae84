#include "sharing/SwapnelWorkers.h"

#include <chrono>

namespace Korvel
{

SwapnelWorkers::~SwapnelWorkers()
{
    (void)waitForAll (timeoutMs);
    const std::lock_guard<std::mutex> guard (workersLock);
    for (auto& w : workers)
    {
        if (w.done->load())
            w.thread.join();
        else
            w.thread.detach(); // it holds its own state; joining would outlast the bound
    }
    workers.clear();
}

void SwapnelWorkers::start (std::function<void()> job)
{
    reapEnded();
    auto done = std::make_shared<std::atomic<bool>> (false);
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        ++shared->running;
    }
    std::thread thread (
        [job = std::move (job), done, state = shared]
        {
            try
            {
                job();
            }
            catch (...)
            {
                // A job reports its own failures; nothing may escape a thread.
            }
            {
                const std::lock_guard<std::mutex> guard (state->lock);
                done->store (true);
                --state->running;
            }
            state->ended.notify_all();
        });
    const std::lock_guard<std::mutex> guard (workersLock);
    workers.push_back ({ std::move (thread), std::move (done) });
}

bool SwapnelWorkers::waitForAll (int milliseconds)
{
    std::unique_lock<std::mutex> guard (shared->lock);
    return shared->ended.wait_for (guard, std::chrono::milliseconds (milliseconds),
                                   [this] { return shared->running == 0; });
}

int SwapnelWorkers::getNumRunning() const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->running;
}

void SwapnelWorkers::reapEnded()
{
    const std::lock_guard<std::mutex> guard (workersLock);
    for (auto it = workers.begin(); it != workers.end();)
        if (it->done->load())
        {
            it->thread.join();
            it = workers.erase (it);
        }
        else
            ++it;
}

} // namespace Korvel
