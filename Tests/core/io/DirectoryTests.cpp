/*
 * Checks how folders are listed and how the listed files are ordered. DirectoryIterator delivers
 * entries in no fixed order, "." and ".." among them, so the raw listings are compared as
 * multisets. Sorted order comes from the File comparators, which look up on disk whether a path is
 * a folder, and the tests therefore create real entries in a temporary folder first.
 */
#include "core/io/DirectoryIterator.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using KorvelTest::TemporaryFolder;

namespace
{
std::string str (const Tavrin::String& s) { return s.toStdString(); }
} // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace Tavrin;

namespace
{
Array<File> listing (const File& folder)
{
    Array<File> files;
    DirectoryIterator it (folder);
    while (it.hasNext())
        files.add (it.next());
    return files;
}

std::vector<std::string> namesOf (const Array<File>& files)
{
    std::vector<std::string> names;
    for (int i = 0; i < files.size(); ++i)
        names.push_back (str (files[i].getFileName (true)));
    return names;
}
}

TEST (DirectoryListing, EmptyFolderListsDotEntries)
{
    TemporaryFolder tmp;
    DirectoryIterator it (tmp.folder());
    // A multiset does not depend on the order of delivery and still shows an entry that is
    // delivered twice, which a set would hide.
    std::multiset<std::string> seen;
    while (it.hasNext())
        seen.insert (str (it.next().getFullPathName()));

    EXPECT_EQ (seen, (std::multiset<std::string> { tmp / ".", tmp / ".." }));
    EXPECT_FALSE (it.hasNext());
    // Asking for more after the end is allowed and gives a File whose path is null.
    EXPECT_TRUE (it.next().getFullPathName().isNull());
}

TEST (DirectoryListing, AFileListsItsFolderAndMissingFoldersListNothing)
{
    TemporaryFolder tmp;
    tmp.write ("a.json", "{}");
    tmp.write (".hidden", "");

    // Starting from a file lists the folder that contains it, the file itself and hidden names
    // included.
    const auto names = namesOf (listing (tmp.file ("a.json")));
    EXPECT_EQ (std::multiset<std::string> (names.begin(), names.end()),
               (std::multiset<std::string> { ".", "..", "a.json", ".hidden" }));

    DirectoryIterator none (tmp.file ("missing/deeper"));
    EXPECT_FALSE (none.hasNext());
}

TEST (DirectoryListing, FoldersFirstThenNamesIgnoringCase)
{
    TemporaryFolder tmp;
    tmp.write ("B.json", "");
    tmp.write ("a.json", "");
    tmp.write ("a.txt", "");
    tmp.makeFolder ("Zeta");
    tmp.makeFolder ("alpha");

    Array<File> files = listing (tmp.folder());
    files.sort (File::CaseInsensitiveTypeAndNameComparator::getInstance(), true);

    // Callers then keep the wanted extension, which drops "." and "..".
    std::vector<std::string> kept, all = namesOf (files);
    for (const auto& n : all)
        if (n != "." && n != "..")
            kept.push_back (n);
    // "alpha" comes before "Zeta" because case is ignored; by character codes 'Z' would be first.
    // Both stand before the files although "a.json" sorts ahead of "Zeta" by name.
    EXPECT_EQ (kept, (std::vector<std::string> { "alpha", "Zeta", "a.json", "a.txt", "B.json" }));

    auto& withExt = File::CaseInsensitiveTypeAndNameComparator::getInstance();
    auto& noExt = File::CaseInsensitiveTypeAndNameWithoutExtensionComparator::getInstance();
    EXPECT_EQ (withExt.compare (tmp.file ("a.json"), tmp.file ("a.txt")), -1);
    // Without the extension both names are "a", so this comparator calls two different files
    // equal.
    EXPECT_EQ (noExt.compare (tmp.file ("a.json"), tmp.file ("a.txt")), 0);
    // Type decides before name: "alpha" is a folder and comes first from either side.
    EXPECT_EQ (withExt.compare (tmp.file ("B.json"), tmp.file ("alpha")), 1);
    EXPECT_EQ (withExt.compare (tmp.file ("alpha"), tmp.file ("B.json")), -1);

    // Just type and name count, not the folder around them. The pair made below shares the name
    // "same" but is a folder and a file, so it is not equal.
    EXPECT_TRUE (withExt.equals (File ("/x/Bank.json"), File ("/y/BANK.JSON")));
    tmp.makeFolder ("dir/same");
    tmp.write ("file/same", "");
    EXPECT_FALSE (withExt.equals (tmp.file ("dir/same"), tmp.file ("file/same")));
}

TEST (DirectoryListing, OrderIsConsistentWithPathsThatDoNotExist)
{
    // A folder "z", a missing "m" and a file "a": every pair must agree with one
    // total order, or the sort can misbehave.
    TemporaryFolder tmp;
    tmp.makeFolder ("z");
    tmp.write ("a", "");
    const File folder = tmp.file ("z"), missing = tmp.file ("m"), file = tmp.file ("a");
    auto& c = File::CaseInsensitiveTypeAndNameComparator::getInstance();

    // The order is folders, then files, then paths that do not exist, whatever their names: "z"
    // comes before "a", and "a" before "m".
    EXPECT_EQ (c.compare (folder, file), -1);
    EXPECT_EQ (c.compare (folder, missing), -1);
    EXPECT_EQ (c.compare (file, missing), -1);
    EXPECT_EQ (c.compare (missing, folder), 1);
    // No entry "Z" exists where file names are case-sensitive, so it ranks as missing and differs
    // from the folder "z" despite the matching name.
    EXPECT_FALSE (c.equals (folder, tmp.file ("Z")));

    Array<File> files;
    // 150 entries with thirty copies of each path, so the sort meets many ties along with all
    // three types.
    for (int i = 0; i < 30; ++i)
        for (const File& f : { missing, file, folder, tmp.file ("q"), tmp.file ("B") })
            files.add (f);
    files.sort (c, true);
    for (int i = 1; i < files.size(); ++i)
        EXPECT_LE (c.compare (files[i - 1], files[i]), 0) << i;
    EXPECT_EQ (str (files[0].getFileName (true)), "z");
}
