#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// Files an attacker may leave where a reader looks: made only inside a test's own
// TemporaryFolder.
namespace KorvelTest
{

enum class Hostile
{
    fifo,       // a reader that opens it blindly waits for a writer for ever
    deviceLink, // a link to /dev/zero: st_size 0, endless bytes
    damaged,    // the bytes the case gives
    oversized,  // a sparse regular file of the given size, so it costs no disk
};

inline const char* nameOf (Hostile kind)
{
    switch (kind)
    {
        case Hostile::fifo: return "fifo";
        case Hostile::deviceLink: return "deviceLink";
        case Hostile::damaged: return "damaged";
        case Hostile::oversized: return "oversized";
    }
    return "?";
}

// Replaces whatever is at path by the hostile file; false when it could not be made.
inline bool makeHostile (Hostile kind, const std::filesystem::path& path,
                         const std::string& damagedBytes = "{\"a\":", int64_t oversizedBytes = int64_t (1) << 31)
{
    std::error_code ignored;
    std::filesystem::create_directories (path.parent_path(), ignored);
    std::filesystem::remove (path, ignored);
    switch (kind)
    {
        case Hostile::fifo: return ::mkfifo (path.c_str(), 0600) == 0;
        case Hostile::deviceLink: return ::symlink ("/dev/zero", path.c_str()) == 0;
        case Hostile::damaged:
        {
            std::ofstream out (path, std::ios::binary);
            out << damagedBytes;
            return bool (out);
        }
        case Hostile::oversized:
        {
            {
                std::ofstream out (path, std::ios::binary);
            }
            return ::truncate (path.c_str(), oversizedBytes) == 0;
        }
    }
    return false;
}

// The process's peak resident memory so far, in megabytes.
inline int64_t peakResidentMegabytes()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return static_cast<int64_t> (usage.ru_maxrss) / 1024;
}

} // namespace KorvelTest
