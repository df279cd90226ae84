#pragma once

#include <memory>
#include <mutex>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/containers/HashMap.h"
#include "core/containers/HeapBlock.h"
#include "core/containers/OwnedPointersArray.h"
#include "core/io/File.h"
#include "core/text/String.h"

namespace Korvel
{

// Images and drawings of the window, from the zip archive "Korvel.rsc" in the installed
// Resources folder. An archive's directory is read when it is first asked for, and an entry's
// bytes when it is first needed: a drawing's when it is asked for (they stay), a PNG's when the
// picture is first drawn (only its header before, and only its pixels after). The file is read
// into place in a reservation the size of the archive, so only what was read takes memory and a
// file cut short underneath gives read errors, never a fault. JUCE's image cache finds a
// picture again by a code given to its stored record; names the archive tool stores once share
// it, and so one decoded image. A picture that does not decode is remembered with the problem:
// it gives a null image from then on. Everything goes with releaseUnused, when the last
// instance goes.
class KorvelResourceLoader
{
public:
    class Archive
    {
    public:
        // The file and what has been read of it.
        struct Reader;

        Archive();
        ~Archive();

        // The entry's bytes, read on first ask and kept, or null; names match byte for byte,
        // folders included.
        const Tavrin::HeapBlock<unsigned char>* findEntry (const Tavrin::String& name) const;
        // The names it serves, less those found unreadable so far.
        int getNumEntries() const;
        // The distinct blocks kept.
        int getNumBlocks() const;
        // The entries read whole so far, once per stored record, in the order read.
        juce::StringArray getEntriesRead() const;
        // Why the archive, or an entry of it, could not be read; empty while nothing failed.
        juce::String getProblem() const;

    private:
        friend class KorvelResourceLoader;
        std::unique_ptr<Reader> reader;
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

    // What the archives hold for the window: the entries' bytes kept and the pictures decoded
    // from them that are still alive.
    static int64_t getHeldBytes();
    static int64_t getDecodedBytes() noexcept;
    // With no window open (message thread): JUCE's cache lets go of the pictures nobody else
    // holds, and the archives go once no picture of theirs is left, to be read again by the
    // next window. False while a picture of them is still held somewhere.
    static bool releaseUnused();

    // What an archive can make us hold: an entry, the archive file, and the entries kept. The
    // largest entry the archive tool writes is some 3 MB (a knob strip, stored as a PNG).
    static constexpr int64_t maxEntrySize = int64_t (8) << 20;
    static constexpr int64_t maxArchiveSize = int64_t (512) << 20;

private:
    static const Archive* defaultArchive();
};

} // namespace Korvel
