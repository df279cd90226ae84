#include "core/threads/Thread.h"

#include <ctime>

namespace Tavrin
{

namespace
{
thread_local Thread* currentThread = nullptr;

int64_t monotonicMilliseconds() noexcept
{
    timespec ts {};
    clock_gettime (CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void sleepTwoMilliseconds() noexcept
{
    timespec ts { 0, 2000000 };
    nanosleep (&ts, nullptr);
}

struct MutexHolder
{
    explicit MutexHolder (pthread_mutex_t& m) : mutex (m) { pthread_mutex_lock (&mutex); }
    ~MutexHolder() { pthread_mutex_unlock (&mutex); }
    pthread_mutex_t& mutex;
};
}

Thread::Thread (const String& threadName, Runnable* r) : name (threadName), runnable (r)
{
    pthread_mutex_init (&lock, nullptr);
}

Thread::~Thread()
{
    (void)stopThread (-1); // waits without limit, so it always stops
    pthread_mutex_destroy (&lock);
}

void Thread::run()
{
    if (runnable != nullptr)
        runnable->run();
}

void* Thread::threadEntryPoint (void* self)
{
    auto* thread = static_cast<Thread*> (self);
    currentThread = thread;
    thread->run();
    currentThread = nullptr;
    // Last touch of the object: after this the owner may join and destroy it.
    thread->running.store (false, std::memory_order_release);
    return nullptr;
}

void Thread::joinFinishedThread()
{
    if (hasHandle)
    {
        pthread_join (handle, nullptr);
        hasHandle = false;
        handle = pthread_t();
        threadId.store (pthread_t());
    }
}

bool Thread::startThread()
{
    MutexHolder holder (lock);

    if (running.load (std::memory_order_acquire))
        return true;

    joinFinishedThread();
    exitRequested.store (false, std::memory_order_release);

    // Marked running before creation, so that a run() that ends at once leaves
    // the thread not running.
    running.store (true, std::memory_order_release);

    pthread_t created;
    if (pthread_create (&created, nullptr, &Thread::threadEntryPoint, this) != 0)
    {
        running.store (false, std::memory_order_release);
        return false;
    }

    handle = created;
    hasHandle = true;
    threadId.store (created);
    return true;
}

bool Thread::stopThread (int timeoutMs)
{
    MutexHolder holder (lock);

    if (! hasHandle)
        return true;

    // Waiting on ourselves would never end.
    if (pthread_equal (pthread_self(), handle))
    {
        exitRequested.store (true, std::memory_order_release);
        return false;
    }

    if (isThreadRunning())
    {
        exitRequested.store (true, std::memory_order_release);

        if (timeoutMs < 0)
        {
            while (isThreadRunning())
                sleepTwoMilliseconds();
        }
        else if (timeoutMs > 0)
        {
            const int64_t deadline = monotonicMilliseconds() + timeoutMs;

            while (isThreadRunning() && monotonicMilliseconds() <= deadline)
                sleepTwoMilliseconds();
        }
    }

    if (isThreadRunning())
        return false;

    joinFinishedThread();
    return true;
}

bool Thread::currentThreadShouldExit() noexcept
{
    return currentThread != nullptr && currentThread->threadShouldExit();
}

Thread* Thread::getCurrentThread() noexcept { return currentThread; }

} // namespace Tavrin
