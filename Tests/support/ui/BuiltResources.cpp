#include "BuiltResources.h"

#include <filesystem>

#include "library/KorvelResourceLoader.h"

void Korvel::Testing::linkBuiltResources()
{
    namespace fs = std::filesystem;
    const fs::path resources (Korvel::KorvelResourceLoader::getResourcesFolder().getFullPathName().toStdString());
    const fs::path built = fs::path (KORVEL_TEST_INSTALLED_DATA_DIR) / "Zelv" / "Korvel Pell";
    std::error_code error;
    fs::create_directories (resources.parent_path(), error);
    for (const char* folder : { "Resources", "Traces", "Audio" })
        if (! fs::exists (resources.parent_path() / folder, error))
            fs::create_directory_symlink (built / folder, resources.parent_path() / folder, error);
}
