#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library/ProfileRatingsStore.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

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

    const Korvel::ProfileRatingsStore::Ratings ratings = Korvel::ProfileRatingsStore::loadAll (folder.file());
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
        EXPECT_EQ (Korvel::ProfileRatingsStore::getRating (ratings, c.pack, c.profile), c.rating)
            << c.pack << " " << c.profile;
    EXPECT_EQ (ratings.size(), 4u); // Core, Twice, Double and Range; lookups created nothing
}

TEST (ProfileRatingsStore, CreatesAMissingFolder)
{
    KorvelTest::TemporaryFolder folder;
    const auto ratings = Korvel::ProfileRatingsStore::loadAll (folder.file ("Pack Settings"));
    EXPECT_TRUE (ratings.empty());
    EXPECT_TRUE (std::filesystem::is_directory (folder.path ("Pack Settings")));
}

namespace
{
std::string readBytes (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}
} // namespace

TEST (ProfileRatingsStore, WritesTheWholePackFileOnOneLine)
{
    KorvelTest::TemporaryFolder folder;
    const Tavrin::File settings = folder.file ("Pack Settings");
    const auto file = folder.path ("Pack Settings/Core.kvps");
    Korvel::ProfileRatingsStore::Ratings ratings;

    // A first rating creates the folder and the file.
    EXPECT_TRUE (Korvel::ProfileRatingsStore::setRating (ratings, settings, "Core", "Clean", 3).wasOk());
    EXPECT_EQ (readBytes (file), R"({ "Profile Ratings" : [ { "profile" : "Clean", "rating" : 3 } ] })");
    EXPECT_EQ (Korvel::ProfileRatingsStore::getRating (ratings, "Core", "Clean"), 3);

    // Clearing the only rating keeps the list, empty.
    EXPECT_TRUE (Korvel::ProfileRatingsStore::setRating (ratings, settings, "Core", "Clean", 0).wasOk());
    EXPECT_EQ (readBytes (file), R"({ "Profile Ratings" : [  ] })");
    EXPECT_EQ (Korvel::ProfileRatingsStore::getRating (ratings, "Core", "Clean"), 0);

    // Other members stay where they are; the list keeps its place.
    folder.write ("Pack Settings/Other.kvps", R"({"Version":2,"Profile Ratings":[],"Extra":"x"})");
    EXPECT_TRUE (Korvel::ProfileRatingsStore::setRating (ratings, settings, "Other", "Lead", 5).wasOk());
    EXPECT_EQ (readBytes (folder.path ("Pack Settings/Other.kvps")),
               R"({ "Version" : 2, "Profile Ratings" : [ { "profile" : "Lead", "rating" : 5 } ], "Extra" : "x" })");

    // What was written reads back; names differing in case are two ratings.
    EXPECT_TRUE (Korvel::ProfileRatingsStore::setRating (ratings, settings, "Other", "lead", 2).wasOk());
    const auto reread = Korvel::ProfileRatingsStore::loadAll (settings);
    EXPECT_EQ (Korvel::ProfileRatingsStore::getRating (reread, "Other", "Lead"), 5);
    EXPECT_EQ (Korvel::ProfileRatingsStore::getRating (reread, "Other", "lead"), 2);
    EXPECT_EQ (Korvel::ProfileRatingsStore::getRating (reread, "Core", "Clean"), 0);
}

TEST (ProfileRatingsStore, AHostilePackNameStaysInsideTheFolder)
{
    KorvelTest::TemporaryFolder folder;
    const Tavrin::File settings = folder.file ("Pack Settings");
    Korvel::ProfileRatingsStore::Ratings ratings;
    ASSERT_TRUE (Korvel::ProfileRatingsStore::setRating (ratings, settings, "Core", "Clean", 4).wasOk());

    EXPECT_TRUE (Korvel::ProfileRatingsStore::setRating (ratings, settings, "../../evil:pack", "A", 2).wasOk());
    EXPECT_TRUE (std::filesystem::exists (folder.path ("Pack Settings/evilpack.kvps")));
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator (folder.path()))
        entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ (entries, 2u);
    // After a restart the pack finds its rating under the same name.
    EXPECT_EQ (Korvel::ProfileRatingsStore::getRating (Korvel::ProfileRatingsStore::loadAll (settings),
                                                       "../../evil:pack", "A"),
               2);

    // Nothing legal left: refused with the reason; the other ratings stay.
    const auto refused = Korvel::ProfileRatingsStore::setRating (ratings, settings, "../..", "A", 1);
    EXPECT_TRUE (refused.failed());
    EXPECT_NE (refused.getMessage().toStdString().find ("leaves no name"), std::string::npos);
    EXPECT_EQ (readBytes (folder.path ("Pack Settings/Core.kvps")),
               R"({ "Profile Ratings" : [ { "profile" : "Clean", "rating" : 4 } ] })");
}

TEST (ProfileRatingsStore, AFileThatIsNoJsonObjectIsKeptAside)
{
    for (const char* bad : { "{", "[1]", "\"text\"" })
    {
        KorvelTest::TemporaryFolder folder;
        const Tavrin::File settings = folder.file ("Pack Settings");
        folder.write ("Pack Settings/Core.kvps", bad);
        Korvel::ProfileRatingsStore::Ratings ratings;

        const auto result = Korvel::ProfileRatingsStore::setRating (ratings, settings, "Core", "Clean", 1);
        EXPECT_TRUE (result.failed()) << bad;
        EXPECT_NE (result.getMessage().toStdString().find ("\"Core.kvps.bad\""), std::string::npos)
            << result.getMessage().toStdString();
        EXPECT_EQ (readBytes (folder.path ("Pack Settings/Core.kvps.bad")), bad);
        EXPECT_EQ (readBytes (folder.path ("Pack Settings/Core.kvps")),
                   R"({ "Profile Ratings" : [ { "profile" : "Clean", "rating" : 1 } ] })");
        EXPECT_EQ (Korvel::ProfileRatingsStore::getRating (ratings, "Core", "Clean"), 1);
    }
}

TEST (ProfileRatingsStore, AChangeThatWouldOutgrowTheFileStaysInMemoryAndTheFileAsItWas)
{
    // Every preset of a pack rated, with names far longer than any pack gives, in characters
    // written as three bytes: what fits is written and read back whole, what would not fit is
    // refused and the file keeps what it held.
    KorvelTest::TemporaryFolder folder;
    const Tavrin::File settings = folder.file ("Pack Settings");
    Korvel::ProfileRatingsStore::Ratings ratings;
    const std::string longName (30000, '\xFF');
    int rated = 0;
    Tavrin::Result result = Tavrin::Result::ok();
    for (; rated < 100000 && result.wasOk(); ++rated)
        result = Korvel::ProfileRatingsStore::setRating (ratings, settings, "Pack",
                                                         String ((std::to_string (rated) + longName).c_str()), 3);
    ASSERT_TRUE (result.failed());
    EXPECT_NE (result.getMessage().toStdString().find ("was left as it is"), std::string::npos);
    const auto path = folder.path ("Pack Settings/Pack.kvps");
    EXPECT_LE (static_cast<int64_t> (std::filesystem::file_size (path)), Korvel::ProfileRatingsStore::maxFileBytes);
    EXPECT_EQ (Korvel::ProfileRatingsStore::loadAll (settings).at ("Pack").size(), static_cast<size_t> (rated - 1));
    EXPECT_EQ (ratings.at ("Pack").size(), static_cast<size_t> (rated)); // the memory keeps the change
}
