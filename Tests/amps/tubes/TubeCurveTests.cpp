#include "amps/tubes/TubeCurveModels.h"
#include "amps/tubes/TubeCurveTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using namespace Tavrin;

namespace
{

double grid (const TubeCurves::CurveConstants& c, int i) { return c.start + 0.1 * i; }

} // namespace

// Every curve of the amps: 44 preamp curves and 10 power-tube curves, about 110,000 points.
TEST (TubeCurves, AllFiftyFourCurvesAreBuiltOnTheirGrids)
{
    const TubeCurves::Lease lease;
    ASSERT_EQ (TubeCurves::count(), 54);
    long total = 0;
    for (int k = 0; k < TubeCurves::count(); ++k)
    {
        const char* name = TubeCurves::nameOf (k);
        const auto& c = *TubeCurves::find (name);
        const auto& t = TubeCurves::get (name);
        SCOPED_TRACE (name);
        ASSERT_EQ (t.size(), c.points);
        EXPECT_DOUBLE_EQ (t.start(), c.start);
        // The last grid point sits at the end the design names (a hair off in the bounds).
        EXPECT_NEAR (t.end(), c.start + 0.1 * (c.points - 1), 1e-9);
        total += t.size();

        // The cubics are exact at the grid points, continuous from segment to segment, and
        // finite everywhere.
        for (int i = 0; i + 1 < t.size(); ++i)
        {
            const auto& q = t.quad (i);
            const double end = q.c0 + q.c1 + q.c2 + q.c3;
            ASSERT_TRUE (std::isfinite (end));
            ASSERT_NEAR (end, t.quad (i + 1).c0, 1e-9 * (1.0 + std::fabs (end)));
        }
        // The last quad holds the end value, not 0 V.
        EXPECT_EQ (t.quad (t.size() - 1).c1, 0.0);
        EXPECT_NEAR (t.quad (t.size() - 1).c0,
                     t.quad (t.size() - 2).c0 + t.quad (t.size() - 2).c1 + t.quad (t.size() - 2).c2
                         + t.quad (t.size() - 2).c3,
                     1e-9 * (1.0 + std::fabs (t.quad (t.size() - 1).c0)));

        // The curve meets the design's outside values at both interval bounds, so the straight
        // continuations join it without a jump.
        const double span = std::max (std::fabs (c.lowerValue), std::fabs (c.upperValue));
        EXPECT_NEAR (t.evaluate (c.lower + 1e-9), c.lowerValue, 1e-6 * span + 1e-12);
        EXPECT_NEAR (t.evaluate (c.upper - 1e-9), c.upperValue, 1e-6 * span + 1e-12);
    }
    EXPECT_GT (total, 100000);
}

// The tables the amps read come from values the build tabulated; they are the very tables the
// model gives when it is solved here, bit for bit, in every cubic and running integral.
TEST (TubeCurves, TabulatedTablesAreTheModelsBitForBit)
{
    const TubeCurves::Lease lease;
    const auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    for (int k = 0; k < TubeCurves::count(); ++k)
    {
        const char* name = TubeCurves::nameOf (k);
        SCOPED_TRACE (name);
        const TubeCurveTable solved (*TubeCurves::find (name));
        const TubeCurveTable& tabulated = TubeCurves::get (name);
        ASSERT_EQ (tabulated.size(), solved.size());
        for (int i = 0; i < solved.size(); ++i)
        {
            const auto &a = solved.quad (i), &b = tabulated.quad (i);
            ASSERT_TRUE (same (a.c0, b.c0) && same (a.c1, b.c1) && same (a.c2, b.c2) && same (a.c3, b.c3)
                         && same (solved.gridPoint (i), tabulated.gridPoint (i)))
                << "segment " << i;
            const double x = solved.gridPoint (i) + 0.05;
            ASSERT_TRUE (same (solved.integrate (x), tabulated.integrate (x))) << "segment " << i;
        }
    }
}

// The lookup truncates (x + s) r and reads quad i at t = (x - x[i]) r; an input that is not a
// number, or one far outside, still reads a quad inside the table.
TEST (TubeCurves, LookupIndexAndTableBounds)
{
    const TubeCurves::Lease lease;
    const auto& c = *TubeCurves::find ("UberE");
    const auto& t = TubeCurves::get ("UberE");
    EXPECT_DOUBLE_EQ (t.getOffset(), 383.000000000019);
    EXPECT_DOUBLE_EQ (t.getScale(), 9.999999999998);
    const double x = 382.95;
    const int i = static_cast<int> ((x + 383.000000000019) * 9.999999999998);
    EXPECT_EQ (i, 7659);
    const auto& q = t.quad (i);
    const double tt = (x - grid (c, i)) * 9.999999999998;
    EXPECT_DOUBLE_EQ (t.evaluate (x), ((q.c3 * tt + q.c2) * tt + q.c1) * tt + q.c0);

    for (const char* name : { "UberA", "Pv5150F", "PowerKT88B" })
    {
        const auto& table = TubeCurves::get (name);
        for (double v : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1e300, -1e300 })
            (void)table.evaluate (v); // must stay inside the table (ASan checks the reads)
        // Beyond the last grid point the lookup holds the end value.
        EXPECT_EQ (table.evaluate (1e300), table.quad (table.size() - 1).c0);
    }
}

// The published orientation values of the first Uber stage's current curve, against ours (a
// fitted Koren triode on the stage's load line).
TEST (TubeCurves, UberCurvesFollowThePublishedShape)
{
    const TubeCurves::Lease lease;
    const auto& a = TubeCurves::get ("UberA");
    struct Point
    {
        double u, design, tolerance;
    };
    for (const Point& p :
         { Point { -3.8, 0.0, 1e-12 }, Point { -3.0, 0.000168824, 0.35 }, Point { 0.0, 0.00145939, 0.2 },
           Point { 2.5, 0.00198, 0.12 }, Point { 50.0, 0.00064778, 0.12 }, Point { 72.5, 0.0, 1e-5 } })
    {
        const double v = a.evaluate (p.u + (p.u <= -3.8 ? 1e-12 : 0.0));
        if (p.design == 0.0)
            EXPECT_NEAR (v, 0.0, p.tolerance) << p.u;
        else
            EXPECT_NEAR (v, p.design, p.tolerance * p.design) << p.u;
    }
    // The largest current lies just above 0 V of grid and the curve falls almost linearly after.
    EXPECT_GT (a.evaluate (2.0), a.evaluate (0.0));
    EXPECT_GT (a.evaluate (20.0), a.evaluate (40.0));

    const auto& d = TubeCurves::get ("UberD");
    for (const Point& p : { Point { -3.8, 268.924, 1e-4 }, Point { -1.0, 216.175, 0.02 },
                            Point { 0.0, 180.79780366566303, 1e-9 }, Point { 1.5, 124.688, 0.03 } })
        EXPECT_NEAR (d.evaluate (p.u + 1e-12), p.design, p.tolerance * p.design) << p.u;
}

// Power curves: 405 V at cut-off, falling to a few volts at saturation.
TEST (TubeCurves, PowerCurvesRunFromCutOffToSaturation)
{
    const TubeCurves::Lease lease;
    for (const char* name : { "PowerEL34A", "PowerEL34B", "Power6L6A", "Power6L6B", "PowerKT88A", "PowerKT88B",
                              "PowerKT77A", "PowerKT77B", "PowerEL84A", "PowerEL84B" })
    {
        SCOPED_TRACE (name);
        const auto& c = *TubeCurves::find (name);
        const auto& t = TubeCurves::get (name);
        EXPECT_NEAR (t.evaluate (c.start + 1e-9), 405.0, 1e-6);
        const double last = t.evaluate (c.upper - 1e-9);
        EXPECT_GT (last, 1.0);
        EXPECT_LT (last, 10.0);
        // Falling all the way.
        for (double x = c.start; x + 1.0 < c.upper; x += 1.0)
            ASSERT_GE (t.evaluate (x) + 1e-9, t.evaluate (x + 1.0)) << x;
    }
}

namespace
{
// Every byte of a table's cubics and running integrals.
uint64_t hashOf (const TubeCurveTable& t)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h] (double v)
    {
        unsigned char b[sizeof v];
        std::memcpy (b, &v, sizeof v);
        for (unsigned char c : b)
            h = (h ^ c) * 1099511628211ull;
    };
    for (int i = 0; i < t.size(); ++i)
    {
        const auto& q = t.quad (i);
        for (double v : { t.gridPoint (i), q.c0, q.c1, q.c2, q.c3, t.integrate (t.gridPoint (i)) })
            mix (v);
    }
    return h;
}

std::vector<uint64_t> hashesOfAll()
{
    std::vector<uint64_t> hashes;
    for (int k = 0; k < TubeCurves::count(); ++k)
        hashes.push_back (hashOf (TubeCurves::get (TubeCurves::nameOf (k))));
    return hashes;
}
} // namespace

// Built once, the same table for every caller, also when several threads ask first.
TEST (TubeCurves, BuiltOnceAcrossThreads)
{
    const TubeCurves::Lease lease;
    std::vector<const TubeCurveTable*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &TubeCurves::get ("PowerKT88A"); });
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ (p, seen[0]);
    EXPECT_EQ (&TubeCurves::get ("PowerKT88A"), seen[0]);
    EXPECT_EQ (TubeCurves::find ("NoSuchCurve"), nullptr);
}

// Let go when the last lease ends, on whichever thread, and built again the same to the bit.
TEST (TubeCurves, LetGoWithTheLastLeaseAndBuiltAgainTheSame)
{
    ASSERT_EQ (TubeCurves::heldCount(), 0);
    auto first = std::make_unique<TubeCurves::Lease>();
    const auto hashes = hashesOfAll();
    EXPECT_EQ (TubeCurves::heldCount(), TubeCurves::count());
    // A copy is a lease of its own: the tables stay while it lives.
    auto copy = std::make_unique<TubeCurves::Lease> (*first);
    first.reset();
    EXPECT_EQ (TubeCurves::heldCount(), TubeCurves::count());
    std::thread ([&] { copy.reset(); }).join();
    EXPECT_EQ (TubeCurves::heldCount(), 0);

    // Leases made and ended on four threads at once, each reading every table.
    std::atomic<int> different { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&]
            {
                for (int round = 0; round < 5; ++round)
                {
                    const TubeCurves::Lease lease;
                    different += hashesOfAll() == hashes ? 0 : 1;
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (different.load(), 0);
    EXPECT_EQ (TubeCurves::heldCount(), 0);
}

// The exact integrals of the cubics, from the table's start and between two points, match a
// fine quadrature of the lookup: within one segment, across a boundary, far apart, backward.
TEST (TubeCurves, IntegralsMatchTheLookup)
{
    const TubeCurves::Lease lease;
    const struct
    {
        const char* curve;
        double a, b;
    } cases[] = { { "UberA", -1.03, -1.01 },    { "UberA", -1.02, -0.97 },   { "UberA", -3.5, 40.0 },
                  { "UberA", 10.0, -2.0 },      { "Pv5150F", -50.0, 300.0 }, { "Pv5150F", 0.049, 0.051 },
                  { "Power6L6A", -200.0, 0.0 }, { "UberE", -100.0, 100.0 } };
    for (const auto& c : cases)
    {
        const TubeCurveTable& t = TubeCurves::get (c.curve);
        // Simpson's rule on the cubics, 64 panels per grid step: exact but for rounding.
        const int n = 2 * static_cast<int> (std::ceil (std::fabs (c.b - c.a) * 10.0 * 32.0) + 1);
        const double h = (c.b - c.a) / n;
        double sum = t.evaluate (c.a) + t.evaluate (c.b);
        for (int i = 1; i < n; ++i)
            sum += (i % 2 == 1 ? 4.0 : 2.0) * t.evaluate (c.a + i * h);
        const double expected = sum * h / 3.0;
        const double scale = std::max (1.0, std::fabs (expected));
        EXPECT_NEAR (t.integrateBetween (c.a, c.b), expected, 1e-6 * scale) << c.curve << " " << c.a << " " << c.b;
        EXPECT_NEAR (t.integrate (c.b) - t.integrate (c.a), expected, 1e-6 * scale) << c.curve << " " << c.a;
    }
}
