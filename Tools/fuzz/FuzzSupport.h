#pragma once

// What several fuzzers share: a scratch folder of their own (under TMPDIR, removed at exit),
// whole-file writes into it, and the special locations pointed at a private tree with the
// build's installed data.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/io/File.h"

namespace KorvelFuzz
{

inline const std::filesystem::path& scratch()
{
    static const std::filesystem::path folder = []
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvel-fuzz-XXXXXX").string();
        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();
        std::atexit ([] { std::filesystem::remove_all (scratch()); });
        return std::filesystem::path (pattern);
    }();
    return folder;
}

inline std::filesystem::path writeScratch (const std::string& name, const uint8_t* data, size_t size)
{
    const auto path = scratch() / name;
    std::filesystem::create_directories (path.parent_path());
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
    return path;
}

inline Tavrin::File fileOf (const std::filesystem::path& path) { return Tavrin::File (path.string().c_str()); }

// Home and user folders inside the scratch folder; the installed data (packs, cabinets, the UI
// archive) from KORVEL_FUZZ_DATA, the build's InstalledData folder, when it is set.
inline void useScratchLocations()
{
    Tavrin::File::setSpecialLocationRoot (fileOf (scratch() / "root"));
    std::filesystem::create_directories (scratch() / "root" / "home" / "Documents");
    if (const char* data = std::getenv ("KORVEL_FUZZ_DATA"))
        Tavrin::File::setSpecialLocationOverride (Tavrin::File::commonApplicationDataDirectory, Tavrin::File (data));
}

} // namespace KorvelFuzz
