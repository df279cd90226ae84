/*
 * Evaluates the first and second antiderivatives of tanh in double precision, and fast
 * single-precision exp and log from tables. The second antiderivative goes through a dilogarithm,
 * whose argument is first mapped into 0 to 1/2, where one rational fit serves every x. The fast
 * functions split a float into exponent and mantissa bits, look up the mantissa part and correct
 * linearly for the rest. Each table is filled on first use, inside a static initialiser that C++
 * runs once even with several threads.
 */
#include "TanhAntiderivatives.h"

#include <cmath>
#include <cstring>

namespace Tavrin
{

namespace
{
constexpr double ln2 = 0.69314718056;
constexpr double pi2Over6 = 1.6449340668482264;

// Numerator of the fit: y P(y) / Q(y) stands for Li2(y), with y from 0 to 1/2.
double rationalP (double y)
{
    return 1.0
           + y
                 * (-2.6883926818565422
                    + y
                          * (2.647722269947311
                             + y * (-1.1538559607887415 + y * (0.20886077795020608 + y * -0.010859777134152463))));
}

double rationalQ (double y)
{
    return 1.0
           + y
                 * (-2.9383926818565635
                    + y
                          * (3.2712093293018634
                             + y
                                   * (-1.707670217395429
                                      + y
                                            * (0.41596017228400606
                                               + y * (-0.039801343754084485 + y * 0.0008274366897446666)))));
}
} // namespace

double logCosh (double x) noexcept
{
    // cosh itself overflows a double near |x| = 710; this form gives about 999.307 for x = 1000.
    const double a = std::fabs (x);
    return a + std::log1p (std::exp (-2.0 * a)) - ln2;
}

double dilogOfMinusExpMinus2x (double x) noexcept
{
    if (x >= 0.0)
    {
        // u = e^-2x <= 1
        const double u = std::exp (-2.0 * x);
        // Landen's identity, Li2(-u) = -Li2(u / (1 + u)) - ln(1 + u)^2 / 2, keeps y at or below
        // 1/2.
        const double y = u / (1.0 + u);
        const double l = std::log1p (u);
        return -y * rationalP (y) / rationalQ (y) - 0.5 * l * l;
    }
    // u > 1: ln(1 + u) = -2x + ln(1 + e^2x), y = 1 / (1 + u) = e^2x / (1 + e^2x)
    const double e = std::exp (2.0 * x);
    const double y = e / (1.0 + e);
    const double l = -2.0 * x + std::log1p (e);
    // The inversion formula joined with Landen's identity. The terms in l reduce to ln(1 + e)^2 /
    // 2 - 2x^2, so u itself is never formed.
    return y * rationalP (y) / rationalQ (y) + 0.5 * l * l + 2.0 * x * l - pi2Over6;
}

double logCoshIntegral (double x) noexcept
{
    // At x = 0 the dilogarithm is Li2(-1), half of which is about -0.41123; the added constant
    // cancels it.
    return 0.5 * (dilogOfMinusExpMinus2x (x) - (1.38629436112 - x) * x) + 0.4112335167120566;
}

const FastExpTable& fastExpTable() noexcept
{
    static const FastExpTable table = []
    {
        FastExpTable t {};
        for (int k = 0; k < 1024; ++k)
        {
            const float v = static_cast<float> (std::exp2 (k / 1024.0));
            uint32_t bits;
            std::memcpy (&bits, &v, sizeof bits);
            // Keeps only the fraction bits of 2^(k/1024), which lies in [1, 2); fastExp supplies
            // the exponent.
            t.mantissa[k] = bits & 0x7FFFFFu;
        }
        return t;
    }();
    return table;
}

const FastLogTable& fastLogTable() noexcept
{
    static const FastLogTable table = []
    {
        FastLogTable t {};
        for (int k = 0; k < 2048; ++k)
        {
            const double m = 1.0 + k / 2048.0;
            t.intercept[k] = static_cast<float> (std::log (m));
            // The slope is per unit of the low 12 mantissa bits. It is the chord across the
            // segment, except in the last one, which takes the tangent at its start.
            t.slope[k] = k < 2047 ? static_cast<float> (
                             (std::log (m + std::ldexp (1.0, -11) - std::ldexp (1.0, -24)) - std::log (m)) / 4095.5)
                                  : static_cast<float> (1.0 / ((1.0 + 2047.0 / 2048.0) * std::ldexp (1.0, 23)));
        }
        return t;
    }();
    return table;
}

float fastExp (float v) noexcept
{
    const auto& t = fastExpTable();
    v = v < FastExpTable::lowerClamp ? FastExpTable::lowerClamp
                                     : (v > FastExpTable::upperClamp ? FastExpTable::upperClamp : v);
    // Nearest step of ln 2 / 1024. For v = 1, n is 1477: 1477 >> 10 gives exponent 1, 1477 & 1023
    // gives entry 453, so p is about 2.7177; r is about 0.000216 and the result about 2.7183.
    const int32_t n = static_cast<int32_t> (std::lrintf (v * FastExpTable::scale));
    const float r = v - static_cast<float> (n) * FastExpTable::step;
    // The clamp keeps the exponent field in range: it is 253 at v = 88 and 0 at v = -88. A
    // negative n still indexes correctly, as -1 & 1023 is 1023 with exponent -1.
    const uint32_t bits = ((static_cast<uint32_t> (n) << 13) & 0xFF800000u) + 0x3F800000u + t.mantissa[n & 1023];
    float p;
    std::memcpy (&p, &bits, sizeof p);
    return (r + 1.0f) * p;
}

float fastLog (float w) noexcept
{
    const auto& t = fastLogTable();
    uint32_t bits;
    std::memcpy (&bits, &w, sizeof bits);
    // Expects a positive normal w, since the sign bit is ignored. For w = 3 the exponent part
    // gives 0.6931, segment 1024 gives ln 1.5 = 0.4055 and low is 0, which sums to 1.0986.
    const uint32_t segment = (bits >> 12) & 2047u;
    const uint32_t low = bits & 4095u;
    const int32_t exponent = static_cast<int32_t> (bits & 0x7F800000u) - (127 << 23);
    return static_cast<float> (exponent) * FastLogTable::exponentScale + t.intercept[segment]
           + static_cast<float> (low) * t.slope[segment];
}

} // namespace Tavrin
