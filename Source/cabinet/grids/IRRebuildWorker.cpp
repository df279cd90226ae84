/*
 * Runs IR rebuilds on one background thread, or on the calling thread when no worker runs. Each
 * client counts its requests and remembers the last number built; the worker walks its client list
 * and rebuilds those where the two differ. rebuildMutex keeps two threads from rebuilding the same
 * client at once, and clientsMutex guards the list.
 */
#include "cabinet/grids/IRRebuildWorker.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Tavrin
{

IRRebuildClient::~IRRebuildClient()
{
    if (auto* w = getRebuildWorker())
        w->removeClient (this);
}

uint32_t IRRebuildClient::request() noexcept
{
    const uint32_t number = requested.fetch_add (1, std::memory_order_acq_rel) + 1;
    if (auto* w = getRebuildWorker(); w != nullptr && w->isRunning())
        w->notify();
    else
        serviceRequests();
    return number;
}

void IRRebuildClient::serviceRequests()
{
    std::lock_guard<std::mutex> lock (rebuildMutex);
    // Read before the rebuild: requests 5, 6 and 7 waiting here share one rebuild, while an 8
    // arriving during it stays open for the next pass.
    const uint32_t number = requested.load (std::memory_order_acquire);
    if (completed.load (std::memory_order_acquire) == number)
        return;
    rebuildNow();
    completed.store (number, std::memory_order_release);
}

void IRRebuildClient::waitUntilBuilt (uint32_t number)
{
    while (! isBuilt (number))
    {
        // Asked anew each round, as the worker may stop during the wait; the build then happens
        // here.
        auto* w = getRebuildWorker();
        if (w == nullptr || ! w->isRunning())
        {
            serviceRequests();
            return;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
}

void IRRebuildClient::setRebuildWorker (IRRebuildWorker* worker)
{
    if (auto* old = getRebuildWorker())
        old->removeClient (this);
    rebuildWorker.store (worker, std::memory_order_release);
    if (worker != nullptr)
    {
        worker->addClient (this);
        worker->notify();
    }
}

IRRebuildWorker::IRRebuildWorker() : thread ("Cabinet IR Rebuild", this) {}

IRRebuildWorker::~IRRebuildWorker() { stop(); }

void IRRebuildWorker::addClient (IRRebuildClient* client)
{
    std::lock_guard<std::mutex> lock (clientsMutex);
    if (std::find (clients.begin(), clients.end(), client) == clients.end())
        clients.push_back (client);
}

void IRRebuildWorker::removeClient (IRRebuildClient* client)
{
    // run() holds this mutex for a whole pass, so removal waits for the rebuilds under way, and a
    // rebuildNow called from there must not add or remove clients.
    std::lock_guard<std::mutex> lock (clientsMutex);
    clients.erase (std::remove (clients.begin(), clients.end(), client), clients.end());
}

bool IRRebuildWorker::start() { return thread.isThreadRunning() || thread.startThread(); }

void IRRebuildWorker::stop()
{
    if (! thread.isThreadRunning())
        return;
    // The loop wakes at least every 20 ms to see the exit flag.
    (void)thread.stopThread (-1); // waits for ever: the thread always ends
}

void IRRebuildWorker::notify() noexcept
{
    // Repeated calls before the worker wakes release the semaphore once.
    if (! signalled.exchange (true, std::memory_order_acq_rel))
        wake.release();
}

void IRRebuildWorker::run()
{
    while (! thread.threadShouldExit())
    {
        wake.try_acquire_for (std::chrono::milliseconds (20));
        // Cleared before the clients are served, so a notify during the pass releases again
        // instead of being swallowed.
        signalled.store (false, std::memory_order_release);
        std::lock_guard<std::mutex> lock (clientsMutex);
        for (auto* c : clients)
            c->serviceRequests();
    }
}

} // namespace Tavrin
