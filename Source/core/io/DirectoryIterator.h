#pragma once

#include "core/io/File.h"

#include <dirent.h>

namespace Tavrin
{

// Hands out every entry of one folder, in the order the system lists them:
// ".", "..", hidden names, folders, files and links alike. Given a file, lists
// the folder that holds it. A folder that cannot be opened lists nothing.
class DirectoryIterator
{
public:
    explicit DirectoryIterator (const File& file);
    ~DirectoryIterator();

    DirectoryIterator (const DirectoryIterator&) = delete;
    DirectoryIterator& operator= (const DirectoryIterator&) = delete;

    bool hasNext() const noexcept { return hasCurrent; }

    // The ready entry, or File::nonexistent when there is none.
    File next();

private:
    void readAhead();

    File folder;
    DIR* handle = nullptr;
    bool hasCurrent = false;
    String current;
};

} // namespace Tavrin
