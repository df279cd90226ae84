/*
 * Walks the destination pixels of an axis once, storing for each where its taps begin in the
 * padded line and which filter weighs them.
 */
#include "ui/editor/widgets/ResizePositionTable.h"

#include <algorithm>
#include <cmath>

namespace Korvel
{

ResizePositionTable::ResizePositionTable (int source, int destination, double offset, ResizeFilterBank& bank)
    : sourceLength (source)
{
    const double k = bank.getScaleFactor();
    const int64_t h = bank.getHalfWidth();
    // The taps run from floor - h + 1 to floor + h: with offset -0.25 and h = 3, leading is 3 and
    // the first start is 0.
    leading = (int)std::max<int64_t> (0, h - 1 - (int64_t)std::floor (offset));
    trailing = (int)std::max<int64_t> (0, (int64_t)std::floor (offset + k * (destination - 1)) + h - source + 1);

    entries.resize ((size_t)std::max (0, destination));
    for (int j = 0; j < destination; ++j)
    {
        const double x = offset + k * j;
        const double ix = std::floor (x);
        auto& entry = entries[(size_t)j];
        entry.start = (int)((int64_t)ix + leading + 1 - h);
        entry.filter = bank.getFilter (x - ix);
    }
}

} // namespace Korvel
