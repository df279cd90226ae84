// One environment for the whole binary: temporary user folders, into whose installed-data
// folder the fixtures link the build's drawn archive (support/ui/BuiltResources.h).

#include <gtest/gtest.h>

#include "support/TemporaryUserData.h"

namespace
{
const auto* const userData = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);
} // namespace
