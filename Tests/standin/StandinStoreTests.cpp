#include <gtest/gtest.h>

#include "StandinStore.h"
#include "support/TemporaryFolder.h"

using KorvelStandin::StandinStore;

TEST (StandinStore, SeedsAnEmptyFolderAndReadsItBack)
{
    KorvelTest::TemporaryFolder folder ("korvel-standin-store");
    std::string error;
    {
        StandinStore store;
        ASSERT_TRUE (store.open (folder.path(), error)) << error;
        EXPECT_EQ (store.items["items"].size(), 70u);
        // Six users with items, three for the profile pages and their fifty followers.
        EXPECT_EQ (store.users["users"].size(), 59u);
        EXPECT_FALSE (store.users["follows"].empty());
        // Avatars are real PNG files.
        const auto avatar = store.readBlob (store.users["users"][0]["image"]);
        ASSERT_TRUE (avatar);
        EXPECT_EQ (avatar->substr (0, 8), "\x89PNG\r\n\x1a\n");
        store.items["items"][0]["name"] = "Renamed";
        ASSERT_TRUE (store.save());
    }
    StandinStore again;
    ASSERT_TRUE (again.open (folder.path(), error)) << error;
    EXPECT_EQ (again.items["items"][0]["name"], "Renamed");
    // Written through temporaries: only the record files and the storage folder remain.
    auto names = folder.names();
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names,
               (std::vector<std::string> { "items.json", "jobs.json", "storage", "storage.json", "users.json" }));
}

TEST (StandinStore, RefusesACorruptRecordFileWithoutTouchingIt)
{
    KorvelTest::TemporaryFolder folder ("korvel-standin-store");
    std::string error;
    {
        StandinStore store;
        ASSERT_TRUE (store.open (folder.path(), error));
    }
    folder.write ("items.json", "{\"items\": [");
    StandinStore store;
    EXPECT_FALSE (store.open (folder.path(), error));
    EXPECT_NE (error.find ("items.json"), std::string::npos);
    EXPECT_EQ (folder.read ("items.json"), "{\"items\": [");
}

TEST (StandinStore, StoredFileKeysArePlainSegments)
{
    const struct
    {
        const char* key;
        bool valid;
    } cases[] = { { "items/1.ph", true },     { "uploads/job-1.wav", true },
                  { "a_b.c", true },          { "", false },
                  { "../users.json", false }, { "items/../../x", false },
                  { "/etc/passwd", false },   { "items//1", false },
                  { "items/1.ph/", false },   { "a b", false },
                  { "a%2Fb", false },         { "./x", false } };
    for (const auto& c : cases)
        EXPECT_EQ (StandinStore::isValidKey (c.key), c.valid) << c.key;
}
