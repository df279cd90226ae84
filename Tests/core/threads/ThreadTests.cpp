/*
 * Checks Thread's start, stop and destruction and CriticalSection's exclusion with real threads.
 * Three small runnables supply the behaviour: one ends by itself, one ends on request, and one
 * ignores the request until released. The tests and runnables talk through atomics, and eventually
 * polls these instead of relying on fixed delays. Stopping is only a request to the running code,
 * so a test releases a stubborn task before it expects a stop to succeed.
 */
#include "core/threads/CriticalSection.h"
#include "core/threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
std::string str (const Tavrin::String& s) { return s.toStdString(); }
}

using namespace Tavrin;

namespace
{
// Waits (up to a generous limit, so a fault fails instead of hanging) for a condition.
template <typename Condition>
bool eventually (Condition condition)
{
    // The steady clock is used because a change of the system time cannot shorten or lengthen the
    // limit.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

struct Counting : Runnable
{
    void run() override { ++runs; }
    std::atomic<int> runs { 0 };
};

// Works until asked to stop, and cleans up on the way out.
struct Cooperative : Runnable
{
    struct Cleanup
    {
        std::atomic<bool>& flag;
        // Runs when run() unwinds, so the flag proves that the thread left its function normally
        // and was not killed inside it.
        ~Cleanup() { flag = true; }
    };

    void run() override
    {
        Cleanup cleanup { cleanedUp };
        started = true;
        while (! Thread::currentThreadShouldExit())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        // Read on the worker itself, where getCurrentThread() has to return the Thread object that
        // runs this code.
        sawExitRequest = Thread::getCurrentThread() != nullptr && Thread::getCurrentThread()->threadShouldExit();
    }

    std::atomic<bool> started { false }, sawExitRequest { false }, cleanedUp { false };
};

// Ignores the exit request until the test releases it.
struct Stubborn : Runnable
{
    void run() override
    {
        started = true;
        while (! released)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    std::atomic<bool> started { false }, released { false };
};
}

TEST (Thread, RunsOnceAndEndsOnItsOwn)
{
    Counting task;
    // The task is declared before the thread, so it is destroyed after it. The thread only borrows
    // the pointer, and its destructor waits for a run that still uses it.
    Thread thread (String ("Pack Loading Thread 0"), &task);
    EXPECT_FALSE (thread.isThreadRunning());
    EXPECT_EQ (str (thread.getThreadName()), "Pack Loading Thread 0");

    EXPECT_TRUE (thread.startThread());
    ASSERT_TRUE (eventually ([&] { return ! thread.isThreadRunning(); }));
    EXPECT_EQ (task.runs, 1);
    // Stopping after the run has ended succeeds and leaves no exit request behind, which would
    // otherwise reach the next run.
    EXPECT_TRUE (thread.stopThread (-1));
    EXPECT_FALSE (thread.threadShouldExit());

    // It can run again once it has ended.
    EXPECT_TRUE (thread.startThread());
    ASSERT_TRUE (eventually ([&] { return ! thread.isThreadRunning(); }));
    EXPECT_EQ (task.runs, 2);
}

TEST (Thread, StartingARunningThreadDoesNothing)
{
    Stubborn task;
    Thread thread (String ("t"), &task);
    thread.startThread();
    ASSERT_TRUE (eventually ([&] { return task.started.load(); }));
    // A second start reports success because the thread is already running.
    EXPECT_TRUE (thread.startThread());
    EXPECT_TRUE (thread.isThreadRunning());
    task.released = true;
    EXPECT_TRUE (thread.stopThread (-1));
    EXPECT_FALSE (thread.isThreadRunning());
}

TEST (Thread, StopIsCooperativeAndJoins)
{
    Cooperative task;
    Thread thread (String ("t"), &task);
    thread.startThread();
    ASSERT_TRUE (eventually ([&] { return task.started.load(); }));

    EXPECT_TRUE (thread.stopThread (5000));
    EXPECT_FALSE (thread.isThreadRunning());
    EXPECT_TRUE (task.sawExitRequest);
    EXPECT_TRUE (task.cleanedUp); // run() unwound normally: nothing was cancelled

    // A new run starts with the exit request cleared.
    task.started = false;
    // started is reset before this call; otherwise the wait below could be satisfied by the first
    // run's value.
    thread.startThread();
    ASSERT_TRUE (eventually ([&] { return task.started.load(); }));
    EXPECT_TRUE (thread.isThreadRunning());
    EXPECT_FALSE (thread.threadShouldExit());
    EXPECT_TRUE (thread.stopThread (-1));
}

TEST (Thread, AThreadThatDoesNotStopIsReportedAndKeptAlive)
{
    Stubborn task;
    {
        Thread thread (String ("t"), &task);
        thread.startThread();
        ASSERT_TRUE (eventually ([&] { return task.started.load(); }));

        // A timeout of 0 only checks, and 30 waits that many milliseconds. Both report failure,
        // and the exit request stays set because the run is still going.
        EXPECT_FALSE (thread.stopThread (0));
        EXPECT_FALSE (thread.stopThread (30));
        EXPECT_TRUE (thread.isThreadRunning());
        EXPECT_TRUE (thread.threadShouldExit());

        // When it does finish, the next stop joins it.
        task.released = true;
        ASSERT_TRUE (eventually ([&] { return ! thread.isThreadRunning(); }));
        EXPECT_TRUE (thread.stopThread (0));
    }
}

TEST (Thread, DestructorWaitsForTheRun)
{
    Stubborn task;
    std::atomic<bool> destroyed { false };
    // Allocated on the heap so that another thread can delete it while this one watches whether
    // the delete returns.
    auto* thread = new Thread (String ("t"), &task);
    thread->startThread();
    ASSERT_TRUE (eventually ([&] { return task.started.load(); }));

    std::thread deleter (
        [&]
        {
            delete thread;
            destroyed = true;
        });
    // Gives the deleter time to reach the destructor. If it is slower than this, the next check
    // still holds, so a busy machine cannot make the test fail.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (destroyed); // still waiting: the runnable is in use
    task.released = true;
    deleter.join();
    EXPECT_TRUE (destroyed);
}

TEST (Thread, StoppingAThreadThatIsNotRunningDoesNothing)
{
    Counting task;
    Thread thread (String ("t"), &task);
    EXPECT_TRUE (thread.stopThread (5000));
    EXPECT_FALSE (thread.threadShouldExit());
    // The test's own thread was not started through Thread, so it has no current Thread object and
    // never counts as asked to exit.
    EXPECT_FALSE (Thread::currentThreadShouldExit());
    EXPECT_EQ (Thread::getCurrentThread(), nullptr);
}

TEST (Thread, CriticalSectionExcludes)
{
    CriticalSection lock;
    int counter = 0;
    auto work = [&]
    {
        for (int i = 0; i < 10000; ++i)
        {
            ScopedLock held (lock);
            // counter is a plain int on purpose: without exclusion, two threads could read the
            // same value and lose an increment, leaving less than 2 x 10000.
            ++counter;
        }
    };
    std::thread a (work), b (work);
    a.join();
    b.join();
    EXPECT_EQ (counter, 20000);

    lock.lock();
    // Starts as true so that the check below passes only if tryLock really returned false. The
    // attempt is made on another thread because exclusion applies between threads; a lock that its
    // holder may take again would succeed here.
    std::atomic<bool> acquired { true };
    std::thread other ([&] { acquired = lock.tryLock(); });
    other.join();
    EXPECT_FALSE (acquired);
    lock.unlock();
}
