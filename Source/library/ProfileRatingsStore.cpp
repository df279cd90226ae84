#include "library/ProfileRatingsStore.h"

#include <algorithm>

#include "core/io/DirectoryIterator.h"
#include "core/text/JSON.h"
#include "core/text/Result.h"
#include "core/text/Variant.h"
#include "framework/properties/PluginProperties.h"
#include "core/io/OutsideFile.h"

using Tavrin::Result;
using Tavrin::String;
using Tavrin::Variant;

namespace
{
constexpr int64_t maxRatingsFileSize = int64_t (16) << 20;
constexpr int32_t maximumRating = 5; // stars

Result readPackFile (const Tavrin::File& file, const std::string& pack, ProfileRatingsStore::Ratings& ratings)
{
    if (! file.exists())
        return Result::fail ("File doesn't exist");
    String text;
    const Result read = Tavrin::OutsideFile::readText (file, maxRatingsFileSize, text);
    if (read.failed())
        return read;
    Variant root = Variant::newObject();
    const Result parsed = Tavrin::JSON::parseDocument (text, root);
    if (parsed.failed())
        return parsed;
    if (! root.isObject())
        return Result::fail ("JSON root is not an Object");
    bool found = false;
    for (const auto& m : *root.getObject())
        if (m.name == String ("Profile Ratings"))
            found = true;
    if (! found)
        return Result::fail ("Expected Variant object not found");
    const Variant& list = root.getProperty ("Profile Ratings");
    if (! list.isArray())
        return Result::fail ("Expected Variant object type not matching");
    // A bad element costs only itself; ratings beyond the five stars are brought back to them,
    // and one of 0 or less is no rating.
    Result outcome = Result::ok();
    for (const Variant& element : *list.getArray())
    {
        const Variant& profile = element.getProperty ("profile");
        const Variant& rating = element.getProperty ("rating");
        if (! element.isObject() || ! profile.isString() || ! rating.isInt())
        {
            outcome = Result::fail ("Supplied Variant format is not valid");
            continue;
        }
        if (rating.getInt() < 1)
            continue;
        ratings[pack][profile.getString().toStdString()] = std::min (rating.getInt(), maximumRating);
    }
    return outcome;
}
} // namespace

ProfileRatingsStore::Ratings ProfileRatingsStore::loadAll (const Tavrin::File& folder)
{
    Ratings ratings;
    if (folder.getFullPathName().isEmpty() || ! folder.exists())
        (void)folder.createDirectory();
    for (Tavrin::DirectoryIterator it (folder); it.hasNext();)
    {
        const Tavrin::File entry = it.next();
        if (! entry.exists() || entry.isDirectory() || ! (entry.getFileExtension (false) == String ("kvps")))
            continue;
        const String pack = entry.getFileName (false);
        (void)readPackFile (folder.getChildFile (pack + ".kvps"), pack.toStdString(), ratings);
    }
    return ratings;
}

ProfileRatingsStore::Ratings& ProfileRatingsStore::getRatings()
{
    static Ratings ratings = loadAll (PluginProperties::getPackSettingsFolder());
    return ratings;
}

int ProfileRatingsStore::getRating (const Ratings& ratings, const String& packName, const String& profileName)
{
    const auto pack = ratings.find (packName.toStdString());
    if (pack == ratings.end())
        return 0;
    const auto profile = pack->second.find (profileName.toStdString());
    return profile == pack->second.end() ? 0 : profile->second;
}

int ProfileRatingsStore::getRating (const String& packName, const String& profileName)
{
    return getRating (getRatings(), packName, profileName);
}
