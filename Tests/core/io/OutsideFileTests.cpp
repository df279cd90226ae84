#include "core/io/FileInputStream.h"
#include "core/io/OutsideFile.h"
#include "support/HostileFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
using KorvelTest::Hostile;

namespace
{
std::string str (const String& s) { return s.toStdString(); }

struct Case
{
    Hostile kind;
    const char* contains; // in the refusal's text
};
} // namespace

TEST (OutsideFile, RefusesWhatIsNoRegularFileAndWhatIsTooLarge)
{
    const Case cases[] = {
        { Hostile::fifo, "is not a regular file" },
        { Hostile::deviceLink, "is not a regular file" },
        { Hostile::oversized, "is larger than 1048576 bytes" },
    };
    KorvelTest::TemporaryFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (KorvelTest::nameOf (c.kind));
        const auto path = folder.path ("file");
        ASSERT_TRUE (KorvelTest::makeHostile (c.kind, path));
        const int64_t before = KorvelTest::peakResidentMegabytes();
        std::vector<char> bytes;
        const Result read = OutsideFile::read (File (path.c_str()), 1 << 20, bytes);
        EXPECT_TRUE (read.failed());
        EXPECT_NE (str (read.getMessage()).find (c.contains), std::string::npos) << str (read.getMessage());
        EXPECT_NE (str (read.getMessage()).find (path.string()), std::string::npos);
        EXPECT_TRUE (bytes.empty());
        EXPECT_LT (KorvelTest::peakResidentMegabytes() - before, 64);

        // The stream refuses the same files at its open, so no read waits on them.
        if (c.kind != Hostile::oversized)
        {
            FileInputStream stream (File (path.c_str()));
            EXPECT_FALSE (stream.openedOk());
            EXPECT_NE (str (stream.getStatus().getMessage()).find (c.contains), std::string::npos);
        }
    }
}

TEST (OutsideFile, TheCapBoundsTheBytesReadNotTheReportedSize)
{
    // Files under /proc report a size of 0 and still hold bytes.
    KorvelTest::TemporaryFolder folder;
    const auto link = folder.path ("status");
    ASSERT_EQ (::symlink ("/proc/self/status", link.c_str()), 0);
    std::vector<char> bytes;
    const Result small = OutsideFile::read (File (link.c_str()), 16, bytes);
    EXPECT_TRUE (small.failed());
    EXPECT_NE (str (small.getMessage()).find ("is larger than 16 bytes"), std::string::npos);
    ASSERT_TRUE (OutsideFile::read (File (link.c_str()), 1 << 20, bytes).wasOk());
    EXPECT_GT (bytes.size(), 16u);

    // A regular file exactly at the cap is read whole; one more byte is refused.
    folder.write ("exact", std::string (100, 'x'));
    EXPECT_TRUE (OutsideFile::read (folder.file ("exact"), 100, bytes).wasOk());
    EXPECT_EQ (bytes.size(), 100u);
    EXPECT_TRUE (OutsideFile::read (folder.file ("exact"), 99, bytes).failed());

    String text;
    EXPECT_TRUE (OutsideFile::readText (folder.file ("missing"), 100, text).failed());
    EXPECT_TRUE (OutsideFile::read (folder.file(), 100, bytes).failed()); // a folder
}
