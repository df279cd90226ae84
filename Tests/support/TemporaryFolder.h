#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
        if (::mkdtemp (pattern.data()) != nullptr)
            root = pattern;
    }

    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (root.empty())
            return;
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
