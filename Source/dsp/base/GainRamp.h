#pragma once

#include <cmath>

namespace Tavrin
{

// A gain that moves to a new value in a straight line over a few milliseconds, so that a
// level knob or a switch never steps the signal within a sample. Owned by the thread that
// processes: it is told the value the knob last set at the start of each block. At rest it
// hands out exactly that value, so an unmoved knob renders bit for bit as a plain factor.
// Values that arrive before the first sample after construction or settle() are taken at
// once: a program set up before the audio starts plays from its first sample at its level.
template <typename T>
class GainRamp
{
public:
    // Every level and every on/off blend in the chain takes this long.
    static constexpr double rampSeconds = 0.005;

    explicit GainRamp (T initial = T (1)) noexcept : current (initial), target (initial) {}

    void setSampleRate (double rate, double seconds = rampSeconds) noexcept
    {
        const double samples = std::ceil (rate * seconds);
        length = samples >= 1.0 && samples <= 1.0e6 ? static_cast<int> (samples) : 1;
    }

    // Straight to the value, without a ramp.
    void jumpTo (T value) noexcept
    {
        current = target = value;
        remaining = 0;
    }

    // At the value (a reset): until the next sample, new values are taken at once.
    void settle() noexcept
    {
        jumpTo (target);
        running = false;
    }

    // From one value to another over the ramp's length, from the next sample.
    void rampBetween (T from, T to) noexcept
    {
        current = from;
        target = to;
        remaining = length;
        step = (to - from) / static_cast<T> (length);
        running = true;
    }

    // A new value from here on; a ramp under way turns towards it from where it is.
    void setTarget (T value) noexcept
    {
        if (value == target)
            return;
        target = value;
        if (! running || ! std::isfinite (static_cast<double> (value))
            || ! std::isfinite (static_cast<double> (current)))
        {
            jumpTo (value);
            return;
        }
        remaining = length;
        step = (target - current) / static_cast<T> (length);
    }

    T getTarget() const noexcept { return target; }
    T getCurrent() const noexcept { return current; }
    bool isMoving() const noexcept { return remaining > 0; }

    // Calls body (i, gain) for each of n samples, the gain moving one step a sample.
    template <class Body>
    void run (int n, Body&& body) noexcept
    {
        running = running || n > 0;
        int i = 0;
        for (; i < n && remaining > 0; ++i)
        {
            current = --remaining == 0 ? target : current + step;
            body (i, current);
        }
        const T g = target;
        for (; i < n; ++i)
            body (i, g);
    }

    // The value for the next sample, for loops that move several ramps at once.
    T next() noexcept
    {
        running = true;
        if (remaining <= 0)
            return target;
        current = --remaining == 0 ? target : current + step;
        return current;
    }

    // n samples went by at the value, applied by the caller (the ramp is at rest).
    void pass (int n) noexcept { running = running || n > 0; }

    // x[i] *= gain; a unity gain at rest leaves the samples alone.
    void apply (T* x, int n) noexcept
    {
        if (! isMoving() && target == T (1))
            return pass (n);
        run (n, [x] (int i, T g) { x[i] *= g; });
    }

private:
    T current, target;
    T step = T (0);
    int remaining = 0;
    int length = 221;
    bool running = false;
};

} // namespace Tavrin
