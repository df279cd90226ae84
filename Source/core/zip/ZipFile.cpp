#include "core/zip/ZipFile.h"

#include "core/io/FileOutputStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <zlib.h>

namespace Tavrin
{

namespace
{
constexpr uint32_t endOfCentralDirSignature = 0x06054b50;
constexpr uint32_t zip64LocatorSignature = 0x07064b50;
constexpr uint32_t zip64EndOfCentralDirSignature = 0x06064b50;
constexpr uint32_t centralHeaderSignature = 0x02014b50;
constexpr uint32_t localHeaderSignature = 0x04034b50;

constexpr uint64_t endOfCentralDirSize = 22;
constexpr uint64_t zip64LocatorSize = 20;
constexpr uint64_t zip64EndOfCentralDirSize = 56;
constexpr uint64_t centralHeaderSize = 46;
constexpr uint64_t localHeaderSize = 30;

// Deflate cannot expand one input byte to more than about 1032 output bytes.
constexpr uint64_t maxDeflateRatio = 1032;

uint16_t read16 (const unsigned char* p) noexcept { return (uint16_t)(p[0] | (p[1] << 8)); }
uint32_t read32 (const unsigned char* p) noexcept { return (uint32_t)read16 (p) | ((uint32_t)read16 (p + 2) << 16); }
uint64_t read64 (const unsigned char* p) noexcept { return (uint64_t)read32 (p) | ((uint64_t)read32 (p + 4) << 32); }

// Whether [offset, offset + length) lies within a range of `size` bytes, without overflow.
bool fits (uint64_t offset, uint64_t length, uint64_t size) noexcept
{
    return offset <= size && length <= size - offset;
}

int64_t dosToUnixTime (uint16_t dosTime, uint16_t dosDate) noexcept
{
    std::tm tm {};
    tm.tm_isdst = -1;
    tm.tm_year = ((dosDate >> 9) & 127) + 1980 - 1900;
    tm.tm_mon = ((dosDate >> 5) & 15) - 1;
    tm.tm_mday = dosDate & 31;
    tm.tm_hour = (dosTime >> 11) & 31;
    tm.tm_min = (dosTime >> 5) & 63;
    tm.tm_sec = (dosTime << 1) & 62;
    return (int64_t)std::mktime (&tm);
}

// Inflates raw deflate data into exactly `outSize` bytes; false unless the
// stream ends exactly there.
bool inflateExactly (const unsigned char* in, uint64_t inSize, unsigned char* out, uint64_t outSize) noexcept
{
    z_stream zs {};
    if (inflateInit2 (&zs, -MAX_WBITS) != Z_OK)
        return false;

    constexpr uint64_t chunk = std::numeric_limits<uInt>::max();
    uint64_t inLeft = inSize, outLeft = outSize;
    zs.next_in = const_cast<Bytef*> (in);
    zs.next_out = out;
    int ret = Z_OK;

    for (;;)
    {
        if (zs.avail_in == 0 && inLeft > 0)
        {
            zs.avail_in = (uInt)std::min (inLeft, chunk);
            inLeft -= zs.avail_in;
        }
        if (zs.avail_out == 0 && outLeft > 0)
        {
            zs.avail_out = (uInt)std::min (outLeft, chunk);
            outLeft -= zs.avail_out;
        }

        const uInt inBefore = zs.avail_in, outBefore = zs.avail_out;
        ret = inflate (&zs, Z_NO_FLUSH);

        if (ret != Z_OK || (zs.avail_in == inBefore && zs.avail_out == outBefore))
            break;
    }

    const bool ended = ret == Z_STREAM_END && zs.avail_out == 0 && outLeft == 0;
    inflateEnd (&zs);
    return ended;
}

String nameFromBytes (const unsigned char* bytes, uint64_t length, bool& hadNul)
{
    const void* nul = std::memchr (bytes, 0, length);
    hadNul = nul != nullptr;
    if (hadNul)
        length = (uint64_t)(static_cast<const unsigned char*> (nul) - bytes);
    return String (reinterpret_cast<const char*> (bytes), (int64_t)length);
}

Result refusedName (const char* reason, const String& name)
{
    return Result::fail (String ("Zip entry name ") + reason + ": " + name);
}
}

ZipFile::ZipFile (const HeapBlock<char>& block) : ZipFile (block.data, (int64_t)block.capacity) {}

ZipFile::ZipFile (const HeapBlock<unsigned char>& block) : ZipFile (block.data, (int64_t)block.capacity) {}

ZipFile::ZipFile (const void* data, int64_t numBytes) : ZipFile (data, numBytes, Fetch()) {}

ZipFile::ZipFile (const void* data, int64_t numBytes, Fetch fetchBytes)
    : path ("IN_MEMORY_FILE")
    , archiveData (static_cast<const unsigned char*> (data))
    , archiveSize (data != nullptr && numBytes > 0 ? (uint64_t)numBytes : 0)
    , fetch (std::move (fetchBytes))
{
    open();
}

bool ZipFile::have (uint64_t offset, uint64_t length) const { return ! fetch || length == 0 || fetch (offset, length); }

ZipFile::~ZipFile() = default;

void ZipFile::open()
{
    if (archiveData == nullptr || archiveSize < endOfCentralDirSize)
        return;

    if (readCentralDirectory())
        isOpen = true;
    else
        entries.clear();
}

bool ZipFile::readCentralDirectory()
{
    const unsigned char* const base = archiveData;
    const uint64_t size = archiveSize;

    // The end record is the last thing in the file, followed by a comment of at most 65535 bytes.
    uint64_t eocd = size - endOfCentralDirSize;
    const uint64_t lowest = size > endOfCentralDirSize + 0xFFFF ? size - endOfCentralDirSize - 0xFFFF : 0;
    const uint64_t tail = lowest > zip64LocatorSize ? lowest - zip64LocatorSize : 0;
    if (! have (tail, size - tail))
        return false;
    for (;; --eocd)
    {
        if (read32 (base + eocd) == endOfCentralDirSignature)
            break;
        if (eocd == lowest)
            return false;
    }

    const unsigned char* e = base + eocd;
    uint64_t thisDisk = read16 (e + 4), cdDisk = read16 (e + 6);
    uint64_t entriesOnDisk = read16 (e + 8), totalEntries = read16 (e + 10);
    uint64_t cdSize = read32 (e + 12), cdOffset = read32 (e + 16);

    if (eocd >= zip64LocatorSize && read32 (base + eocd - zip64LocatorSize) == zip64LocatorSignature)
    {
        const uint64_t z64 = read64 (base + eocd - zip64LocatorSize + 8);
        if (! fits (z64, zip64EndOfCentralDirSize, size) || ! have (z64, zip64EndOfCentralDirSize)
            || read32 (base + z64) != zip64EndOfCentralDirSignature)
            return false;

        const unsigned char* z = base + z64;
        thisDisk = read32 (z + 16);
        cdDisk = read32 (z + 20);
        entriesOnDisk = read64 (z + 24);
        totalEntries = read64 (z + 32);
        cdSize = read64 (z + 40);
        cdOffset = read64 (z + 48);
    }

    if (thisDisk != 0 || cdDisk != 0 || entriesOnDisk != totalEntries)
        return false; // spanned archives are not supported
    if (! fits (cdOffset, cdSize, size) || ! have (cdOffset, cdSize))
        return false;
    if (totalEntries > cdSize / centralHeaderSize || totalEntries > (uint64_t)std::numeric_limits<int32_t>::max())
        return false;

    const unsigned char* cd = base + cdOffset;
    uint64_t pos = 0;

    for (uint64_t i = 0; i < totalEntries; ++i)
    {
        if (! fits (pos, centralHeaderSize, cdSize) || read32 (cd + pos) != centralHeaderSignature)
            return false;

        const unsigned char* h = cd + pos;
        const uint64_t nameLength = read16 (h + 28), extraLength = read16 (h + 30), commentLength = read16 (h + 32);
        if (! fits (pos + centralHeaderSize, nameLength + extraLength + commentLength, cdSize))
            return false;

        auto entry = new Entry();
        entry->owner = this;
        entry->index = (int32_t)i;
        entry->flags = read16 (h + 8);
        entry->method = read16 (h + 10);
        entry->time = dosToUnixTime (read16 (h + 12), read16 (h + 14));
        entry->crc32 = read32 (h + 16);

        uint64_t compressed = read32 (h + 20), uncompressed = read32 (h + 24), offset = read32 (h + 42);
        const unsigned char* name = h + centralHeaderSize;
        const unsigned char* extra = name + nameLength;

        // Zip64 sizes and offset replace the 32-bit fields that are all ones, in this order.
        for (uint64_t x = 0; x + 4 <= extraLength;)
        {
            const uint16_t id = read16 (extra + x), blockSize = read16 (extra + x + 2);
            if (x + 4 + blockSize > extraLength)
                break;
            if (id == 0x0001)
            {
                const unsigned char* f = extra + x + 4;
                uint64_t left = blockSize;
                for (uint64_t* field : { &uncompressed, &compressed, &offset })
                {
                    if (*field != 0xFFFFFFFFu)
                        continue;
                    if (left < 8)
                        break;
                    *field = read64 (f);
                    f += 8;
                    left -= 8;
                }
            }
            x += 4 + blockSize;
        }

        entry->name = nameFromBytes (name, nameLength, entry->nameHasNul);
        bool ignored = false;
        entry->comment = nameFromBytes (extra + extraLength, commentLength, ignored);
        entry->compressedSize = (int64_t)std::min<uint64_t> (compressed, (uint64_t)std::numeric_limits<int64_t>::max());
        entry->uncompressedSize =
            (int64_t)std::min<uint64_t> (uncompressed, (uint64_t)std::numeric_limits<int64_t>::max());
        entry->localHeaderOffset = offset;
        entries.add (entry);

        // A member that cannot lie within the archive, or a stored member whose two
        // sizes differ, means the directory is damaged: the archive is refused whole.
        if (compressed > size || ! fits (offset, localHeaderSize + compressed, size))
            return false;
        if ((entry->method == 0 && compressed != uncompressed) || (uncompressed != 0 && compressed == 0))
            return false;

        pos += centralHeaderSize + nameLength + extraLength + commentLength;
    }

    return true;
}

int ZipFile::getNumEntries() const noexcept { return entries.size(); }

ZipFile::Entry* ZipFile::getEntry (int index) const noexcept
{
    return index >= 0 && index < entries.size() ? entries[index] : nullptr;
}

ZipFile::Entry* ZipFile::getEntry (const String& name) const noexcept
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i]->name == name)
            return entries[i];

    return nullptr;
}

int64_t ZipFile::getExtractionAllowance() const noexcept
{
    const uint64_t total = std::min<uint64_t> ((uint64_t)maxTotalExtracted, archiveSize * 64 + (1 << 20));
    return total > extracted ? (int64_t)(total - extracted) : 0;
}

bool ZipFile::locateData (const Entry* entry, uint64_t& dataStart) const
{
    if (! isOpen || entry == nullptr || entry->owner != this)
        return false;
    if ((entry->flags & 1) != 0 || (entry->method != 0 && entry->method != 8))
        return false; // encrypted, or a method we do not read

    const uint64_t offset = entry->localHeaderOffset;
    if (! fits (offset, localHeaderSize, archiveSize) || ! have (offset, localHeaderSize)
        || read32 (archiveData + offset) != localHeaderSignature)
        return false;

    const unsigned char* local = archiveData + offset;
    dataStart = offset + localHeaderSize + read16 (local + 26) + read16 (local + 28);
    return fits (dataStart, (uint64_t)entry->compressedSize, archiveSize);
}

Result ZipFile::extractEntry (const Entry* entry, OutputStream& stream)
{
    const Result failed = Result::fail ("KO");

    uint64_t dataStart = 0;
    if (! locateData (entry, dataStart))
        return failed;
    const uint64_t compressed = (uint64_t)entry->compressedSize, uncompressed = (uint64_t)entry->uncompressedSize;

    if (uncompressed > (uint64_t)maxEntrySize || uncompressed > (uint64_t)getExtractionAllowance())
        return failed;
    if (entry->method == 0 ? compressed != uncompressed : uncompressed > compressed * maxDeflateRatio + 64)
        return failed;
    if (! have (dataStart, compressed))
        return failed;

    auto* bytes = static_cast<unsigned char*> (std::malloc (uncompressed > 0 ? uncompressed : 1));
    if (bytes == nullptr)
        return failed;

    const unsigned char* data = archiveData + dataStart;
    bool ok = entry->method == 0 ? (std::memcpy (bytes, data, uncompressed), true)
                                 : inflateExactly (data, compressed, bytes, uncompressed);

    if (ok)
    {
        uLong crc = ::crc32 (0L, Z_NULL, 0);
        for (uint64_t done = 0; done < uncompressed;)
        {
            const uInt n = (uInt)std::min<uint64_t> (uncompressed - done, std::numeric_limits<uInt>::max());
            crc = ::crc32 (crc, bytes + done, n);
            done += n;
        }
        ok = (int64_t)crc == entry->crc32;
    }

    if (! ok)
    {
        std::free (bytes);
        return failed;
    }

    if (! fetch)
        extracted += uncompressed;
    const bool written = stream.write (bytes, (int64_t)uncompressed);
    std::free (bytes);

    Result status = stream.getStatus();
    if (! written && status.wasOk())
        return failed;
    return status;
}

int64_t ZipFile::peekEntry (const Entry* entry, void* dest, int64_t numBytes)
{
    uint64_t dataStart = 0;
    if (numBytes < 0 || ! locateData (entry, dataStart))
        return -1;
    const uint64_t compressed = (uint64_t)entry->compressedSize;
    const uint64_t wanted = std::min<uint64_t> (
        { (uint64_t)numBytes, (uint64_t)entry->uncompressedSize, (uint64_t)std::numeric_limits<uInt>::max() });
    if (entry->method == 0)
    {
        if (! have (dataStart, wanted))
            return -1;
        std::memcpy (dest, archiveData + dataStart, wanted);
        return (int64_t)wanted;
    }

    // Deflated: only as much of the stream as the first bytes need, a piece at a time.
    z_stream zs {};
    if (inflateInit2 (&zs, -MAX_WBITS) != Z_OK)
        return -1;
    zs.next_out = static_cast<Bytef*> (dest);
    zs.avail_out = (uInt)wanted;
    int ret = Z_OK;
    for (uint64_t fed = 0; zs.avail_out > 0 && ret == Z_OK && fed < compressed;)
    {
        const uint64_t piece = std::min<uint64_t> (compressed - fed, 4096);
        if (! have (dataStart + fed, piece))
        {
            ret = Z_DATA_ERROR;
            break;
        }
        zs.next_in = const_cast<Bytef*> (archiveData + dataStart + fed);
        zs.avail_in = (uInt)piece;
        fed += piece;
        while (ret == Z_OK && zs.avail_out > 0 && zs.avail_in > 0)
            ret = inflate (&zs, Z_NO_FLUSH);
    }
    const auto written = (int64_t)(wanted - zs.avail_out);
    inflateEnd (&zs);
    return ret == Z_OK || ret == Z_STREAM_END || ret == Z_BUF_ERROR ? written : -1;
}

const unsigned char* ZipFile::getStoredData (const Entry* entry)
{
    uint64_t dataStart = 0;
    if (! locateData (entry, dataStart) || ! have (dataStart, (uint64_t)entry->compressedSize))
        return nullptr;
    return archiveData + dataStart;
}

Result ZipFile::checkEntryName (const Entry& entry)
{
    const String& name = entry.name;

    if (entry.nameHasNul)
        return refusedName ("contains a NUL character", name);
    if (name.isEmpty())
        return Result::fail ("Zip entry name is empty");
    if (name.contains ("\\"))
        return refusedName ("contains a backslash", name);
    if (name.startsWith ("/"))
        return refusedName ("is an absolute path", name);

    const std::string text = name.toStdString();
    size_t start = 0;
    for (;;)
    {
        const size_t end = text.find ('/', start);
        const std::string component = text.substr (start, end == std::string::npos ? std::string::npos : end - start);
        if (component == "..")
            return refusedName ("leaves the extraction folder", name);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    return Result::ok();
}

Result ZipFile::extractEntryToFolder (const Entry* entry, const File& rootFolder)
{
    if (entry == nullptr || entry->owner != this)
        return Result::fail ("KO");

    Result check = checkEntryName (*entry);
    if (! check.wasOk())
        return check;

    Result made = rootFolder.createDirectory();
    if (! made.wasOk())
        return made;

    // Folder by folder, as the links on the way resolve: each part that exists must lie below
    // the root, so a link planted inside it never takes the write elsewhere. Missing folders
    // are made as real ones.
    const File root = rootFolder.resolved();
    const std::string text = entry->name.toStdString();
    File target (rootFolder);
    for (size_t start = 0; start < text.size();)
    {
        const size_t end = std::min (text.find ('/', start), text.size());
        if (end == start || (end == start + 1 && text[start] == '.'))
        {
            start = end + 1; // "a//b" and "a/./b" name a/b
            continue;
        }
        target = File (target.addTrailingSeparator() + String (text.data() + start, (int64_t)(end - start)));
        const bool folder = end < text.size();
        struct stat info
        {
        };
        if (::lstat (target.getFullPathName().toRawUTF8(), &info) == 0 && ! target.resolved().isBelow (root))
            return refusedName ("leads out of the extraction folder through a link", entry->name);
        if (folder && (made = target.createDirectory()).failed())
            return made;
        start = end + 1;
    }
    if (entry->name.endsWith ("/"))
        return Result::ok();

    FileOutputStream out (target, 16384);
    Result r = extractEntry (entry, out);
    Result closed = out.close();
    return r.wasOk() ? closed : r;
}

} // namespace Tavrin
