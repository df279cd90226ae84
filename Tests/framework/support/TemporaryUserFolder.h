#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/io/File.h"

namespace FrameworkTests
{

// Points every special location at a fresh temporary tree for the whole test
// process, before any folder static of the framework is built.
class TemporaryUserFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvel-fw-XXXXXX").string();
        ASSERT_NE (mkdtemp (pattern.data()), nullptr);
        root = pattern;
        std::filesystem::create_directories (root / "home" / "Documents");
        Tavrin::File::setSpecialLocationRoot (Tavrin::File (root.string().c_str()));
    }

    void TearDown() override
    {
        Tavrin::File::clearSpecialLocationOverrides();
        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
    }

    static std::filesystem::path root;
};

inline std::filesystem::path TemporaryUserFolder::root;

// A folder of its own for one test, removed afterwards.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvel-fw-test-XXXXXX").string();
        if (mkdtemp (pattern.data()) != nullptr)
            path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }
    Tavrin::File file (const std::string& relative = {}) const
    {
        return Tavrin::File ((relative.empty() ? path : path / relative).string().c_str());
    }
    std::filesystem::path path;
};

} // namespace FrameworkTests
