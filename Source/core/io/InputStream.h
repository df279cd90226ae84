#pragma once

#include "core/containers/HeapBlock.h"
#include "core/text/String.h"

#include <cstdint>

namespace Tavrin
{

// Base of the byte sources. Never throws: reads return the number of bytes read.
class InputStream
{
public:
    virtual ~InputStream() = default;

    virtual int64_t read (void* buffer, int64_t count) = 0;
    virtual int64_t getPosition() = 0;
    [[nodiscard]] virtual bool setPosition (int64_t newPosition) = 0;
    virtual bool isExhausted() = 0;
    virtual int64_t getTotalLength() = 0;

    // Up to count bytes as text, ending at the first zero byte.
    String readString (int64_t count);

    // Bytes up to LF, CR, CR LF, a zero byte or the end, without the terminator;
    // an empty String at the end of the stream.
    String readNextLine();

    String readEntireStreamAsString();

    // Appends the rest of the stream to the block, maxChunk bytes at a time.
    void readIntoHeapBlock (HeapBlock<char>& block, int64_t maxChunk);

    // Whether the bytes from the position to the end are valid UTF-8; the position is kept.
    bool isValidUTF8();
};

} // namespace Tavrin
