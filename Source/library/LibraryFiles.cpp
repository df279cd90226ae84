#include "library/LibraryFiles.h"

#include "core/io/FileInputStream.h"
#include "core/io/FileOutputStream.h"

namespace LibraryFiles
{

bool readWholeFile (const Tavrin::File& file, int64_t maxBytes, std::vector<char>& bytes)
{
    bytes.clear();
    if (! file.existsAsFile())
        return false;
    Tavrin::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;
    const int64_t length = stream.getTotalLength();
    if (length < 0 || length > maxBytes)
        return false;
    bytes.resize (static_cast<size_t> (length));
    int64_t done = 0;
    while (done < length)
    {
        const int64_t n = stream.read (bytes.data() + done, length - done);
        if (n <= 0)
            break;
        done += n;
    }
    bytes.resize (static_cast<size_t> (done));
    return done == length;
}

Tavrin::String readText (const Tavrin::File& file, int64_t maxBytes)
{
    std::vector<char> bytes;
    if (! readWholeFile (file, maxBytes, bytes))
        return {};
    bytes.push_back (0);
    return Tavrin::String (bytes.data());
}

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
