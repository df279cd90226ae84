#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"

namespace KorvelTest
{

// Every instance of a test binary reads and writes its user folders inside a temporary tree:
// `::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData)` at namespace scope.
struct TemporaryUserData : ::testing::Environment
{
    std::unique_ptr<TemporarySpecialLocations> locations;
    void SetUp() override { locations = std::make_unique<TemporarySpecialLocations>(); }
    void TearDown() override { locations.reset(); }
};

} // namespace KorvelTest
