#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/io/File.h"

namespace KorvelTest
{

// A fresh folder of its own under the system temporary folder, removed with everything in it
// when the object goes. Made with mkdtemp, since CTest runs tests of one binary in parallel.
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const std::string& prefix = "korvel-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp (pattern.data()) == nullptr)
            return;
        root = pattern;
        std::lock_guard<std::mutex> lock (live().lock);
        live().folders.emplace_back (root, ::getpid());
    }

    ~TemporaryFolder()
    {
        if (root.empty())
            return;
        {
            std::lock_guard<std::mutex> lock (live().lock);
            std::erase_if (live().folders, [this] (const auto& folder) { return folder.first == root; });
        }
        removeTree (root);
    }

    // Ends a death test's child, which _Exit ends without destructors: the folders this
    // process made go first, or each run would leave its files behind. A forked child's
    // folders are its parent's and stay.
    [[noreturn]] static void exitChild (int code)
    {
        {
            std::lock_guard<std::mutex> lock (live().lock);
            for (const auto& [path, creator] : live().folders)
                if (creator == ::getpid())
                    removeTree (path);
        }
        std::_Exit (code);
    }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    bool isValid() const { return ! root.empty(); }
    const std::filesystem::path& path() const { return root; }
    std::filesystem::path path (const std::string& relative) const { return root / relative; }
    Tavrin::File file (const std::string& relative = {}) const
    {
        return Tavrin::File ((relative.empty() ? root : root / relative).string().c_str());
    }
    Tavrin::File folder() const { return file(); }
    std::string operator/ (const std::string& relative) const { return (root / relative).string(); }

    // Writes bytes to a file below the folder, making the folders on the way; gives its path.
    std::string write (const std::string& relative, const std::string& bytes) const
    {
        std::filesystem::create_directories ((root / relative).parent_path());
        std::ofstream (root / relative, std::ios::binary) << bytes;
        return (root / relative).string();
    }
    std::string write (const std::string& relative, const std::vector<uint8_t>& bytes) const
    {
        return write (relative, std::string (bytes.begin(), bytes.end()));
    }
    std::string read (const std::string& relative) const
    {
        std::ifstream in (root / relative, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), {});
    }
    void makeFolder (const std::string& relative) const { std::filesystem::create_directories (root / relative); }

    // Names of the entries directly in the folder.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator (root))
            result.push_back (entry.path().filename().string());
        return result;
    }

private:
    struct Live
    {
        std::mutex lock;
        std::vector<std::pair<std::filesystem::path, pid_t>> folders;
    };
    static Live& live()
    {
        static Live folders;
        return folders;
    }

    static void removeTree (const std::filesystem::path& root)
    {
        std::error_code ignored;
        // Tests of refused writes take permissions away; give them back so all can go.
        for (auto it = std::filesystem::recursive_directory_iterator (root, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment (ignored))
            if (it->is_directory (ignored) && ! it->is_symlink (ignored))
                std::filesystem::permissions (it->path(), std::filesystem::perms::owner_all,
                                              std::filesystem::perm_options::add, ignored);
        std::filesystem::permissions (root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                      ignored);
        std::filesystem::remove_all (root, ignored);
    }

    std::filesystem::path root;
};

// Points every special location (home, documents, installed data) at a temporary tree for
// as long as it lives, and undoes it afterwards.
class TemporarySpecialLocations
{
public:
    TemporarySpecialLocations() : folder ("korvel-locations")
    {
        std::filesystem::create_directories (folder.path() / "home" / "Documents");
        Tavrin::File::setSpecialLocationRoot (folder.file());
    }
    ~TemporarySpecialLocations() { Tavrin::File::clearSpecialLocationOverrides(); }

    const TemporaryFolder& root() const { return folder; }

private:
    TemporaryFolder folder;
};

} // namespace KorvelTest
