#pragma once

#include <string>
#include <unordered_map>

#include "core/io/File.h"
#include "core/text/String.h"

// The user's preset ratings, one "kvps" file per pack in the Pack Settings folder, read once at
// first use. Message thread only.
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
};
