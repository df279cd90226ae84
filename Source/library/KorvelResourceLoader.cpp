#include "library/KorvelResourceLoader.h"

#include "core/io/MemoryOutputStream.h"
#include "core/zip/ZipFile.h"
#include "framework/properties/PluginProperties.h"
#include "core/io/OutsideFile.h"
#include "library/PictureDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <tuple>

using Tavrin::HeapBlock;
using Tavrin::String;

namespace
{
using BlockKey = std::tuple<uint64_t, int64_t, int64_t, int64_t, int32_t>;

// A block already held with these bytes (copies of one picture stored under several names).
HeapBlock<unsigned char>* findSameBytes (const KorvelResourceLoader::ContentIndex& byContent, int64_t crc,
                                         const char* data, int64_t size)
{
    const auto [first, last] = byContent.equal_range ({ crc, size });
    for (auto it = first; it != last; ++it)
        if (size == 0 || std::memcmp (it->second->data, data, static_cast<size_t> (size)) == 0)
            return it->second;
    return nullptr;
}

// The width and height a PNG's header declares, when it is a PNG within the decoder's limits.
bool pngSize (const unsigned char* data, int64_t size, int& width, int& height)
{
    static constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (size < 33 || std::memcmp (data, signature, sizeof (signature)) != 0 || std::memcmp (data + 12, "IHDR", 4) != 0)
        return false;
    const auto readInt = [data] (int at)
    {
        return (uint32_t (data[at]) << 24) | (uint32_t (data[at + 1]) << 16) | (uint32_t (data[at + 2]) << 8)
               | data[at + 3];
    };
    const uint32_t w = readInt (16), h = readInt (20);
    if (w == 0 || h == 0 || w > (uint32_t)PictureDecoder::maxSide || h > (uint32_t)PictureDecoder::maxSide
        || int64_t (w) * int64_t (h) > PictureDecoder::maxPixels)
        return false;
    width = (int)w;
    height = (int)h;
    return true;
}

// The archive pictures alive, and the bytes of those decoded.
std::atomic<int> livePictures { 0 };
std::atomic<int64_t> decodedBytes { 0 };

// An archive picture decoded when its pixels are first read or drawn, not when a page asks for
// it: a window builds every page but draws one. Its bytes are the archive's, which stays while
// any picture of it lives. A picture that will not decode reads as transparent.
class LazyPicture final : public juce::ImagePixelData
{
public:
    LazyPicture (const unsigned char* bytes, int64_t size, int width, int height)
        : juce::ImagePixelData (juce::Image::ARGB, width, height)
        , data (bytes)
        , numBytes (size)
    {
        ++livePictures;
    }

    ~LazyPicture() override
    {
        if (decodedFlag.load (std::memory_order_acquire))
            decodedBytes -= pixelBytes();
        --livePictures;
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return decoded()->createLowLevelContext();
    }
    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        decoded()->initialiseBitmapData (bitmap, x, y, mode);
    }
    juce::ImagePixelData::Ptr clone() override { return decoded()->clone(); }
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::NativeImageType>(); }

private:
    int64_t pixelBytes() const noexcept { return int64_t (width) * int64_t (height) * 4; }

    juce::ImagePixelData::Ptr decoded()
    {
        std::call_once (once,
                        [this]
                        {
                            juce::String why;
                            juce::Image image = PictureDecoder::decode (data, static_cast<size_t> (numBytes), why);
                            if (! image.isValid() || image.getWidth() != width || image.getHeight() != height
                                || image.getFormat() != juce::Image::ARGB)
                                image = juce::Image (juce::Image::ARGB, width, height, true);
                            pixels = image.getPixelData();
                            decodedBytes += pixelBytes();
                            decodedFlag.store (true, std::memory_order_release);
                        });
        return pixels;
    }

    const unsigned char* data;
    const int64_t numBytes;
    std::once_flag once;
    std::atomic<bool> decodedFlag { false };
    juce::ImagePixelData::Ptr pixels;
};
} // namespace

HeapBlock<unsigned char>* KorvelResourceLoader::extractOnce (Tavrin::ZipFile& zip, const Tavrin::ZipFile::Entry& entry,
                                                             ContentIndex& byContent, int64_t& total, Archive& archive)
{
    HeapBlock<char> data;
    Tavrin::MemoryOutputStream out (data);
    if (zip.extractEntry (&entry, out).failed())
        return nullptr;
    const int64_t size = out.getPosition();
    if (HeapBlock<unsigned char>* same = findSameBytes (byContent, entry.crc32, data.data, size))
        return same;
    auto* block = new HeapBlock<unsigned char> (reinterpret_cast<const unsigned char*> (data.data), size);
    total += size;
    archive.blocks.add (block);
    byContent.emplace (std::make_pair (entry.crc32, size), block);
    return block;
}

const HeapBlock<unsigned char>* KorvelResourceLoader::Archive::findEntry (const String& name) const
{
    auto& map = const_cast<Tavrin::HashMap<String, HeapBlock<unsigned char>*>&> (entries);
    return map.contains (name) ? map.get (name) : nullptr;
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
        for (int b = 0; b < archives.owned[a]->blocks.size(); ++b)
            total += archives.owned[a]->blocks[b]->capacity;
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
    std::vector<char> bytes;
    const Tavrin::File file = getResourcesFolder().getChildFile (archiveName + ".rsc");
    if (Tavrin::OutsideFile::read (file, maxArchiveSize, bytes))
    {
        // Our zip reader checks every size and name; entries beyond the caps are left out.
        Tavrin::ZipFile zip (bytes.data(), static_cast<int64_t> (bytes.size()));
        std::map<BlockKey, HeapBlock<unsigned char>*> byRecord;
        ContentIndex byContent;
        int64_t total = 0;
        // Pictures are stored compressed already: what the entries hold together stays within a
        // few times the archive.
        const int64_t allowed = std::min<int64_t> (maxArchiveSize, 8 * static_cast<int64_t> (bytes.size()));
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const Tavrin::ZipFile::Entry* entry = zip.getEntry (i);
            if (entry == nullptr || entry->uncompressedSize > maxEntrySize)
                continue;
            // Records that name the same stored block, with the same sizes and checksum, are
            // extracted and checked once: they share its bytes, or its failure.
            const BlockKey key { entry->localHeaderOffset, entry->compressedSize, entry->uncompressedSize, entry->crc32,
                                 entry->method };
            HeapBlock<unsigned char>* block = nullptr;
            if (const auto known = byRecord.find (key); known != byRecord.end())
                block = known->second;
            else if (total + entry->uncompressedSize <= allowed)
            {
                block = extractOnce (zip, *entry, byContent, total, *archive);
                byRecord.emplace (key, block);
            }
            if (block == nullptr)
                continue;
            archive->entries.set (entry->name, block);
        }
    }
    archives.owned.add (archive);
    archives.byName.set (archiveName, archive);
}

const KorvelResourceLoader::Archive* KorvelResourceLoader::findArchive (const String& archiveName)
{
    Archives& archives = getArchives();
    std::lock_guard<std::mutex> hold (archives.lock);
    return archives.byName.contains (archiveName) ? archives.byName.get (archiveName) : nullptr;
}

const HeapBlock<unsigned char>* KorvelResourceLoader::findBlock (const juce::String& entryName, int64_t& size)
{
    loadArchive ("Korvel");
    const Archive* archive = findArchive ("Korvel");
    if (archive == nullptr)
        return nullptr;
    const HeapBlock<unsigned char>* block = archive->findEntry (String (entryName.toRawUTF8()));
    if (block != nullptr)
        size = block->capacity;
    return block;
}

juce::Image KorvelResourceLoader::getImage (const juce::String& entryName)
{
    int64_t size = 0;
    const HeapBlock<unsigned char>* block = findBlock (entryName, size);
    if (block == nullptr || size <= 4)
        return {};
    // Cached by the block's address, which stays for the process.
    const auto hash = static_cast<juce::int64> (reinterpret_cast<uintptr_t> (block->data));
    juce::Image image = juce::ImageCache::getFromHashCode (hash);
    if (image.isValid())
        return image;
    int width = 0, height = 0;
    if (pngSize (block->data, size, width, height))
        image = juce::Image (*new LazyPicture (block->data, size, width, height));
    else
    {
        juce::String why;
        image = PictureDecoder::decode (block->data, static_cast<size_t> (size), why);
    }
    if (image.isValid())
        juce::ImageCache::addImageToCache (image, hash);
    return image;
}

std::unique_ptr<juce::Drawable> KorvelResourceLoader::getDrawable (const juce::String& entryName)
{
    int64_t size = 0;
    const HeapBlock<unsigned char>* block = findBlock (entryName, size);
    if (block == nullptr || size <= 0)
        return nullptr;
    juce::String why;
    return PictureDecoder::decodeDrawable (block->data, static_cast<size_t> (size), why);
}
