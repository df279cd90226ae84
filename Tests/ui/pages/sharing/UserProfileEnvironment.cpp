#include <gtest/gtest.h>

#include "UserProfileWindowService.h"
#include "support/TemporaryUserData.h"

namespace
{
// The user folders first: the window's service writes its address into them.
const auto* const userData = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData());
const auto* const windowService = ::testing::AddGlobalTestEnvironment (new ProfileTesting::WindowService());
} // namespace
