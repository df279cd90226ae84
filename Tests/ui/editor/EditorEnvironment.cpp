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
    // Every environment is set up by now, so the installed-data folder is the one the run
    // keeps: the window's archive and the packs, as beside an installed plug-in.
    namespace fs = std::filesystem;
    const fs::path resources (KorvelResourceLoader::getResourcesFolder().getFullPathName().toStdString());
    const fs::path built = fs::path (KORVEL_TEST_INSTALLED_DATA_DIR) / "Zelv" / "Korvel Pell";
    std::error_code error;
    fs::create_directories (resources.parent_path(), error);
    for (const char* folder : { "Resources", "Traces", "Audio" })
        if (! fs::exists (resources.parent_path() / folder, error))
            fs::create_directory_symlink (built / folder, resources.parent_path() / folder, error);
}
