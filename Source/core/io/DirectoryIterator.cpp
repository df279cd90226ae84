/*
 * Lists a folder through opendir and readdir, staying one entry ahead so that hasNext needs no
 * system call.
 */
#include "core/io/DirectoryIterator.h"

#include <cstring>

namespace Tavrin
{

DirectoryIterator::DirectoryIterator (const File& file) : folder (file.isDirectory() ? file : file.getParentDirectory())
{
    handle = ::opendir (folder.addTrailingSeparator().toRawUTF8());
    readAhead();
}

DirectoryIterator::~DirectoryIterator()
{
    if (handle != nullptr)
        ::closedir (handle);
}

void DirectoryIterator::readAhead()
{
    const dirent* entry = handle != nullptr ? ::readdir (handle) : nullptr;
    hasCurrent = entry != nullptr;
    // The name is copied because a later readdir may overwrite the record.
    current = hasCurrent ? folder.addTrailingSeparator() + String (entry->d_name, (int64_t)std::strlen (entry->d_name))
                         : String();
}

File DirectoryIterator::next()
{
    if (! hasCurrent)
        return File::nonexistent;

    // Taken before readAhead replaces current with the following entry.
    File result (current);
    readAhead();
    return result;
}

} // namespace Tavrin
