/*
 * Checks how File turns text into paths and how it acts on the real file system. The PathTest
 * cases work on text, with the home and working folders pinned to names that need not exist. The
 * FileSystem cases use temporary folders, the environment and the running executable. Special
 * locations and HOME are shared by the whole process, so a test that changes them has to put them
 * back before the next one runs.
 */
#include "core/io/File.h"
#include "core/io/FileInputStream.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using KorvelTest::TemporaryFolder;

namespace
{
std::string str (const Tavrin::String& s) { return s.toStdString(); }
} // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>

using Tavrin::File;
using Tavrin::String;

namespace
{
// Asks the password database and ignores HOME, which gives the tests an expected value independent
// of the environment. The text is copied at once, since getpwuid may reuse its storage on a later
// call.
std::string passwordHome()
{
    const passwd* pw = getpwuid (getuid());
    return pw != nullptr ? pw->pw_dir : "";
}

// Home and working folder pinned to known texts, so that the tables are exact.
class PathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both values are absolute paths, so building them does not depend on the locations being
        // replaced.
        File::setSpecialLocationOverride (File::userHomeDirectory, File ("/h/u"));
        File::setSpecialLocationOverride (File::currentWorkingDirectory, File ("/w/x"));
    }
    void TearDown() override { File::clearSpecialLocationOverrides(); }
};

struct Case
{
    const char* input;
    const char* expected;
};

// The message is compared for successes too, because a success may carry one, such as "Directory
// already exists".
void expectResult (const Tavrin::Result& r, bool ok, const char* message)
{
    EXPECT_EQ (r.wasOk(), ok) << message;
    EXPECT_EQ (str (r.getMessage()), message);
}
}

TEST_F (PathTest, ConstructionExpandsVariablesAndNormalises)
{
    // Expansion and clean-up happen at the start of the text, and trailing slashes are dropped. An
    // unknown variable becomes empty, so "${nope}/x" gives "/x", while an unclosed "${home" is an
    // ordinary relative name. Inner parts such as "//" and "/./" stay as written, and a "~" with
    // an unknown user is left untouched.
    const Case cases[] = {
        { "~", "/h/u" },
        { "~/Music/", "/h/u/Music" },
        { "/", "/" },
        { "///", "/" },
        { "${documents}/Banks", "/h/u/Documents/Banks" },
        { "${documents}", "/h/u/Documents" },
        { "${home}/a", "/h/u/a" },
        { "${desktop}", "/h/u/Desktop" },
        { "${user_application_data}/x", "/h/u/.config/x" },
        { "${current_working_directory}/q", "/w/x/q" },
        { "${nope}/x", "/x" },
        { "${Documents}/x", "/x" },        // variables are case-sensitive
        { "x/${home}", "/w/x/x/${home}" }, // only recognised at the start
        { "${home", "/w/x/${home" },
        { "a/b", "/w/x/a/b" },
        { "./a", "/w/x/a" },
        { "../a", "/w/a" },
        { "/w//a/./b", "/w//a/./b" },
        { "/a/b/", "/a/b" },
        { "~no-such-user-korvel/x", "~no-such-user-korvel/x" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (str (File (c.input).getFullPathName()), c.expected) << "input: " << c.input;
}

TEST_F (PathTest, OtherUsersHomeComesFromThePasswordDatabase)
{
    const passwd* root = getpwnam ("root");
    ASSERT_NE (root, nullptr);
    // Copied before the File is built, because looking up the user again may overwrite the storage
    // behind root. A home of "/" is replaced by nothing below, or the expected text would begin
    // with two slashes.
    std::string home = root->pw_dir;
    EXPECT_EQ (str (File ("~root/x/").getFullPathName()), (home == "/" ? "" : home) + "/x");
}

TEST_F (PathTest, ChildParentNameAndExtension)
{
    const File base ("/w/x");
    // Each leading "../" goes one folder up and stops at the root: from "/w/x" two steps reach
    // "/", and the third changes nothing. "..name" is an ordinary name, and absolute or "~" texts
    // ignore the base.
    const Case children[] = {
        { "../y", "/w/y" },      { "../../y", "/y" },         { "../../../y", "/y" },
        { ".cfg", "/w/x/.cfg" }, { "/abs", "/abs" },          { "./a/./b", "/w/x/a/./b" },
        { "..", "/w" },          { "..name", "/w/x/..name" }, { "~/q", "/h/u/q" },
        { "", "/w/x" },          { "a/", "/w/x/a" },
    };
    for (const auto& c : children)
        EXPECT_EQ (str (base.getChildFile (c.input).getFullPathName()), c.expected) << "child: " << c.input;

    // The root is its own parent, so a loop that walks upwards cannot wait for an empty path to
    // end.
    const Case parents[] = { { "/Users", "/" }, { "/", "/" }, { "/a/b/c", "/a/b" } };
    for (const auto& c : parents)
        EXPECT_EQ (str (File (c.input).getParentDirectory().getFullPathName()), c.expected) << "parent of: " << c.input;

    struct NameCase
    {
        const char* path;
        const char* name;
        const char* nameNoExt;
        const char* extDot;
        const char* ext;
    };
    // The extension begins at the last dot of the name; a dot in a folder, as in "/a.b/c", does
    // not count. For ".hidden" the whole name is the extension, yet the name without extension
    // keeps it, so joining the two parts does not give the name back.
    const NameCase names[] = {
        { "/a/archive.tar.gz", "archive.tar.gz", "archive.tar", ".gz", "gz" },
        { "/a.b/c", "c", "c", "", "" },
        { "/x/.hidden", ".hidden", ".hidden", ".hidden", "hidden" },
        { "/x/Bank.json", "Bank.json", "Bank", ".json", "json" },
        { "/", "", "", "", "" },
    };
    for (const auto& c : names)
    {
        const File f (c.path);
        EXPECT_EQ (str (f.getFileName (true)), c.name) << c.path;
        EXPECT_EQ (str (f.getFileName (false)), c.nameNoExt) << c.path;
        EXPECT_EQ (str (f.getFileExtension (true)), c.extDot) << c.path;
        EXPECT_EQ (str (f.getFileExtension (false)), c.ext) << c.path;
    }

    // A File without a path and one with an empty path are told apart here: "<null>" against an
    // empty name.
    EXPECT_EQ (str (File().getFileName (true)), "<null>");
    EXPECT_EQ (str (File ("").getFileName (true)), "");
    EXPECT_EQ (str (File ("/a").addTrailingSeparator()), "/a/");
    EXPECT_EQ (str (File ("/").addTrailingSeparator()), "/");
    EXPECT_TRUE (File ("/").endsWithSeparator());
}

// $HOME first when it names an existing folder by an absolute path, the password database
// otherwise; the user's files (Settings.json among them) follow it.
TEST (FileSystem, HomeIsTakenFromTheEnvironmentWhenItNamesAFolder)
{
    const char* saved = std::getenv ("HOME");
    // Copied because setenv may invalidate the text that getenv returned. After this, saved is
    // just tested for null.
    const std::string savedHome = saved != nullptr ? saved : "";
    TemporaryFolder tmp;
    const std::string home = tmp / "home";
    // Writing the settings file also creates the folders above it, so `home` exists by the time
    // the cases run. The file serves as the "a file" case too, where HOME names something that is
    // no folder.
    const std::string settings = tmp.write ("home/Documents/Zelv/Korvel Pell/Settings.json", "{}");

    struct Case
    {
        const char* name;
        // An absent value means HOME is unset, while an empty string means it is set to nothing.
        // Both fall back to the password database.
        std::optional<std::string> home;
        std::string expected;
    };
    const Case cases[] = {
        { "a folder", home, home },
        { "a folder with a trailing slash", home + "/", home },
        { "a relative path", std::string ("relative/home"), passwordHome() },
        { "no such folder", tmp / "missing", passwordHome() },
        { "a file", settings, passwordHome() },
        { "empty", std::string(), passwordHome() },
        { "unset", std::nullopt, passwordHome() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.home.has_value())
            ::setenv ("HOME", c.home->c_str(), 1);
        else
            ::unsetenv ("HOME");
        // The expected value changes from case to case within one process, so the home folder has
        // to be looked up afresh and not kept from the first call.
        EXPECT_EQ (str (File ("~").getFullPathName()), c.expected);
        EXPECT_EQ (str (File::getSpecialLocation (File::userHomeDirectory).getFullPathName()), c.expected);
        const File found ("${documents}/Zelv/Korvel Pell/Settings.json");
        EXPECT_EQ (str (found.getFullPathName()), c.expected + "/Documents/Zelv/Korvel Pell/Settings.json");
        // Existence is checked just for the temporary home. In the real one the file may or may
        // not be there, and that must not decide the test.
        if (c.expected == home)
        {
            EXPECT_TRUE (found.existsAsFile());
        }
    }

    // Reached even after failed checks, since the loop uses EXPECT; an ASSERT there would leave
    // with HOME still changed.
    if (saved != nullptr)
        ::setenv ("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv ("HOME");
}

TEST (FileSystem, SpecialLocationRootKeepsEveryFolderInsideIt)
{
    TemporaryFolder tmp;
    // One call moves the special locations below this folder, so work on documents or settings
    // stays out of the user's own.
    File::setSpecialLocationRoot (tmp.folder());

    EXPECT_EQ (str (File ("${documents}/Zelv").getFullPathName()), tmp / "home/Documents/Zelv");
    EXPECT_EQ (str (File::getSpecialLocation (File::commonApplicationDataDirectory).getFullPathName()),
               tmp / "common_application_data");
    EXPECT_EQ (str (File::getSpecialLocation (File::globalApplicationsDirectory).getFullPathName()), tmp / "programs");

    const File temp = File::getSpecialLocation (File::tempDirectory);
    EXPECT_EQ (str (temp.getParentDirectory().getFullPathName()), tmp / "home/.cache");
    // Nothing in the test made this folder, so asking for the location must have created it.
    EXPECT_TRUE (temp.isDirectory());

    // Has to come before tmp goes out of scope, or later tests would be sent to a folder that is
    // gone.
    File::clearSpecialLocationOverrides();
    EXPECT_EQ (str (File ("~").getFullPathName()), passwordHome());
}

TEST (FileSystem, ExecutableAndInstalledDataFolder)
{
    // An override still in place would be returned instead of the location found from the
    // executable.
    File::clearSpecialLocationOverrides();
    const std::string exe = std::filesystem::read_symlink ("/proc/self/exe").string();

    // The tests link the code into the executable itself.
    EXPECT_EQ (str (File::getCurrentExecutableFile().getFullPathName()), exe);
    EXPECT_EQ (str (File::getSpecialLocation (File::hostApplicationPath).getFullPathName()), exe);
    EXPECT_EQ (str (File::getSpecialLocation (File::currentApplicationFile).getFullPathName()), exe);

    const std::string exeFolder = std::filesystem::path (exe).parent_path().string();
    const std::string resources = exeFolder + "/Resources";
    // The test makes and removes this folder itself. One that is already there is not its own to
    // remove, and it would also change the first result expected below.
    if (std::filesystem::exists (resources))
        GTEST_SKIP() << "a Resources folder already exists beside the test binary";

    EXPECT_EQ (str (File::getSpecialLocation (File::commonApplicationDataDirectory).getFullPathName()), exeFolder);

    std::filesystem::create_directory (resources);
    // The same call now gives another answer, so the folder is looked for on each request:
    // Resources if it exists, else the folder of the executable.
    EXPECT_EQ (str (File::getSpecialLocation (File::commonApplicationDataDirectory).getFullPathName()), resources);
    std::filesystem::remove (resources);
}

TEST (FileSystem, CreateDirectoryAndCreate)
{
    TemporaryFolder tmp;
    const File deep = tmp.file ("x/y/z");

    // Creates the missing parents "x" and "x/y" on the way.
    expectResult (deep.createDirectory(), true, "OK");
    EXPECT_TRUE (deep.isDirectory());

    expectResult (deep.createDirectory(), true, "Directory already exists");

    // An empty path has no parent from which the walk could begin, so the call fails instead of
    // using the working folder.
    expectResult (File ("").createDirectory(), false, "Cannot create parent directory");

    // A folder name ending in a blank is made and found under that exact name.
    const File blank = tmp.file ("Rock ");
    EXPECT_TRUE (blank.createDirectory().wasOk());
    EXPECT_EQ (str (blank.createDirectory().getMessage()), "Directory already exists");

    // Creating a file also makes its missing folders and leaves the file empty.
    const File newFile = tmp.file ("a/b/new.json");
    expectResult (newFile.create(), true, "OK");
    EXPECT_TRUE (newFile.existsAsFile());
    EXPECT_EQ (tmp.read ("a/b/new.json"), "");

    tmp.write ("keep.txt", "content");
    // An existing file counts as success and must keep its content; create() does not truncate.
    expectResult (tmp.file ("keep.txt").create(), true, "File already exists");
    EXPECT_EQ (tmp.read ("keep.txt"), "content");
}

TEST (FileSystem, CreatingBelowARegularFileFails)
{
    TemporaryFolder tmp;
    tmp.write ("file-as-dir", "x");

    // The walk up meets the file and fails to make a folder of that name.
    expectResult (tmp.file ("file-as-dir/y/z").createDirectory(), false, "File exists");

    // Creating a file needs its folder first, so it fails with the same message as above, and the
    // regular file in the way stays unchanged.
    expectResult (tmp.file ("file-as-dir/y").create(), false, "File exists");
    EXPECT_EQ (tmp.read ("file-as-dir"), "x");
}

TEST (FileSystem, ExistenceTests)
{
    TemporaryFolder tmp;
    tmp.write ("f", "1");
    tmp.makeFolder ("d");

    // exists() is true for files and folders alike, while the other two exclude each other. A null
    // or empty path gives false and is no error.
    EXPECT_TRUE (tmp.file ("f").exists());
    EXPECT_TRUE (tmp.file ("f").existsAsFile());
    EXPECT_FALSE (tmp.file ("f").isDirectory());
    EXPECT_TRUE (tmp.file ("d").isDirectory());
    EXPECT_FALSE (tmp.file ("d").existsAsFile());
    EXPECT_FALSE (tmp.file ("missing").exists());
    EXPECT_FALSE (File().exists());
    EXPECT_FALSE (File ("").isDirectory());
}
