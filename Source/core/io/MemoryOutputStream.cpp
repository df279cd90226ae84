/*
 * Writes into a caller's block at the current position, growing it on demand.
 */
#include "core/io/MemoryOutputStream.h"

#include <cstring>
#include <limits>

namespace Tavrin
{

MemoryOutputStream::MemoryOutputStream (HeapBlock<char>& b) : block (&b) {}

bool MemoryOutputStream::write (const void* data, int64_t count)
{
    // Compared by subtraction because position + count could itself overflow.
    if (count < 0 || count > std::numeric_limits<int64_t>::max() - position)
        return false;
    if (count == 0)
        return true;

    // Capacity 10, position 8 and 5 bytes grow the block to 13; overwriting earlier bytes never
    // shrinks it.
    if (block->capacity < position + count && ! block->reallocate (position + count))
        return false;

    std::memcpy (block->data + position, data, (size_t)count);
    position += count;
    return true;
}

bool MemoryOutputStream::setPosition (int64_t newPosition)
{
    if (newPosition < 0)
        return false;
    position = newPosition;
    return true;
}

} // namespace Tavrin
