#include "dsp/delay/FractionalTappedDelayLine.h"

#include <algorithm>

namespace Tavrin
{

namespace
{
constexpr int initialTapCapacity = 16;

// The ring read `whole` samples behind writeIndex, interpolated `fraction` of the way to the
// sample before.
template <typename T>
inline T readTap (const T* buffer, int capacity, int writeIndex, int whole, double fraction) noexcept
{
    int i = writeIndex - whole;
    if (i < 0)
        i += capacity;
    const int p = (i == 0 ? capacity : i) - 1;
    return buffer[i] + (buffer[p] - buffer[i]) * (T)fraction;
}
} // namespace

template <typename T>
FractionalTappedDelayLine<T>::FractionalTappedDelayLine (int maximumDelay, float rate) : line (maximumDelay, rate)
{
    resizeAlignedDoubleBuffer (tapDelays, initialTapCapacity);
    resizeAlignedDoubleBuffer (tapGains, initialTapCapacity);
}

template <typename T>
FractionalTappedDelayLine<T>::~FractionalTappedDelayLine()
{
    freeAlignedDoubleBuffer (tapDelays);
    freeAlignedDoubleBuffer (tapGains);
}

template <typename T>
bool FractionalTappedDelayLine<T>::addTap (double milliseconds, double gain)
{
    if (numTaps >= tapDelays.count || numTaps >= tapGains.count)
    {
        const int grown = std::max (2 * std::max (tapDelays.count, tapGains.count), initialTapCapacity);
        // Grow the gains first: if only they grow, the delays still limit the count.
        if (! resizeAlignedDoubleBuffer (tapGains, grown) || ! resizeAlignedDoubleBuffer (tapDelays, grown))
            return false;
    }

    tapDelays.data[numTaps] = std::max (0.0, (double)line.sampleRate * milliseconds / 1000.0);
    tapGains.data[numTaps] = gain;
    ++numTaps;
    placedCapacity = -1;
    return true;
}

template <typename T>
void FractionalTappedDelayLine<T>::placeTaps() noexcept
{
    const double longest = (double)std::max (line.capacity - 2, 0);
    for (int j = 0; j < std::min (numTaps, placedTapsMaximum); ++j)
    {
        const double c = std::min (tapDelays.data[j], longest);
        tapWhole[j] = (int)c;
        tapFraction[j] = c - tapWhole[j];
    }
    placedCapacity = line.capacity;
}

template <typename T>
T FractionalTappedDelayLine<T>::processSample (T x) noexcept
{
    // x is written first, so that a tap shorter than one sample interpolates between x and
    // the previous input rather than the oldest sample of the ring. The longest reach is
    // capacity - 1 samples back, which still holds unoverwritten input.
    T* buffer = line.buffer;
    const int capacity = line.capacity;
    const int writeIndex = line.writeIndex;

    buffer[writeIndex] = x;

    T sum = 0;
    if (numTaps <= placedTapsMaximum)
    {
        if (capacity != placedCapacity)
            placeTaps();
        for (int j = 0; j < numTaps; ++j)
            sum += (T)(readTap (buffer, capacity, writeIndex, tapWhole[j], tapFraction[j]) * tapGains.data[j]);
    }
    else
    {
        const double longest = (double)std::max (capacity - 2, 0);
        for (int j = 0; j < numTaps; ++j)
        {
            const double c = std::min (tapDelays.data[j], longest);
            const int d = (int)c;
            sum += (T)(readTap (buffer, capacity, writeIndex, d, c - d) * tapGains.data[j]);
        }
    }

    if (++line.writeIndex == capacity)
        line.wrapWrite();
    if (++line.readIndex == capacity)
        line.readIndex = 0;
    return sum;
}

template <typename T>
void FractionalTappedDelayLine<T>::processBlock (const T* input, T* output, int n) noexcept
{
    if (numTaps > placedTapsMaximum)
    {
        for (int i = 0; i < n; ++i)
            output[i] = processSample (input[i]);
        return;
    }
    if (line.capacity != placedCapacity)
        placeTaps();
    // A piece is written whole before its taps are read: no write of it may land where an
    // earlier sample of it reads, one sample beyond the farthest tap.
    int farthest = 0;
    for (int j = 0; j < numTaps; ++j)
        farthest = std::max (farthest, tapWhole[j]);
    const int piece = std::max (line.capacity - farthest - 1, 1);
    T* buffer = line.buffer;
    const int capacity = line.capacity;
    for (int start = 0; start < n; start += piece)
    {
        const int m = std::min (piece, n - start);
        const int first = line.writeIndex;
        for (int i = 0; i < m; ++i)
        {
            buffer[line.writeIndex] = input[start + i];
            if (++line.writeIndex == capacity)
                line.wrapWrite();
            if (++line.readIndex == capacity)
                line.readIndex = 0;
        }
        T* out = output + start;
        for (int i = 0; i < m; ++i)
            out[i] = 0;
        for (int j = 0; j < numTaps; ++j)
        {
            const double gain = tapGains.data[j];
            int w = first;
            for (int i = 0; i < m; ++i)
            {
                out[i] += (T)(readTap (buffer, capacity, w, tapWhole[j], tapFraction[j]) * gain);
                if (++w == capacity)
                    w = 0;
            }
        }
    }
}

template class FractionalTappedDelayLine<double>;

} // namespace Tavrin
