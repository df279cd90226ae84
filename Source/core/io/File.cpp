/*
 * Turns path text into normalised paths, finds the system's well-known folders and makes files and
 * folders. The text constructor expands a leading variable and then normalises; both steps may ask
 * getSpecialLocation, which builds further File objects from "~" or absolute text until an
 * absolute path ends the recursion. Overrides, kept behind one mutex, are consulted before the
 * system. Path operations such as getParentDirectory work on the text alone, while exists,
 * isDirectory and resolved ask the file system on every call.
 */
#include "core/io/File.h"

#include "core/io/FileOutputStream.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Tavrin
{

const String File::separator ("/");
const File File::nonexistent;

namespace
{
// Paths are searched as raw bytes. That works for UTF-8, where '/', '.' and '~' cannot occur
// inside a multi-byte character.
std::string bytesOf (const String& s) { return std::string (s.toRawUTF8(), (size_t)s.getNumBytesAsUTF8()); }
String fromBytes (const std::string& s) { return String (s.data(), (int64_t)s.size()); }

struct Variable
{
    const char* text;
    File::SpecialLocationType kind;
};

// The text includes the closing brace, as expandPathVariables compares everything up to and
// including it.
constexpr Variable variables[] = {
    { "${home}", File::userHomeDirectory },
    { "${documents}", File::userDocumentsDirectory },
    { "${desktop}", File::userDesktopDirectory },
    { "${music}", File::userMusicDirectory },
    { "${videos}", File::userMoviesDirectory },
    { "${pictures}", File::userPicturesDirectory },
    { "${user_application_data}", File::userApplicationDataDirectory },
    { "${common_application_data}", File::commonApplicationDataDirectory },
    { "${programs}", File::globalApplicationsDirectory },
    { "${temp}", File::tempDirectory },
    { "${current_executable_file}", File::currentExecutableFile },
    { "${current_application_file}", File::currentApplicationFile },
    { "${current_working_directory}", File::currentWorkingDirectory },
    { "${invoked_executable_file}", File::invokedExecutableFile },
    { "${host_application_path}", File::hostApplicationPath },
};

// Kinds index the override arrays directly, so hostApplicationPath must remain the highest
// enumerator.
constexpr int numKinds = File::hostApplicationPath + 1;

struct Overrides
{
    std::mutex lock;
    std::array<File, numKinds> locations;
    std::array<bool, numKinds> isSet {};
};

Overrides& getOverrides()
{
    // Built on first use, which lets File objects made during static initialisation in other
    // places look up overrides.
    static Overrides overrides;
    return overrides;
}

bool findOverride (File::SpecialLocationType kind, File& result)
{
    // The location is copied out under the lock, which is released on return. It must not be held
    // longer: getSpecialLocation calls itself through File, and the mutex is not recursive.
    auto& o = getOverrides();
    std::lock_guard<std::mutex> guard (o.lock);
    if (! o.isSet[(size_t)kind])
        return false;
    result = o.locations[(size_t)kind];
    return true;
}

// Home folder of a password database record; the environment is never consulted.
template <typename Lookup>
std::string homeFromPasswordDatabase (Lookup lookup)
{
    std::vector<char> buffer (16384);
    for (;;)
    {
        passwd record {};
        passwd* found = nullptr;
        // These lookups return the error code instead of setting errno. ERANGE means the buffer is
        // too small, so it doubles from 16 KiB up to 1 MiB, after which the lookup gives up with
        // an empty result.
        const int err = lookup (&record, buffer.data(), buffer.size(), &found);
        if (err == ERANGE && buffer.size() < (1u << 20))
        {
            buffer.resize (buffer.size() * 2);
            continue;
        }
        if (err != 0 || found == nullptr || found->pw_dir == nullptr)
            return {};
        // The returned string copies the folder name, which points into the buffer that dies here.
        return found->pw_dir;
    }
}

std::string currentUserHome()
{
    // As every Linux program: $HOME when it names an existing folder by an absolute path,
    // else the password database's entry.
    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
    {
        struct stat info
        {
        };
        if (::stat (home, &info) == 0 && S_ISDIR (info.st_mode))
            return home;
    }
    const uid_t uid = getuid();
    return homeFromPasswordDatabase ([uid] (passwd* r, char* b, size_t n, passwd** f)
                                     { return getpwuid_r (uid, r, b, n, f); });
}

bool namedUserHome (const std::string& user, std::string& home)
{
    home = homeFromPasswordDatabase ([&user] (passwd* r, char* b, size_t n, passwd** f)
                                     { return getpwnam_r (user.c_str(), r, b, n, f); });
    // An unknown user yields an empty home, reported as false.
    return ! home.empty();
}

std::string workingFolder()
{
    std::vector<char> buffer (1023);
    // Grows on ERANGE from 1023 to 4096 bytes and then by 1024 at a time. Any other error, such as
    // a deleted working folder, gives an empty string.
    while (getcwd (buffer.data(), buffer.size()) == nullptr)
    {
        if (errno != ERANGE)
            return {};
        buffer.resize (buffer.size() < 4096 ? 4096 : buffer.size() + 1024);
    }
    return buffer.data();
}

std::string readLink (const char* linkPath)
{
    std::vector<char> buffer (PATH_MAX);
    for (;;)
    {
        const ssize_t n = readlink (linkPath, buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink cuts a long target without an error and adds no terminating zero. A completely
        // filled buffer may therefore hold a cut path, and the read is repeated with twice the
        // size.
        if ((size_t)n < buffer.size())
            return std::string (buffer.data(), (size_t)n);
        buffer.resize (buffer.size() * 2);
    }
}

// Exists for its address, which lies in the image that dladdr1 is asked to find.
void anchorOfThisBinary() {}

// The loaded image that holds this code: the plug-in's shared object, or the
// executable itself when the code is linked into it.
std::string pathOfThisBinary()
{
    // The link map has an empty name for the main executable; that case falls through to
    // /proc/self/exe. A name that realpath cannot resolve is returned as it stands.
    Dl_info info {};
    link_map* map = nullptr;
    if (dladdr1 (reinterpret_cast<void*> (&anchorOfThisBinary), &info, reinterpret_cast<void**> (&map), RTLD_DL_LINKMAP)
            != 0
        && map != nullptr && map->l_name != nullptr && map->l_name[0] != 0)
    {
        if (char* resolved = realpath (map->l_name, nullptr))
        {
            std::string path (resolved);
            std::free (resolved);
            return path;
        }
        return map->l_name;
    }
    return readLink ("/proc/self/exe");
}

Result successWithMessage (const char* message)
{
    // Success with a message tells the caller that the item was already there and nothing was
    // made.
    Result r = Result::ok();
    r.message = message;
    return r;
}
}

// Variables must be expanded first; normalisePath would take "${home}/a" for a relative path and
// put the working folder in front.
File::File (const String& text) : path (normalisePath (expandPathVariables (text))) {}
File::File (const char* text) : File (String (text)) {}

String File::expandPathVariables (const String& text)
{
    // A variable counts at the very start of the text and nowhere else.
    if (! text.startsWith ("${"))
        return text;

    const std::string t = bytesOf (text);
    const size_t close = t.find ('}');
    if (close == std::string::npos)
        return text;

    const std::string variable = t.substr (0, close + 1);
    // Stays empty for an unknown name, which then drops out: "${other}/a" becomes "/a". Text
    // without a closing brace is returned unchanged above.
    std::string location;
    for (const auto& v : variables)
        if (variable == v.text)
            location = bytesOf (getSpecialLocation (v.kind).getFullPathName());

    return fromBytes (location + t.substr (close + 1));
}

String File::normalisePath (const String& text)
{
    // Empty text stays empty instead of being read as a relative path, which would name the
    // working folder.
    if (text.isEmpty())
        return String ("");

    const std::string t = bytesOf (text);
    std::string result;

    if (t[0] == '~')
    {
        // "~" alone is the home folder, and "~/a" keeps its "/a" behind it. Going through
        // getSpecialLocation makes an overridden home apply here too.
        if (t.size() == 1 || t[1] == '/')
        {
            result = bytesOf (getSpecialLocation (userHomeDirectory).getFullPathName()) + t.substr (1);
        }
        else
        {
            // For "~user/a" the slash is at 5, so the name is the 4 characters after "~". If no
            // such user exists, the text is kept literally.
            const size_t slash = t.find ('/');
            std::string home;
            if (namedUserHome (t.substr (1, slash == std::string::npos ? std::string::npos : slash - 1), home))
            {
                while (home.size() > 1 && home.back() == '/')
                    home.pop_back();
                result = home + "/" + (slash == std::string::npos ? std::string() : t.substr (slash + 1));
            }
            else
            {
                result = t;
            }
        }
    }
    else if (t[0] != '/')
    {
        // getChildFile constructs another File, but from text that now begins with "/", so the
        // recursion stops there.
        result = bytesOf (getSpecialLocation (currentWorkingDirectory).getChildFile (text).getFullPathName());
    }
    else
    {
        result = t;
    }

    // One form for each folder, with or without a slash in the input, lets paths be compared as
    // text. The size test preserves the root "/".
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();

    return fromBytes (result);
}

void File::setSpecialLocationOverride (SpecialLocationType kind, const File& location)
{
    // The value is used as an array index, so one outside the enumeration is ignored.
    if ((int)kind < 0 || (int)kind >= (int)numKinds)
        return;
    auto& o = getOverrides();
    std::lock_guard<std::mutex> guard (o.lock);
    o.locations[(size_t)kind] = location;
    o.isSet[(size_t)kind] = true;
}

void File::setSpecialLocationRoot (const File& root)
{
    // Four overrides move more than four locations: documents, desktop, music, videos, pictures,
    // application data and the temp folder start with "~" and follow the home folder unless they
    // have overrides of their own.
    setSpecialLocationOverride (userHomeDirectory, root.getChildFile ("home"));
    setSpecialLocationOverride (commonApplicationDataDirectory, root.getChildFile ("common_application_data"));
    setSpecialLocationOverride (commonDocumentsDirectory, root.getChildFile ("common_documents"));
    setSpecialLocationOverride (globalApplicationsDirectory, root.getChildFile ("programs"));
}

void File::clearSpecialLocationOverrides()
{
    auto& o = getOverrides();
    std::lock_guard<std::mutex> guard (o.lock);
    o.locations.fill (File());
    o.isSet.fill (false);
}

File File::getSpecialLocation (SpecialLocationType kind)
{
    File overridden;
    if (findOverride (kind, overridden))
        return overridden;

    // An empty string means that the system gave no answer; it becomes nonexistent.
    auto fromText = [] (const std::string& text) { return text.empty() ? nonexistent : File (fromBytes (text)); };

    switch (kind)
    {
        case userHomeDirectory: return fromText (currentUserHome());
        // The "~" is resolved by the File constructor, which comes back to this method for
        // userHomeDirectory.
        case userDocumentsDirectory: return File ("~/Documents");
        case userDesktopDirectory: return File ("~/Desktop");
        case userMusicDirectory: return File ("~/Music");
        case userMoviesDirectory: return File ("~/Videos");
        case userPicturesDirectory: return File ("~/Pictures");
        case userApplicationDataDirectory: return File ("~/.config");
        case commonDocumentsDirectory: return File ("/opt");
        case globalApplicationsDirectory: return File ("/usr");

        case commonApplicationDataDirectory:
        {
            // Installed data: a "Resources" folder beside the binary holding this code,
            // else the folder of the process's executable.
            const File resources = getCurrentExecutableFile().getParentDirectory().getChildFile ("Resources");
            if (resources.isDirectory())
                return resources;
            return fromText (readLink ("/proc/self/exe")).getParentDirectory();
        }

        case tempDirectory:
        {
            // Asking for this location also creates it. The folder is named after the binary
            // without its extension: Tool.so gives "~/.cache/Tool".
            const File temp (String ("~/.cache/") + getCurrentExecutableFile().getFileName (false));
            (void)temp.createDirectory(); // a folder that cannot be made shows when it is used
            return temp;
        }

        case currentApplicationFile:
        {
            const File executable = getCurrentExecutableFile();
            const File folder = executable.getParentDirectory();
            // Inside a bundle the answer is the bundle folder: for
            // "/a/Tool.bundle/Contents/x/Tool.so" the binary's folder is x, its parent is
            // Contents, and "/a/Tool.bundle" is returned.
            if (folder.getFullPathName().endsWith ("Contents/MacOS")
                || folder.getParentDirectory().getFileName() == String ("Contents"))
                return folder.getParentDirectory().getParentDirectory();
            return executable;
        }

        case currentWorkingDirectory: return File (fromBytes (workingFolder()));
        case currentExecutableFile:
        case invokedExecutableFile: return getCurrentExecutableFile();
        // The program that was started. It differs from currentExecutableFile when this code runs
        // from a shared object loaded by a host.
        case hostApplicationPath: return fromText (readLink ("/proc/self/exe"));
    }

    return nonexistent;
}

File File::getCurrentExecutableFile()
{
    // Determined once for the life of the process. Overrides for currentExecutableFile are not
    // consulted here, so locations derived from this method do not follow them.
    static const String binaryPath = fromBytes (pathOfThisBinary());
    return getSpecialLocation (currentWorkingDirectory).getChildFile (binaryPath);
}

File File::getChildFile (const String& relativePath) const
{
    std::string rel = bytesOf (relativePath);
    // An absolute path or one starting with "~" replaces this folder altogether.
    if (! rel.empty() && (rel[0] == '/' || rel[0] == '~'))
        return File (relativePath);

    std::string base = bytesOf (path);
    // Resolves "./" and "../" at the front; dots further inside stay as text. "/usr/lib" with
    // "../a" gives "/usr/a". Names such as ".hidden" or "..a" match neither form and end the loop.
    while (! rel.empty() && rel[0] == '.')
    {
        if (rel.size() > 1 && rel[1] == '/')
        {
            rel.erase (0, 2);
        }
        else if (rel.size() > 1 && rel[1] == '.' && (rel.size() == 2 || rel[2] == '/'))
        {
            const size_t slash = base.rfind ('/');
            if (slash != std::string::npos)
                base.erase (slash);
            rel.erase (0, std::min<size_t> (3, rel.size()));
        }
        else
        {
            break;
        }
    }

    // Going up past the root leaves base empty and this restores it: "/a" with "../../b" gives
    // "/b".
    if (base.empty() || base.back() != '/')
        base += '/';
    return File (fromBytes (base + rel));
}

File File::getParentDirectory() const
{
    const std::string p = bytesOf (path);
    // Cuts the text at the last slash: "/a/b" gives "/a", and "/a" gives "/". The root is its own
    // parent, which createParentDirectory uses to stop.
    const size_t slash = p.rfind ('/');
    if (slash == std::string::npos)
        return File (path);
    if (slash == 0)
        return File ("/");
    return File (fromBytes (p.substr (0, slash)));
}

String File::addTrailingSeparator() const { return endsWithSeparator() ? path : path + separator; }

bool File::endsWithSeparator() const { return path.endsWith (separator); }

String File::getFileName (bool withExtension) const
{
    if (path.isNull())
        return String ("<null>");

    const std::string p = bytesOf (path);
    const size_t slash = p.rfind ('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;

    if (! withExtension)
    {
        // The last dot counts, so "b.tar.gz" becomes "b.tar". With start < dot, a hidden name like
        // ".config" stays whole and dots in folder names are ignored.
        const size_t dot = p.rfind ('.');
        if (dot != std::string::npos && start < dot)
            return fromBytes (p.substr (start, dot - start));
    }
    return fromBytes (p.substr (start));
}

String File::getFileExtension (bool includeDot) const
{
    const std::string p = bytesOf (path);
    const size_t dot = p.rfind ('.');
    const size_t slash = p.rfind ('/');

    // A dot before the last slash belongs to a folder: "/a.b/c" has no extension.
    if (dot != std::string::npos && (slash == std::string::npos || slash < dot))
        return fromBytes (p.substr (includeDot ? dot : dot + 1));
    return String ("");
}

// access follows links, so a link whose target is gone does not exist by this test.
bool File::exists() const { return ! path.isEmpty() && access (path.toRawUTF8(), F_OK) == 0; }

bool File::isDirectory() const
{
    struct stat info
    {
    };
    return ! path.isEmpty() && stat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
}

// True for whatever exists and is no folder, devices and sockets included.
bool File::existsAsFile() const { return exists() && ! isDirectory(); }

Result File::createParentDirectory() const
{
    const File parent = getParentDirectory();
    // Ends the upward recursion at the root, and for an empty path, which is also its own parent.
    if (parent == *this)
        return Result::fail ("Cannot create parent directory");
    return parent.createDirectory();
}

Result File::create() const
{
    // Tested first, so that a file already there is never opened for writing.
    if (exists())
        return successWithMessage ("File already exists");

    Result r = createParentDirectory();
    if (r.failed())
        return r;

    FileOutputStream stream (*this, 8);
    return stream.close();
}

Result File::createDirectory() const
{
    if (isDirectory())
        return successWithMessage ("Directory already exists");

    // This method and createParentDirectory call each other up to the first existing folder, and
    // the missing ones are made on the way back: with "/a" present, "/a/b/c" makes b and then c.
    Result r = createParentDirectory();
    if (r.failed())
        return r;

    // The folder is made under exactly the name asked for (no trimming), so that a
    // second call finds it.
    if (mkdir (path.toRawUTF8(), 0777) == -1)
    {
        // Another thread or process may have made the folder since the first test, which is fine.
        // A file of the same name also gives EEXIST but fails the folder test.
        if (errno == EEXIST && isDirectory())
            return Result::ok();
        return Result::fromReturnCode (-1);
    }
    return Result::ok();
}

File File::resolved() const
{
    File result;
    if (path.isEmpty())
        return result;
    // realpath needs every part of the path to exist; otherwise the result stays an empty File.
    // The string it allocates has to be freed here.
    if (char* real = ::realpath (path.toRawUTF8(), nullptr))
    {
        result = File (String (real));
        std::free (real);
    }
    return result;
}

bool File::isBelow (const File& folder) const
{
    if (path.isEmpty() || folder.path.isEmpty())
        return false;
    // The separator at the end keeps "/a/bc" from counting as below "/a/b". The strict length
    // comparison keeps the root from being below itself. Links and inner ".." are not followed;
    // compare resolved() paths where that matters.
    const String prefix = folder.addTrailingSeparator();
    return path.getNumBytesAsUTF8() > prefix.getNumBytesAsUTF8() && path.startsWith (prefix);
}

} // namespace Tavrin
