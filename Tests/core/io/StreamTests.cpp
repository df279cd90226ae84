#include "core/io/FileInputStream.h"
#include "core/io/FileOutputStream.h"
#include "core/io/MemoryInputStream.h"
#include "core/io/MemoryOutputStream.h"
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
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <string>

using namespace Tavrin;

namespace
{
std::string bytesOf (const HeapBlock<char>& block) { return std::string (block.data, (size_t)block.capacity); }

void fill (HeapBlock<char>& block, const std::string& bytes)
{
    block.reallocate ((int64_t)bytes.size());
    std::copy (bytes.begin(), bytes.end(), block.data);
}

std::string writtenByMemoryStream (const std::function<void (OutputStream&)>& writer)
{
    HeapBlock<char> block;
    MemoryOutputStream out (block);
    writer (out);
    return bytesOf (block);
}

// True when no temporary file is left beside the target.
bool onlyNames (const TemporaryFolder& tmp, std::vector<std::string> expected)
{
    auto names = tmp.names();
    std::sort (names.begin(), names.end());
    std::sort (expected.begin(), expected.end());
    return names == expected;
}
}

TEST (Streams, WriteTextTurnsLoneLineFeedsIntoCrLf)
{
    struct Case
    {
        std::string in, out;
    };
    const Case cases[] = {
        { "a\nb", "a\r\nb" }, { "a\r\nb", "a\r\nb" },   { "a\rb", "a\rb" },           { "\n\n", "\r\n\r\n" },
        { "", "" },           { "\nx\n", "\r\nx\r\n" }, { "\r\r\n\n", "\r\r\n\r\n" },
    };

    for (const auto& c : cases)
    {
        bool ok = false;
        const auto written =
            writtenByMemoryStream ([&] (OutputStream& s) { ok = s.writeText (String (c.in), false, false); });
        EXPECT_TRUE (ok);
        EXPECT_EQ (written, c.out) << "input: " << c.in;
    }

    const auto utf16 = writtenByMemoryStream ([] (OutputStream& s) { s.writeText (String ("a\nb"), true, true); });
    EXPECT_EQ (utf16, std::string ("\xff\xfe"
                                   "a\0\r\0\n\0b\0",
                                   10));

    // U+00E9 and U+1D11E: one unit, then a surrogate pair.
    const auto wide = writtenByMemoryStream ([] (OutputStream& s)
                                             { s.writeText (String ("\xc3\xa9\xf0\x9d\x84\x9e"), true, false); });
    EXPECT_EQ (wide, std::string ("\xe9\x00\x34\xd8\x1e\xdd", 6));
}

TEST (Streams, ValueTexts)
{
    const auto text = writtenByMemoryStream (
        [] (OutputStream& s)
        {
            s << false << " " << 0.0 << " " << -0.0 << " " << 0.5 << " " << (char)0xE9 << " " << -3 << " " << 7u << " "
              << (long long)-5000000000LL << " " << (unsigned long long)18000000000ULL << " " << (char32_t)0x20AC << " "
              << String ("s");
        });
    EXPECT_EQ (text, "false 0 0 0.500000 \xc3\xa9 -3 7 -5000000000 18000000000 \xe2\x82\xac s");

    const auto raw = writtenByMemoryStream (
        [] (OutputStream& s)
        {
            EXPECT_TRUE (s.writeValue ((int16_t)0x0102));
            EXPECT_TRUE (s.writeValue (1.0f));
        });
    EXPECT_EQ (raw, std::string ("\x02\x01\x00\x00\x80\x3f", 6));
}

TEST (Streams, MemoryStreams)
{
    HeapBlock<char> block;
    MemoryOutputStream out (block);
    EXPECT_FALSE (out.setPosition (-1));
    EXPECT_EQ (out.getPosition(), 0);
    EXPECT_TRUE (out.write ("ab", (int64_t)2));
    EXPECT_TRUE (out.write ("cd", (int64_t)2));
    EXPECT_EQ (bytesOf (block), "abcd");

    // Writing beyond the end leaves zeros in the gap; rewriting keeps the size.
    EXPECT_TRUE (out.setPosition (6));
    EXPECT_TRUE (out.write ("z", (int64_t)1));
    EXPECT_EQ (bytesOf (block), std::string ("abcd\0\0z", 7));
    EXPECT_TRUE (out.setPosition (0));
    EXPECT_TRUE (out.write ("X", (int64_t)1));
    EXPECT_EQ (bytesOf (block), std::string ("Xbcd\0\0z", 7));

    HeapBlock<char> lines;
    fill (lines, "a\r\nb\rc\n\nd");
    MemoryInputStream in (lines);
    for (const char* expected : { "a", "b", "c", "", "d" })
        EXPECT_EQ (str (in.readNextLine()), expected);
    EXPECT_EQ (str (in.readNextLine()), "");
    EXPECT_TRUE (in.isExhausted());

    HeapBlock<char> withZero;
    fill (withZero, std::string ("a\0bc", 4));
    MemoryInputStream zeroIn (withZero);
    EXPECT_EQ (str (zeroIn.readString (4)), "a");

    MemoryInputStream seek (withZero);
    EXPECT_TRUE (seek.setPosition (20));
    EXPECT_EQ (seek.getPosition(), 4);
    EXPECT_TRUE (seek.setPosition (-5));
    EXPECT_EQ (seek.getPosition(), 0);

    HeapBlock<char> copy;
    MemoryInputStream chunks (lines);
    chunks.readIntoHeapBlock (copy, 3);
    EXPECT_EQ (bytesOf (copy), bytesOf (lines));
}

TEST (Streams, Utf8Check)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        { "plain", true },
        { "\xc3\xa9", true },
        { "\xc3", false },
        { "\xc3\x41", false },
        { "\xfc\x80\x80\x80\x80\x80", false },
        { "\xc0\xa2", false },
        { "\xed\xbf\xbf", false },
        { "\x80", false },
        { std::string ("ab\0", 3), true },
        { std::string ("a\0b", 3), false },
    };
    for (const auto& c : cases)
    {
        HeapBlock<char> block;
        fill (block, c.bytes);
        MemoryInputStream in (block);
        EXPECT_EQ (in.isValidUTF8(), c.valid) << testing::PrintToString (c.bytes);
        EXPECT_EQ (in.getPosition(), 0);
    }
}

TEST (Streams, FileRoundTrip)
{
    TemporaryFolder tmp;
    const File target = tmp.file ("settings.json");
    std::string big (40000, 'x');
    for (size_t i = 0; i < big.size(); i += 100)
        big[i] = '\n';

    {
        FileOutputStream out (target, 16384);
        ASSERT_TRUE (out.getStatus().wasOk());
        EXPECT_TRUE (out.writeText (String ("{\n}"), false, false));
        EXPECT_TRUE (out.write (big.data(), (int64_t)big.size()));
        EXPECT_TRUE (out.writeValue ((uint8_t)7));
        EXPECT_TRUE (out.close().wasOk());
    }

    const std::string expected = "{\r\n}" + big + "\x07";
    EXPECT_EQ (tmp.read ("settings.json"), expected);
    EXPECT_TRUE (onlyNames (tmp, { "settings.json" }));

    FileInputStream in (target);
    ASSERT_TRUE (in.getStatus().wasOk());
    EXPECT_EQ (in.getTotalLength(), (int64_t)expected.size());
    EXPECT_EQ (str (in.readString (4)), "{\r\n}");
    EXPECT_EQ (str (in.readString (in.getTotalLength() - in.getPosition())), big + "\x07");
    EXPECT_TRUE (in.isExhausted());

    EXPECT_TRUE (in.setPosition (1));
    EXPECT_EQ (str (in.readNextLine()), "");
    EXPECT_EQ (str (in.readNextLine()), "}");

    HeapBlock<char> block;
    FileInputStream whole (target);
    whole.readIntoHeapBlock (block, 1000);
    EXPECT_EQ (bytesOf (block), expected);
}

TEST (Streams, InputFileSeeksAreClamped)
{
    TemporaryFolder tmp;
    tmp.write ("ten", "0123456789");
    FileInputStream in (tmp.file ("ten"));
    EXPECT_TRUE (in.setPosition (20));
    EXPECT_EQ (in.getPosition(), 10);
    EXPECT_TRUE (in.isExhausted());
    EXPECT_TRUE (in.setPosition (-5));
    EXPECT_EQ (in.getPosition(), 0);
    char c = 0;
    EXPECT_EQ (in.read (&c, 1), 1);
    EXPECT_EQ (c, '0');
}

TEST (Streams, ExistingFileIsReplacedNotAppended)
{
    TemporaryFolder tmp;
    tmp.write ("prog.kvup", "0123456789");
    const File target = tmp.file ("prog.kvup");

    // Constructed and written at once: the old content is gone.
    {
        FileOutputStream out (target);
        EXPECT_EQ (out.getPosition(), 0);
        EXPECT_TRUE (out.writeText (String ("new"), false, false));
        // Until the stream is closed, readers still see the old content whole.
        EXPECT_EQ (tmp.read ("prog.kvup"), "0123456789");
    }
    EXPECT_EQ (tmp.read ("prog.kvup"), "new");

    // The explicit form: position at the end, then setPosition (0) and truncate.
    tmp.write ("prog.kvup", "0123456789");
    {
        FileOutputStream out (target, 16384, FileOutputStream::Mode::append);
        EXPECT_EQ (out.getPosition(), 10);
        EXPECT_TRUE (out.setPosition (0));
        EXPECT_TRUE (out.truncate().wasOk());
        EXPECT_TRUE (out.write ("abc", (int64_t)3));
    }
    EXPECT_EQ (tmp.read ("prog.kvup"), "abc");

    // Appending, when asked for.
    {
        FileOutputStream out (target, 16384, FileOutputStream::Mode::append);
        EXPECT_TRUE (out.write ("de", (int64_t)2));
        EXPECT_TRUE (out.close().wasOk());
    }
    EXPECT_EQ (tmp.read ("prog.kvup"), "abcde");

    // A stream that writes nothing changes nothing; a discarded one neither.
    {
        FileOutputStream untouched (target);
    }
    EXPECT_EQ (tmp.read ("prog.kvup"), "abcde");
    {
        FileOutputStream dropped (target);
        EXPECT_TRUE (dropped.write ("zzz", (int64_t)3));
        dropped.discard();
        EXPECT_FALSE (dropped.write ("y", (int64_t)1));
    }
    EXPECT_EQ (tmp.read ("prog.kvup"), "abcde");
    EXPECT_TRUE (onlyNames (tmp, { "prog.kvup" }));
}

TEST (Streams, ReplacingKeepsThePermissions)
{
    TemporaryFolder tmp;
    tmp.write ("p", "old");
    std::filesystem::permissions (tmp / "p", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                                                 | std::filesystem::perms::group_read);
    {
        FileOutputStream out (tmp.file ("p"));
        EXPECT_TRUE (out.write ("new", (int64_t)3));
    }
    EXPECT_EQ (tmp.read ("p"), "new");
    EXPECT_EQ (std::filesystem::status (tmp / "p").permissions() & std::filesystem::perms::all,
               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
                   | std::filesystem::perms::group_read);
}

TEST (Streams, ALinkKeepsPointingAtTheNewContent)
{
    TemporaryFolder tmp;
    tmp.write ("real/settings.json", "old");
    std::filesystem::create_symlink (tmp / "real/settings.json", tmp / "link.json");
    {
        FileOutputStream out (tmp.file ("link.json"));
        EXPECT_TRUE (out.writeText (String ("new"), false, false));
    }
    EXPECT_TRUE (std::filesystem::is_symlink (tmp / "link.json"));
    EXPECT_EQ (tmp.read ("real/settings.json"), "new");
}

TEST (Streams, ALinkOutOfItsFolderIsReplacedNotFollowed)
{
    TemporaryFolder tmp;
    tmp.write ("outside/secret", "old");
    tmp.makeFolder ("settings");
    std::filesystem::create_symlink (tmp / "outside/secret", tmp / "settings/Settings.json");
    std::filesystem::create_symlink ("../outside/secret", tmp / "settings/relative.json");
    for (const char* name : { "settings/Settings.json", "settings/relative.json" })
    {
        SCOPED_TRACE (name);
        FileOutputStream out (tmp.file (name));
        EXPECT_TRUE (out.writeText (String ("new"), false, false));
        EXPECT_TRUE (out.close().wasOk());
        EXPECT_FALSE (std::filesystem::is_symlink (tmp / name));
        EXPECT_EQ (tmp.read (name), "new");
        EXPECT_EQ (tmp.read ("outside/secret"), "old");
    }
}

TEST (Streams, BufferedWritesGoOutWhenTheBufferFills)
{
    TemporaryFolder tmp;
    FileOutputStream out (tmp.file ("b"), 8);
    EXPECT_TRUE (out.write ("12345", (int64_t)5));
    EXPECT_TRUE (out.write ("678", (int64_t)3));
    EXPECT_EQ (out.getPosition(), 8);
    EXPECT_TRUE (out.setPosition (8));
    EXPECT_TRUE (out.write ("ABCDEFGH", (int64_t)8));
    EXPECT_TRUE (out.setPosition (2));
    EXPECT_TRUE (out.write ("x", (int64_t)1));
    EXPECT_TRUE (out.close().wasOk());
    EXPECT_EQ (tmp.read ("b"), "12x45678ABCDEFGH");
}

TEST (Streams, FailedOpensAreReported)
{
    TemporaryFolder tmp;
    tmp.write ("file-as-dir", "x");
    tmp.makeFolder ("folder");

    struct Case
    {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        { tmp / "file-as-dir/y", "Not a directory" },
        { tmp / "missing-folder/y", "No such file or directory" },
        { tmp / "folder", "Is a directory" },
    };

    for (const auto& c : cases)
    {
        FileOutputStream out (File (c.path.c_str()));
        EXPECT_FALSE (out.getStatus().wasOk()) << c.path;
        EXPECT_EQ (str (out.getStatus().getMessage()), c.message) << c.path;
        // Even a write that would fit in the buffer reports the failure.
        EXPECT_FALSE (out.write ("abc", (int64_t)3));
        EXPECT_FALSE (out.writeText (String ("abc"), false, false));
        EXPECT_FALSE (out.close().wasOk());

        FileInputStream in (File (c.path.c_str()));
        char buffer[4];
        EXPECT_EQ (in.read (buffer, 4), 0);
        EXPECT_FALSE (in.getStatus().wasOk());
    }

    FileInputStream missing (tmp.file ("nothing-here"));
    EXPECT_FALSE (missing.getStatus().wasOk());
    EXPECT_EQ (str (missing.getStatus().getMessage()), "No such file or directory");
    EXPECT_TRUE (missing.isExhausted());
}

TEST (Streams, WriteErrorLeavesTheOldContent)
{
    if (! std::filesystem::exists ("/dev/full"))
        GTEST_SKIP() << "no /dev/full";

    // A stream whose writes fail (full disk) must not replace the file, and says so.
    TemporaryFolder tmp;
    tmp.write ("keep", "precious");
    FileOutputStream out (tmp.file ("keep"));
    ASSERT_TRUE (out.getStatus().wasOk());
    EXPECT_TRUE (out.write ("abc", (int64_t)3));

    // Simulate the disk filling up: point the temporary's descriptor at /dev/full.
    const int full = ::open ("/dev/full", O_WRONLY);
    ASSERT_GE (full, 0);
    int fd = -1;
    for (const auto& e : std::filesystem::directory_iterator ("/proc/self/fd"))
    {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink (e.path(), ec).string();
        if (target.find ("/.keep.tmp-") != std::string::npos)
            fd = std::stoi (e.path().filename().string());
    }
    ASSERT_GE (fd, 0);
    ::dup2 (full, fd);
    ::close (full);

    const Result r = out.close();
    EXPECT_FALSE (r.wasOk());
    EXPECT_EQ (str (r.getMessage()), "No space left on device");
    EXPECT_EQ (tmp.read ("keep"), "precious");
    EXPECT_TRUE (onlyNames (tmp, { "keep" }));
}
