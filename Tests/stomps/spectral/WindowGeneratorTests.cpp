/*
 * Checks the window generator against formulas written out separately here. The first test
 * compares kinds 0 to 15 with closedForm at several lengths, and closedForm leans on besselI0 for
 * one of them. The other tests pin what a tolerance of 1e-9 would miss: bit-exact symmetry, exact
 * peaks, length one, buffers left alone for unknown kinds, and the gain and centring of scaled
 * windows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "stomps/spectral/WindowGenerator.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

constexpr double pi = 3.141592653589793;

double besselI0 (double z)
{
    // By the integral I0(z) = 1/pi int_0^pi exp(z cos t) dt (Simpson), independent of the series.
    const int steps = 2000;
    double sum = 0.0;
    for (int k = 0; k <= steps; ++k)
    {
        const double t = pi * k / steps;
        // Simpson's weights run 1, 4, 2, ..., 4, 1, which needs an even number of steps.
        const double weight = (k == 0 || k == steps) ? 1.0 : (k % 2 == 1 ? 4.0 : 2.0);
        sum += weight * std::exp (z * std::cos (t));
    }
    return sum * (pi / steps) / 3.0 / pi;
}

// The closed form of every kind at sample i of n.
double closedForm (int kind, int i, int n)
{
    // M is zero for n = 1, so these formulas need at least two samples.
    const double M = n - 1, x = i, t = 2.0 * pi * x / M;
    switch (kind)
    {
        case 0: return 1.0 - 2.0 * std::abs (x - M / 2) / M;
        case 1: return 0.62 - 0.48 * std::abs (x / M - 0.5) - 0.38 * std::cos (t);
        case 2: return 0.42 - 0.5 * std::cos (t) + 0.08 * std::cos (2 * t);
        case 3: return 0.42323 - 0.49755 * std::cos (t) + 0.07922 * std::cos (2 * t);
        case 4: return 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        case 5: return std::sin (pi * x / M);
        case 6:
            // The ends come to 0, but at the centre, where cos t is -1, the terms add up to 4.636:
            // this kind is not scaled to a peak of one.
            return 1.0 - 1.93 * std::cos (t) + 1.29 * std::cos (2 * t) - 0.388 * std::cos (3 * t)
                   + 0.028 * std::cos (4 * t);
        case 7: return std::exp (-2.0 * (x - M / 2) * (x - M / 2) / ((3.0 * n) * (3.0 * n)));
        case 8: return 0.54 - 0.46 * std::cos (t);
        // The cosine has period n here, not M, so it sums to zero over the window; dividing by
        // 0.54 n then makes the samples add up to about 1.006 at any length.
        case 9: return (25.0 / 46.0 - 21.0 / 46.0 * std::cos (2 * pi * x / n)) / (0.54 * n);
        case 10: return 0.5 * (1.0 - std::cos (t));
        case 11:
        {
            const double y = (x - M / 2) / (M / 2);
            return besselI0 (3 * pi * std::sqrt (std::max (0.0, 1 - y * y))) / besselI0 (3 * pi);
        }
        case 12:
        {
            const double th = (2 * x / M - 1) * pi;
            // An odd length hits the centre exactly (n = 5, i = 2 gives th = 0), where the
            // quotient would be 0/0.
            return th == 0.0 ? 1.0 : std::sin (th) / th;
        }
        case 13: return 1.0;
        case 14: return (n / 2.0 - std::abs (x - M / 2)) * 2.0 / n;
        case 15: return 1.0 - std::pow ((2 * x - M) / (M + 2), 2.0);
        default: return 0.0;
    }
}

} // namespace

TEST (WindowGenerator, EveryKindMatchesItsClosedForm)
{
    for (int kind = 0; kind < 16; ++kind)
        for (const int n : { 2, 5, 8, 64, 1001 })
        {
            // No closed form comes near -7, so a sample that was never written fails the
            // comparison.
            std::vector<double> w ((size_t)n, -7.0);
            makeWindow (w.data(), n, kind);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (w[(size_t)i], closedForm (kind, i, n), 1e-9)
                    << "kind " << kind << " n " << n << " i " << i;
        }
}

TEST (WindowGenerator, SymmetryAndEdgeValues)
{
    for (const int kind : { 2, 8, 10 })
    {
        double w[5];
        makeWindow (w, 5, kind);
        // Exact equality on purpose: mirrored samples must agree to the last bit.
        EXPECT_EQ (w[0], w[4]) << kind;
        EXPECT_EQ (w[1], w[3]) << kind;
    }
    double hann[5];
    makeWindow (hann, 5, WindowKind::Hann);
    EXPECT_EQ (hann[0], 0.0);
    EXPECT_EQ (hann[2], 1.0);
    double lanczos[7];
    makeWindow (lanczos, 7, WindowKind::Lanczos);
    EXPECT_EQ (lanczos[3], 1.0);
    // The sine of a rounded pi is about 1.2e-16, not zero, hence a tolerance at the ends.
    EXPECT_NEAR (lanczos[0], 0.0, 1e-15);
    EXPECT_NEAR (lanczos[6], 0.0, 1e-15);
    for (const int kind : { 3, 4 })
    {
        std::vector<double> w (10);
        makeWindow (w.data(), 10, kind);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (w[(size_t)i], w[(size_t)(9 - i)]);
    }
    double one = 0.0;
    // With one sample, kinds 3 and 4 must give their peak, the sum of the coefficients'
    // magnitudes; for kind 3 that lands one rounding step below 1.
    makeWindow (&one, 1, 3);
    EXPECT_EQ (one, 0.9999999999999999);
    makeWindow (&one, 1, 4);
    EXPECT_EQ (one, 1.0);
    makeWindow (&one, 1, WindowKind::Hann);
    EXPECT_TRUE (std::isfinite (one));
}

TEST (WindowGenerator, UnknownKindsLeaveTheBufferAlone)
{
    // -1 and 16 sit just outside the valid kinds.
    for (const int kind : { -1, 16, 99 })
    {
        std::vector<double> w (8, 3.0);
        makeWindow (w.data(), 8, kind);
        EXPECT_EQ (w, std::vector<double> (8, 3.0));
    }
}

TEST (WindowGenerator, ScaledWindows)
{
    // Shrunk: a 4-point window at indices 2 to 5 times sqrt 2, zeros around it.
    std::vector<double> w (8, 5.0), four (4);
    makeScaledWindow (w.data(), 8, WindowKind::Hann, 0.5f);
    makeWindow (four.data(), 4, WindowKind::Hann);
    // The root is taken in float and then widened; a double root differs by about 2e-8, far more
    // than EXPECT_DOUBLE_EQ allows.
    const double g = (double)std::sqrt (2.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ (w[(size_t)i], (i >= 2 && i < 6) ? four[(size_t)(i - 2)] * g : 0.0) << i;
    // Scale 1 is the plain window.
    std::vector<double> a (33), b (33);
    makeScaledWindow (a.data(), 33, WindowKind::Blackman, 1.0f);
    makeWindow (b.data(), 33, WindowKind::Blackman);
    EXPECT_EQ (a, b);
    // Stretched: the central part of a longer window.
    std::vector<double> c (8), wide (16);
    makeScaledWindow (c.data(), 8, WindowKind::Hann, 2.0f);
    makeWindow (wide.data(), 16, WindowKind::Hann);
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ (c[(size_t)i], wide[(size_t)(4 + i)] * (double)std::sqrt (0.5f));
    // Nonsense scales leave zeros.
    std::vector<double> d (8, 1.0);
    // Starting from ones shows that the zeros are written, whereas an unknown kind leaves the
    // buffer as it was.
    makeScaledWindow (d.data(), 8, WindowKind::Hann, 0.0f);
    EXPECT_EQ (d, std::vector<double> (8, 0.0));
    makeScaledWindow (d.data(), 8, WindowKind::Hann, std::nanf (""));
    EXPECT_EQ (d, std::vector<double> (8, 0.0));
}
