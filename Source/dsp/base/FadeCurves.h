#pragma once

#include <cstdint>

namespace Tavrin
{

// The blend curves of the crossfaders: f(x) runs from 0 to 1 as the fade position x goes
// from 0 to 1 (the staircase stops at 8.5/9). Gains are (1 - f) and f, so the two sum to 1.
struct FadeCurve
{
    enum Value : int32_t
    {
        Linear = 0,
        SlowStart = 1,     // g1(x) = x / (9 - 8x)
        FastStart = 2,     // g2(x) = 9x / (8x + 1)
        SCurve = 3,        // g1 on the first half, g2 on the second
        InverseSCurve = 4, // g2 on the first half, g1 on the second
        LateRise = 5,      // 0.2x up to 0.5, then steep
        EarlyRise = 6,     // 5x up to 0.1, then gentle
        Staircase = 7      // nine steps (k + 0.5) / 9
    };
};

// f(x) of one curve, x in 0..1.
template <int Curve>
inline float fadeCurveValueOf (float x) noexcept
{
    const auto slow = [] (float t) { return t / (9.0f - 8.0f * t); };
    const auto fast = [] (float t) { return 9.0f * t / (8.0f * t + 1.0f); };

    if constexpr (Curve == FadeCurve::SlowStart)
        return slow (x);
    else if constexpr (Curve == FadeCurve::FastStart)
        return fast (x);
    else if constexpr (Curve == FadeCurve::SCurve)
        return x < 0.5f ? 0.5f * slow (2.0f * x) : 0.5f * (1.0f + fast (2.0f * x - 1.0f));
    else if constexpr (Curve == FadeCurve::InverseSCurve)
        return x < 0.5f ? 0.5f * fast (2.0f * x) : 0.5f * (1.0f + slow (2.0f * x - 1.0f));
    else if constexpr (Curve == FadeCurve::LateRise)
        return x <= 0.5f ? 0.2f * x : 0.1f + 1.8f * (x - 0.5f);
    else if constexpr (Curve == FadeCurve::EarlyRise)
        return x <= 0.1f ? 5.0f * x : (0.4f + 0.5f * x) / 0.9f;
    else if constexpr (Curve == FadeCurve::Staircase)
    {
        const int k = static_cast<int> (9.0f * x);
        return (static_cast<float> (k > 8 ? 8 : k) + 0.5f) / 9.0f;
    }
    else
        return x; // Linear, and any other number
}

template <int Curve>
struct FadeCurveFunction
{
    float operator() (float x) const noexcept { return fadeCurveValueOf<Curve> (x); }
};

// Calls body with the function object of the curve, so that a per-sample loop inside body
// is compiled once per curve instead of switching on every sample.
template <class Body>
inline decltype (auto) withFadeCurve (int curve, Body&& body)
{
    switch (curve)
    {
        case FadeCurve::SlowStart: return body (FadeCurveFunction<FadeCurve::SlowStart> {});
        case FadeCurve::FastStart: return body (FadeCurveFunction<FadeCurve::FastStart> {});
        case FadeCurve::SCurve: return body (FadeCurveFunction<FadeCurve::SCurve> {});
        case FadeCurve::InverseSCurve: return body (FadeCurveFunction<FadeCurve::InverseSCurve> {});
        case FadeCurve::LateRise: return body (FadeCurveFunction<FadeCurve::LateRise> {});
        case FadeCurve::EarlyRise: return body (FadeCurveFunction<FadeCurve::EarlyRise> {});
        case FadeCurve::Staircase: return body (FadeCurveFunction<FadeCurve::Staircase> {});
        default: return body (FadeCurveFunction<FadeCurve::Linear> {});
    }
}

inline float fadeCurveValue (int curve, float x) noexcept
{
    return withFadeCurve (curve, [x] (auto f) { return f (x); });
}

// One sample of a fade: (1 - f) * from + f * to at position x (held at 1 past the end).
template <typename T, class Curve>
inline T fadeSample (T from, T to, Curve curve, float x) noexcept
{
    const float f = curve (x < 1.0f ? x : 1.0f);
    return static_cast<T> ((1.0f - f) * from + f * to);
}

// Blends output towards other over n samples, from position start by step per sample.
// Returns the position after the last sample.
template <typename T>
inline float applyFadeCurve (T* output, const T* other, int n, int curve, float step, float start) noexcept
{
    return withFadeCurve (curve,
                          [=] (auto f)
                          {
                              float x = start;
                              for (int i = 0; i < n; ++i)
                              {
                                  output[i] = fadeSample (output[i], other[i], f, x);
                                  x += step;
                              }
                              return x;
                          });
}

} // namespace Tavrin
