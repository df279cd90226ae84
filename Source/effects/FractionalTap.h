#pragma once

#include "dsp/delay/DelayLine.h"

namespace Tavrin
{

// The sample `position` samples behind the write position, interpolated linearly towards
// one sample further into the past. Read after the write, position 1 is the newest sample.
// Positions beyond the ring are held at its far end.
// The same at a given write position, reaching at most `farthest` whole samples back.
inline double readInterpolatedAt (const DelayLine<double>& line, double position, int writeIndex, int farthest) noexcept
{
    const double* buffer = line.getBuffer();
    const int capacity = line.getCapacity();
    int n = position > 0.0 ? static_cast<int> (position) : 0;
    if (n > farthest)
        n = farthest;
    const double f = position - n;
    int r = writeIndex - n;
    if (r < 0)
        r += capacity;
    const int s = r == 0 ? capacity - 1 : r - 1;
    return buffer[r] + (buffer[s] - buffer[r]) * f;
}

inline double readFractionalTapAt (const DelayLine<double>& line, double position, int writeIndex) noexcept
{
    return readInterpolatedAt (line, position, writeIndex, line.getCapacity() - 1);
}

inline double readFractionalTap (const DelayLine<double>& line, double position) noexcept
{
    return readFractionalTapAt (line, position, line.getWriteIndex());
}

// The write position a line had `samplesAgo` writes before its current one.
inline int writeIndexBefore (const DelayLine<double>& line, int samplesAgo) noexcept
{
    // A piece is shorter than the ring: the division only for longer reaches.
    const int back = samplesAgo < line.getCapacity() ? samplesAgo : samplesAgo % line.getCapacity();
    const int w = line.getWriteIndex() - back;
    return w < 0 ? w + line.getCapacity() : w;
}

// The m reads readFractionalTapAt gives for the last m writes of a piece, each at the write
// position right after that write: out[i] for the i-th of them, the oldest first.
inline void readFractionalTapAcross (const DelayLine<double>& line, double position, int m, double* out) noexcept
{
    const double* buffer = line.getBuffer();
    const int capacity = line.getCapacity();
    int n = position > 0.0 ? static_cast<int> (position) : 0;
    if (n > capacity - 1)
        n = capacity - 1;
    const double f = position - n;
    int r = writeIndexBefore (line, m - 1) - n;
    if (r < 0)
        r += capacity;
    for (int i = 0; i < m; ++i)
    {
        const int s = r == 0 ? capacity - 1 : r - 1;
        out[i] = buffer[r] + (buffer[s] - buffer[r]) * f;
        if (++r == capacity)
            r = 0;
    }
}

// The longest piece after which a tap `position` samples back, read for each of its samples
// at the write position of that sample, still finds what it would have found right then: it
// must lie at least one sample back and not where the rest of the piece writes.
inline int tapPieceLimit (const DelayLine<double>& line, double position) noexcept
{
    int n = position > 0.0 ? static_cast<int> (position) : 0;
    if (n > line.getCapacity() - 1)
        n = line.getCapacity() - 1;
    return n < 1 ? 1 : line.getCapacity() - n;
}

// The sample `delay` samples behind the write position, before this sample's write.
inline double readDelayed (const DelayLine<double>& line) noexcept { return line.getBuffer()[line.getReadIndex()]; }

} // namespace Tavrin
