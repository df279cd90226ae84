#pragma once

#include <cmath>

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
} // namespace CurveAverage

} // namespace Tavrin
