/*
 * Checks ZipFile against archives assembled by ZipBuilder: what it lists, what it extracts to
 * memory or to a folder, and what it refuses. A test fills a builder, opens a ZipFile on the built
 * bytes and compares entries, results and output with what went in. Failures come at two levels:
 * an inconsistent directory leaves the archive with no entries at all, while a damaged member or a
 * bad name is still listed and fails when it is extracted. The folder tests also look at the disk
 * afterwards, and the last test hands over the bytes through a callback.
 */
#include "core/io/FileOutputStream.h"
#include "core/io/MemoryOutputStream.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using KorvelTest::TemporaryFolder;

namespace
{
std::string str (const Tavrin::String& s) { return s.toStdString(); }
} // namespace
#include "core/zip/ZipBuilder.h"
#include "core/zip/ZipFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

using namespace Tavrin;

namespace
{
struct Extracted
{
    Result result;
    std::string bytes;
};

// Looks the name up and extracts into a fresh block, so nothing carries over between calls. The
// block's capacity is taken as the output length, so the comparisons rely on it matching the
// number of bytes written exactly.
Extracted extract (ZipFile& zip, const char* name)
{
    HeapBlock<char> block;
    MemoryOutputStream out (block);
    Result r = zip.extractEntry (zip.getEntry (String (name)), out);
    return { r, std::string (block.data, (size_t)block.capacity) };
}

// The lines repeat every 37, so the text deflates well. It is 53645 bytes long: 135 rounds of 397
// bytes and five more lines of 10.
std::string sampleData()
{
    std::string s;
    for (int i = 0; i < 5000; ++i)
        s += "impulse " + std::to_string (i % 37) + "\n";
    return s;
}

// Folders are listed as well as files, by path relative to root. Links to folders are listed but
// not entered, which is the iterator's default.
std::vector<std::string> filesBelow (const std::string& root)
{
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator (root))
        found.push_back (std::filesystem::relative (e.path(), root).string());
    // Directory iteration has no defined order, so the list is sorted to compare with a fixed one.
    std::sort (found.begin(), found.end());
    return found;
}
}

TEST (ZipFile, ListsAndExtractsStoredAndDeflatedMembers)
{
    // Built apart from the chain below because add takes no comment.
    auto withComment = ZipBuilder::member ("IRs/a.wav", sampleData(), 8);
    withComment.comment = "cab";

    const std::string bytes = ZipBuilder()
                                  .add ("Config.json", "{ \"Name\" : \"x\" }")
                                  .add (withComment)
                                  .add ("empty", "")
                                  .add ("empty.z", "", 8)
                                  .build();
    ZipFile zip (bytes.data(), (int64_t)bytes.size());

    EXPECT_EQ (str (zip.getPath()), "IN_MEMORY_FILE");
    ASSERT_EQ (zip.getNumEntries(), 4);
    EXPECT_NE (zip.getEntry (String ("Config.json")), nullptr);
    EXPECT_EQ (zip.getEntry (String ("config.json")), nullptr); // names are case-sensitive
    EXPECT_EQ (zip.getEntry (String ("a.wav")), nullptr);       // the folder is part of the name

    const auto* entry = zip.getEntry (String ("IRs/a.wav"));
    ASSERT_NE (entry, nullptr);
    // Indices follow the order of the add calls, counted from 0.
    EXPECT_EQ (entry->index, 1);
    EXPECT_EQ (entry->method, 8);
    EXPECT_EQ (entry->uncompressedSize, (int64_t)sampleData().size());
    EXPECT_LT (entry->compressedSize, entry->uncompressedSize);
    // The CRC is that of the uncompressed data, also for a deflated member.
    EXPECT_EQ (entry->crc32, (int64_t)::crc32 (0, (const Bytef*)sampleData().data(), (uInt)sampleData().size()));
    EXPECT_EQ (str (entry->comment), "cab");

    for (const auto& [name, content] :
         std::vector<std::pair<const char*, std::string>> { { "Config.json", "{ \"Name\" : \"x\" }" },
                                                            { "IRs/a.wav", sampleData() },
                                                            { "empty", "" },
                                                            { "empty.z", "" } })
    {
        // Both empty members must succeed with no output. The deflated one still has a payload,
        // since even an empty deflate stream takes a few bytes.
        const auto x = extract (zip, name);
        EXPECT_TRUE (x.result.wasOk()) << name;
        EXPECT_EQ (str (x.result.getMessage()), "OK") << name;
        EXPECT_EQ (x.bytes, content) << name;
    }
}

TEST (ZipFile, Zip64RecordsAreRead)
{
    ZipBuilder builder;
    // The directory's own size and offset fields now hold all ones, so the members can be found
    // only through their zip64 extra fields.
    builder.zip64 = true;
    const std::string bytes = builder.add ("a", "first").add ("b", sampleData(), 8).build();
    ZipFile zip (bytes.data(), (int64_t)bytes.size());
    ASSERT_EQ (zip.getNumEntries(), 2);
    EXPECT_EQ (extract (zip, "a").bytes, "first");
    EXPECT_EQ (extract (zip, "b").bytes, sampleData());
}

TEST (ZipFile, DamagedMembersGiveKOAndWriteNothing)
{
    auto member = [] (const char* name, int method) { return ZipBuilder::member (name, sampleData(), method); };

    std::vector<ZipBuilder::Member> members;
    members.push_back (member ("badcrc", 8));
    // The data inflates correctly, so the checksum alone gives this member away.
    members.back().crc = 1234;
    members.push_back (member ("bigger", 8));
    // One byte off in either direction: the stream ends before the stated size is reached here,
    // and runs past it in the next member.
    members.back().uncompressedSize = sampleData().size() + 1;
    members.push_back (member ("smaller", 8));
    members.back().uncompressedSize = sampleData().size() - 1;
    members.push_back (member ("huge", 8));
    members.back().uncompressedSize = 0xFFFFFFF0u; // never allocated
    // The builder leaves the payload uncompressed, and the method number by itself must make
    // extraction fail.
    members.push_back (member ("method12", 12));
    members.push_back (member ("encrypted", 0));
    // Bit 0 announces encryption. The bytes are plain and the CRC is right, so the flag is the
    // sole reason to refuse.
    members.back().flags = 1;

    ZipBuilder builder;
    for (auto& m : members)
        builder.add (m);
    const std::string bytes = builder.build();
    ZipFile zip (bytes.data(), (int64_t)bytes.size());
    // Every member is listed: these faults show up at extraction, not when the directory is read.
    ASSERT_EQ (zip.getNumEntries(), (int)members.size());

    for (const auto& m : members)
    {
        const auto x = extract (zip, m.name.c_str());
        EXPECT_FALSE (x.result.wasOk()) << m.name;
        EXPECT_EQ (str (x.result.getMessage()), "KO") << m.name;
        // Output must stay empty even where the fault, such as a wrong CRC, is known only after
        // the whole member has been decoded.
        EXPECT_TRUE (x.bytes.empty()) << m.name;
    }

    // An entry of another archive, or none.
    ZipFile other (bytes.data(), (int64_t)bytes.size());
    HeapBlock<char> block;
    MemoryOutputStream out (block);
    // Both objects are opened on the same bytes, so the entry is refused for belonging to another
    // ZipFile and not for its content.
    EXPECT_FALSE (zip.extractEntry (other.getEntry (0), out).wasOk());
    EXPECT_FALSE (zip.extractEntry (nullptr, out).wasOk());
}

TEST (ZipFile, InconsistentDirectoriesAreRefusedWhole)
{
    // A sound member comes first, so zero entries shows that one bad record discards the whole
    // directory and not just itself.
    auto refused = [] (ZipBuilder::Member m)
    {
        const std::string bytes = ZipBuilder().add ("fine", "ok").add (m).build();
        ZipFile zip (bytes.data(), (int64_t)bytes.size());
        return zip.getNumEntries() == 0 && zip.getEntry (String ("fine")) == nullptr;
    };

    auto storedSizesDiffer = ZipBuilder::member ("s", "abc");
    // A stored member needs equal sizes, but this one states 3 bytes compressed and 1000
    // uncompressed.
    storedSizesDiffer.uncompressedSize = 1000;
    EXPECT_TRUE (refused (storedSizesDiffer));

    auto beyondTheEnd = ZipBuilder::member ("o", "abc");
    // Far past the end of this tiny archive, yet below 0xFFFFFFFF, which would mean that the value
    // is in a zip64 field.
    beyondTheEnd.localHeaderOffset = 0xFFFFFF00u;
    EXPECT_TRUE (refused (beyondTheEnd));

    auto compressedTooLong = ZipBuilder::member ("c", "abc", 8);
    compressedTooLong.compressedSize = 1u << 30;
    EXPECT_TRUE (refused (compressedTooLong));

    // A zip64 size that wraps around once the local header length is added to it.
    ZipBuilder wrapping;
    // Needed for the size to survive: without zip64 the directory would keep just its low 32 bits.
    wrapping.zip64 = true;
    auto wraps = ZipBuilder::member ("w", "abc", 8);
    // This is 2^64 - 21. Adding the 30 fixed bytes of a local header wraps to 9, which would pass
    // a plain comparison with the archive size.
    wraps.compressedSize = ~uint64_t (0) - 20;
    const std::string bytes = wrapping.add ("fine", "ok").add (wraps).build();
    EXPECT_EQ (ZipFile (bytes.data(), (int64_t)bytes.size()).getNumEntries(), 0);
}

TEST (ZipFile, NonArchivesAndTruncatedArchivesHaveNoEntries)
{
    // Covers no bytes at all, too few for an end record, text without a signature, and a longer
    // run of zeros.
    for (const std::string& junk : { std::string(), std::string ("PK"),
                                     std::string ("not a zip archive at all, just text"), std::string (4096, '\0') })
    {
        ZipFile zip (junk.data(), (int64_t)junk.size());
        EXPECT_EQ (zip.getNumEntries(), 0);
        EXPECT_EQ (zip.getEntry (String ("x")), nullptr);
    }

    HeapBlock<char> empty;
    EXPECT_EQ (ZipFile (empty).getNumEntries(), 0);

    // Every cut of a valid archive is read safely; what is listed can still be extracted or refused.
    const std::string bytes = ZipBuilder().add ("a", "alpha").add ("b", sampleData(), 8).build();
    // The end record is the last thing in the file, so even a cut of one byte leaves it
    // incomplete. The full length is excluded from the loop.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        HeapBlock<char> prefix (bytes.data(), (int64_t)cut);
        ZipFile zip (prefix);
        EXPECT_EQ (zip.getNumEntries(), 0) << cut;
    }

    // Damage in the middle, directory intact: the member fails, nothing crashes.
    std::string damaged = bytes;
    // Member a takes 30 + 1 + 5 = 36 bytes, so b's header starts at 36 and its data at 67. The
    // range hits the end of that header, the name and the start of the deflated data.
    for (size_t i = 60; i < 200; ++i)
        damaged[i] = (char)(damaged[i] ^ 0x5a);
    ZipFile zip (damaged.data(), (int64_t)damaged.size());
    // Listing depends on the directory alone, so the damaged local header does not reduce the
    // count.
    ASSERT_EQ (zip.getNumEntries(), 2);
    EXPECT_FALSE (extract (zip, "b").result.wasOk());
}

TEST (ZipFile, HostileNamesNeverLeaveTheExtractionFolder)
{
    struct Case
    {
        // A std::string and not a char pointer, because one name holds a NUL and its 20 bytes must
        // all reach the archive.
        std::string name;
        const char* message;
    };
    const Case hostile[] = {
        { "../evil.txt", "Zip entry name leaves the extraction folder: ../evil.txt" },
        { "ok/../../evil.txt", "Zip entry name leaves the extraction folder: ok/../../evil.txt" },
        { "ok/..", "Zip entry name leaves the extraction folder: ok/.." },
        { "/tmp/evil.txt", "Zip entry name is an absolute path: /tmp/evil.txt" },
        { "..\\evil.txt", "Zip entry name contains a backslash: ..\\evil.txt" },
        { std::string ("safe.txt\0/../../evil", 20), "Zip entry name contains a NUL character: safe.txt" },
        { "", "Zip entry name is empty" },
    };

    ZipBuilder builder;
    for (const auto& c : hostile)
        builder.add (c.name, "payload");
    // The trailing slash makes this entry a folder. The last name checks that a lone dot is
    // dropped and that two dots inside a longer name are no parent reference.
    builder.add ("sub/dir/", "")
        .add ("sub/dir/good.txt", "good")
        .add ("top.txt", sampleData(), 8)
        .add ("x/./y..z", "dots");
    const std::string bytes = builder.build();
    ZipFile zip (bytes.data(), (int64_t)bytes.size());
    // Bad names are listed like any others; they are refused only when extracted to a folder.
    ASSERT_EQ (zip.getNumEntries(), (int)std::size (hostile) + 4);

    TemporaryFolder tmp;
    tmp.makeFolder ("root");
    const File root = tmp.file ("root");

    for (int i = 0; i < (int)std::size (hostile); ++i)
    {
        // Hostile members were added first and in table order, so index i matches hostile[i].
        const Result r = zip.extractEntryToFolder (zip.getEntry (i), root);
        EXPECT_FALSE (r.wasOk()) << i;
        EXPECT_EQ (str (r.getMessage()), hostile[i].message) << i;
    }

    for (int i = (int)std::size (hostile); i < zip.getNumEntries(); ++i)
        EXPECT_TRUE (zip.extractEntryToFolder (zip.getEntry (i), root).wasOk()) << str (zip.getEntry (i)->name);

    // Listed from the parent of root, so that a file written one level up would show. The absence
    // of root/ok also shows that refused names create no folders on the way.
    EXPECT_EQ (filesBelow (tmp.path().string()),
               (std::vector<std::string> { "root", "root/sub", "root/sub/dir", "root/sub/dir/good.txt", "root/top.txt",
                                           "root/x", "root/x/y..z" }));
    EXPECT_EQ (tmp.read ("root/top.txt"), sampleData());
    EXPECT_EQ (tmp.read ("root/sub/dir/good.txt"), "good");
}

TEST (ZipFile, LinksInsideTheExtractionFolderAreNotWrittenThrough)
{
    // Links planted inside the root: to a folder and a file outside it, to a folder inside
    // it, and one that leads nowhere.
    TemporaryFolder tmp;
    tmp.makeFolder ("root/inner");
    tmp.makeFolder ("outside");
    tmp.write ("outside/victim.txt", "keep");
    // Targets are given relative to the temporary folder and turned into full paths. A failed
    // ASSERT leaves just this lambda, not the test.
    const auto link = [&] (const char* to, const char* at)
    { ASSERT_EQ (::symlink (tmp.path (to).c_str(), tmp.path (at).c_str()), 0) << at; };
    link ("outside", "root/out");
    link ("outside/victim.txt", "root/victim.txt");
    link ("root/inner", "root/in");
    // The target does not exist, so a check that merely followed the link to an existing file
    // would miss it.
    link ("nowhere", "root/dangling");

    // A link is not refused for being one: names through root/in are written because it leads back
    // inside the root. The folder entry out/ must fail even though it carries no data.
    const struct
    {
        const char* name;
        bool written;
    } cases[] = {
        { "out/evil.txt", false }, { "out/deeper/evil.txt", false }, { "out/", false },
        { "victim.txt", false },   { "dangling/evil.txt", false },   { "dangling", false },
        { "in/fine.txt", true },   { "./in/./also.txt", true },      { "inner/new/made.txt", true },
    };
    ZipBuilder builder;
    // Names ending in a slash get no payload. A name must not be empty here, as its last character
    // is read.
    for (const auto& c : cases)
        builder.add (c.name, c.name[std::strlen (c.name) - 1] == '/' ? "" : "payload");
    const std::string bytes = builder.build();
    ZipFile zip (bytes.data(), (int64_t)bytes.size());
    for (int i = 0; i < (int)std::size (cases); ++i)
    {
        const Result r = zip.extractEntryToFolder (zip.getEntry (i), tmp.file ("root"));
        EXPECT_EQ (r.wasOk(), cases[i].written) << cases[i].name << ": " << str (r.getMessage());
        if (! cases[i].written)
        {
            EXPECT_EQ (str (r.getMessage()), std::string ("Zip entry name leads out of the extraction folder through a "
                                                          "link: ")
                                                 + cases[i].name);
        }
    }
    // Nothing was added beside the victim, neither evil.txt nor the folder deeper.
    EXPECT_EQ (filesBelow (tmp.path ("outside").string()), (std::vector<std::string> { "victim.txt" }));
    EXPECT_EQ (tmp.read ("outside/victim.txt"), "keep");
    // The file named in/fine.txt lands in the folder the link points to.
    EXPECT_EQ (tmp.read ("root/inner/fine.txt"), "payload");
    EXPECT_EQ (tmp.read ("root/inner/also.txt"), "payload");
    EXPECT_EQ (tmp.read ("root/inner/new/made.txt"), "payload");
}

TEST (ZipFile, FailedExtractionToAFolderLeavesNoFile)
{
    auto bad = ZipBuilder::member ("cab.json", sampleData(), 8);
    bad.crc = 7;
    const std::string bytes = ZipBuilder().add (bad).add ("good", "g").build();
    ZipFile zip (bytes.data(), (int64_t)bytes.size());

    TemporaryFolder tmp;
    // A file of the same name is already there, so a failure must neither truncate nor delete it.
    tmp.write ("cab.json", "old");
    EXPECT_FALSE (zip.extractEntryToFolder (zip.getEntry (String ("cab.json")), tmp.folder()).wasOk());
    EXPECT_EQ (tmp.read ("cab.json"), "old");
    // An exact list, so a partial or temporary file left behind would fail it.
    EXPECT_EQ (tmp.names(), std::vector<std::string> { "cab.json" });

    tmp.write ("file-as-dir", "x");
    // The target folder would have to be created below a regular file, which cannot be done. The
    // member itself is sound.
    const Result r = zip.extractEntryToFolder (zip.getEntry (String ("good")), tmp.file ("file-as-dir/y"));
    EXPECT_FALSE (r.wasOk());
    EXPECT_EQ (tmp.read ("file-as-dir"), "x");
}

TEST (ZipFile, AllExtractionsOfAnArchiveStayWithinAFewTimesItsSize)
{
    // Deflated zeros shrink a thousandfold: eight megabytes each take a few kilobytes.
    const std::string zeros (8 << 20, '\0');
    ZipBuilder builder;
    for (const char* name : { "a", "b", "c" })
        builder.add (ZipBuilder::member (name, zeros, 8));
    const std::string bytes = builder.build();
    // Below this size the allowance is at most 6400000 + 1048576 = 7448576 bytes, less than the
    // 8388608 of a single member, so each of the three must fail.
    ASSERT_LT (bytes.size(), 100000u);
    ZipFile zip (bytes.data(), (int64_t)bytes.size());
    ASSERT_EQ (zip.getNumEntries(), 3);
    EXPECT_EQ (zip.getExtractionAllowance(), (int64_t)bytes.size() * 64 + (1 << 20));
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        HeapBlock<char> block;
        MemoryOutputStream out (block);
        EXPECT_TRUE (zip.extractEntry (zip.getEntry (i), out).failed());
        // The refusal comes before any output, not when the allowance runs out midway.
        EXPECT_EQ (out.getPosition(), 0);
    }

    // Within the allowance members come out, and each one uses up its share.
    ZipBuilder small;
    small.add (ZipBuilder::member ("a", std::string (300000, '\0'), 8));
    small.add (ZipBuilder::member ("b", std::string (900000, '\0'), 8));
    const std::string smallBytes = small.build();
    ZipFile smallZip (smallBytes.data(), (int64_t)smallBytes.size());
    HeapBlock<char> block;
    MemoryOutputStream out (block);
    EXPECT_TRUE (smallZip.extractEntry (smallZip.getEntry (0), out).wasOk());
    // Charged by uncompressed length: exactly the 300000 bytes that came out, however few were
    // stored.
    EXPECT_EQ (smallZip.getExtractionAllowance(), (int64_t)smallBytes.size() * 64 + (1 << 20) - 300000);
}

// An archive read on demand, stored and deflated, plain and zip64: it asks only for ranges
// within the archive, never for the bytes of members it is not asked to read, gives what the
// whole archive gives, and fails what it cannot fetch.
TEST (ZipFile, ArchivesFetchedOnDemandReadOnlyWhatTheyNeed)
{
    for (const bool zip64 : { false, true })
    {
        SCOPED_TRACE (zip64 ? "zip64" : "plain");
        ZipBuilder builder;
        builder.zip64 = zip64;
        const std::string other = std::string (100000, 'o'), wanted = sampleData();
        // The member to be left alone comes first. The 70000 bytes of the last one exceed the
        // 65557 that an end record with the longest comment can take, so searching for that record
        // stays clear of it.
        const std::string bytes = builder.add ("other", other)
                                      .add ("stored", wanted)
                                      .add ("deflated", wanted, 8)
                                      .add ("last", std::string (70000, 'l')) // what the end record's search reads
                                      .build();
        // Starts as zeros, so a byte used without being fetched would differ from the archive. The
        // second buffer marks which bytes were asked for.
        std::string space (bytes.size(), '\0');
        std::vector<char> fetched (bytes.size(), 0);
        bool fetchFails = false;
        ZipFile zip (space.data(), (int64_t)space.size(),
                     [&] (uint64_t at, uint64_t length)
                     {
                         EXPECT_LE (at + length, bytes.size());
                         std::memcpy (space.data() + at, bytes.data() + at, length);
                         std::fill (fetched.begin() + (long)at, fetched.begin() + (long)(at + length), 1);
                         // The bytes are copied even when failure is reported, so only this return
                         // value can make a read fail.
                         return ! fetchFails;
                     });
        ASSERT_EQ (zip.getNumEntries(), 4);
        EXPECT_EQ (extract (zip, "stored").bytes, wanted);
        EXPECT_EQ (extract (zip, "deflated").bytes, wanted);
        // The local header is 30 bytes plus the 5 letters of the name, with no extra field, so the
        // member's data begins here.
        const uint64_t otherData = zip.getEntry (String ("other"))->localHeaderOffset + 30 + 5;
        EXPECT_EQ (
            std::count (fetched.begin() + (long)otherData, fetched.begin() + (long)(otherData + other.size()), 1), 0);

        // The first bytes alone, from either kind, and all of a shorter member.
        char head[9] = {};
        EXPECT_EQ (zip.peekEntry (zip.getEntry (String ("deflated")), head, 8), 8);
        // head has nine zeroed bytes and eight are filled, which leaves the terminator this
        // conversion needs.
        EXPECT_EQ (std::string (head), wanted.substr (0, 8));
        EXPECT_EQ (zip.peekEntry (zip.getEntry (String ("stored")), head, 8), 8);
        EXPECT_EQ (std::string (head), wanted.substr (0, 8));

        // Both members were read before, so these failures also show that their ranges are
        // requested again on each read.
        fetchFails = true;
        EXPECT_TRUE (extract (zip, "stored").result.failed());
        EXPECT_EQ (zip.peekEntry (zip.getEntry (String ("deflated")), head, 8), -1);
    }
}
