/*
 * Orders and matches files for the four comparator methods through two shared helpers, which
 * differ between the classes just in whether the extension takes part.
 */
#include "core/io/File.h"

namespace Tavrin
{

namespace
{
int compareTypeAndName (const File& a, const File& b, bool withExtension)
{
    // Each path is looked up on disk once per comparison, so a folder made or removed during a
    // sort can change the order midway.
    const bool aIsFolder = a.isDirectory(), bIsFolder = b.isDirectory();
    if (aIsFolder != bIsFolder)
        return aIsFolder ? -1 : 1;

    return String::compareIgnoreCase (a.getFileName (withExtension), b.getFileName (withExtension));
}

// Agrees with a zero from compareTypeAndName: with withExtension false, the files "mix.wav" and
// "Mix.mid" are equal.
bool equalTypeAndName (const File& a, const File& b, bool withExtension)
{
    return a.isDirectory() == b.isDirectory()
           && a.getFileName (withExtension).equalsIgnoreCase (b.getFileName (withExtension));
}
}

int File::CaseInsensitiveTypeAndNameComparator::compare (const File& a, const File& b)
{
    return compareTypeAndName (a, b, true);
}
bool File::CaseInsensitiveTypeAndNameComparator::equals (const File& a, const File& b)
{
    return equalTypeAndName (a, b, true);
}

int File::CaseInsensitiveTypeAndNameWithoutExtensionComparator::compare (const File& a, const File& b)
{
    return compareTypeAndName (a, b, false);
}
bool File::CaseInsensitiveTypeAndNameWithoutExtensionComparator::equals (const File& a, const File& b)
{
    return equalTypeAndName (a, b, false);
}

} // namespace Tavrin
