// One environment for the whole binary: temporary user folders, with the drawn resource
// archive of the build tree linked into their installed-data folder by the fixtures.

#include <gtest/gtest.h>

#include "support/TemporaryUserData.h"

namespace
{
const auto* const userData = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);
} // namespace
