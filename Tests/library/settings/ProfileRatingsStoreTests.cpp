#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library/ProfileRatingsStore.h"
#include "support/TemporaryFolder.h"

using Tavrin::String;

TEST (ProfileRatingsStore, ReadsEveryPackFileUpToItsFirstBadElement)
{
    KorvelTest::TemporaryFolder folder;
    auto write = [&] (const std::string& name, const std::string& text)
    { std::ofstream (folder.path (name), std::ios::binary) << text; };
    write ("Core.kvps", R"({"Other":1,"Profile Ratings":[{"profile":"A","rating":3},{"profile":"B","rating":5},)"
                        R"({"profile":"C"},{"profile":"D","rating":2}]})");
    write ("Twice.kvps", R"({"Profile Ratings":[{"profile":"A","rating":1},{"profile":"A","rating":4}]})");
    write ("Double.kvps", R"({"Profile Ratings":[{"profile":"A","rating":4.0},{"profile":"B","rating":2}]})");
    write ("Upper.KVPS", R"({"Profile Ratings":[{"profile":"A","rating":1}]})");
    write ("Broken.kvps", "{");
    write ("Array.kvps", "[1]");
    std::filesystem::create_directory (folder.path ("Folder.kvps"));

    const ProfileRatingsStore::Ratings ratings = ProfileRatingsStore::loadAll (folder.file());
    const struct
    {
        const char* pack;
        const char* profile;
        int rating;
    } cases[] = {
        { "Core", "A", 3 },   { "Core", "B", 5 },   { "Core", "C", 0 },  { "Core", "D", 0 },    { "Twice", "A", 4 },
        { "Double", "A", 0 }, { "Double", "B", 0 }, { "Upper", "A", 0 }, { "Nowhere", "A", 0 }, { "core", "A", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProfileRatingsStore::getRating (ratings, c.pack, c.profile), c.rating) << c.pack << " " << c.profile;
    EXPECT_EQ (ratings.size(), 2u); // Core and Twice; lookups created nothing
}

TEST (ProfileRatingsStore, CreatesAMissingFolder)
{
    KorvelTest::TemporaryFolder folder;
    const auto ratings = ProfileRatingsStore::loadAll (folder.file ("Pack Settings"));
    EXPECT_TRUE (ratings.empty());
    EXPECT_TRUE (std::filesystem::is_directory (folder.path ("Pack Settings")));
}
