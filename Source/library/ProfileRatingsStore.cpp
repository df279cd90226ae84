/*
 * Keeps star ratings per pack in one process-wide map and mirrors each pack to its own JSON file.
 * Reading goes from the folder through loadAll and readPackFile into the map, which getRatings
 * builds once; later lookups touch memory alone. A change goes through setRating, which updates
 * the map first and then has writePackFile rebuild the pack's whole list from it. Map keys are
 * file stems, so a pack name must pass through packFileStem before the map is searched or changed.
 */
#include "library/ProfileRatingsStore.h"

#include <algorithm>

#include "core/io/DirectoryIterator.h"
#include "core/text/JSON.h"
#include "core/text/Result.h"
#include "core/text/Variant.h"
#include "core/io/OutsideFile.h"
#include "framework/programs/ProgramBankFiles.h"
#include "framework/properties/PluginProperties.h"
#include "library/LibraryFiles.h"

using Tavrin::Result;
using Tavrin::String;
using Tavrin::Variant;

namespace Korvel
{

namespace
{
constexpr int64_t maxRatingsFileSize = ProfileRatingsStore::maxFileBytes;
constexpr int32_t maximumRating = 5; // stars

// True for empty text as well, so writePackFile starts a blank file afresh with no backup and no
// failure to report.
bool isBlank (const String& text)
{
    for (const char* c = text.toRawUTF8(); *c != 0; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r')
            return false;
    return true;
}

String quoted (const String& text) { return "\"" + text + "\""; }

// The pack's ratings in its file: other members stay where they are, "Profile Ratings" is
// replaced in place or appended.
Result writePackFile (const Tavrin::File& folder, const String& stem, const ProfileRatingsStore::PackRatings& pack)
{
    // The folder is tested again after its creation, so success rests on what is on disk and not
    // on the result alone.
    if (! folder.isDirectory() && (folder.createDirectory().failed() || ! folder.isDirectory()))
        return Result::fail ("The Pack Settings folder " + quoted (folder.getFullPathName())
                             + " could not be created; the rating is kept until the plug-in is unloaded");
    const Tavrin::File file = folder.getChildFile (stem + ".kvps");
    Variant root = Variant::newObject();
    String keptAside;
    if (file.exists())
    {
        // An existing file that cannot be read ends the write here, because replacing it without
        // its contents would lose the other members it holds.
        String text;
        if (const Result read = Tavrin::OutsideFile::readText (file, maxRatingsFileSize, text); read.failed())
            return Result::fail ("The ratings file " + quoted (file.getFileName()) + " could not be read ("
                                 + read.getMessage() + "); it was left as it is");
        Variant parsed;
        if (! isBlank (text))
        {
            if (Tavrin::JSON::parseDocument (text, parsed).failed() || ! parsed.isObject())
            {
                // The rename has to succeed before the write below, which uses the same path and
                // would otherwise overwrite the user's file.
                const Tavrin::File backup = LibraryFiles::backupNameFor (file);
                if (std::rename (file.getFullPathName().toRawUTF8(), backup.getFullPathName().toRawUTF8()) != 0)
                    return Result::fail ("The ratings file " + quoted (file.getFileName())
                                         + " is not readable and could not be kept aside; it was left as it is");
                keptAside = "The ratings file " + quoted (file.getFileName()) + " was not readable; it was kept as "
                            + quoted (backup.getFileName()) + " and a fresh one written";
            }
            else
                root = parsed;
        }
    }
    // The list comes from memory alone: entries of the old file that are not in the map are not
    // carried over. A pack with no ratings left gives an empty array, and its file stays.
    Variant list = Variant::newArray();
    for (const auto& [profile, rating] : pack)
    {
        Variant entry = Variant::newObject();
        entry.setProperty ("profile", Variant (String (profile)));
        entry.setProperty ("rating", Variant (int32_t (rating)));
        list.append (entry);
    }
    root.setProperty ("Profile Ratings", list);
    const String text = Tavrin::JSON::toString (root);
    // Loading passes the same limit to readText, so a larger file could be written but not read
    // back. A text of exactly 1048576 bytes is still written.
    if (text.getNumBytesAsUTF8() > maxRatingsFileSize)
        return Result::fail ("The ratings file " + quoted (file.getFileName()) + " would hold more than "
                             + String::formatSigned (maxRatingsFileSize, "%lld")
                             + " bytes, more than it may be read with; it was left as it is");
    if (const Result written = LibraryFiles::writeText (file, text); written.failed())
        return written;
    return keptAside.isEmpty() ? Result::ok() : Result::fail (keptAside);
}

// A failure before the loop adds nothing to the map, while one from the loop comes with the good
// elements already stored, so the result alone does not tell whether the map changed.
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
    // The members are searched by name so that a missing list gets its own message, distinct from
    // a list of the wrong type.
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
        // A stored 9 becomes 5 and a stored 3 stays 3. The pack's entry is created here, at its
        // first valid rating, so a file without one adds no pack; if a profile is listed twice,
        // the later valid rating wins.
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
        // The file's name without its extension becomes the map key, matching the stem that
        // setRating writes under. The result of each read is dropped, so one bad file does not
        // stop the others from loading.
        const String pack = entry.getFileName (false);
        (void)readPackFile (folder.getChildFile (pack + ".kvps"), pack.toStdString(), ratings);
    }
    return ratings;
}

ProfileRatingsStore::Ratings& ProfileRatingsStore::getRatings()
{
    // The static is filled on the first call only, so files changed on disk afterwards are not
    // seen until the next start.
    static Ratings ratings = loadAll (PluginProperties::getPackSettingsFolder());
    return ratings;
}

int ProfileRatingsStore::getRating (const Ratings& ratings, const String& packName, const String& profileName)
{
    // Only the pack name is reduced to a stem, because it names a file; the profile name is stored
    // inside the file and is compared unchanged.
    const auto pack = ratings.find (packFileStem (packName).toStdString());
    if (pack == ratings.end())
        return 0;
    const auto profile = pack->second.find (profileName.toStdString());
    return profile == pack->second.end() ? 0 : profile->second;
}

int ProfileRatingsStore::getRating (const String& packName, const String& profileName)
{
    return getRating (getRatings(), packName, profileName);
}

String ProfileRatingsStore::packFileStem (const String& packName)
{
    // Dots are stripped after the illegal characters, since removing those can bring a dot to the
    // front. A legal name of "..Lead" gives first = 2 and "Lead"; one made of dots alone gives an
    // empty stem. Packs with equal stems share one file and one map entry.
    const std::string legal = Tavrin::ProgramBankFiles::createLegalFileName (packName).toStdString();
    const size_t first = legal.find_first_not_of ('.');
    return first == std::string::npos ? String() : String (legal.substr (first));
}

Result ProfileRatingsStore::setRating (Ratings& ratings, const Tavrin::File& folder, const String& packName,
                                       const String& profileName, int rating)
{
    const String stem = packFileStem (packName);
    // Refused before the map is touched, since an empty stem would name the file just ".kvps".
    if (stem.isEmpty())
        return Result::fail ("The pack name " + quoted (packName) + " leaves no name for its ratings file");
    // Creates the pack's entry even when a rating is being cleared, because writePackFile needs a
    // list to write. A rating of 7 is stored as 5; clearing a profile that has none changes
    // nothing in memory but still rewrites the file.
    auto& pack = ratings[stem.toStdString()];
    if (rating > 0)
        pack[profileName.toStdString()] = std::min (rating, maximumRating);
    else
        pack.erase (profileName.toStdString());
    return writePackFile (folder, stem, pack);
}

Result ProfileRatingsStore::setRating (const String& packName, const String& profileName, int rating)
{
    return setRating (getRatings(), PluginProperties::getPackSettingsFolder(), packName, profileName, rating);
}

} // namespace Korvel
