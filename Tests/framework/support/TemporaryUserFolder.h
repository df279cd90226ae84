#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/io/File.h"
#include "support/TemporaryFolder.h"

#include <memory>

namespace FrameworkTests
{

// Points every special location at a fresh temporary tree for the whole test
// process, before any folder static of the framework is built.
class TemporaryUserFolder : public ::testing::Environment
{
public:
    void SetUp() override
    {
        locations = std::make_unique<KorvelTest::TemporarySpecialLocations>();
        root = locations->root().path();
    }

    void TearDown() override { locations.reset(); }

    static std::filesystem::path root;

private:
    std::unique_ptr<KorvelTest::TemporarySpecialLocations> locations;
};

inline std::filesystem::path TemporaryUserFolder::root;

} // namespace FrameworkTests
