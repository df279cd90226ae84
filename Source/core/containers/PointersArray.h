#pragma once

#include "core/containers/Array.h"

namespace Tavrin
{

// An array of plain pointers to T that owns only its slots, never the objects.
// A null slot is an ordinary element, except for moveUsingGap, where it is a gap
// that may absorb the shift.
template <class T>
class PointersArray : public Array<T*>
{
public:
    using Array<T*>::Array;

    PointersArray() = default;
    PointersArray (const PointersArray&) = default;
    PointersArray& operator= (const PointersArray&) = default;

    ~PointersArray() override = default;

    // The pointer at `from` ends at `to`. With useGap, the first null slot met on the way
    // from `to` toward `from` (the slot at `from` excluded) absorbs the shift and `from`
    // becomes null; without a gap this is move(). The count never changes.
    virtual void moveUsingGap (int from, int to, bool useGap)
    {
        if (from == to || ! this->isValidIndex (from) || ! this->isValidIndex (to))
            return;

        T** d = this->storage.data;

        if (useGap)
        {
            const int step = from > to ? 1 : -1;

            for (int g = to; g != from; g += step)
            {
                if (d[g] != nullptr)
                    continue;

                T* const moved = d[from];

                if (from > to)
                    this->relocate (d + to + 1, d + to, g - to);
                else
                    this->relocate (d + g, d + g + 1, to - g);

                d[to] = moved;
                d[from] = nullptr;
                return;
            }
        }

        this->move (from, to);
    }

    // Makes n the count, growing the storage by the capacity rule when it is too small.
    // Slots it drops are cleared, so slots it brings back later read null.
    virtual void setSize (int n)
    {
        if (n < 0 || ! this->ensureAllocatedSize (n))
            return;

        if (n < this->count)
            this->zeroBytes (this->storage.data + n, this->count - n);

        this->count = n;
    }
};

} // namespace Tavrin
