/*
 * Reads through a descriptor opened in the constructor, with the position tracked here and handed
 * to the kernel by a seek when the next read needs it. A failed open leaves the descriptor
 * negative, after which reads and the length give 0.
 */
#include "core/io/FileInputStream.h"

#include "core/io/OutsideFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tavrin
{

FileInputStream::FileInputStream (const File& f) : file (f), status (Result::ok())
{
    // A FIFO or a device is refused here, so a read never waits on one.
    Result why;
    descriptor = OutsideFile::openForReading (file.getFullPathName().toRawUTF8(), why);
    if (descriptor < 0)
        status = errno != 0 ? Result::fromReturnCode (-1) : why;
}

FileInputStream::~FileInputStream()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

int64_t FileInputStream::read (void* buffer, int64_t count)
{
    if (descriptor < 0 || count <= 0)
        return 0;

    if (needsSeek)
    {
        if (position < 0 || ::lseek (descriptor, position, SEEK_SET) != position)
            return 0;
        needsSeek = false;
    }

    // A signal can interrupt the call before any byte arrives; that is retried, not reported as an
    // error.
    ssize_t n;
    do
        n = ::read (descriptor, buffer, (size_t)count);
    while (n < 0 && errno == EINTR);

    if (n < 0)
    {
        status = Result::fromReturnCode (-1);
        return 0;
    }

    position += n;
    return n;
}

bool FileInputStream::setPosition (int64_t newPosition)
{
    if (newPosition == position)
        return true;

    // Clamped to the file: with 100 bytes, 250 becomes 100 and -5 becomes 0, and the result is
    // still true.
    newPosition = std::max<int64_t> (0, std::min (newPosition, getTotalLength()));
    if (newPosition != position)
        needsSeek = true;
    position = newPosition;
    return true;
}

int64_t FileInputStream::getTotalLength()
{
    struct stat info
    {
    };
    if (descriptor < 0 || ::fstat (descriptor, &info) != 0)
        return 0;
    return (int64_t)info.st_size;
}

} // namespace Tavrin
