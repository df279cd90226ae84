#include "library/KorvelResourceLoader.h"

#include "core/io/MemoryOutputStream.h"
#include "core/io/OutsideFile.h"
#include "core/zip/ZipFile.h"
#include "framework/properties/PluginProperties.h"
#include "library/PictureDecoder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using Tavrin::HeapBlock;
using Tavrin::String;
using Tavrin::ZipFile;

namespace Korvel
{

namespace
{
// A stored record: names the archive tool writes once share one, with its sizes and checksum.
using RecordKey = std::tuple<uint64_t, int64_t, int64_t, int64_t, int32_t>;

RecordKey recordOf (const ZipFile::Entry& entry)
{
    return { entry.localHeaderOffset, entry.compressedSize, entry.uncompressedSize, entry.crc32, entry.method };
}

// What a stored record holds, as far as the directory says: records alike in this may be
// copies of one picture.
using ContentKey = std::tuple<int64_t, int64_t, int64_t, int32_t>;

ContentKey contentOf (const ZipFile::Entry& entry)
{
    return { entry.crc32, entry.uncompressedSize, entry.compressedSize, entry.method };
}

// A record we read: within the entry cap inflated, and stored in no more than deflate's worst
// case of that.
bool servable (const ZipFile::Entry& entry)
{
    const int64_t cap = KorvelResourceLoader::maxEntrySize;
    return entry.uncompressedSize <= cap && entry.compressedSize <= cap + cap / 1024 + 64;
}

bool isJpeg (const unsigned char* header, int64_t size)
{
    return size >= 3 && header[0] == 0xFF && header[1] == 0xD8 && header[2] == 0xFF;
}

// One block of zero pages for the pixels of every picture that could not be had: as large as
// the largest picture, mapped once and never written but by a picture's last resort.
unsigned char* zeroPixels()
{
    static void* const block = ::mmap (nullptr, size_t (PictureDecoder::maxPixels) * 4, PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return block != MAP_FAILED ? static_cast<unsigned char*> (block) : nullptr;
}

// The archive pictures alive, and the bytes of those decoded.
std::atomic<int> livePictures { 0 };
std::atomic<int64_t> decodedBytes { 0 };

// Codes for JUCE's image cache, never given twice in a process: a picture of an archive read
// again later never meets a stale one.
juce::int64 nextPictureCode()
{
    static std::atomic<juce::int64> next { juce::int64 (0x4b52) << 40 };
    return next++;
}
} // namespace

// The archive file, read into place on demand.
struct KorvelResourceLoader::Archive::Reader
{
    ~Reader()
    {
        zip.reset();
        if (base != nullptr)
            ::munmap (base, (size_t)size);
        if (descriptor >= 0)
            ::close (descriptor);
    }

    void open (const Tavrin::File& file)
    {
        fileName = file.getFileName().toRawUTF8();
        Tavrin::Result why = Tavrin::Result::ok();
        descriptor = Tavrin::OutsideFile::openForReading (file.getFullPathName().toRawUTF8(), why);
        if (descriptor < 0)
            return fail (juce::String (why.getMessage().toRawUTF8()));
        struct stat info
        {
        };
        if (::fstat (descriptor, &info) != 0 || info.st_size <= 0 || info.st_size > maxArchiveSize)
            return fail (fileName + " is empty or larger than " + juce::String (maxArchiveSize >> 20) + " MB");
        size = (uint64_t)info.st_size;
        // Address space only: pages take memory when a read fills them.
        void* space =
            ::mmap (nullptr, (size_t)size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (space == MAP_FAILED)
            return fail ("no memory to read " + fileName);
        base = static_cast<unsigned char*> (space);
        if (zeroPixels() == nullptr)
            return fail ("no memory to read " + fileName);
        zip = std::make_unique<ZipFile> (
            base, (int64_t)size, ZipFile::Fetch ([this] (uint64_t at, uint64_t length) { return fill (at, length); }));
        for (int i = 0; i < zip->getNumEntries(); ++i)
            if (const ZipFile::Entry* entry = zip->getEntry (i); servable (*entry))
                byName.set (entry->name, i); // a later record of a name replaces an earlier one
        if (zip->getNumEntries() == 0)
            fail (fileName + " is damaged or cut short: it lists no pictures");
        // Pictures are stored compressed already: what the entries kept hold together stays
        // within a few times the archive.
        allowed = std::min<int64_t> (maxArchiveSize, 8 * (int64_t)size);
    }

    // Reads [at, at + length) of the file into place; the zip reader has checked the range.
    bool fill (uint64_t at, uint64_t length)
    {
        for (uint64_t done = 0; done < length;)
        {
            const ssize_t got = ::pread (descriptor, base + at + done, (size_t)(length - done), (off_t)(at + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false; // cut short since it was opened, or a read error
            done += (uint64_t)got;
        }
        return true;
    }

    // Lets go of the pages wholly inside a range read for one entry: each read fills its range
    // again, so no other entry relies on them.
    void drop (uint64_t at, uint64_t length)
    {
        const auto page = (uint64_t)::sysconf (_SC_PAGESIZE);
        const uint64_t first = (at + page - 1) / page * page, last = std::min (at + length, size) / page * page;
        if (last > first)
            (void)::madvise (base + first, (size_t)(last - first), MADV_DONTNEED);
    }

    void fail (const juce::String& why)
    {
        if (problem.isEmpty())
            juce::Logger::writeToLog ("Korvel Pell: the window's pictures cannot all be read: " + why);
        problem = why;
    }

    const ZipFile::Entry* entryNamed (const String& name) const
    {
        auto& names = const_cast<Tavrin::HashMap<String, int>&> (byName);
        return zip != nullptr && names.contains (name) ? zip->getEntry (names.get (name)) : nullptr;
    }

    // The entry's whole bytes, checksum checked; false (and the problem noted) when they cannot
    // be read. The lock is held.
    bool read (const ZipFile::Entry& entry, HeapBlock<char>& bytes, int64_t& length)
    {
        Tavrin::MemoryOutputStream out (bytes);
        const bool ok = zip->extractEntry (&entry, out).wasOk();
        drop (entry.localHeaderOffset, 30 + (uint64_t)entry.compressedSize);
        if (! ok)
        {
            failed.insert (recordOf (entry));
            fail (fileName + " is damaged: \"" + juce::String (entry.name.toRawUTF8()) + "\" does not read");
            return false;
        }
        length = out.getPosition();
        if (readRecords.insert (recordOf (entry)).second)
            namesRead.add (entry.name.toRawUTF8());
        return true;
    }

    // The code of the picture stored in this record: one per record, and one for records that
    // hold the same bytes. A record is compared as stored, never inflated, and with one other:
    // the first of the records alike in what the directory says.
    juce::int64 pictureCode (const ZipFile::Entry& entry)
    {
        const RecordKey key = recordOf (entry);
        if (const auto known = codes.find (key); known != codes.end())
            return known->second;
        juce::int64 code = 0;
        const auto first = firstAlike.find (contentOf (entry));
        if (first == firstAlike.end())
            firstAlike.emplace (contentOf (entry), std::make_pair (key, &entry));
        else if (sameStoredBytes (entry, *first->second.second))
        {
            code = codes.at (first->second.first);
            if (failed.count (first->second.first) != 0)
                failed.insert (key); // the same bytes fail the same check
        }
        if (code == 0)
            code = nextPictureCode();
        codes.emplace (key, code);
        return code;
    }

    bool sameStoredBytes (const ZipFile::Entry& one, const ZipFile::Entry& two)
    {
        const auto length = (size_t)one.compressedSize;
        const unsigned char* a = zip->getStoredData (&one);
        const unsigned char* b = a != nullptr ? zip->getStoredData (&two) : nullptr;
        const bool same = b != nullptr && (length == 0 || std::memcmp (a, b, length) == 0);
        drop (one.localHeaderOffset, 30 + (uint64_t)one.compressedSize);
        drop (two.localHeaderOffset, 30 + (uint64_t)two.compressedSize);
        return same;
    }

    // A picture that does not decode (no picture, when `damaged` is false): null from now on,
    // for every record that shares it.
    void refuse (const ZipFile::Entry& entry, juce::int64 code, const juce::String& why, bool damaged = true)
    {
        broken.insert (code);
        const juce::String name = "\"" + juce::String (entry.name.toRawUTF8()) + "\"";
        fail (damaged ? fileName + " is damaged: " + name + " does not decode: " + why
                      : fileName + ": " + name + " " + why);
    }

    juce::String fileName, problem;
    int descriptor = -1;
    unsigned char* base = nullptr;
    uint64_t size = 0;
    std::unique_ptr<ZipFile> zip;
    Tavrin::HashMap<String, int> byName;
    int64_t kept = 0, allowed = 0;

    // Blocks kept by record (and by content, for copies at other records); records that failed.
    std::map<RecordKey, HeapBlock<unsigned char>*> byRecord;
    std::multimap<std::pair<int64_t, int64_t>, HeapBlock<unsigned char>*> byContent;
    std::set<RecordKey> failed, readRecords;
    std::map<RecordKey, juce::int64> codes;
    std::map<ContentKey, std::pair<RecordKey, const ZipFile::Entry*>> firstAlike;
    std::set<juce::int64> broken;
    juce::StringArray namesRead;

    // The entries' blocks by name, and the blocks owned.
    Tavrin::HashMap<String, HeapBlock<unsigned char>*> entries;
    Tavrin::OwnedPointersArray<HeapBlock<unsigned char>> blocks;
    mutable std::mutex lock;
};

namespace
{
using Reader = KorvelResourceLoader::Archive::Reader;

// The pixels of a picture that could not be had: transparent, of the picture's size, reading
// the shared zero pages and holding nothing of its own until something draws into it. With no
// memory left for that, the drawing goes into the shared pages, which may then show it.
class EmptyPicture final : public juce::ImagePixelData
{
public:
    EmptyPicture (int w, int h) : juce::ImagePixelData (juce::Image::ARGB, w, h) {}

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        if (const auto own = drawnInto(); own != nullptr)
            return own->createLowLevelContext();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }
    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        if (const auto own = mode != juce::Image::BitmapData::readOnly ? drawnInto() : owned(); own != nullptr)
            return own->initialiseBitmapData (bitmap, x, y, mode);
        // Any part of a picture within the largest size fits in the shared pages.
        bitmap.data = zeroPixels();
        bitmap.pixelFormat = juce::Image::ARGB;
        bitmap.pixelStride = 4;
        bitmap.lineStride = std::max (bitmap.width, 1) * 4;
        bitmap.size = size_t (bitmap.lineStride) * size_t (std::max (bitmap.height, 1));
    }
    juce::ImagePixelData::Ptr clone() override
    {
        const auto own = owned();
        return own != nullptr ? own->clone() : juce::ImagePixelData::Ptr (new EmptyPicture (width, height));
    }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::NativeImageType>(); }

private:
    juce::ImagePixelData::Ptr owned()
    {
        std::lock_guard<std::mutex> hold (lock);
        return own;
    }
    // Pixels of its own, cleared, made the first time it is drawn into; null when there is no
    // memory for them.
    juce::ImagePixelData::Ptr drawnInto()
    {
        std::lock_guard<std::mutex> hold (lock);
        if (own == nullptr)
        {
            juce::Image image (juce::Image::ARGB, width, height, true);
            if (juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).data != nullptr)
                own = image.getPixelData();
        }
        return own;
    }

    std::mutex lock;
    juce::ImagePixelData::Ptr own;
};

// Keeps the pixels a bitmap points into while the bitmap lives, whatever the picture holds by
// then.
struct HeldPixels final : juce::Image::BitmapData::BitmapDataReleaser
{
    explicit HeldPixels (juce::ImagePixelData::Ptr p) : pixels (std::move (p)) {}
    juce::ImagePixelData::Ptr pixels;
};

// An archive picture decoded when its pixels are first read or drawn, not when a page asks for
// it: a window builds every page but draws one. Its entry is read then, and decoded as far down
// as the rows asked for: a film strip shows one frame. Its bytes go once it is decoded whole.
// The archive stays while any picture of it lives. A picture that will not read or decode lets
// its pixels go and reads as transparent; the archive notes it and serves it no more.
class LazyPicture final : public juce::ImagePixelData
{
public:
    LazyPicture (Reader& archive, const ZipFile::Entry& stored, juce::int64 codeOfPicture, int width, int height)
        : juce::ImagePixelData (juce::Image::ARGB, width, height)
        , reader (archive)
        , entry (stored)
        , code (codeOfPicture)
    {
        ++livePictures;
    }

    ~LazyPicture() override
    {
        decodedBytes -= counted;
        --livePictures;
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return decodedTo (height)->createLowLevelContext();
    }
    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        bool final = false;
        auto held = decodedTo (y + std::max (bitmap.height, 1), &final);
        held->initialiseBitmapData (bitmap, x, y, mode);
        // Pixels of a picture not yet complete may yet fail and go.
        if (! final && bitmap.dataReleaser == nullptr)
            bitmap.dataReleaser = std::make_unique<HeldPixels> (std::move (held));
    }
    juce::ImagePixelData::Ptr clone() override { return decodedTo (height)->clone(); }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::NativeImageType>(); }

private:
    int64_t pixelBytes() const noexcept { return int64_t (width) * int64_t (height) * 4; }

    void count (int64_t bytes)
    {
        counted += bytes;
        decodedBytes += bytes;
    }

    // The pixels, with at least the rows before `end` decoded; whether they are the picture's
    // for good.
    juce::ImagePixelData::Ptr decodedTo (int end, bool* final = nullptr)
    {
        if (final != nullptr)
            *final = true;
        if (complete.load (std::memory_order_acquire))
            return pixels;
        std::lock_guard<std::mutex> hold (decoding);
        if (pixels == nullptr)
            start();
        if (rows != nullptr)
        {
            if (! rows->decodeTo (end))
                giveUp (rows->getError());
            else if (rows->isComplete())
            {
                rows.reset();
                count (-(int64_t)bytes.capacity);
                (void)bytes.reallocate (0);
            }
        }
        if (rows == nullptr)
            complete.store (true, std::memory_order_release);
        else if (final != nullptr)
            *final = false;
        return pixels;
    }

    void start()
    {
        int64_t length = 0;
        bool read = false;
        {
            std::lock_guard<std::mutex> holdArchive (reader.lock);
            read = reader.read (entry, bytes, length);
        }
        if (! read)
            return giveUp ({});
        rows = std::make_unique<PictureDecoder::PngRows> (bytes.data, static_cast<size_t> (length));
        const juce::Image& image = rows->getImage();
        if (! image.isValid())
            return giveUp (rows->getError());
        if (image.getWidth() != width || image.getHeight() != height || image.getFormat() != juce::Image::ARGB)
            return giveUp ("its size differs from its header's");
        pixels = image.getPixelData();
        count (pixelBytes() + (int64_t)bytes.capacity);
    }

    // Transparent from now on, holding nothing; the archive notes why (a read error it noted
    // itself). The reason is a copy: it is often the decoder's own, which goes first.
    void giveUp (juce::String why)
    {
        rows.reset();
        (void)bytes.reallocate (0);
        count (-counted);
        pixels = new EmptyPicture (width, height);
        std::lock_guard<std::mutex> holdArchive (reader.lock);
        if (why.isEmpty())
            reader.broken.insert (code);
        else
            reader.refuse (entry, code, why);
    }

    Reader& reader;
    const ZipFile::Entry& entry;
    const juce::int64 code;
    std::mutex decoding;
    std::atomic<bool> complete { false };
    HeapBlock<char> bytes;
    std::unique_ptr<PictureDecoder::PngRows> rows;
    int64_t counted = 0;
    juce::ImagePixelData::Ptr pixels;
};
} // namespace

KorvelResourceLoader::Archive::Archive() : reader (std::make_unique<Reader>()) {}

KorvelResourceLoader::Archive::~Archive() = default;

const HeapBlock<unsigned char>* KorvelResourceLoader::Archive::findEntry (const String& name) const
{
    Reader& r = *reader;
    std::lock_guard<std::mutex> hold (r.lock);
    if (r.entries.contains (name))
        return r.entries.get (name);
    const ZipFile::Entry* entry = r.entryNamed (name);
    if (entry == nullptr)
        return nullptr;
    const RecordKey key = recordOf (*entry);
    if (r.failed.count (key) != 0)
        return nullptr;
    HeapBlock<unsigned char>* block = nullptr;
    if (const auto known = r.byRecord.find (key); known != r.byRecord.end())
        block = known->second;
    else
    {
        if (r.kept + entry->uncompressedSize > r.allowed)
        {
            r.fail (r.fileName + " holds more than it may: \"" + juce::String (name.toRawUTF8()) + "\" is left out");
            return nullptr;
        }
        HeapBlock<char> bytes;
        int64_t length = 0;
        if (! r.read (*entry, bytes, length))
            return nullptr;
        // A copy of bytes already kept (the same picture stored again under another name).
        const auto [first, last] = r.byContent.equal_range ({ entry->crc32, length });
        for (auto it = first; it != last && block == nullptr; ++it)
            if (length == 0 || std::memcmp (it->second->data, bytes.data, static_cast<size_t> (length)) == 0)
                block = it->second;
        if (block == nullptr)
        {
            block = new HeapBlock<unsigned char> (reinterpret_cast<const unsigned char*> (bytes.data), length);
            r.kept += length;
            r.blocks.add (block);
            r.byContent.emplace (std::make_pair (entry->crc32, length), block);
        }
        r.byRecord.emplace (key, block);
    }
    r.entries.set (name, block);
    return block;
}

int KorvelResourceLoader::Archive::getNumEntries() const
{
    std::lock_guard<std::mutex> hold (reader->lock);
    int count = 0;
    for (int i = 0; reader->zip != nullptr && i < reader->zip->getNumEntries(); ++i)
    {
        const ZipFile::Entry* entry = reader->zip->getEntry (i);
        count += reader->entryNamed (entry->name) == entry && reader->failed.count (recordOf (*entry)) == 0 ? 1 : 0;
    }
    return count;
}

int KorvelResourceLoader::Archive::getNumBlocks() const
{
    std::lock_guard<std::mutex> hold (reader->lock);
    return reader->blocks.size();
}

juce::StringArray KorvelResourceLoader::Archive::getEntriesRead() const
{
    std::lock_guard<std::mutex> hold (reader->lock);
    return reader->namesRead;
}

juce::String KorvelResourceLoader::Archive::getProblem() const
{
    std::lock_guard<std::mutex> hold (reader->lock);
    return reader->problem;
}

KorvelResourceLoader::Archives& KorvelResourceLoader::getArchives()
{
    // Never destroyed: the last processor may go during the program's exit, after statics made
    // later than it, and release the archives then (releaseUnused empties it).
    static Archives* const archives = new Archives();
    return *archives;
}

Tavrin::File KorvelResourceLoader::getResourcesFolder()
{
    static const Tavrin::File folder (
        Tavrin::File::getSpecialLocation (Tavrin::File::commonApplicationDataDirectory).getFullPathName() + "/"
        + PluginProperties::makerFolderName + "/" + PluginProperties::productFolderName + "/Resources");
    return folder;
}

int64_t KorvelResourceLoader::getDecodedBytes() noexcept { return decodedBytes.load(); }

int64_t KorvelResourceLoader::getHeldBytes()
{
    Archives& archives = getArchives();
    int64_t total = decodedBytes.load();
    std::lock_guard<std::mutex> hold (archives.lock);
    for (int a = 0; a < archives.owned.size(); ++a)
    {
        const Reader& r = *archives.owned[a]->reader;
        std::lock_guard<std::mutex> holdArchive (r.lock);
        for (int b = 0; b < r.blocks.size(); ++b)
            total += r.blocks[b]->capacity;
    }
    return total;
}

bool KorvelResourceLoader::releaseUnused()
{
    juce::ImageCache::releaseUnusedImages();
    if (livePictures.load() != 0)
        return false;
    Archives& archives = getArchives();
    std::lock_guard<std::mutex> hold (archives.lock);
    archives.byName.clear();
    archives.owned.clear();
    return true;
}

void KorvelResourceLoader::loadArchive (const String& archiveName)
{
    Archives& archives = getArchives();
    std::lock_guard<std::mutex> hold (archives.lock);
    if (archives.byName.contains (archiveName))
        return;
    auto* archive = new Archive();
    archive->reader->open (getResourcesFolder().getChildFile (archiveName + ".rsc"));
    archives.owned.add (archive);
    archives.byName.set (archiveName, archive);
}

const KorvelResourceLoader::Archive* KorvelResourceLoader::findArchive (const String& archiveName)
{
    Archives& archives = getArchives();
    std::lock_guard<std::mutex> hold (archives.lock);
    return archives.byName.contains (archiveName) ? archives.byName.get (archiveName) : nullptr;
}

const KorvelResourceLoader::Archive* KorvelResourceLoader::defaultArchive()
{
    loadArchive ("Korvel");
    return findArchive ("Korvel");
}

juce::Image KorvelResourceLoader::getImage (const juce::String& entryName)
{
    const Archive* archive = defaultArchive();
    if (archive == nullptr)
        return {};
    Reader& r = *archive->reader;
    std::unique_lock<std::mutex> hold (r.lock);
    const ZipFile::Entry* entry = r.entryNamed (String (entryName.toRawUTF8()));
    if (entry == nullptr || entry->uncompressedSize <= 4 || r.failed.count (recordOf (*entry)) != 0)
        return {};
    const juce::int64 code = r.pictureCode (*entry);
    if (r.broken.count (code) != 0 || r.failed.count (recordOf (*entry)) != 0)
        return {};
    if (juce::Image cached = juce::ImageCache::getFromHashCode (code); cached.isValid())
        return cached;

    // A PNG is sized from its header and read when drawn, when its bytes can make the size it
    // declares; a JPEG is decoded now; anything else is no picture of ours.
    unsigned char header[PictureDecoder::pngHeaderBytes];
    const int64_t peeked = r.zip->peekEntry (entry, header, sizeof (header));
    r.drop (entry->localHeaderOffset, 30 + (uint64_t)entry->compressedSize);
    PictureDecoder::PngHeader png;
    juce::Image image;
    if (peeked == (int64_t)sizeof (header) && PictureDecoder::readPngHeader (header, sizeof (header), png))
    {
        if (! PictureDecoder::pngDataCanFill (png, (uint64_t)entry->uncompressedSize))
        {
            r.refuse (*entry, code,
                      "its " + juce::String (entry->uncompressedSize) + " bytes cannot fill " + juce::String (png.width)
                          + "x" + juce::String (png.height) + " pixels");
            return {};
        }
        image = juce::Image (*new LazyPicture (r, *entry, code, png.width, png.height));
    }
    else if (isJpeg (header, peeked))
    {
        HeapBlock<char> bytes;
        int64_t length = 0;
        if (! r.read (*entry, bytes, length))
            return {};
        hold.unlock();
        juce::String why;
        image = PictureDecoder::decode (bytes.data, static_cast<size_t> (length), why);
        hold.lock();
        if (! image.isValid())
        {
            r.refuse (*entry, code, why);
            return {};
        }
    }
    else
    {
        r.refuse (*entry, code, "is no PNG or JPEG picture of a size we show", false);
        return {};
    }
    juce::ImageCache::addImageToCache (image, code);
    return image;
}

std::unique_ptr<juce::Drawable> KorvelResourceLoader::getDrawable (const juce::String& entryName)
{
    const Archive* archive = defaultArchive();
    const HeapBlock<unsigned char>* block =
        archive != nullptr ? archive->findEntry (String (entryName.toRawUTF8())) : nullptr;
    if (block == nullptr || block->capacity <= 0)
        return nullptr;
    juce::String why;
    return PictureDecoder::decodeDrawable (block->data, static_cast<size_t> (block->capacity), why);
}

} // namespace Korvel
