#pragma once

#include "dsp/delay/DelayLine.h"

namespace Tavrin
{

// The sample `position` samples behind the write position, interpolated linearly towards
// one sample further into the past. Read after the write, position 1 is the newest sample.
// Positions beyond the ring are held at its far end.
inline double readFractionalTap (const DelayLine<double>& line, double position) noexcept
{
    const double* buffer = line.getBuffer();
    const int capacity = line.getCapacity();
    int n = position > 0.0 ? static_cast<int> (position) : 0;
    if (n > capacity - 1)
        n = capacity - 1;
    const double f = position - n;
    int r = line.getWriteIndex() - n;
    if (r < 0)
        r += capacity;
    const int s = r == 0 ? capacity - 1 : r - 1;
    return buffer[r] + (buffer[s] - buffer[r]) * f;
}

// The sample `delay` samples behind the write position, before this sample's write.
inline double readDelayed (const DelayLine<double>& line) noexcept { return line.getBuffer()[line.getReadIndex()]; }

} // namespace Tavrin
