#include "library/KorvelResourceLoader.h"

#include "core/io/MemoryOutputStream.h"
#include "core/zip/ZipFile.h"
#include "framework/properties/PluginProperties.h"
#include "core/io/OutsideFile.h"
#include "library/PictureDecoder.h"

#include <algorithm>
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
    static Archives archives;
    return archives;
}

Tavrin::File KorvelResourceLoader::getResourcesFolder()
{
    static const Tavrin::File folder (
        Tavrin::File::getSpecialLocation (Tavrin::File::commonApplicationDataDirectory).getFullPathName() + "/"
        + PluginProperties::makerFolderName + "/" + PluginProperties::productFolderName + "/Resources");
    return folder;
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
    juce::String why;
    image = PictureDecoder::decode (block->data, static_cast<size_t> (size), why);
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
