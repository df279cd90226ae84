#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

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
        if (! root.empty())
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
