// One environment for the whole binary: temporary user folders, into which fixtures link the
// resource archive the build draws (Korvel::Testing::BuiltResourcesLinked).

#include <gtest/gtest.h>

#include "support/TemporaryUserData.h"

namespace
{
const auto* const userData = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);
} // namespace
