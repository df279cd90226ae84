#pragma once

#include <cstdint>

namespace Tavrin
{

// Curves that bend a control's normalised position before it is scaled into a
// parameter's real range. d is the range's taper parameter, m its break value.
struct TaperType
{
    enum Value : int32_t
    {
        None = 0,
        Convex = 1,            // d: curvature, d > 1 slow at the start
        Concave = 2,           // d: curvature, d > 1 fast at the start
        SCurve = 3,            // d: curvature of each half, steep around 0.5
        InverseSCurve = 4,     // d: curvature of each half, flat around 0.5
        Breakpoint = 5,        // d: break position (0.5 when d >= 1), m: value at the break
        InverseBreakpoint = 6, // the inverse of Breakpoint
        Stepped = 7            // d: number of steps
    };
};

// Proportion p in 0..1 to the tapered proportion; unknown types give p.
float applyTaper (int type, float p, float d, float m) noexcept;

// The inverse curve; Stepped and unknown types give y.
float inverseTaper (int type, float y, float d, float m) noexcept;

} // namespace Tavrin
