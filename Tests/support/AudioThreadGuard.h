#pragma once

#include <cstdint>

namespace KorvelTest
{

// Counts heap allocations (every form of operator new and malloc-family calls made through
// them) and mutex locks made by the current thread while a guard is alive on it. Audio-thread
// tests wrap their process calls in one and expect both counts to stay at zero:
//
//     KorvelTest::AudioThreadGuard guard;
//     processor.process (...);
//     EXPECT_EQ (guard.allocations(), 0);
//     EXPECT_EQ (guard.locks(), 0);
//
// Guards nest; each reports what happened on its thread since it was made. Lock counting
// covers pthread_mutex_lock (std::mutex, std::recursive_mutex, JUCE's CriticalSection) and is
// off under ThreadSanitizer, which intercepts those calls itself.
class AudioThreadGuard
{
public:
    AudioThreadGuard() noexcept;
    ~AudioThreadGuard() noexcept;

    AudioThreadGuard (const AudioThreadGuard&) = delete;
    AudioThreadGuard& operator= (const AudioThreadGuard&) = delete;

    int64_t allocations() const noexcept;
    int64_t locks() const noexcept;
    // Every call into a mutex (locks, try-locks, unlocks): code that never touches one.
    int64_t mutexCalls() const noexcept;

    // False when this build cannot count locks (ThreadSanitizer).
    static bool countsLocks() noexcept;

private:
    int64_t allocationsAtStart;
    int64_t locksAtStart;
    int64_t lockCallsAtStart;
};

} // namespace KorvelTest
