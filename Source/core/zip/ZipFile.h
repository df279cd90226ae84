#pragma once

#include "core/containers/HeapBlock.h"
#include "core/containers/OwnedPointersArray.h"
#include "core/io/File.h"
#include "core/io/OutputStream.h"
#include "core/text/Result.h"
#include "core/text/String.h"

#include <cstdint>
#include <functional>

namespace Tavrin
{

// Reads a zip archive held in memory: lists its members and extracts one member
// at a time, stored or deflated, with its CRC-32 checked.
//
// Every size and offset read from the archive is checked against the archive
// before it is used, and no allocation is larger than the member's stated size,
// which is itself bounded (maxEntrySize, and the largest ratio deflate can reach).
class ZipFile
{
public:
    struct Entry
    {
        ZipFile* owner = nullptr;
        int32_t index = 0;
        String name; // as stored, "/" between folder names
        String comment;
        int64_t uncompressedSize = 0;
        int64_t compressedSize = 0;
        int64_t crc32 = 0;
        int32_t method = 0; // 0 stored, 8 deflated
        int64_t time = 0;   // seconds since 1970, from the DOS date and time (local time)

        uint64_t localHeaderOffset = 0;
        uint32_t flags = 0;
        bool nameHasNul = false; // the stored name had a NUL; name holds the text before it
    };

    // The bytes must outlive the ZipFile. Anything that is not a readable archive
    // gives a ZipFile without entries.
    explicit ZipFile (const HeapBlock<char>& block);
    explicit ZipFile (const HeapBlock<unsigned char>& block);
    ZipFile (const void* data, int64_t numBytes);

    // An archive whose bytes are filled in on demand: before any range of the buffer is read,
    // fetch is asked to put the archive's bytes there, and false from it fails what needed
    // them. The ranges always lie within numBytes. Such an archive is read again and again, so
    // what extraction may produce is bounded member by member, not in total: what the caller
    // keeps is the caller's to bound.
    using Fetch = std::function<bool (uint64_t offset, uint64_t length)>;
    ZipFile (const void* data, int64_t numBytes, Fetch fetch);
    virtual ~ZipFile();

    ZipFile (const ZipFile&) = delete;
    ZipFile& operator= (const ZipFile&) = delete;

    const String& getPath() const noexcept { return path; }
    int getNumEntries() const noexcept;
    Entry* getEntry (int index) const noexcept;

    // The first entry whose name equals name byte for byte; null when none.
    Entry* getEntry (const String& name) const noexcept;

    // Writes the member's bytes to the stream with one write call. "KO" when the
    // member cannot be read (unknown method, encrypted, damaged, CRC mismatch);
    // otherwise the stream's status.
    Result extractEntry (const Entry* entry, OutputStream& stream);

    // The member's first numBytes (fewer when it is shorter) into dest, unchecked: the CRC
    // covers the whole member. The count written, or -1 when the member cannot be read.
    int64_t peekEntry (const Entry* entry, void* dest, int64_t numBytes);

    // The member's compressedSize bytes as stored (deflated or not), fetched first; null when
    // they do not lie in the archive. Unchecked, as peekEntry.
    const unsigned char* getStoredData (const Entry* entry);

    // Writes the member below rootFolder (folders for names ending in "/"),
    // creating the folders it needs; each file is replaced atomically. Names that
    // could leave the folder are refused (checkEntryName).
    Result extractEntryToFolder (const Entry* entry, const File& rootFolder);

    // Refuses names that are empty, hold a NUL or a backslash, are absolute or
    // have a ".." component.
    static Result checkEntryName (const Entry& entry);

    // The largest member that extraction will allocate.
    static constexpr int64_t maxEntrySize = int64_t (1) << 30;

    // What all extractions of one archive may produce together: 64 times the archive and
    // a megabyte, at most maxTotalExtracted. A member beyond it is not extracted ("KO").
    static constexpr int64_t maxTotalExtracted = int64_t (1) << 31;
    int64_t getExtractionAllowance() const noexcept;
    int64_t getArchiveSize() const noexcept { return static_cast<int64_t> (archiveSize); }

private:
    void open();
    bool readCentralDirectory();
    bool have (uint64_t offset, uint64_t length) const;
    // Where the member's data starts, its sizes checked against the archive; false when not.
    bool locateData (const Entry* entry, uint64_t& dataStart) const;

    String path;
    OwnedPointersArray<Entry> entries;
    const unsigned char* archiveData = nullptr;
    uint64_t archiveSize = 0;
    uint64_t extracted = 0;
    Fetch fetch;
    bool isOpen = false;
};

} // namespace Tavrin
