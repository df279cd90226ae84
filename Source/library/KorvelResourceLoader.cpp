#include "library/KorvelResourceLoader.h"

#include "core/io/MemoryOutputStream.h"
#include "core/zip/ZipFile.h"
#include "framework/properties/PluginProperties.h"
#include "library/LibraryFiles.h"

using Tavrin::HeapBlock;
using Tavrin::String;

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
    if (LibraryFiles::readWholeFile (file, maxArchiveSize, bytes))
    {
        // Our zip reader checks every size and name; entries beyond the caps are left out.
        Tavrin::ZipFile zip (bytes.data(), static_cast<int64_t> (bytes.size()));
        int64_t total = 0;
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const Tavrin::ZipFile::Entry* entry = zip.getEntry (i);
            if (entry == nullptr || entry->uncompressedSize > maxEntrySize
                || total + entry->uncompressedSize > maxArchiveSize)
                continue;
            HeapBlock<char> data;
            Tavrin::MemoryOutputStream out (data);
            if (zip.extractEntry (entry, out).failed())
                continue;
            const int64_t size = out.getPosition();
            auto* block = new HeapBlock<unsigned char> (reinterpret_cast<const unsigned char*> (data.data), size);
            total += size;
            archive->blocks.add (block);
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
    return juce::ImageCache::getFromMemory (block->data, static_cast<int> (size));
}

std::unique_ptr<juce::Drawable> KorvelResourceLoader::getDrawable (const juce::String& entryName)
{
    int64_t size = 0;
    const HeapBlock<unsigned char>* block = findBlock (entryName, size);
    if (block == nullptr || size <= 0)
        return nullptr;
    return juce::Drawable::createFromImageData (block->data, static_cast<size_t> (size));
}
