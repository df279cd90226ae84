/*
 * Copies bytes out of a block, taking its capacity as the stream length.
 */
#include "core/io/MemoryInputStream.h"

#include <algorithm>
#include <cstring>

namespace Tavrin
{

MemoryInputStream::MemoryInputStream (const HeapBlock<char>& b) : block (&b), status (Result::ok()) {}

int64_t MemoryInputStream::read (void* buffer, int64_t count)
{
    // With capacity 10 and position 8, a request for 5 gives 2; at the end n is 0.
    const int64_t n = std::min (count, block->capacity - position);
    if (n <= 0)
        return 0;

    std::memcpy (buffer, block->data + position, (size_t)n);
    position += n;
    return n;
}

bool MemoryInputStream::setPosition (int64_t newPosition)
{
    // Clamped to the block, so the position never becomes negative.
    if (newPosition != position)
        position = std::max<int64_t> (0, std::min (newPosition, block->capacity));
    return true;
}

} // namespace Tavrin
