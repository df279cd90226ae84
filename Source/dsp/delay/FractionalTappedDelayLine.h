#pragma once

#include "dsp/delay/AlignedDoubleBuffer.h"
#include "dsp/delay/DelayLine.h"

namespace Tavrin
{

// A delay line read at any number of taps, each with a fractional delay and a gain
// (early reflections). Taps are added at set-up time.
template <typename T>
class FractionalTappedDelayLine
{
public:
    // maximumDelay in samples (at least 1); the ring holds twice that.
    FractionalTappedDelayLine (int maximumDelay, float sampleRate);
    virtual ~FractionalTappedDelayLine();

    FractionalTappedDelayLine (const FractionalTappedDelayLine&) = delete;
    FractionalTappedDelayLine& operator= (const FractionalTappedDelayLine&) = delete;

    // Adds a tap `milliseconds` behind the input. Returns false (and adds nothing) when the
    // tap tables could not grow.
    bool addTap (double milliseconds, double gain);

    // Sum of the taps read around the input x, then x enters the line.
    T processSample (T x) noexcept;
    // n samples of processSample, each tap read for the whole block at a time; in place is fine.
    void processBlock (const T* input, T* output, int n) noexcept;

    void reset() { line.reset(); }

    DelayLine<T>& getLine() noexcept { return line; }
    const DelayLine<T>& getLine() const noexcept { return line; }
    int getNumTaps() const noexcept { return numTaps; }
    const double* getTapDelays() const noexcept { return tapDelays.data; }
    const double* getTapGains() const noexcept { return tapGains.data; }

private:
    // Each tap's whole samples and fraction for the ring's current capacity (the reach is
    // bounded by it), worked out again when the ring or the taps change.
    void placeTaps() noexcept;

    DelayLine<T> line;
    AlignedDoubleBuffer tapDelays;
    AlignedDoubleBuffer tapGains;
    int numTaps = 0;
    static constexpr int placedTapsMaximum = 16;
    int placedCapacity = -1;
    int tapWhole[placedTapsMaximum] {};
    double tapFraction[placedTapsMaximum] {};
};

extern template class FractionalTappedDelayLine<double>;

} // namespace Tavrin
