#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library/ProfileRatingsStore.h"
#include "support/TemporaryFolder.h"

using Tavrin::String;

TEST (ProfileRatingsStore, ReadsEveryPackFileSkippingOnlyItsBadElements)
{
    KorvelTest::TemporaryFolder folder;
    auto write = [&] (const std::string& name, const std::string& text)
    { std::ofstream (folder.path (name), std::ios::binary) << text; };
    write ("Core.kvps", R"({"Other":1,"Profile Ratings":[{"profile":"A","rating":3},{"profile":"B","rating":5},)"
                        R"({"profile":"C"},{"profile":"D","rating":2}]})");
    write ("Range.kvps", R"({"Profile Ratings":[{"profile":"A","rating":7},{"profile":"B","rating":-3},)"
                         R"({"profile":"C","rating":2147483647},{"profile":"D","rating":1}]})");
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
        { "Core", "A", 3 },   { "Core", "B", 5 },   { "Core", "C", 0 },  { "Core", "D", 2 },    { "Twice", "A", 4 },
        { "Double", "A", 0 }, { "Double", "B", 2 }, { "Upper", "A", 0 }, { "Nowhere", "A", 0 }, { "core", "A", 0 },
        { "Range", "A", 5 },  { "Range", "B", 0 },  { "Range", "C", 5 }, { "Range", "D", 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProfileRatingsStore::getRating (ratings, c.pack, c.profile), c.rating) << c.pack << " " << c.profile;
    EXPECT_EQ (ratings.size(), 4u); // Core, Twice, Double and Range; lookups created nothing
}

TEST (ProfileRatingsStore, CreatesAMissingFolder)
{
    KorvelTest::TemporaryFolder folder;
    const auto ratings = ProfileRatingsStore::loadAll (folder.file ("Pack Settings"));
    EXPECT_TRUE (ratings.empty());
    EXPECT_TRUE (std::filesystem::is_directory (folder.path ("Pack Settings")));
}
