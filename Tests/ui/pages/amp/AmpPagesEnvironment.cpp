// One environment for the whole binary: temporary user folders, with the drawn resource
// archive of the build tree linked into their installed-data folder by the fixtures.

#include "support/TemporaryUserData.h"
#include "support/ui/BuiltResources.h"
#include "ui/editor/EditorTestSupport.h"

namespace
{
const auto* const userData = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);
} // namespace

void EditorTesting::linkBuiltResources() { Korvel::Testing::linkBuiltResources(); }
