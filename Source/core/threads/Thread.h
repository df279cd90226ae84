#pragma once

#include "core/text/String.h"

#include <atomic>
#include <pthread.h>

namespace Tavrin
{

// The work a Thread runs once. A long-running run() should poll
// Thread::currentThreadShouldExit() and return when it becomes true.
class Runnable
{
public:
    virtual ~Runnable() = default;
    virtual void run() = 0;
};

// Runs one Runnable on its own POSIX thread.
//
// Stopping is cooperative: stopThread() raises the exit flag and waits for run()
// to return, then joins the thread. A thread is never cancelled (a cancelled
// thread would leave locks held and skip destructors). When run() does not return
// within the timeout, stopThread() returns false and the thread keeps running and
// stays joinable; the destructor then waits for it without limit, so neither this
// object nor the runnable it uses can disappear under a running thread.
//
// The runnable is not owned. Do not stop or destroy a Thread from its own run().
class Thread
{
public:
    Thread (const String& name, Runnable* runnable);
    virtual ~Thread();

    Thread (const Thread&) = delete;
    Thread& operator= (const Thread&) = delete;

    // Starts the thread unless it is running; false when the system refused to
    // create it. A thread that has ended may be started again (the exit flag is
    // cleared for the new run).
    bool startThread();

    // Asks the thread to end and waits: 0 = not at all, negative = without limit,
    // positive = up to that many milliseconds. True when no thread is left
    // running (it ended and was joined, or none ran); false when it is still busy.
    [[nodiscard]] bool stopThread (int timeoutMs);

    bool isThreadRunning() const noexcept { return running.load (std::memory_order_acquire); }

    // Whether stopThread() has been called since this run started.
    bool threadShouldExit() const noexcept { return exitRequested.load (std::memory_order_acquire); }

    // For code running inside a Thread: whether that thread was asked to stop.
    // False on threads that were not started by a Thread.
    static bool currentThreadShouldExit() noexcept;

    // The Thread whose run() is executing on the calling thread, or null.
    static Thread* getCurrentThread() noexcept;

    const String& getThreadName() const noexcept { return name; }

protected:
    // Calls the runnable's run().
    virtual void run();

private:
    static void* threadEntryPoint (void* self);
    void joinFinishedThread();

    std::atomic<pthread_t> threadId { pthread_t() };
    String name;
    pthread_t handle = pthread_t();
    bool hasHandle = false; // a created thread that has not been joined yet
    pthread_mutex_t lock;   // serialises start and stop
    std::atomic<bool> exitRequested { false };
    std::atomic<bool> running { false };
    Runnable* runnable;
};

} // namespace Tavrin
