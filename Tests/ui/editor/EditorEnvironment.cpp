// One environment for the whole binary: temporary user folders, with the drawn resource
// archive of the build tree linked into their installed-data folder.

#include "EditorTestSupport.h"

#include <filesystem>

#include "library/KorvelResourceLoader.h"
#include "support/TemporaryUserData.h"

namespace
{
const auto* const userData = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);
} // namespace

void EditorTesting::linkBuiltResources()
{
    // Every environment is set up by now, so the installed-data folder is the one the run keeps.
    namespace fs = std::filesystem;
    const fs::path folder (KorvelResourceLoader::getResourcesFolder().getFullPathName().toStdString());
    const fs::path archive = folder / "Korvel.rsc";
    std::error_code error;
    if (fs::exists (archive, error))
        return;
    fs::create_directories (folder, error);
    fs::create_symlink (fs::path (KORVEL_TEST_INSTALLED_DATA_DIR) / "Zelv" / "Korvel Pell" / "Resources" / "Korvel.rsc",
                        archive, error);
}
