#pragma once

// Included at the end of File.h.

#include "core/Singleton.h"
#include "core/containers/Array.h"

namespace Tavrin
{

// Folders sort before everything else; within each group, names compare ignoring
// case. Everything that is not an existing folder (files, and paths that do not
// exist) forms one group, which keeps the order consistent for the sort.
class File::CaseInsensitiveTypeAndNameComparator : public AbstractComparator<File>,
                                                   public Singleton<CaseInsensitiveTypeAndNameComparator>
{
public:
    int compare (const File& a, const File& b) override;
    bool equals (const File& a, const File& b) override;
};

// The same order on the names without their extensions.
class File::CaseInsensitiveTypeAndNameWithoutExtensionComparator
    : public AbstractComparator<File>,
      public Singleton<CaseInsensitiveTypeAndNameWithoutExtensionComparator>
{
public:
    int compare (const File& a, const File& b) override;
    bool equals (const File& a, const File& b) override;
};

} // namespace Tavrin
