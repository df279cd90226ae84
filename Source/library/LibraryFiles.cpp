#include "library/LibraryFiles.h"

#include <cstdio>
#include <sys/stat.h>

#include "core/io/FileOutputStream.h"

namespace LibraryFiles
{

namespace
{
constexpr int maxBackups = 999;

Tavrin::File backupName (const Tavrin::File& file, int n)
{
    if (n == 1)
        return Tavrin::File (file.getFullPathName() + ".bad");
    char suffix[16];
    std::snprintf (suffix, sizeof (suffix), ".bad %d", n);
    return Tavrin::File (file.getFullPathName() + suffix);
}
} // namespace

Tavrin::Result writeText (const Tavrin::File& file, const Tavrin::String& text)
{
    Tavrin::FileOutputStream stream (file);
    if (! stream.isOpen())
        return Tavrin::Result::fail ("Cannot write " + file.getFullPathName());
    if (! stream.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
    {
        stream.discard();
        return Tavrin::Result::fail ("Cannot write " + file.getFullPathName());
    }
    return stream.close();
}

Tavrin::File backupNameFor (const Tavrin::File& file)
{
    Tavrin::File oldest;
    struct timespec oldestTime
    {
    };
    for (int n = 1; n <= maxBackups; ++n)
    {
        const Tavrin::File candidate = backupName (file, n);
        struct stat info
        {
        };
        if (::lstat (candidate.getFullPathName().toRawUTF8(), &info) != 0)
            return candidate;
        const struct timespec t = info.st_mtim;
        if (n == 1 || t.tv_sec < oldestTime.tv_sec || (t.tv_sec == oldestTime.tv_sec && t.tv_nsec < oldestTime.tv_nsec))
        {
            oldest = candidate;
            oldestTime = t;
        }
    }
    (void)std::remove (oldest.getFullPathName().toRawUTF8());
    return oldest;
}

} // namespace LibraryFiles
