/*
 * Builds text, line, block and validity helpers on the virtual read, position and length calls, so
 * they work alike for file and memory streams. They start at the current position, and all but
 * isValidUTF8 leave the stream behind what they consumed.
 */
#include "core/io/InputStream.h"
#include "core/text/ValidUTF8.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Tavrin
{

String InputStream::readString (int64_t count)
{
    if (count < 0)
        count = 0;

    // The extra zeroed byte ends the text even when count bytes arrive, and a short read leaves
    // zeros behind it.
    auto* buffer = static_cast<char*> (std::calloc ((size_t)count + 1, 1));
    if (buffer == nullptr)
        return String();

    read (buffer, count);
    String result (buffer);
    std::free (buffer);
    return result;
}

String InputStream::readEntireStreamAsString() { return readString (getTotalLength() - getPosition()); }

String InputStream::readNextLine()
{
    std::vector<char> line;
    line.reserve (64);

    for (;;)
    {
        char c = 0;
        if (read (&c, 1) != 1 || c == 0 || c == '\n')
            break;

        if (c == '\r')
        {
            // In "a\rb" the position after CR is 2; reading "b" moves it to 3, so it is set back
            // to 2 and the next line starts with "b".
            const int64_t afterCR = getPosition();
            char next = 0;
            if (read (&next, 1) != 1 || next != '\n')
                (void)setPosition (afterCR); // back to a place already read, which cannot fail
            break;
        }

        line.push_back (c);
    }

    return String (line.data(), (int64_t)line.size());
}

void InputStream::readIntoHeapBlock (HeapBlock<char>& block, int64_t maxChunk)
{
    if (maxChunk < 1)
        maxChunk = 1;

    while (! isExhausted())
    {
        const int64_t chunk = std::min (getTotalLength() - getPosition(), maxChunk);
        if (chunk <= 0)
            break;

        // The capacity serves as the content size, so new bytes go behind it. With 10 bytes left
        // and maxChunk 4, the block grows by 4, 4 and 2.
        const int64_t oldSize = block.capacity;
        if (! block.reallocate (oldSize + chunk))
            break;
        const int64_t got = read (block.data + oldSize, chunk);

        if (got < chunk)
        {
            // A short read (error or a file that shrank) ends the copy.
            block.reallocate (oldSize + std::max<int64_t> (got, 0));
            break;
        }
    }
}

bool InputStream::isValidUTF8()
{
    const int64_t start = getPosition();
    const int64_t remaining = getTotalLength() - start;
    if (remaining <= 0)
        return true;

    std::vector<unsigned char> bytes ((size_t)remaining);
    const int64_t got = read (bytes.data(), remaining);
    (void)setPosition (start); // back to a place already read, which cannot fail
    // Just the bytes that arrived are checked; a failed read counts as none.
    return Tavrin::isValidUTF8 (reinterpret_cast<const char*> (bytes.data()), std::max<int64_t> (got, 0), true);
}

} // namespace Tavrin
