#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/containers/HeapBlock.h"
#include "core/containers/HashMap.h"
#include "core/containers/OwnedPointersArray.h"
#include "core/io/File.h"
#include "core/zip/ZipFile.h"
#include "core/text/String.h"

// Images and drawings of the window, from the zip archive "Korvel.rsc" in the installed
// Resources folder. An archive is read whole when first asked for; its entries stay in memory
// until the window's code releases them (releaseUnused, when the last instance goes), so
// JUCE's image cache finds an image again by the stable address of its bytes. A PNG is decoded
// when it is first drawn, not when asked for. Entries with the same bytes (the archive tool
// writes them once, under several names) share one block, and so one decoded image.
class KorvelResourceLoader
{
public:
    class Archive
    {
    public:
        // The entry's bytes, or null; names match byte for byte, folders included.
        const Tavrin::HeapBlock<unsigned char>* findEntry (const Tavrin::String& name) const;
        int getNumEntries() const noexcept { return entries.size(); }
        int getNumBlocks() const noexcept { return blocks.size(); }

    private:
        friend class KorvelResourceLoader;
        Tavrin::HashMap<Tavrin::String, Tavrin::HeapBlock<unsigned char>*> entries;
        Tavrin::OwnedPointersArray<Tavrin::HeapBlock<unsigned char>> blocks;
    };

    struct Archives
    {
        Tavrin::HashMap<Tavrin::String, Archive*> byName;
        Tavrin::OwnedPointersArray<Archive> owned;
        std::mutex lock;
    };

    static juce::Image getImage (const juce::String& entryName);
    static std::unique_ptr<juce::Drawable> getDrawable (const juce::String& entryName);
    static void loadArchive (const Tavrin::String& archiveName);
    static Archives& getArchives();
    static const Archive* findArchive (const Tavrin::String& archiveName);

    static Tavrin::File getResourcesFolder();

    // What the archives hold for the window: the entries' bytes and the pictures decoded from
    // them that are still alive.
    static int64_t getHeldBytes();
    static int64_t getDecodedBytes() noexcept;
    // With no window open (message thread): JUCE's cache lets go of the pictures nobody else
    // holds, and the archives go once no picture of theirs is left, to be read again by the
    // next window. False while a picture of them is still held somewhere.
    static bool releaseUnused();

    // What an archive can make us hold: an entry and all its distinct blocks.
    static constexpr int64_t maxEntrySize = int64_t (64) << 20;
    static constexpr int64_t maxArchiveSize = int64_t (512) << 20;

    // The blocks read so far, by checksum and size.
    using ContentIndex = std::multimap<std::pair<int64_t, int64_t>, Tavrin::HeapBlock<unsigned char>*>;

private:
    static Tavrin::HeapBlock<unsigned char>* extractOnce (Tavrin::ZipFile& zip, const Tavrin::ZipFile::Entry& entry,
                                                          ContentIndex& byContent, int64_t& total, Archive& archive);
    static const Tavrin::HeapBlock<unsigned char>* findBlock (const juce::String& entryName, int64_t& size);
};
