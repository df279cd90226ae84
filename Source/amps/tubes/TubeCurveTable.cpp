/*
 * Builds cubic lookup tables from the tube models and shares them across the process. get finds
 * the curve's constants, builds its table on first request and keeps it in the library. Lease
 * objects count the users, and the last to end empties the library unless a call without a lease
 * has pinned it. One mutex guards all of that state, while reading a finished table takes no lock.
 */
#include "amps/tubes/TubeCurveTable.h"

#include "amps/tubes/FittedTubeCurves.h"
#include "TabulatedTubeCurves.inc"

#include <algorithm>
#include <array>
#include <memory>
#include <cstring>
#include <mutex>

namespace Tavrin
{

namespace
{
std::vector<double> sampleModel (const TubeCurves::CurveConstants& c)
{
    std::vector<double> raw (static_cast<size_t> (c.points));
    for (int i = 0; i < c.points; ++i)
        raw[static_cast<size_t> (i)] = TubeCurves::rawValue (c, TubeCurves::gridPoint (c, i));
    return raw;
}
} // namespace

// The sampled vector is a temporary that lives until the delegated constructor returns, which is
// long enough because that constructor keeps no pointer to it.
TubeCurveTable::TubeCurveTable (const TubeCurves::CurveConstants& c)
    : TubeCurveTable (c, sampleModel (c).data(), TubeCurves::rawValue (c, c.lower), TubeCurves::rawValue (c, c.upper))
{
}

// rawOnGrid must hold c.points values, and there must be at least one. Only the pointer to the
// name is stored, so the string has to outlive the table.
TubeCurveTable::TubeCurveTable (const TubeCurves::CurveConstants& c, const double* rawOnGrid, double rl, double ru)
    : offset (c.offset)
    , scale (c.scale)
    , last (static_cast<double> (c.points - 1))
    , name (c.name)
{
    const int n = c.points;
    std::vector<double> grid (static_cast<size_t> (n));
    segments.resize (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        grid[static_cast<size_t> (i)] = TubeCurves::gridPoint (c, i);
    const double* raw = rawOnGrid;

    // The end correction, as curveValue applies it, computed once.
    const bool rescale = c.kind == TubeCurves::CurveKind::inverting || c.kind == TubeCurves::CurveKind::follower;
    const double p = c.lowerValue - rl;
    const double q = (c.upperValue - ru - p) / (c.upper - c.lower);
    std::vector<double> y (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        const double r = raw[i];
        const double x = grid[static_cast<size_t> (i)];
        if (rescale)
            y[static_cast<size_t> (i)] =
                ru == rl ? c.lowerValue : c.lowerValue + (c.upperValue - c.lowerValue) * (r - rl) / (ru - rl);
        else
            y[static_cast<size_t> (i)] = r + p + q * (x - c.lower);
    }

    // Cubic Hermite segments with central-difference slopes (per grid step): continuous in
    // value and slope, exact at every grid point.
    auto slope = [&] (int i)
    {
        if (n < 2)
            return 0.0;
        if (i == 0)
            return y[1] - y[0];
        if (i == n - 1)
            return y[static_cast<size_t> (n - 1)] - y[static_cast<size_t> (n - 2)];
        return 0.5 * (y[static_cast<size_t> (i + 1)] - y[static_cast<size_t> (i - 1)]);
    };
    for (int i = 0; i + 1 < n; ++i)
    {
        const double y0 = y[static_cast<size_t> (i)], y1 = y[static_cast<size_t> (i + 1)];
        const double m0 = slope (i), m1 = slope (i + 1);
        // At t = 0 the cubic gives y0 and at t = 1 its coefficients sum to y1. With y0 = 1, y1 = 3
        // and both slopes 2, the last two vanish and a straight line remains.
        segments[static_cast<size_t> (i)] = { grid[static_cast<size_t> (i)],
                                              { y0, m0, 3.0 * (y1 - y0) - 2.0 * m0 - m1, 2.0 * (y0 - y1) + m0 + m1 },
                                              0.0 };
    }
    // In a one-point table the loop above writes nothing and this entry is the whole table.
    segments[static_cast<size_t> (n - 1)] = { grid[static_cast<size_t> (n - 1)],
                                              { y[static_cast<size_t> (n - 1)], 0.0, 0.0, 0.0 },
                                              0.0 };
    // Running integral over whole segments (t from 0 to 1, dx = 1 / scale).
    for (int i = 1; i < n; ++i)
    {
        // Dividing by scale turns steps into volts: at a scale of 10, a segment constant at 2 adds
        // 0.2. Each sum needs the one before it, so the order is fixed.
        const Quad& q = segments[static_cast<size_t> (i - 1)].q;
        segments[static_cast<size_t> (i)].integral =
            segments[static_cast<size_t> (i - 1)].integral + (q.c0 + 0.5 * q.c1 + q.c2 / 3.0 + 0.25 * q.c3) / scale;
    }
}

namespace TubeCurves
{

namespace
{

constexpr int curveCount = static_cast<int> (sizeof (fittedCurves) / sizeof (fittedCurves[0]));

struct Library
{
    std::mutex mutex;
    int leases = 0;
    bool kept = false; // asked for with no lease alive: kept for the process
    // Indexed like fittedCurves, with null for a table not built yet. As each table has its own
    // allocation, building another does not move it.
    std::array<std::unique_ptr<const TubeCurveTable>, curveCount> tables;
};

Library& library()
{
    static Library lib;
    return lib;
}

} // namespace

const CurveConstants* find (const char* name) noexcept
{
    // The result points into fittedCurves itself, which get relies on to derive the index. name
    // must not be null.
    for (const auto& c : fittedCurves)
        if (std::strcmp (c.name, name) == 0)
            return &c;
    return nullptr;
}

Lease::Lease() noexcept
{
    auto& lib = library();
    std::lock_guard<std::mutex> lock (lib.mutex);
    ++lib.leases;
}

// A copy counts as a lease of its own, because its destructor will take one off again.
Lease::Lease (const Lease&) noexcept : Lease() {}

Lease::~Lease()
{
    auto& lib = library();
    // Declared outside the locked block so that the tables are freed after the mutex is released
    // and other threads do not wait for it.
    std::array<std::unique_ptr<const TubeCurveTable>, curveCount> gone;
    {
        std::lock_guard<std::mutex> lock (lib.mutex);
        if (--lib.leases == 0 && ! lib.kept)
            gone.swap (lib.tables);
    }
}

const TubeCurveTable& get (const char* name)
{
    // Stands apart from the library, so no lease ever frees it. A 1 V supply behind 1e9 ohm limits
    // the modelled current to 1e-9, which leaves the single point at practically 0.
    static const TubeCurveTable zero (CurveConstants { "", CurveKind::current, 0.0, 1, 0.0, 10.0, -1.0, 1.0, 0.0, 0.0,
                                                       100.0, 1060.0, 1.0, 1.0e9, 0.0, 0.0, 0.0, -1 });
    const CurveConstants* c = find (name);
    if (c == nullptr)
        return zero;
    const auto index = static_cast<size_t> (c - fittedCurves);
    auto& lib = library();
    std::lock_guard<std::mutex> lock (lib.mutex);
    // Nothing clears this flag again, so leases that end later leave the tables in place.
    if (lib.leases == 0)
        lib.kept = true;
    auto& table = lib.tables[index];
    // Building under the lock makes a second thread asking for the same curve wait and then
    // receive the same table. If building throws, the entry stays null and the next call tries
    // again.
    if (table == nullptr)
    {
        const Tabulated::Curve& t = Tabulated::curves[index];
        // The prepared values are used only if both name and point count match the constants.
        // Otherwise the curve is solved here, which is slower but fits its grid.
        if (t.points == c->points && std::strcmp (t.name, c->name) == 0)
            table = std::make_unique<const TubeCurveTable> (*c, Tabulated::raw + t.first, t.lower, t.upper);
        else
            table = std::make_unique<const TubeCurveTable> (*c);
    }
    return *table;
}

int heldCount() noexcept
{
    auto& lib = library();
    std::lock_guard<std::mutex> lock (lib.mutex);
    return static_cast<int> (
        std::count_if (lib.tables.begin(), lib.tables.end(), [] (const auto& t) { return t != nullptr; }));
}

int count() noexcept { return curveCount; }

const char* nameOf (int index) noexcept
{
    // An index out of range gives an empty string and not null, so the result can be compared or
    // printed directly.
    return index >= 0 && index < curveCount ? fittedCurves[static_cast<size_t> (index)].name : "";
}

} // namespace TubeCurves

} // namespace Tavrin
