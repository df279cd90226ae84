#pragma once

#include <cmath>
#include <type_traits>

namespace Tavrin
{

// One-pole level follower: each sample covers `coefficient` of the remaining distance, so
// a step is followed to 1 - 1/e in `timeConstant` milliseconds. Rising and falling input
// use the same coefficient; owners that need separate attack and release hold two.
template <typename T>
class EnvelopeDetector
{
public:
    EnvelopeDetector (float rate, T timeConstantMs)
        : sampleRate (rate)
        , timeConstant (timeConstantMs)
        , coefficient (coefficientFor (rate, timeConstantMs))
    {
    }

    EnvelopeDetector (float rate, T timeConstantMs, T coefficientValue, T initialState)
        : sampleRate (rate)
        , timeConstant (timeConstantMs)
        , coefficient (coefficientValue)
        , state (initialState)
    {
    }

    virtual ~EnvelopeDetector() = default;

    virtual void setSampleRate (float rate)
    {
        sampleRate = rate;
        coefficient = coefficientFor (rate, timeConstant);
    }

    virtual T process (T x) { return process (state, x); }

    virtual T process (T& externalState, T x)
    {
        externalState = externalState + (x - externalState) * coefficient;
        return externalState;
    }

    virtual void processBlock (const T* input, T* output, int count)
    {
        for (int i = 0; i < count; ++i)
            output[i] = process (input[i]);
    }

    virtual void processBlockMagnitude (const T* input, T* output, int count)
    {
        for (int i = 0; i < count; ++i)
            output[i] = process (std::abs (input[i]));
    }

    virtual void feedMagnitude (const T* input, int count)
    {
        for (int i = 0; i < count; ++i)
            process (std::abs (input[i]));
    }

    virtual T processMagnitude (T x) { return process (std::abs (x)); }

    virtual void reset() { state = 0; }

    virtual void setState (T value) { state = value; }

    void setTimeConstant (T milliseconds)
    {
        timeConstant = milliseconds;
        coefficient = coefficientFor (sampleRate, milliseconds);
    }

    float getSampleRate() const noexcept { return sampleRate; }
    T getTimeConstant() const noexcept { return timeConstant; }
    T getCoefficient() const noexcept { return coefficient; }
    T getState() const noexcept { return state; }

    // 1 - exp(-1000 / (rate * ms)): in double for the double detector, in float (expf) for float.
    static T coefficientFor (float rate, T milliseconds)
    {
        if constexpr (std::is_same_v<T, float>)
            return 1.0f - std::exp (-1000.0f / (rate * milliseconds));
        else
            return (T)1 - std::exp ((T)-1000 / ((T)rate * milliseconds));
    }

protected:
    float sampleRate;
    T timeConstant;
    T coefficient;
    T state = 0;
};

// Follows rising input at once and falls back with the envelope's smoothing (meters).
template <typename T>
class PeakDetector : public EnvelopeDetector<T>
{
public:
    using EnvelopeDetector<T>::EnvelopeDetector;
    using EnvelopeDetector<T>::process;

    T process (T& externalState, T x) override
    {
        if (x > externalState)
            externalState = x;
        else
            externalState = externalState + (x - externalState) * this->coefficient;
        return externalState;
    }
};

// Keeps the largest magnitude fed since it was last cleared.
template <typename T>
class PeakHolder
{
public:
    virtual ~PeakHolder() = default;

    void feed (T x) noexcept
    {
        const T magnitude = std::abs (x);
        if (magnitude > peak)
            peak = magnitude;
    }

    void clear() noexcept { peak = 0; }
    T getPeak() const noexcept { return peak; }

    T peak = 0;
};

} // namespace Tavrin
