/*
 * Presents a block of memory as a read-only FILE*, so that stdio code can read it like a file.
 * openMemoryStream allocates a cursor and registers callbacks, through funopen on Apple platforms
 * and fopencookie elsewhere, that cast the cookie back and forward to the cursor's read and seek.
 * The stream owns the cursor but not the data: fclose deletes the cursor through memoryClose, and
 * the data must outlive the stream.
 */
#include "dsp/audiofile/AudioFile.h"

#include <cstring>
#include <new>

namespace Tavrin
{

int64_t MemoryStreamCursor::read (void* destination, uint64_t count) noexcept
{
    // The position stays within 0..size, because seek refuses larger targets and read advances by
    // at most the rest, so this cannot wrap. At the end n is 0, which stdio takes as end of file.
    const uint64_t available = size - (uint64_t)position;
    const uint64_t n = count < available ? count : available;
    if (n > 0)
        std::memcpy (destination, bytes + position, (std::size_t)n);
    position += (int64_t)n;
    return (int64_t)n;
}

int64_t MemoryStreamCursor::seek (int64_t offset, int whence) noexcept
{
    int64_t target = 0;
    switch (whence)
    {
        case SEEK_SET: target = offset < 0 ? 0 : offset; break;
        case SEEK_CUR:
            if (__builtin_add_overflow (position, offset, &target))
                return -1;
            if (target < 0)
                target = 0;
            break;
        case SEEK_END:
            // The size must fit int64_t before it is cast for the signed addition.
            if (size > (uint64_t)INT64_MAX || __builtin_add_overflow ((int64_t)size, offset, &target) || target < 0)
                return -1;
            break;
        default: return -1;
    }

    // A target equal to size is allowed. A refused seek leaves the position as it was.
    if ((uint64_t)target > size)
        return -1;
    position = target;
    return target;
}

namespace
{
#if defined(__APPLE__)
int memoryRead (void* cookie, char* destination, int count)
{
    return (int)static_cast<MemoryStreamCursor*> (cookie)->read (destination, count < 0 ? 0 : (uint64_t)count);
}

fpos_t memorySeek (void* cookie, fpos_t offset, int whence)
{
    return (fpos_t) static_cast<MemoryStreamCursor*> (cookie)->seek ((int64_t)offset, whence);
}
#else
ssize_t memoryRead (void* cookie, char* destination, size_t count)
{
    return (ssize_t) static_cast<MemoryStreamCursor*> (cookie)->read (destination, count);
}

// fopencookie wants the new position written back through offset and 0 returned, whereas funopen
// takes the position as the return value.
int memorySeek (void* cookie, off64_t* offset, int whence)
{
    const int64_t position = static_cast<MemoryStreamCursor*> (cookie)->seek ((int64_t)*offset, whence);
    if (position < 0)
        return -1;
    *offset = (off64_t)position;
    return 0;
}
#endif

int memoryClose (void* cookie)
{
    delete static_cast<MemoryStreamCursor*> (cookie);
    return 0;
}
}

FILE* openMemoryStream (const void* data, uint64_t numBytes)
{
    if (data == nullptr)
        return nullptr;

    auto* cursor = new (std::nothrow) MemoryStreamCursor { 0, numBytes, static_cast<const unsigned char*> (data) };
    if (cursor == nullptr)
        return nullptr;

#if defined(__APPLE__)
    FILE* stream = funopen (cursor, memoryRead, nullptr, memorySeek, memoryClose);
#else
    cookie_io_functions_t functions {};
    functions.read = memoryRead;
    functions.seek = memorySeek;
    functions.close = memoryClose;
    FILE* stream = fopencookie (cursor, "rb", functions);
#endif

    // Without a stream nothing will call memoryClose, so the cursor is freed here.
    if (stream == nullptr)
        delete cursor;
    return stream;
}

} // namespace Tavrin
