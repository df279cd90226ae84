#pragma once

#include <cstdint>

namespace Tavrin
{

// ln cosh x, the antiderivative of tanh, in its overflow-free even form.
double logCosh (double x) noexcept;
// The antiderivative of logCosh with value 0 at 0, through the dilogarithm.
double logCoshIntegral (double x) noexcept;
// Li2(-u) for u = e^(-2x) > 0, given x (so that huge u never overflows).
double dilogOfMinusExpMinus2x (double x) noexcept;

// The tables behind the single-precision exponential and logarithm of the first-order
// anti-aliased tanh; built once, read-only afterwards.
struct FastExpTable
{
    static constexpr float lowerClamp = -88.0f;
    static constexpr float upperClamp = 88.0f;
    static constexpr float scale = 1477.3197f;  // 1024 / ln 2
    static constexpr float step = 0.000676902f; // ln 2 / 1024
    uint32_t mantissa[1024];
};
struct FastLogTable
{
    static constexpr float exponentScale = 8.262958e-8f; // ln 2 / 2^23
    float intercept[2048];
    float slope[2048];
};

const FastExpTable& fastExpTable() noexcept;
const FastLogTable& fastLogTable() noexcept;

float fastExp (float v) noexcept;
float fastLog (float w) noexcept;

} // namespace Tavrin
