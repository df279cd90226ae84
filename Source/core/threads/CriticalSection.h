#pragma once

#include <pthread.h>

namespace Tavrin
{

// A plain (non-recursive) mutex. Not for the audio thread: lock() may block.
class CriticalSection
{
public:
    CriticalSection() noexcept;
    virtual ~CriticalSection();

    CriticalSection (const CriticalSection&) = delete;
    CriticalSection& operator= (const CriticalSection&) = delete;

    void lock() noexcept;
    bool tryLock() noexcept;
    void unlock() noexcept;

private:
    pthread_mutex_t mutex;
};

// Holds a CriticalSection for the lifetime of the scope.
class ScopedLock
{
public:
    explicit ScopedLock (CriticalSection& cs) noexcept : section (cs) { section.lock(); }
    ~ScopedLock() { section.unlock(); }

    ScopedLock (const ScopedLock&) = delete;
    ScopedLock& operator= (const ScopedLock&) = delete;

private:
    CriticalSection& section;
};

} // namespace Tavrin
