/*
 * Counts the heap allocations and mutex calls a thread makes while a guard is alive on it.
 * Replaced operator new forms and interposed pthread functions raise thread-local counters
 * whenever the guard depth is above zero, then pass the work on to the C library. A guard notes
 * the counters when it is built and reports the difference, so guards can be nested. Under the
 * thread and address sanitizers the mutex part is left out.
 */
#include "support/AudioThreadGuard.h"

#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>

// One replacement of the global allocation functions for every test binary that links the
// support library. The object file is pulled in by the first use of AudioThreadGuard, so a
// binary that never counts keeps the standard allocator.

#if defined(__SANITIZE_THREAD__)
#define KORVEL_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// GCC announces the sanitizer by macro, Clang through __has_feature. The test is nested because a
// preprocessor without __has_feature could not parse the call in the same condition.
#define KORVEL_TEST_TSAN 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KORVEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEL_TEST_ASAN 1
#endif
#endif

namespace
{
// A depth and not a flag, so that the end of an inner guard does not stop counting for the outer
// one.
thread_local int guardDepth = 0;
// These totals only grow; nothing sets them back, which is what lets overlapping guards share
// them.
thread_local int64_t allocationCount = 0;
thread_local int64_t lockCount = 0;
thread_local int64_t lockCallCount = 0; // every mutex call: locks, try-locks and unlocks

// Reached from the operator new forms only, so a direct call to malloc is not counted.
inline void noteAllocation() noexcept
{
    if (guardDepth > 0)
        ++allocationCount;
}
} // namespace

namespace KorvelTest
{

AudioThreadGuard::AudioThreadGuard() noexcept
    : allocationsAtStart (allocationCount)
    , locksAtStart (lockCount)
    , lockCallsAtStart (lockCallCount)
{
    ++guardDepth;
}

// Must run on the thread that built the guard, since the depth it lowers belongs to the current
// thread.
AudioThreadGuard::~AudioThreadGuard() noexcept { --guardDepth; }

// Includes what inner guards saw: with starts at 5 and 7 and a total of 10, the outer reports 5
// and the inner 3.
int64_t AudioThreadGuard::allocations() const noexcept { return allocationCount - allocationsAtStart; }
int64_t AudioThreadGuard::locks() const noexcept { return lockCount - locksAtStart; }

// One lock and its unlock give 2 here but 1 in locks().
int64_t AudioThreadGuard::mutexCalls() const noexcept { return lockCallCount - lockCallsAtStart; }

// When this is false, locks() and mutexCalls() stay at zero whatever the code does, so a zero
// proves nothing.
bool AudioThreadGuard::countsLocks() noexcept
{
#if defined(KORVEL_TEST_TSAN) || defined(KORVEL_TEST_ASAN)
    return false;
#else
    return true;
#endif
}

} // namespace KorvelTest

// The sanitizers bring their own allocators; replacing operator new beside ASan is allowed and
// keeps its checks, since we forward to malloc, which ASan intercepts.
namespace
{
void* allocateOrThrow (std::size_t size)
{
    noteAllocation();
    // malloc may return null for zero bytes, but operator new must return a real pointer, so at
    // least one byte is requested.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    const std::size_t a = static_cast<std::size_t> (alignment);
    // The size is rounded up to a multiple of the alignment, as C11 asks of aligned_alloc: 100
    // bytes at 64 become 128.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
// Goes straight to the helper and not through the scalar form, so an array counts once.
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // Counted before the attempt, so a failed allocation counts too; here failure comes back as
    // null.
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept
{
    noteAllocation();
    const std::size_t a = static_cast<std::size_t> (al);
    return std::aligned_alloc (a, (size + a - 1) / a * a);
}
void* operator new[] (std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept
{
    noteAllocation();
    const std::size_t a = static_cast<std::size_t> (al);
    return std::aligned_alloc (a, (size + a - 1) / a * a);
}

// One free serves all forms, because every operator new above takes its memory from malloc or
// aligned_alloc. Releases are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

#if ! defined(KORVEL_TEST_TSAN) && ! defined(KORVEL_TEST_ASAN)
// Lock counting: our pthread_mutex_lock in front of the C library's, resolved once at load
// time so that the interposed call itself never takes a lock to find it.
namespace
{
using LockFunction = int (*) (pthread_mutex_t*);
LockFunction nextMutexLock = nullptr, nextMutexTryLock = nullptr, nextMutexUnlock = nullptr;

// Priorities up to 100 are reserved, so 101 is the earliest a program may use.
__attribute__ ((constructor (101))) void resolveMutexLock()
{
    // RTLD_NEXT skips this object's own definition; finding that one instead would make the
    // wrapper call itself forever.
    nextMutexLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    nextMutexTryLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
    nextMutexUnlock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_unlock"));
}
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // Another constructor may lock a mutex before the resolver has run.
    if (nextMutexLock == nullptr)
        resolveMutexLock();
    if (guardDepth > 0)
    {
        ++lockCount;
        ++lockCallCount;
    }
    return nextMutexLock (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (nextMutexTryLock == nullptr)
        resolveMutexLock();
    // A try-lock never waits, so it is left out of lockCount.
    if (guardDepth > 0)
        ++lockCallCount;
    return nextMutexTryLock (mutex);
}

extern "C" int pthread_mutex_unlock (pthread_mutex_t* mutex)
{
    if (nextMutexUnlock == nullptr)
        resolveMutexLock();
    if (guardDepth > 0)
        ++lockCallCount;
    return nextMutexUnlock (mutex);
}
#endif
