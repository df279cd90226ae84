// One environment for the whole binary: temporary user folders, and the installed data
// (where the drawn resource archive lives) from the build tree.

#include <gtest/gtest.h>

#include "core/io/File.h"
#include "support/TemporaryUserData.h"

namespace
{
class BuiltResources : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Tavrin::File::setSpecialLocationOverride (Tavrin::File::commonApplicationDataDirectory,
                                                  Tavrin::File (KORVEL_TEST_INSTALLED_DATA_DIR));
    }
};

const auto* const userData = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);
const auto* const resources = ::testing::AddGlobalTestEnvironment (new BuiltResources);
} // namespace
