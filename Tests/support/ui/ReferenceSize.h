#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace Korvel::Testing
{

// The repository keeps at most this much of snapshot references, all folders together.
inline constexpr std::uintmax_t referencesBudgetBytes = 40u * 1024u * 1024u;

struct ReferenceFolderSize
{
    std::filesystem::path folder;
    std::uintmax_t bytes = 0;
};

// Every folder named "references" below `root`, with the bytes of the files in it (and
// below it); links are not followed.
std::vector<ReferenceFolderSize> referenceFolderSizes (const std::filesystem::path& root);

std::uintmax_t totalBytes (const std::vector<ReferenceFolderSize>& folders);

} // namespace Korvel::Testing
