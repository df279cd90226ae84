#include "library/LibraryFiles.h"

#include "core/io/FileOutputStream.h"

namespace LibraryFiles
{

Tavrin::Result writeText (const Tavrin::File& file, const Tavrin::String& text)
{
    Tavrin::FileOutputStream stream (file);
    if (! stream.isOpen())
        return Tavrin::Result::fail ("Cannot write " + file.getFullPathName());
    if (! stream.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
    {
        stream.discard();
        return Tavrin::Result::fail ("Cannot write " + file.getFullPathName());
    }
    return stream.close();
}

} // namespace LibraryFiles
