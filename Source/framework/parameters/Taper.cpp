/*
 * Evaluates the taper curves and their inverses on proportions in 0..1. The curves are built in
 * pairs that undo each other, so inverseTaper mostly calls the partner of the function applyTaper
 * uses; a change to one of a pair must be matched in the other.
 */
#include "framework/parameters/Taper.h"

#include <cmath>

namespace Tavrin
{

namespace
{

// For d > 0 the divisor stays positive over 0..1, and d = 1 gives a straight line. With d = 3,
// convex turns 0.5 into 0.5 / 2 = 0.25, and concave turns 0.25 back into 0.75 / 1.5 = 0.5.
float convex (float p, float d) noexcept { return p / (d - (d - 1.0f) * p); }
float concave (float p, float d) noexcept { return d * p / ((d - 1.0f) * p + 1.0f); }

// Each half is a scaled curve, and both meet at 0.5. With d = 3, 0.25 becomes 0.5 * convex(0.5) =
// 0.125.
float sCurve (float p, float d) noexcept
{
    if (p < 0.5f)
        return 0.5f * convex (2.0f * p, d);
    return 0.5f * (1.0f + concave (2.0f * p - 1.0f, d));
}

float inverseSCurve (float p, float d) noexcept
{
    if (p < 0.5f)
        return 0.5f * concave (2.0f * p, d);
    return 0.5f * (1.0f + convex (2.0f * p - 1.0f, d));
}

float breakPosition (float d) noexcept { return d >= 1.0f ? 0.5f : d; }
// These values would divide by zero in one direction or the other. Both directions share the test
// and then return p, so they remain inverses; e is never 1, because breakPosition turns that into
// 0.5.
bool breakIsDegenerate (float e, float m) noexcept { return e == 0.0f || m == 0.0f || m == 1.0f; }

// Two straight segments through (0, 0), (e, m) and (1, 1).
float breakpoint (float p, float d, float m) noexcept
{
    const float e = breakPosition (d);
    if (breakIsDegenerate (e, m))
        return p;
    if (p <= e)
        return p / e * m;
    // With e = 0.25 and m = 0.5, p = 0.625 gives 0.375 * -0.5 / -0.75 + 0.5 = 0.75.
    return (p - e) * (m - 1.0f) / (e - 1.0f) + m;
}

// Two straight segments through (0, 0), (m, e) and (1, 1).
float inverseBreakpoint (float p, float d, float m) noexcept
{
    const float e = breakPosition (d);
    if (breakIsDegenerate (e, m))
        return p;
    if (p <= m)
        return e * p / m;
    return ((e - 1.0f) * p + m - e) / (m - 1.0f);
}

// The centre of the step that holds p; p = 1 falls in the last step.
float stepped (float p, float d) noexcept
{
    const double n = std::nearbyint (static_cast<double> (d));
    auto k = static_cast<long long> (static_cast<double> (p) * n);
    if (static_cast<double> (k) >= n)
        --k;
    const float step = 1.0f / static_cast<float> (n);
    return static_cast<float> (k) * step + 0.5f * step;
}

} // namespace

float applyTaper (int type, float p, float d, float m) noexcept
{
    switch (type)
    {
        case TaperType::Convex: return convex (p, d);
        case TaperType::Concave: return concave (p, d);
        case TaperType::SCurve: return sCurve (p, d);
        case TaperType::InverseSCurve: return inverseSCurve (p, d);
        case TaperType::Breakpoint: return breakpoint (p, d, m);
        case TaperType::InverseBreakpoint: return inverseBreakpoint (p, d, m);
        case TaperType::Stepped: return stepped (p, d);
        default: return p;
    }
}

float inverseTaper (int type, float y, float d, float m) noexcept
{
    switch (type)
    {
        case TaperType::Convex: return concave (y, d);
        case TaperType::Concave: return convex (y, d);
        case TaperType::SCurve: return inverseSCurve (y, d);
        case TaperType::InverseSCurve: return sCurve (y, d);
        case TaperType::Breakpoint: return inverseBreakpoint (y, d, m);
        case TaperType::InverseBreakpoint: return breakpoint (y, d, m);
        // A step's centre needs no inverse: applyTaper maps it to itself.
        default: return y;
    }
}

} // namespace Tavrin
