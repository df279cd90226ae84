#pragma once

#include "core/io/File.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        char pattern[] = "/tmp/korvel-test-XXXXXX";
        const char* made = ::mkdtemp (pattern);
        path = made != nullptr ? made : "";
    }

    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions (path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                      ignored);
        std::filesystem::remove_all (path, ignored);
    }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    std::string operator/ (const std::string& name) const { return path + "/" + name; }
    Tavrin::File file (const std::string& name) const { return Tavrin::File ((path + "/" + name).c_str()); }
    Tavrin::File folder() const { return Tavrin::File (path.c_str()); }

    void write (const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories (std::filesystem::path (path + "/" + name).parent_path());
        std::ofstream (path + "/" + name, std::ios::binary) << bytes;
    }

    std::string read (const std::string& name) const
    {
        std::ifstream in (path + "/" + name, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), {});
    }

    void makeFolder (const std::string& name) const { std::filesystem::create_directories (path + "/" + name); }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& e : std::filesystem::directory_iterator (path))
            result.push_back (e.path().filename().string());
        return result;
    }

    std::string path;
};

inline std::string str (const Tavrin::String& s) { return s.toStdString(); }
