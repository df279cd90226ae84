#include "core/io/OutsideFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tavrin
{

namespace
{
String nameOf (const char* path) { return String ("\"") + String (path == nullptr ? "" : path) + "\""; }

Result systemFailure (const char* what, const char* path)
{
    return Result::fail (String (what) + " " + nameOf (path) + ": " + String (std::strerror (errno)));
}

Result tooLarge (const char* path, int64_t maxBytes)
{
    return Result::fail (nameOf (path) + " is larger than " + String::formatSigned (maxBytes, "%lld") + " bytes");
}
} // namespace

int OutsideFile::openForReading (const char* path, Result& why)
{
    why = Result::ok();
    if (path == nullptr || path[0] == 0)
    {
        why = Result::fail ("No file to read");
        return -1;
    }
    int descriptor;
    do
        descriptor = ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
    {
        const int error = errno;
        why = systemFailure ("Cannot open", path);
        errno = error;
        return -1;
    }
    struct stat info
    {
    };
    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        why = Result::fail (nameOf (path) + " is not a regular file");
        errno = 0;
        return -1;
    }
    const int flags = ::fcntl (descriptor, F_GETFL);
    if (flags != -1)
        (void)::fcntl (descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return descriptor;
}

Result OutsideFile::readDescriptor (int descriptor, const char* name, int64_t maxBytes, std::vector<char>& bytes)
{
    bytes.clear();
    if (maxBytes < 0)
        maxBytes = 0;
    // A size beyond the cap is refused at once; a smaller one is not trusted.
    struct stat info
    {
    };
    if (::fstat (descriptor, &info) == 0 && static_cast<int64_t> (info.st_size) > maxBytes)
        return tooLarge (name, maxBytes);
    // Grow as the bytes arrive: st_size may lie (a file that grows, a device behind a link).
    constexpr int64_t chunk = 1 << 16;
    for (;;)
    {
        const int64_t done = static_cast<int64_t> (bytes.size());
        const int64_t want = std::min<int64_t> (chunk, maxBytes + 1 - done);
        bytes.resize (static_cast<size_t> (done + want));
        ssize_t n;
        do
            n = ::read (descriptor, bytes.data() + done, static_cast<size_t> (want));
        while (n < 0 && errno == EINTR);
        if (n < 0)
        {
            bytes.clear();
            return systemFailure ("Cannot read", name);
        }
        bytes.resize (static_cast<size_t> (done + n));
        if (n == 0)
            return Result::ok();
        if (static_cast<int64_t> (bytes.size()) > maxBytes)
        {
            bytes.clear();
            return tooLarge (name, maxBytes);
        }
    }
}

Result OutsideFile::read (const char* path, int64_t maxBytes, std::vector<char>& bytes)
{
    bytes.clear();
    Result why;
    const int descriptor = openForReading (path, why);
    if (descriptor < 0)
        return why;
    const Result result = readDescriptor (descriptor, path, maxBytes, bytes);
    ::close (descriptor);
    return result;
}

Result OutsideFile::read (const File& file, int64_t maxBytes, std::vector<char>& bytes)
{
    return read (file.getFullPathName().toRawUTF8(), maxBytes, bytes);
}

Result OutsideFile::readText (const File& file, int64_t maxBytes, String& text)
{
    std::vector<char> bytes;
    const Result result = read (file, maxBytes, bytes);
    if (result.failed())
        return result;
    // A 0 byte would end the text there and hide what follows: such a file is not text.
    if (std::memchr (bytes.data(), 0, bytes.size()) != nullptr)
        return Result::fail (nameOf (file.getFullPathName().toRawUTF8()) + " is not a text file (it holds a 0 byte)");
    bytes.push_back (0);
    text = String (bytes.data());
    return result;
}

} // namespace Tavrin
