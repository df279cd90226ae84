// One environment for the whole binary: temporary user folders, into which the fixtures link
// the drawn resource archive of the build tree.

#include "support/TemporaryUserData.h"

#include <gtest/gtest.h>

namespace
{
const auto* const userData = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);
} // namespace
