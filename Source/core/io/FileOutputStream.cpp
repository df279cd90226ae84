/*
 * Collects written bytes in a buffer, passes them to a uniquely named temporary beside the target,
 * and renames that over the target on close. The constructor settles the target and opens the
 * temporary, copying the old content first in append mode. Errors gather in the inherited status,
 * which close() consults before it renames. The position counts buffered bytes too, so the buffer
 * has to be written out before a seek or a truncation.
 */
#include "core/io/FileOutputStream.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Tavrin
{

namespace
{
// Shared by the streams of this process, so two of them open on one target get different temporary
// names.
std::atomic<unsigned> temporaryCounter { 0 };

// A link to a file within the link's own folder (or below it) is followed, so that its target
// gets the new content and the link stays. A link that leads out of the folder, or nowhere, is
// replaced itself: a planted link never makes us write a file elsewhere.
File resolveLink (const File& file)
{
    // lstat describes the link itself, where stat would describe what it points at.
    struct stat info
    {
    };
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
        return file;
    const File target = file.resolved();
    return target.isBelow (file.getParentDirectory().resolved()) ? target : file;
}

// The rename is a change to the folder, so the folder is synced as well for the new name to
// survive a power loss. Best effort: the content is already in place, and a failure here is not
// reported.
void syncFolderOf (const File& file)
{
    const int folder =
        ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
}
}

FileOutputStream::FileOutputStream (const File& f, int64_t size, Mode mode)
    : file (f)
    , target (resolveLink (f))
    , buffer (size > 0 ? size : 1)
    , bufferSize (size > 0 ? size : 1)
{
    (void)openTemporary (mode); // a stream that failed to open says so through its status
}

FileOutputStream::~FileOutputStream()
{
    // A destructor cannot report: writers that need to know call close() themselves.
    (void)close();
}

bool FileOutputStream::openTemporary (Mode mode)
{
    const char* targetPath = target.getFullPathName().toRawUTF8();
    if (*targetPath == 0)
    {
        // Set by hand because no system call has failed here to leave a reason in errno.
        errno = ENOENT;
        setStatusFromErrno();
        return false;
    }

    struct stat existing
    {
    };
    targetExisted = ::stat (targetPath, &existing) == 0;
    if (targetExisted)
    {
        if (S_ISDIR (existing.st_mode))
            errno = EISDIR;
        // A rename needs write permission on the folder, not on the file, so without this check a
        // read-only target would be replaced. For a folder the || stops before access(), which
        // keeps EISDIR in errno.
        if (S_ISDIR (existing.st_mode) || ::access (targetPath, W_OK) != 0)
        {
            setStatusFromErrno();
            return false;
        }
    }

    // Hidden, in the same folder (so the final rename stays on one file system),
    // and with an extension no listing asks for.
    const String folder = target.getParentDirectory().addTrailingSeparator();
    // For "/a/song.txt" in process 42 the first candidate is "/a/.song.txt.tmp-42-0".
    const std::string prefix = std::string (folder.toRawUTF8()) + "." + target.getFileName (true).toRawUTF8() + ".tmp-"
                               + std::to_string ((long)::getpid()) + "-";

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string candidate = prefix + std::to_string (temporaryCounter.fetch_add (1));
        // O_EXCL makes the open fail when the name is taken, even by a link, so a leftover file is
        // never written into. That case moves on to the next number; other errors end the loop.
        descriptor = ::open (candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor >= 0)
        {
            temporaryPath = String (candidate.data(), (int64_t)candidate.size());
            break;
        }
        if (errno != EEXIST)
            break;
    }

    if (descriptor < 0)
    {
        setStatusFromErrno();
        return false;
    }

    // Carries the old permissions over to the replacement. The mode given to open() is cut by the
    // umask, whereas fchmod sets the bits exactly.
    if (targetExisted)
        ::fchmod (descriptor, existing.st_mode & 07777);

    // Runs after the descriptor is open, since the copy goes through writeToFile.
    if (mode == Mode::append && targetExisted && ! copyExistingContent())
    {
        removeTemporary();
        return false;
    }

    return true;
}

bool FileOutputStream::copyExistingContent()
{
    const int source = ::open (target.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
    {
        setStatusFromErrno();
        return false;
    }

    char chunk[65536];
    for (;;)
    {
        const ssize_t n = ::read (source, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            setStatusFromErrno();
        if (n <= 0 || writeToFile (chunk, n) != n)
            break;
        // Advances along with the copy, so the stream ends up positioned behind the old content.
        position += n;
    }

    ::close (source);
    // End of file and errors leave the loop the same way; the status tells them apart.
    return status.wasOk();
}

// Bypasses the buffer and leaves position to the caller. Returns count when all is written, 0 with
// no open file and -1 after an error.
int64_t FileOutputStream::writeToFile (const void* data, int64_t count)
{
    if (descriptor < 0)
        return 0;

    // A short write is continued until everything is written or an error occurs.
    auto bytes = static_cast<const char*> (data);
    int64_t done = 0;
    while (done < count)
    {
        const ssize_t n = ::write (descriptor, bytes + done, (size_t)(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // Zero bytes written sets no errno and would repeat forever, so it is turned into an
            // I/O error.
            if (n == 0)
                errno = EIO;
            setStatusFromErrno();
            return -1;
        }
        done += n;
    }
    return done;
}

bool FileOutputStream::writeOutBuffer()
{
    if (bytesInBuffer <= 0)
        return true;

    const int64_t count = bytesInBuffer;
    // Emptied before the write, so bytes that failed are not sent a second time by a later flush
    // or close.
    bytesInBuffer = 0;
    return writeToFile (buffer.data, count) == count;
}

bool FileOutputStream::write (const void* data, int64_t count)
{
    if (descriptor < 0 || status.failed() || count < 0)
        return false;
    if (count == 0)
        return true;

    changed = true;

    // With a 16384-byte buffer holding 16000, a write of 500 first empties the buffer and then
    // stores the 500. A write of 16384 or more goes straight to the file, after the older bytes to
    // keep the order. Fewer than bufferSize bytes are therefore held afterwards, and the memcpy
    // below fits.
    if (bytesInBuffer + count >= bufferSize)
    {
        if (! writeOutBuffer())
            return false;

        if (count >= bufferSize)
        {
            const int64_t written = writeToFile (data, count);
            if (written < 0)
                return false;
            position += written;
            return written == count;
        }
    }

    std::memcpy (buffer.data + bytesInBuffer, data, (size_t)count);
    bytesInBuffer += count;
    position += count;
    return true;
}

bool FileOutputStream::write (const char* text) { return write (String (text)); }

void FileOutputStream::sync()
{
    if (descriptor >= 0 && ::fsync (descriptor) == -1)
        setStatusFromErrno();
}

void FileOutputStream::flush()
{
    writeOutBuffer();
    sync();
}

bool FileOutputStream::setPosition (int64_t newPosition)
{
    if (newPosition == position)
        return true;

    // Pending bytes belong at the old offset; after the seek they would land at the new one.
    writeOutBuffer();

    if (descriptor >= 0 && ::lseek (descriptor, newPosition, SEEK_SET) == newPosition)
        position = newPosition;
    else
        position = -1;

    return position == newPosition;
}

Result FileOutputStream::truncate()
{
    if (descriptor < 0)
        return status;

    flush();
    // Counts as a change even without a write, so that close() puts the shortened content in
    // place.
    changed = true;
    Result r = Result::fromReturnCode (::ftruncate (descriptor, position));
    if (r.failed())
        status = r;
    return r;
}

// Can be called repeatedly: the descriptor and path are reset, so a later close() returns early
// and does not rename.
void FileOutputStream::removeTemporary()
{
    if (descriptor >= 0)
        ::close (descriptor);
    descriptor = -1;
    bytesInBuffer = 0;

    if (temporaryPath.hasBuffer())
        ::unlink (temporaryPath.toRawUTF8());
    temporaryPath = String();
}

void FileOutputStream::discard() { removeTemporary(); }

Result FileOutputStream::close()
{
    if (descriptor < 0)
        return status;

    if (writeOutBuffer())
        sync();

    if (::close (descriptor) == -1)
        setStatusFromErrno();
    descriptor = -1;

    // A target that did not exist is still created, empty, when nothing was written.
    if (status.failed() || (targetExisted && ! changed))
    {
        removeTemporary();
        return status;
    }

    if (::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == -1)
    {
        setStatusFromErrno();
        removeTemporary();
        return status;
    }

    // The temporary name no longer exists after the rename, so it is forgotten.
    temporaryPath = String();
    syncFolderOf (target);
    return status;
}

} // namespace Tavrin
