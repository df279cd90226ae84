#pragma once

namespace Tavrin::TubeCurves
{

// How a curve comes out of its tube: the plate current of a triode on a load line, the
// plate voltage of such a stage, the static output of a common-cathode stage or of a
// cathode follower, and the plate voltage of a power pentode on its load.
enum class CurveKind : int
{
    current = 0,
    plate = 1,
    inverting = 2,
    follower = 3,
    power = 4
};

// The constants of one tabulated curve, as Tools/tubecurves/fit_tube_curves.py fits them.
struct CurveConstants
{
    const char* name;
    CurveKind kind;
    double start;  // first grid point (V)
    int points;    // grid points at 0.1 V
    double offset; // lookup offset s and scale r: index = (x + s) * r
    double scale;
    double lower, upper;           // the open interval in which the table is read
    double lowerValue, upperValue; // the design's values at the interval bounds
    double mu, kg1;                // Koren constants of a triode curve
    double vb, rl;                 // supply and load (V, ohm)
    double gs;                     // conductance that feeds the grid (S)
    double alpha;                  // fall of the plate current per volt of positive grid
    double bias;                   // grid bias of a common-cathode transfer stage (V)
    int tube;                      // power pentode: 0 EL34, 1 6L6, 2 KT88, 3 KT77, 4 EL84
    double rk = 0.0;               // unbypassed cathode resistor of a common-cathode transfer stage (ohm)
};

// Grid point i of a curve's table (V).
inline double gridPoint (const CurveConstants& c, int i) noexcept { return c.start + 0.1 * i; }

// Koren's triode: plate current (A) for grid-to-cathode and plate-to-cathode voltages.
double korenTriode (double vgk, double vpk, double mu, double kg1) noexcept;
// Koren's pentode of one power tube (index as CurveConstants::tube).
double korenPentode (int tube, double vg1, double vg2, double vp) noexcept;

// The model of a curve before its end correction, and the curve as tabulated: moved by a
// line (current, plate, power) or rescaled (transfer) so that it takes the design's values
// at both interval bounds.
double rawValue (const CurveConstants& c, double x) noexcept;
double curveValue (const CurveConstants& c, double x) noexcept;

} // namespace Tavrin::TubeCurves
