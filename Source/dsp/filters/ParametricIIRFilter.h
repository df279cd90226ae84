#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

#include "dsp/filters/IIRFilter.h"

namespace Tavrin
{

// A circuit filter whose analog prototype of order N depends on P knob positions
// (normalised, 0 to 1). A concrete circuit overrides computeAnalogPrototype: it writes the
// analog arrays from `parameters` and calls updateDigitalCoefficients; its constructor calls
// computeAnalogPrototype once, so a new filter is valid for every knob at 0.5 at 44100 Hz.
template <class T, int N, int P, template <class> class Structure = TDFII, int Method = BilinearTransform>
class ParametricIIRFilter : public IIRFilter<T, N, Structure, Method>
{
    static_assert (P >= 1, "at least one parameter");

public:
    static constexpr int numParameters = P;

    float parameters[P];

    ParametricIIRFilter()
    {
        for (auto& p : parameters)
            p = 0.5f;
    }

    ~ParametricIIRFilter() override = default;

    // With recompute the hook still sees the old stored value, then the prototype is
    // recomputed at once; the state is kept. An index out of range is ignored.
    virtual void setParameter (int index, float value, bool recompute)
    {
        if (index < 0 || index >= P)
            return;
        if (recompute)
            parameterWillChange (index, value);
        parameters[index] = value;
        if (recompute)
            computeAnalogPrototype();
    }

    virtual void computeAnalogPrototype() {}
    virtual void parameterWillChange (int index, float value) {}

    float getParameter (int index) const noexcept { return parameters[index]; }
};

// Lets the parameters of a circuit filter glide: a new target is approached by a fraction
// of the remaining distance at each update, with the analog prototype and the bilinear
// transform recomputed at each update. The distance shrinks by 1 % each 1/44100 s (a time
// constant of 2.26 ms) at every rate, whatever the updates' spacing. Updates come at most
// every `interval` samples, the rate's share of four samples at 44.1 kHz, so designs cost
// the same share of the audio at every rate; a long glide starts with closer updates, so
// that no update moves a parameter by more than a hundredth (of a knob's travel), as when
// every sample was designed. The first update of a glide comes at once. Owns the wrapped
// filter.
template <class T, class PIIR>
class FilterParameterChangeSmoother : public BaseIIRFilter<T>
{
public:
    static constexpr int numParameters = PIIR::numParameters;

    // The wrapped filter must not be null.
    explicit FilterParameterChangeSmoother (std::unique_ptr<PIIR> wrapped) : filter (std::move (wrapped))
    {
        followRate();
        for (int i = 0; i < numParameters; ++i)
            targets[i].store (filter->parameters[i], std::memory_order_relaxed);
    }

    ~FilterParameterChangeSmoother() override = default;

    // Starts (or redirects) a glide; may be called from another thread than the one that
    // processes. A value that is not finite would never settle and would poison the
    // filter, and an index out of range has no target: both are ignored.
    void setParameter (int index, float value) noexcept
    {
        if (index < 0 || index >= numParameters || ! std::isfinite (value))
            return;
        // The glide under way, or the one that ended there, already leads to this value.
        if (targets[index].load (std::memory_order_relaxed) == value)
            return;
        targets[index].store (value, std::memory_order_relaxed);
        requests.fetch_add (1, std::memory_order_release);
    }

    float getSampleRate() const override { return filter->getSampleRate(); }

    void setSampleRate (float fs) override
    {
        filter->setSampleRate (fs);
        followRate();
    }

    // Clears the filter state only; a running glide continues.
    void reset() override { filter->reset(); }

    T processSample (T x) override
    {
        glideStep();
        return filter->processSample (x);
    }

    // Sample by sample while gliding; once idle (which only a new target can change) the
    // rest goes through the filter's block routine, with the same result.
    void processBlock (const T* in, T* out, int count) override
    {
        int i = 0;
        for (; i < count && isGliding(); ++i)
            out[i] = processSample (in[i]);
        if (i < count)
            filter->processBlock (in + i, out + i, count - i);
    }

    void impulseResponse (T* out, int length, float fs) override { filter->impulseResponse (out, length, fs); }

    // Only while no other thread processes (a rate change, a reset between blocks): the
    // glide jumps to its targets, so what follows no longer depends on how far it had come.
    void finishGlide() noexcept
    {
        const uint32_t pending = requests.load (std::memory_order_acquire);
        // Already there: a design again would only move the roots by their last bits.
        bool there = ! active && pending == seenRequests;
        for (int i = 0; i < numParameters && there; ++i)
            there = filter->parameters[i] == targets[i].load (std::memory_order_relaxed);
        if (there)
            return;
        for (int i = 0; i < numParameters; ++i)
            filter->setParameter (i, targets[i].load (std::memory_order_relaxed), false);
        filter->computeAnalogPrototype();
        seenRequests = pending;
        active = false;
    }

    PIIR& getFilter() noexcept { return *filter; }
    const PIIR& getFilter() const noexcept { return *filter; }

    bool isGliding() const noexcept { return active || requests.load (std::memory_order_acquire) != seenRequests; }
    float getTarget (int index) const noexcept { return targets[index].load (std::memory_order_relaxed); }
    // The longest spacing of updates, in samples.
    int getInterval() const noexcept { return interval; }
    // Samples processed while gliding.
    uint64_t getCounter() const noexcept { return counter; }

private:
    static constexpr int targetCapacity = (numParameters + 3) / 4 * 4;
    static constexpr double referenceRate = 44100.0;
    static constexpr double largestMove = 0.01;

    void followRate() noexcept
    {
        // A rate that is not a positive finite number glides as at 44.1 kHz.
        const float fs = filter->getSampleRate();
        const double rate = fs > 0.0f && std::isfinite (fs) ? static_cast<double> (fs) : referenceRate;
        logDecayPerSample = std::log (0.99) * referenceRate / rate;
        const double samples = std::round (4.0 * rate / referenceRate);
        // The upper bound keeps the cast defined.
        interval = samples >= 1.0 ? (samples < 1.0e9 ? static_cast<int> (samples) : 1000000000) : 1;
    }

    // Samples until the next update: the interval, or fewer while the remaining distance
    // would make one update move further than the largest move.
    int spacingFor (double distance) const noexcept
    {
        if (distance * (1.0 - std::exp (logDecayPerSample * interval)) <= largestMove)
            return interval;
        // The k whose fraction 1 - exp (k log decay) covers the largest move of this distance.
        const double k = std::log1p (-largestMove / distance) / logDecayPerSample;
        return k >= 1.0 ? static_cast<int> (k) : 1;
    }

    void glideStep()
    {
        const uint32_t pending = requests.load (std::memory_order_acquire);
        if (pending != seenRequests)
        {
            seenRequests = pending;
            if (! active)
                untilUpdate = 0;
            active = true;
        }
        if (! active)
            return;

        if (untilUpdate == 0)
        {
            float goals[numParameters];
            double distance = 0.0;
            for (int i = 0; i < numParameters; ++i)
            {
                goals[i] = targets[i].load (std::memory_order_relaxed);
                distance = std::max (distance, static_cast<double> (std::fabs (goals[i] - filter->parameters[i])));
            }
            untilUpdate = spacingFor (distance);
            const float fraction = static_cast<float> (1.0 - std::exp (logDecayPerSample * untilUpdate));

            bool settled = true;
            for (int i = 0; i < numParameters; ++i)
            {
                const float target = goals[i];
                const float previous = filter->parameters[i];
                const float v = fraction * target + (1.0f - fraction) * previous;
                filter->setParameter (i, v, false);
                // A value that no longer moves sits on the float grid point nearest its
                // target; far from zero that can lie beyond the threshold.
                if (! (std::fabs (v - target) <= threshold) && v != previous)
                    settled = false;
            }
            // The glide ends on its targets, not up to the threshold short of them: a knob
            // then plays the same whatever path it took, and setting it again to the value
            // it holds (a restored session, a program pushed again) changes nothing.
            if (settled)
                for (int i = 0; i < numParameters; ++i)
                    filter->setParameter (i, goals[i], false);
            filter->computeAnalogPrototype();
            // A target set during this update keeps the glide going.
            if (settled && requests.load (std::memory_order_acquire) == seenRequests)
                active = false;
        }

        --untilUpdate;
        ++counter;
    }

    std::unique_ptr<PIIR> filter;
    bool active = false; // owned by the processing thread
    uint64_t counter = 0;
    int untilUpdate = 0;
    int interval = 1;
    double logDecayPerSample = 0.0;
    float threshold = 0.001f;
    alignas (16) std::atomic<float> targets[targetCapacity] {};
    // Bumped by every accepted setParameter; the processing thread notes how many it has seen.
    std::atomic<uint32_t> requests { 0 };
    uint32_t seenRequests = 0;
};

} // namespace Tavrin
