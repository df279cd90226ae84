#include "support/ui/ReferenceSize.h"

namespace Korvel::Testing
{
namespace fs = std::filesystem;

std::vector<ReferenceFolderSize> referenceFolderSizes (const fs::path& root)
{
    std::vector<ReferenceFolderSize> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator (root, ec); ! ec && it != fs::recursive_directory_iterator();
         it.increment (ec))
    {
        if (! it->is_directory (ec) || it->is_symlink (ec) || it->path().filename() != "references")
            continue;
        ReferenceFolderSize entry { it->path(), 0 };
        for (auto inner = fs::recursive_directory_iterator (it->path(), ec);
             ! ec && inner != fs::recursive_directory_iterator(); inner.increment (ec))
            if (inner->is_regular_file (ec) && ! inner->is_symlink (ec))
                entry.bytes += inner->file_size (ec);
        found.push_back (entry);
        it.disable_recursion_pending(); // its files are counted once, with it
    }
    return found;
}

std::uintmax_t totalBytes (const std::vector<ReferenceFolderSize>& folders)
{
    std::uintmax_t sum = 0;
    for (const auto& f : folders)
        sum += f.bytes;
    return sum;
}

} // namespace Korvel::Testing
