#pragma once

#include <string>
#include <unordered_map>

#include "core/io/File.h"
#include "core/text/Result.h"
#include "core/text/String.h"

namespace Korvel
{

// The user's preset ratings, one "kvps" file per pack in the Pack Settings folder, read once at
// first use and rewritten whole at each change. Packs are keyed by their file's name, so a
// pack whose name holds characters no file name may hold finds its ratings again after a
// restart. Message thread only.
class ProfileRatingsStore
{
public:
    using PackRatings = std::unordered_map<std::string, int>;
    using Ratings = std::unordered_map<std::string, PackRatings>;

    // The process-wide map, read from PluginProperties::getPackSettingsFolder() at first use.
    static Ratings& getRatings();
    // 0 when the pack or the preset has none; never creates entries.
    static int getRating (const Tavrin::String& packName, const Tavrin::String& profileName);

    // Reads every "kvps" file of the folder (creating the folder when it is missing).
    static Ratings loadAll (const Tavrin::File& folder);
    static int getRating (const Ratings& ratings, const Tavrin::String& packName, const Tavrin::String& profileName);

    // Sets (1 to 5) or clears (0 or less) a rating in memory, then rewrites the pack's file in
    // the Pack Settings folder. The memory keeps the change whatever the file does; a failure
    // says why the file was not written. A file that is no JSON object is kept aside as
    // "<pack>.kvps.bad" and a fresh one written: that too comes back as a failure, to be told.
    static Tavrin::Result setRating (const Tavrin::String& packName, const Tavrin::String& profileName, int rating);
    static Tavrin::Result setRating (Ratings& ratings, const Tavrin::File& folder, const Tavrin::String& packName,
                                     const Tavrin::String& profileName, int rating);

    // The name of the pack's file without its extension: the pack name less the characters a
    // file name may not hold, less its leading dots, so it always lands inside the folder.
    // Empty when nothing is left.
    static Tavrin::String packFileStem (const Tavrin::String& packName);

    // What a pack's file may hold: a line per rated preset, a few hundred kilobytes for the
    // largest pack. It bounds a hostile file's parse on the message thread, and the writer keeps
    // within it (a change that would not fit stays in memory and is said).
    static constexpr int64_t maxFileBytes = int64_t (1) << 20;
};

} // namespace Korvel
