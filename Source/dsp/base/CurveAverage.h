#pragma once

#include <cmath>
#include <utility>

#include "dsp/base/Lanes2.h"

namespace Tavrin
{

// A nonlinear stage reads its curve averaged over the step between two inputs (the
// difference of its integral over the difference of the inputs): the products that a
// static curve would fold back from above the rate fall by the curve's own smoothing. On a
// straight stretch the average is the two-sample mean, whose fall toward high frequencies a
// first-order emphasis of the input undoes: |(1 + a - a z^-1)(1 + z^-1) / 2| = 1 to second
// order in the frequency for a (1 + a) = 1/4.
namespace CurveAverage
{
inline constexpr double emphasis = 0.20710678118654752; // (sqrt 2 - 1) / 2
// Below this step the midpoint stands in for the average (their difference is of the
// order of the curvature times the step squared).
inline constexpr double smallestStep = 1.0e-5;

// The input x emphasised against the input before it.
[[gnu::always_inline]] inline double emphasised (double x, double before) noexcept
{
    return (1.0 + emphasis) * x - emphasis * before;
}

// The curve's mean over the step from the emphasised input before to e, from its integral F
// at e; both memories move on to e. A step too short (or not a number) reads the midpoint.
template <class Value>
[[gnu::always_inline]] inline double stepMean (double e, double F, double& previous, double& previousIntegral,
                                               Value&& value) noexcept
{
    const double d = e - previous;
    const double z = std::fabs (d) > smallestStep ? (F - previousIntegral) / d : value (0.5 * (e + previous));
    previous = e;
    previousIntegral = F;
    return z;
}

// Two steps in a row (e0 then e1, integrals F0 and F1): the same means as two stepMean calls,
// their two divisions side by side, as neither step's quotient waits on the other's.
template <class Value>
[[gnu::always_inline]] inline std::pair<double, double> stepMeanPair (double e0, double F0, double e1, double F1,
                                                                      double& previous, double& previousIntegral,
                                                                      Value&& value) noexcept
{
    const double d0 = e0 - previous, d1 = e1 - e0;
    const Lanes2 q = Lanes2::of (F0 - previousIntegral, F1 - F0) / Lanes2::of (d0, d1);
    const double z0 = std::fabs (d0) > smallestStep ? q.lo() : value (0.5 * (e0 + previous));
    const double z1 = std::fabs (d1) > smallestStep ? q.hi() : value (0.5 * (e1 + e0));
    previous = e1;
    previousIntegral = F1;
    return { z0, z1 };
}

// The curve's mean over the step to the emphasised x, from its integral and value; the three
// memories move on to x.
template <class Integral, class Value>
[[gnu::always_inline]] inline double mean (double x, double& previousInput, double& previous, double& previousIntegral,
                                           Integral&& integral, Value&& value) noexcept
{
    const double e = emphasised (x, previousInput);
    previousInput = x;
    return stepMean (e, integral (e), previous, previousIntegral, value);
}

// Two inputs in a row, the same as two mean calls: the second step's mean does not wait on the
// first's division.
template <class Integral, class Value>
[[gnu::always_inline]] inline std::pair<double, double> meanPair (double x0, double x1, double& previousInput,
                                                                  double& previous, double& previousIntegral,
                                                                  Integral&& integral, Value&& value) noexcept
{
    const double e0 = emphasised (x0, previousInput), e1 = emphasised (x1, x0);
    previousInput = x1;
    const double F0 = integral (e0);
    return stepMeanPair (e0, F0, e1, integral (e1), previous, previousIntegral, value);
}
} // namespace CurveAverage

} // namespace Tavrin
