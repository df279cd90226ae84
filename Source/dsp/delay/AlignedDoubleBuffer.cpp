/*
 * Resizes, copies and frees blocks of doubles taken from SampleMemory. An empty buffer has null
 * data, and a new block is obtained before the old one is released, so a failed allocation loses
 * nothing.
 */
#include "dsp/delay/AlignedDoubleBuffer.h"

#include "dsp/delay/SampleMemory.h"

#include <algorithm>
#include <cstring>

namespace Tavrin
{

bool resizeAlignedDoubleBuffer (AlignedDoubleBuffer& buffer, int newCount)
{
    if (newCount < 0)
        newCount = 0;
    if (newCount == buffer.count)
        return true;

    double* block = nullptr;
    if (newCount > 0)
    {
        block = static_cast<double*> (SampleMemory::allocateZeroed (sizeof (double) * (std::size_t)newCount));
        if (block == nullptr)
            return false;
        // Going from 5 values to 3 keeps the first 3; going from 3 to 5 copies 3, and the last 2
        // are already zero from the allocation.
        const int kept = std::min (buffer.count, newCount);
        if (kept > 0)
            std::memcpy (block, buffer.data, sizeof (double) * (std::size_t)kept);
    }

    SampleMemory::release (buffer.data);
    buffer.data = block;
    buffer.count = newCount;
    return true;
}

bool assignAlignedDoubleBuffer (AlignedDoubleBuffer& target, const AlignedDoubleBuffer& source)
{
    if (&target == &source)
        return true;

    // With equal counts the target's block is reused, so its address stays the same and the copy
    // cannot fail.
    if (target.count != source.count)
    {
        double* block = nullptr;
        if (source.count > 0)
        {
            block = static_cast<double*> (SampleMemory::allocateZeroed (sizeof (double) * (std::size_t)source.count));
            if (block == nullptr)
                return false;
        }
        SampleMemory::release (target.data);
        target.data = block;
        target.count = source.count;
    }

    if (target.count > 0)
        std::memcpy (target.data, source.data, sizeof (double) * (std::size_t)target.count);
    return true;
}

void freeAlignedDoubleBuffer (AlignedDoubleBuffer& buffer)
{
    SampleMemory::release (buffer.data);
    buffer.data = nullptr;
    buffer.count = 0;
}

} // namespace Tavrin
