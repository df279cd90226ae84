#pragma once

#include <cstddef>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

// Limits for the child process of a death test, so that a crash, a runaway allocation or a
// hang in it fails that one test instead of taking the test binary down. Use with
// GTEST_FLAG_SET (death_test_style, "threadsafe") when the test has threads of its own.

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define KORVEL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define KORVEL_TEST_SANITIZED 1
#endif
#endif
#ifndef KORVEL_TEST_SANITIZED
#define KORVEL_TEST_SANITIZED 0
#endif

namespace KorvelTest
{

// The sanitizers map terabytes of shadow memory, so no address-space cap can hold under them.
inline constexpr bool sanitized = KORVEL_TEST_SANITIZED != 0;

// Caps this process's address space at what it maps now plus the headroom; false when it
// cannot (always under the sanitizers).
inline bool limitAddressSpace (std::size_t headroomBytes)
{
    if (sanitized)
        return false;
    long pages = 0;
    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose (statm);
    }
    if (pages <= 0)
        return false;
    const auto bytes = (rlim_t)pages * (rlim_t)::sysconf (_SC_PAGESIZE) + (rlim_t)headroomBytes;
    const rlimit limit { bytes, bytes };
    return ::setrlimit (RLIMIT_AS, &limit) == 0;
}

// The address space as above where the build allows it, and an end by SIGALRM after the
// given wall-clock seconds.
inline void limitThisProcess (std::size_t headroomBytes, unsigned seconds)
{
    (void)limitAddressSpace (headroomBytes);
    ::alarm (seconds);
}

} // namespace KorvelTest
