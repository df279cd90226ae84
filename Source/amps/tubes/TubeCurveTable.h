#pragma once

#include <cmath>
#include <utility>
#include <vector>

namespace Tavrin
{

namespace TubeCurves
{
struct CurveConstants;
}

// A tabulated tube curve: grid points at 0.1 V and one cubic per segment. Quad i covers
// x[i] to x[i + 1] in the local coordinate t = (x - x[i]) * scale from 0 to 1; the last
// quad holds the curve's end value as a constant, so an input within a hair of the last
// grid point reads that value rather than 0 V.
class TubeCurveTable
{
public:
    struct Quad
    {
        double c0, c1, c2, c3;
    };

    TubeCurveTable() = default;

    // Samples the curve's model on its grid (the table's whole cost: one load-line solve per
    // grid point) and fits the cubics.
    explicit TubeCurveTable (const TubeCurves::CurveConstants& constants);

    // The same table from the model's values sampled beforehand: rawOnGrid holds rawValue at
    // every grid point, rawLower and rawUpper at the interval's bounds.
    TubeCurveTable (const TubeCurves::CurveConstants& constants, const double* rawOnGrid, double rawLower,
                    double rawUpper);

    // The curve at x for x inside the table's interval. Outside it the index is clamped to
    // the table, so no input (not even one that is not a number) reads beyond it; the stages
    // take the outside values before they ask.
    [[gnu::always_inline]] double evaluate (double x) const noexcept
    {
        double f = (x + offset) * scale;
        f = f < last ? f : last; // not a number: the last segment
        f = f > 0.0 ? f : 0.0;
        const Segment& g = segments[static_cast<size_t> (static_cast<int> (f))];
        const double t = (x - g.x) * scale;
        return ((g.q.c3 * t + g.q.c2) * t + g.q.c1) * t + g.q.c0;
    }

    // The curve's integral from the first grid point to x, for x inside the interval (the
    // same index clamping): exact for the cubics, so a stage can average the curve between
    // two inputs.
    [[gnu::always_inline]] double integrate (double x) const noexcept
    {
        double f = (x + offset) * scale;
        f = f < last ? f : last;
        f = f > 0.0 ? f : 0.0;
        const Segment& g = segments[static_cast<size_t> (static_cast<int> (f))];
        const double dx = x - g.x, t = dx * scale;
        // No division: the averaging stages read an integral every sample.
        return g.integral + (((0.25 * g.q.c3 * t + g.q.c2 * (1.0 / 3.0)) * t + 0.5 * g.q.c1) * t + g.q.c0) * dx;
    }

    // The curve's integral from a to b, both inside the interval, summed from the pieces of
    // the segments they lie in and the whole ones between: no difference of two large
    // running integrals, so a short step keeps its precision.
    [[gnu::always_inline]] double integrateBetween (double a, double b) const noexcept
    {
        int i = indexOf (a), j = indexOf (b);
        double sign = 1.0;
        if (i > j)
        {
            std::swap (i, j);
            std::swap (a, b);
            sign = -1.0;
        }
        const Segment& g = segments[static_cast<size_t> (i)];
        const double ta = (a - g.x) * scale;
        if (i == j)
            return sign * (part (g, (b - g.x) * scale) - part (g, ta));
        const Segment& h = segments[static_cast<size_t> (j)];
        const double between = h.integral - segments[static_cast<size_t> (i + 1)].integral;
        return sign * ((part (g, 1.0) - part (g, ta)) + between + part (h, (b - h.x) * scale));
    }

    int size() const noexcept { return static_cast<int> (segments.size()); }
    double start() const noexcept { return segments.empty() ? 0.0 : segments.front().x; }
    double end() const noexcept { return segments.empty() ? 0.0 : segments.back().x; }
    double gridPoint (int i) const noexcept { return segments[static_cast<size_t> (i)].x; }
    const Quad& quad (int i) const noexcept { return segments[static_cast<size_t> (i)].q; }
    double getOffset() const noexcept { return offset; }
    double getScale() const noexcept { return scale; }
    const char* getName() const noexcept { return name; }

private:
    struct Segment;

    [[gnu::always_inline]] int indexOf (double x) const noexcept
    {
        double f = (x + offset) * scale;
        f = f < last ? f : last;
        f = f > 0.0 ? f : 0.0;
        return static_cast<int> (f);
    }
    // The integral of a segment's cubic from its grid point to local t.
    [[gnu::always_inline]] double part (const Segment& g, double t) const noexcept
    {
        return (((0.25 * g.q.c3 * t + g.q.c2 / 3.0) * t + 0.5 * g.q.c1) * t + g.q.c0) * t / scale;
    }

    // A grid point with the cubic that starts there: one lookup, one cache line or two.
    struct Segment
    {
        double x;
        Quad q;
        double integral; // of the curve from the first grid point to x
    };

    std::vector<Segment> segments;
    double offset = 0.0, scale = 10.0, last = 0.0;
    const char* name = "";
};

namespace TubeCurves
{

// A hold on the curve tables, kept by whatever reads them (the tube stages). The tables are
// built as leaseholders first ask for them and let go, all of them, by the thread that ends the
// last lease, so nothing of them stays once the last amp has gone. A lease costs a lock when it
// is made and when it ends, never while a table is read.
class Lease
{
public:
    Lease() noexcept;
    Lease (const Lease&) noexcept;
    Lease& operator= (const Lease&) noexcept { return *this; }
    ~Lease();
};

// The table of the named curve (a name of FittedTubeCurves.h), built on first use from the
// model's values the build tabulated (Tools/tubecurves), so no curve is solved while an amp is
// made; safe to call from several threads at once. While a lease lives every call returns the
// same table; the caller holds one for as long as it keeps the reference. A call with no lease
// alive keeps the tables for the rest of the process, as if it held a lease that never ends. An
// unknown name is a programming error and returns an empty table's stand-in: the one-point
// table of 0 V.
const TubeCurveTable& get (const char* name);

// How many tables are built and held now, for tests and benchmarks.
int heldCount() noexcept;

// The constants of the named curve, or null.
const CurveConstants* find (const char* name) noexcept;

// Number of curves and the name of each, for tests and benchmarks.
int count() noexcept;
const char* nameOf (int index) noexcept;

} // namespace TubeCurves

} // namespace Tavrin
