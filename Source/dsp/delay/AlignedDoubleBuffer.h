#pragma once

namespace Tavrin
{

// A 16-byte aligned block of doubles with its count (tap tables, reverb tables).
// The byte size of the block is count * 8 rounded up to a multiple of 16.
struct AlignedDoubleBuffer
{
    double* data = nullptr;
    int count = 0;
};

// Grows or shrinks to newCount values, keeping min(old, new) values and zeroing the added
// ones. Returns false when the allocation fails; the buffer is then left as it was.
bool resizeAlignedDoubleBuffer (AlignedDoubleBuffer& buffer, int newCount);

// Copies source into target (reallocating when the counts differ). Returns false when the
// allocation fails; the target is then left as it was.
bool assignAlignedDoubleBuffer (AlignedDoubleBuffer& target, const AlignedDoubleBuffer& source);

void freeAlignedDoubleBuffer (AlignedDoubleBuffer& buffer);

} // namespace Tavrin
