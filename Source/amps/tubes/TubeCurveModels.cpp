/*
 * Computes the static curve of a tube stage by finding the current at which the tube law and its
 * load resistor agree. rawValue picks the circuit from the curve's kind, works out the grid
 * voltage where the grid conducts, and hands the balance equation to solveIncreasing. curveValue
 * then corrects the result to meet the design's values at both bounds. TubeCurveTable applies the
 * same correction on its own to sampled rawValue results, so the two must change together.
 */
#include "amps/tubes/TubeCurveModels.h"

#include <algorithm>
#include <cmath>

namespace Tavrin::TubeCurves
{

namespace
{

// The triode family of every preamp curve (Koren's 12AX7 exponent and plate terms; mu and
// kg1 are fitted per curve).
constexpr double triodeX = 1.4;
constexpr double triodeKp = 400.0;
constexpr double triodeKvb = 300.0;

// The preamp stages' grid-current law (A/V^2), knee at 5 V.
constexpr double gridK = 2.152147111422227e-4;

struct Pentode
{
    // x is the exponent, kg1 divides the current, kp sets how sharp the cutoff is, and kvb is the
    // plate voltage at which the arctangent reaches pi/4.
    double mu, x, kg1, kp, kvb;
};

// The row order is the tube index, and the clamp in korenPentode must grow with the table.
constexpr Pentode pentodes[] = {
    { 11.0, 1.35, 650.0, 60.0, 24.0 },  // EL34
    { 8.7, 1.35, 1460.0, 48.0, 12.0 },  // 6L6
    { 8.8, 1.35, 730.0, 32.0, 16.0 },   // KT88
    { 10.5, 1.35, 700.0, 55.0, 20.0 },  // KT77
    { 19.0, 1.35, 600.0, 200.0, 40.0 }, // EL84
};

// Above 40 the missing term is below the precision of a double, and returning z keeps exp from
// overflowing.
double softplus (double z) noexcept { return z > 40.0 ? z : std::log1p (std::exp (z)); }

// The root of h, increasing on [lo, hi]: Illinois steps, as the fitting tool takes them.
template <class H>
double solveIncreasing (H&& h, double lo, double hi) noexcept
{
    double flo = h (lo), fhi = h (hi);
    // A root outside the interval yields the nearer bound. For a load line this is the cut-off
    // tube, which draws no current and returns 0.
    if (flo >= 0.0)
        return lo;
    if (fhi <= 0.0)
        return hi;
    int side = 0;
    for (int k = 0; k < 200; ++k)
    {
        double m = (lo * fhi - hi * flo) / (fhi - flo);
        // The negated test also catches a secant point that is not a number and falls back to
        // bisection.
        if (! (lo < m && m < hi))
            m = 0.5 * (lo + hi);
        const double fm = h (m);
        if (fm == 0.0 || hi - lo <= 1e-16 * std::max (1.0, std::fabs (hi)))
            return m;
        if (fm < 0.0)
        {
            lo = m;
            flo = fm;
            // When the same end moves twice running, the value kept for the other end is halved.
            // This pulls the next secant towards that end, which could otherwise stay put and slow
            // the search.
            if (side == -1)
                fhi *= 0.5;
            side = -1;
        }
        else
        {
            hi = m;
            fhi = fm;
            if (side == 1)
                flo *= 0.5;
            side = 1;
        }
        if (std::fabs (hi - lo) <= 1e-15 * std::max (std::fabs (hi), 1e-300))
            break;
    }
    return 0.5 * (lo + hi);
}

double loadLineCurrent (double u, double vb, double rl, double mu, double kg1) noexcept
{
    // At vb / rl the whole supply drops across the load and the tube gets no plate voltage, so the
    // root lies between 0 and that current.
    return solveIncreasing ([=] (double i) { return i - korenTriode (u, vb - rl * i, mu, kg1); }, 0.0, vb / rl);
}

// Grid-to-cathode voltage of a grid fed from x through gs, with the stages' grid law.
double gridNode (double x, double gs) noexcept
{
    if (! (x > 0.0))
        return x;
    // The positive root of gridK * u * u = gs * (x - u), where grid current equals feed current.
    // With gs at 1e-5 S, 1 V at x leaves about 0.19 V on the grid.
    double u = (std::sqrt (gs * gs + 4.0 * gridK * gs * x) - gs) / (2.0 * gridK);
    // From 5 V up the square law continues along its tangent, so the current there is gridK * (10
    // u - 25) and the equation becomes linear.
    if (u >= 5.0)
        u = (gs * x + 25.0 * gridK) / (10.0 * gridK + gs);
    return u;
}

} // namespace

double korenTriode (double vgk, double vpk, double mu, double kg1) noexcept
{
    if (! (vpk > 0.0))
        return 0.0;
    const double e1 = vpk / triodeKp * softplus (triodeKp * (1.0 / mu + vgk / std::sqrt (triodeKvb + vpk * vpk)));
    return e1 > 0.0 ? 2.0 * std::pow (e1, triodeX) / kg1 : 0.0;
}

double korenPentode (int tube, double vg1, double vg2, double vp) noexcept
{
    const Pentode& p = pentodes[std::clamp (tube, 0, 4)];
    if (! (vp > 0.0))
        return 0.0;
    const double e1 = vg2 / p.kp * softplus (p.kp * (1.0 / p.mu + vg1 / vg2));
    return e1 > 0.0 ? 2.0 * std::pow (e1, p.x) / p.kg1 * std::atan (vp / p.kvb) : 0.0;
}

double rawValue (const CurveConstants& c, double x) noexcept
{
    switch (c.kind)
    {
        case CurveKind::current:
        case CurveKind::plate:
        {
            // The loss to the grid is taken off after the solve: with alpha 0.1 and x at 2 V the
            // current is scaled by 0.8, and it never falls below 0.
            const double i =
                loadLineCurrent (x, c.vb, c.rl, c.mu, c.kg1) * std::max (0.0, 1.0 - c.alpha * std::max (0.0, x));
            return c.kind == CurveKind::current ? i : c.vb - c.rl * i;
        }
        case CurveKind::inverting:
        {
            if (c.rk == 0.0)
                return c.vb - c.rl * loadLineCurrent (gridNode (x, c.gs) + c.bias, c.vb, c.rl, c.mu, c.kg1);
            // The grid conducts against the cathode, which rises with the current through rk.
            const double rk = c.rk, load = c.rl + c.rk;
            // Both resistors take voltage from the tube, so the solve uses their sum, while the
            // output below subtracts only the drop across rl.
            const double i = solveIncreasing (
                [&] (double i)
                { return i - korenTriode (gridNode (x - rk * i, c.gs) + c.bias, c.vb - load * i, c.mu, c.kg1); },
                0.0, c.vb / load);
            return c.vb - c.rl * i;
        }
        case CurveKind::follower:
        {
            // rl serves as the cathode resistor here, and the output is the voltage across it.
            const double rk = c.rl, vb = c.vb;
            const double i = solveIncreasing (
                [&] (double i) { return i - korenTriode (x - rk * i, vb - rk * i, c.mu, c.kg1); }, 0.0, vb / rk);
            return rk * i;
        }
        case CurveKind::power:
        default:
        {
            const double vs = c.vb, rl = c.rl;
            const double g = gridNode (x, c.gs);
            const double i = solveIncreasing ([&] (double i) { return i - korenPentode (c.tube, g, vs, vs - rl * i); },
                                              0.0, vs / rl);
            return vs - rl * i;
        }
    }
}

double curveValue (const CurveConstants& c, double x) noexcept
{
    const double lo = c.lower, hi = c.upper;
    if (c.kind == CurveKind::inverting || c.kind == CurveKind::follower)
    {
        const double rl = rawValue (c, lo), ru = rawValue (c, hi);
        if (ru == rl)
            return c.lowerValue;
        return c.lowerValue + (c.upperValue - c.lowerValue) * (rawValue (c, x) - rl) / (ru - rl);
    }
    const double p = c.lowerValue - rawValue (c, lo);
    // p is the error at the lower bound and q spreads the rest over the interval. Errors of 2 and
    // 5 across 10 V give a q of 0.3, so the middle moves by 3.5.
    const double q = (c.upperValue - rawValue (c, hi) - p) / (hi - lo);
    return rawValue (c, x) + p + q * (x - lo);
}

} // namespace Tavrin::TubeCurves
