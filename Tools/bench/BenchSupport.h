#pragma once

// Small helpers of the benchmarks: the process's resident memory, clocks, and a temporary
// user folder with the installed data for benchmarks that build the processor.

#include "core/io/File.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace KorvelBench
{
inline double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return double (resident) * double (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return double (t.tv_sec) + 1.0e-9 * double (t.tv_nsec);
}

inline double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// With KORVEL_BENCH_BLOCK_TIMES set to a file name, each block goes there as "index
// microseconds" (times scaled by `toMicroseconds`, the first block numbered `first`), to see
// whether the slow ones come periodically.
inline void writeBlockTimes (const std::vector<double>& times, double toMicroseconds, std::size_t first = 0)
{
    const char* path = std::getenv ("KORVEL_BENCH_BLOCK_TIMES");
    if (path == nullptr)
        return;
    if (std::FILE* f = std::fopen (path, "w"))
    {
        for (std::size_t i = 0; i < times.size(); ++i)
            std::fprintf (f, "%zu %.3f\n", first + i, toMicroseconds * times[i]);
        std::fclose (f);
    }
}

// The user folder is a temporary one; the installed data is build/InstalledData or
// KORVEL_INSTALLED_DATA_DIR.
struct UserFolder
{
    explicit UserFolder (const std::string& name)
    {
        root = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories (root);
        Tavrin::File::setSpecialLocationOverride (Tavrin::File::userHomeDirectory, Tavrin::File (root.c_str()));
        const char* env = std::getenv ("KORVEL_INSTALLED_DATA_DIR");
        Tavrin::File::setSpecialLocationOverride (Tavrin::File::commonApplicationDataDirectory,
                                                  Tavrin::File (env != nullptr ? env : "build/InstalledData"));
    }
    ~UserFolder()
    {
        Tavrin::File::clearSpecialLocationOverrides();
        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
    }
    std::filesystem::path root;
};
} // namespace KorvelBench
