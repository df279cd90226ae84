#pragma once

#include <cmath>
#include <utility>

#include "amps/tubes/TubeCurveTable.h"
#include "dsp/base/CurveAverage.h"
#include "dsp/oversampling/TwiceRate.h"

namespace Tavrin
{

// The symbols of the triode stages, in the circuit's own units (volts, amperes, siemens):
//   v        the stage's input, the voltage of the source that drives the grid
//   Vg, Vk   grid and cathode voltage; d = v - Vk is what the grid law sees
//   Vp, Ip   plate voltage and plate current; Ig the grid current
//   Gs       1 / Rs, the conductance of the source path into the grid (Rs includes the
//            output resistance of what comes before); fourGs and GsSquared are stored with it
//   Hs       1 / (Gs + 10 K), the grid node's gain above the grid law's knee
//   K        the grid-current law's constant (GridCurrent below): Ig = K d^2 up to the knee
//   Gk       1 / Rk, the cathode resistor's conductance; inverseCk = 1 / Ck, its bypass capacitor
//   m        how many times the stage's currents reach the cathode node (2: two triodes share it)
//   L, U     the open interval of grid-to-cathode voltage in which a curve's table is read;
//            below and above it the curve runs on as the lines below / above (FL, FU: its
//            integral at L and at U)
//   RL, Vb   the load line's resistance and supply offset: Vp = Vb - RL Ip + Vk
//   W        the DC blocker's corner in rad/s (2 pi 10 Hz unless a stage says otherwise)
//   trim     the stage's output gain

// A straight continuation of a curve outside its table: slope * x + intercept.
struct Line
{
    double slope = 0.0;
    double intercept = 0.0;

    constexpr double at (double x) const noexcept { return slope * x + intercept; }

    // Below a lower bound: an input that is not a number reads the value at the bound.
    constexpr double below (double x, double bound) const noexcept { return at (x <= bound ? x : bound); }
};

// A tabulated curve read inside (L, U) and on its straight continuations beyond, and its
// integral from the table's first grid point with those lines (FL and FU: at L and U).
[[gnu::always_inline]] inline double curveValueAt (const TubeCurveTable& t, double L, double U, const Line& below,
                                                   const Line& above, double x) noexcept
{
    if (x > L && x < U)
        return t.evaluate (x);
    return x >= U ? above.at (x) : below.below (x, L);
}

[[gnu::always_inline]] inline double curveIntegralAt (const TubeCurveTable& t, double L, double U, const Line& below,
                                                      const Line& above, double FL, double FU, double x) noexcept
{
    if (x > L && x < U)
        return t.integrate (x);
    if (x >= U)
        return FU + (0.5 * above.slope * (x + U) + above.intercept) * (x - U);
    return FL + (0.5 * below.slope * (x + L) + below.intercept) * (x - L);
}

// The one-pole high-pass at the end of every stage: y = k (x - x1 + y1).
namespace DcBlocker
{
// 2 pi 10 Hz to six decimals, the corner of nearly every stage.
inline constexpr double tenHertz = 62.831853;
inline constexpr double eightyHertz = 502.654825;

// k = (fs / W) / (1 + fs / W), in double from the float rate.
inline double coefficientFor (float sampleRate, double w) noexcept
{
    const double r = static_cast<double> (sampleRate) / w;
    return r / (1.0 + r);
}
} // namespace DcBlocker

// The grid-current law of the preamp triodes: K d^2 up to the knee at 5 V, then a line of
// slope 10 K through 25 K.
namespace GridCurrent
{
inline constexpr double K = 2.152147111422227e-4;
inline constexpr double twoK = 4.304294222844454e-4;
inline constexpr double inverseTwoK = 2323.261255451908;
inline constexpr double tenK = 2.152147111422227e-3;
inline constexpr double twentyFiveK = 5.380367778555568e-3;
inline constexpr double knee = 5.0;
} // namespace GridCurrent

// The closed-form grid node of the five-triode model (grid law B), constants as stored.
struct GridLawB
{
    double A = 0.0, B = 0.0, C = 0.0, E = 0.0, F = 0.0;
};

// The constants of one triode stage. Either a load line (RL, Vb) or a plate curve gives the
// plate voltage. The design's rest point is kept for comparison only: the stage derives its
// own from its curves.
struct TriodeStageSettings
{
    double Gs = 0.0, fourGs = 0.0, GsSquared = 0.0, Hs = 0.0;
    const char* currentCurve = "";
    double L = 0.0, U = 0.0;
    Line below, above;
    double Gk = 0.0, inverseCk = 0.0, m = 1.0;
    double RL = 0.0, Vb = 0.0;
    const char* plateCurve = nullptr; // on the current curve's grid and interval
    double plateBelow = 0.0, plateAbove = 0.0;
    double trim = 1.0;
    double W = DcBlocker::tenHertz;
    bool gridLawB = false;
    GridLawB lawB {};
    // Whether the plate current is read averaged over each step of the grid voltage above the
    // cathode (a stage driven hard into cut-off folds much back otherwise).
    bool averagedCurrent = false;
    // Whether the plate curve is read averaged over each step of the grid voltage above the
    // cathode: a plate curve that ends flat clips hard at both ends.
    bool averagedPlate = false;
    double designIp0 = 0.0, designVk0 = 0.0, designVp0 = 0.0;
    double outputResistance = 0.0;
};

// What every stage record starts with: its rate and the DC blocker's memories.
struct StageRecord
{
    double sampleRate = 44100.0;
    double samplePeriod = 1.0 / 44100.0;
    double dcPrevInput = 0.0;
    double dcPrevOutput = 0.0;
    double dcCoefficient = 0.0;
    double outputResistance = 0.0;

    void setRate (float fs, double w) noexcept
    {
        sampleRate = static_cast<double> (fs);
        samplePeriod = 1.0 / sampleRate;
        dcCoefficient = DcBlocker::coefficientFor (fs, w);
    }
};


// The per-sample step of a triode stage on a copy of its constants and state, so that a loop
// running several elements sample by sample keeps them all in registers.
struct TriodeKernel
{
    const TubeCurveTable* current;
    const TubeCurveTable* plate; // null for a load line
    bool lawB;
    double Gs, fourGs, GsSquared, Hs, L, U;
    Line below, above;
    double m, Gk, step, RL, Vb, plateBelow, plateAbove, trim, k;
    GridLawB b;
    double Vk, x1, y1, Ip, Ig, Vg;
    // The drive and the emphasised drive of the sample before.
    double previousDrive, previousEmphasised;
    bool averagedCurrent;
    double FL, FU; // the current curve's integral at L and U
    // The grid voltage above the cathode, emphasised, and the current's integral there, of
    // the sample before.
    double previousGrid, previousEmphasisedGrid, previousCurrentIntegral;
    bool averagedPlate;
    double PL, PU; // the plate curve's integral at L and U
    // The grid voltage above the cathode, emphasised, and the plate curve's integral there, of
    // the sample before, as the plate reads them.
    double previousPlateGrid, previousEmphasisedPlateGrid, previousPlateIntegral;

    [[gnu::always_inline]] double currentAt (double u) const noexcept
    {
        return curveValueAt (*current, L, U, below, above, u);
    }
    // The plate curve with its flat values outside (L, U), and its integral.
    [[gnu::always_inline]] double plateAt (double w) const noexcept
    {
        if (w > L && w < U)
            return plate->evaluate (w);
        return w >= U ? plateAbove : plateBelow;
    }
    [[gnu::always_inline]] double plateIntegral (double w) const noexcept
    {
        return curveIntegralAt (*plate, L, U, Line { 0.0, plateBelow }, Line { 0.0, plateAbove }, PL, PU, w);
    }
    [[gnu::always_inline]] double currentCurveIntegral (double u) const noexcept
    {
        return curveIntegralAt (*current, L, U, below, above, FL, FU, u);
    }

    // The grid node of law A at drive v (the cathode as it stands): grid voltage and current.
    [[gnu::always_inline]] void nodeAt (double v) noexcept
    {
        using namespace GridCurrent;
        const double d = v - Vk;
        if (! (d > 0.0)) // not a number too: no grid current
        {
            Ig = 0.0;
            Vg = v;
        }
        else if (d >= knee)
        {
            Ig = (d - knee) * tenK + twentyFiveK;
            Vg = ((Vk + knee) * tenK + v * Gs - twentyFiveK) * Hs;
        }
        else
        {
            Ig = K * d * d;
            Vg = (twoK * Vk + std::sqrt (d * fourGs * K + GsSquared) - Gs) * inverseTwoK;
        }
    }

    // The integral over the drive above the cathode d of the grid voltage above the cathode,
    // from d = 0, law A.
    [[gnu::always_inline]] double gridIntegral (double d) const noexcept
    {
        using namespace GridCurrent;
        if (! (d > 0.0))
            return 0.5 * d * d;
        const auto rising = [this] (double x)
        {
            const double r = x * fourGs * K + GsSquared;
            return -Gs * inverseTwoK * x + (r * std::sqrt (r) - GsSquared * Gs) / (12.0 * Gs * K * K);
        };
        if (d < knee)
            return rising (d);
        // Above the knee Vg - Vk = Hs (25K + Gs d) + Vk (Hs (10K + Gs) - 1).
        const double c0 = Hs * twentyFiveK + Vk * (Hs * (tenK + Gs) - 1.0), c1 = Hs * Gs;
        const double s = d - knee;
        return rising (knee) + c0 * s + 0.5 * c1 * (d * d - knee * knee);
    }

    // The integral over d of the grid current, from d = 0, law A.
    [[gnu::always_inline]] static double currentIntegral (double d) noexcept
    {
        using namespace GridCurrent;
        if (! (d > 0.0))
            return 0.0;
        if (d < knee)
            return K * d * d * d / 3.0;
        const double s = d - knee;
        return K * knee * knee * knee / 3.0 + 0.5 * tenK * s * s + twentyFiveK * s;
    }

    [[gnu::always_inline]] double tick (double v) noexcept
    {
        using namespace GridCurrent;
        if (lawB)
        {
            if (v >= Vk)
            {
                Vg = (2000.0 * std::sqrt ((v - Vk) * b.A + b.B) + b.C * Vk - b.E) * b.F;
                Ig = (v - Vg) * Gs;
            }
            else
            {
                Ig = 0.0;
                Vg = v;
            }
        }
        else
        {
            // The grid node and its current averaged over the step of the emphasised drive
            // (the cathode held for the step), as the transfer stages read their curves.
            const double e = CurveAverage::emphasised (v, previousDrive);
            previousDrive = v;
            const double d1 = previousEmphasised - Vk, d2 = e - Vk, dd = d2 - d1;
            previousEmphasised = e;
            if (! (d1 > 0.0 || d2 > 0.0)) // below the cathode (not a number too): the mean input
            {
                Vg = Vk + 0.5 * (d1 + d2);
                Ig = 0.0;
            }
            else if (std::fabs (dd) > CurveAverage::smallestStep)
            {
                Vg = Vk + (gridIntegral (d2) - gridIntegral (d1)) / dd;
                Ig = (currentIntegral (d2) - currentIntegral (d1)) / dd;
            }
            else
                nodeAt (Vk + 0.5 * (d1 + d2));
        }
        const double u = Vg - Vk;
        if (averagedCurrent)
        {
            using namespace CurveAverage;
            const double e = u + emphasis * (u - previousGrid);
            previousGrid = u;
            Ip = stepMean (e, currentCurveIntegral (e), previousEmphasisedGrid, previousCurrentIntegral,
                           [this] (double w) { return currentAt (w); });
        }
        else
            Ip = currentAt (u);

        Vk += (m * (Ig + Ip) - Gk * Vk) * step;

        double Vp;
        if (plate != nullptr)
        {
            const double w = Vg - Vk;
            if (averagedPlate)
            {
                using namespace CurveAverage;
                const double e = w + emphasis * (w - previousPlateGrid);
                previousPlateGrid = w;
                Vp = stepMean (e, plateIntegral (e), previousEmphasisedPlateGrid, previousPlateIntegral,
                               [this] (double x) { return plateAt (x); });
            }
            else
                Vp = plateAt (w);
        }
        else
            Vp = Vb - RL * Ip + Vk;

        const double y = k * (Vp - x1 + y1);
        y1 = y;
        x1 = Vp;
        return trim * y;
    }
};

struct TransferKernel
{
    const TubeCurveTable* curve;
    double L, U;
    Line below, above;
    double FL, FU; // the curve's integral at L and U
    double trim, k, x1, y1;
    double previousInput, previousEmphasised;
    double previousIntegral; // of the curve at the emphasised input before

    [[gnu::always_inline]] double valueAt (double x) const noexcept
    {
        return curveValueAt (*curve, L, U, below, above, x);
    }
    [[gnu::always_inline]] double integralAt (double x) const noexcept
    {
        return curveIntegralAt (*curve, L, U, below, above, FL, FU, x);
    }

    // One integral a sample: the one at this input serves the next step too.
    [[gnu::always_inline]] double tick (double x) noexcept
    {
        return blocked (CurveAverage::mean (
            x, previousInput, previousEmphasised, previousIntegral, [this] (double e) { return integralAt (e); },
            [this] (double w) { return valueAt (w); }));
    }

    // Two samples in a row, the same as two ticks.
    [[gnu::always_inline]] std::pair<double, double> tickPair (double x0, double x1) noexcept
    {
        const auto [z0, z1] = CurveAverage::meanPair (
            x0, x1, previousInput, previousEmphasised, previousIntegral, [this] (double e) { return integralAt (e); },
            [this] (double w) { return valueAt (w); });
        const double y0 = blocked (z0);
        return { y0, blocked (z1) };
    }

    // The DC blocker and the trim.
    [[gnu::always_inline]] double blocked (double z) noexcept
    {
        const double y = k * (z - x1 + y1);
        y1 = y;
        x1 = z;
        return trim * y;
    }
};

// The run-time record of a triode stage: grid current, plate current from the tube curve,
// forward-Euler cathode node, plate output, DC blocker and trim, per sample in place.
class TriodeStage : public StageRecord
{
public:
    double plateCurrent = 0.0;
    double gridCurrent = 0.0;
    double gridVoltage = 0.0;
    double cathodeVoltage = 0.0;

    // Builds (or finds) the stage's curves and solves its rest point; starts at rest.
    explicit TriodeStage (const TriodeStageSettings& settings);

    void setSampleRate (float fs) noexcept { setRate (fs, s.W); }
    // Back to the rest point; the DC blocker's input memory holds the rest plate voltage.
    void reset() noexcept;
    void process (double* io, int count) noexcept;

    TriodeKernel kernel() const noexcept;
    void store (const TriodeKernel& k) noexcept;

    // The rest point of the stage's own equations with its curves.
    double restPlateCurrent() const noexcept { return ip0; }
    double restCathodeVoltage() const noexcept { return vk0; }
    double restPlateVoltage() const noexcept { return vp0; }

    // The curves with their outside values, as the stage reads them.
    double currentAt (double u) const noexcept;
    double plateVoltageAt (double u) const noexcept;

    const TriodeStageSettings& getSettings() const noexcept { return s; }

private:
    TubeCurves::Lease lease; // before the curves it holds
    const TriodeStageSettings& s;
    const TubeCurveTable& current;
    const TubeCurveTable* plate;
    double ip0 = 0.0, vk0 = 0.0, vp0 = 0.0;
    double FL = 0.0, FU = 0.0;
    // The drive and the emphasised drive of the sample before (0 V at rest).
    double previousDrive = 0.0, previousEmphasised = 0.0;
    // The grid above the cathode, emphasised, and the current's integral there (at rest -Vk0).
    double previousGrid = 0.0, previousEmphasisedGrid = 0.0, previousCurrentIntegral = 0.0;
    double PL = 0.0, PU = 0.0;
    // As the plate reads them: at rest -Vk0 and the plate curve's integral there.
    double previousPlateGrid = 0.0, previousEmphasisedPlateGrid = 0.0, previousPlateIntegral = 0.0;
};

// A triode or transfer stage at a stage-local twice rate (TwiceRateState); the stage itself
// is prepared at twice the rate.
template <class Stage>
struct TwiceRateStage
{
    Stage& stage;
    TwiceRateState& state;
};

class TransferStage;
using TwiceRateTriode = TwiceRateStage<TriodeStage>;
using TwiceRateTransfer = TwiceRateStage<TransferStage>;

// A kernel that steps two samples at once as well (the same samples as two ticks).
template <class Kernel>
concept pairs = requires (Kernel k, double x)
{
    k.tickPair (x, x);
};

template <class Kernel>
struct TwiceRateKernel
{
    Kernel inner;
    TwiceRateState s;

    [[gnu::always_inline]] double tick (double v) noexcept
    {
        if constexpr (pairs<Kernel>)
            return s.processPair (v, [this] (double u0, double u1) { return inner.tickPair (u0, u1); });
        else
            return s.process (v, [this] (double u) { return inner.tick (u); });
    }
};

template <class Stage>
inline auto kernelOf (const TwiceRateStage<Stage>& t) noexcept
{
    return TwiceRateKernel<decltype (t.stage.kernel())> { t.stage.kernel(), t.state };
}

template <class Stage, class Kernel>
inline void storeTo (const TwiceRateStage<Stage>& t, const TwiceRateKernel<Kernel>& k) noexcept
{
    t.stage.store (k.inner);
    t.state = k.s;
}

// A stage at four times the rate around it: two twice rates nested, the stage prepared at four
// times the rate.
template <class Stage>
struct FourTimesRateStage
{
    Stage& stage;
    TwiceRateState& outer;
    TwiceRateState& inner;
};

using FourTimesRateTransfer = FourTimesRateStage<TransferStage>;

template <class Kernel>
struct FourTimesRateKernel
{
    Kernel stage;
    TwiceRateState outer, inner;

    [[gnu::always_inline]] double tick (double v) noexcept
    {
        if constexpr (pairs<Kernel>)
        {
            const auto twice = [this] (double u)
            { return inner.processPair (u, [this] (double w0, double w1) { return stage.tickPair (w0, w1); }); };
            // Both inner runs after the outer up paths: each path keeps its own memory.
            return outer.processPair (v,
                                      [&twice] (double u0, double u1)
                                      {
                                          const double even = twice (u0);
                                          return std::pair { even, twice (u1) };
                                      });
        }
        else
            return outer.process (v, [this] (double u)
                                  { return inner.process (u, [this] (double w) { return stage.tick (w); }); });
    }
};

template <class Stage>
inline auto kernelOf (const FourTimesRateStage<Stage>& t) noexcept
{
    return FourTimesRateKernel<decltype (t.stage.kernel())> { t.stage.kernel(), t.outer, t.inner };
}

template <class Stage, class Kernel>
inline void storeTo (const FourTimesRateStage<Stage>& t, const FourTimesRateKernel<Kernel>& k) noexcept
{
    t.stage.store (k.stage);
    t.outer = k.outer;
    t.inner = k.inner;
}

// The constants of one transfer stage: a static curve from input to output voltage.
struct TransferStageSettings
{
    const char* curve = "";
    double L = 0.0, U = 0.0;
    Line below, above;
    double trim = 1.0;
    double W = DcBlocker::tenHertz;
    double designY0 = 0.0;
    double outputResistance = 0.0;
};

class TransferStage : public StageRecord
{
public:
    explicit TransferStage (const TransferStageSettings& settings);

    void setSampleRate (float fs) noexcept { setRate (fs, s.W); }
    void reset() noexcept;
    void process (double* io, int count) noexcept;

    TransferKernel kernel() const noexcept
    {
        return { &curve,
                 s.L,
                 s.U,
                 s.below,
                 s.above,
                 FL,
                 FU,
                 s.trim,
                 dcCoefficient,
                 dcPrevInput,
                 dcPrevOutput,
                 previousInput,
                 previousEmphasised,
                 previousIntegral };
    }
    void store (const TransferKernel& k) noexcept
    {
        dcPrevInput = k.x1;
        dcPrevOutput = k.y1;
        previousInput = k.previousInput;
        previousIntegral = k.previousIntegral;
        previousEmphasised = k.previousEmphasised;
    }

    double valueAt (double x) const noexcept { return curveValueAt (curve, s.L, s.U, s.below, s.above, x); }

    double restOutput() const noexcept { return y0; }
    const TransferStageSettings& getSettings() const noexcept { return s; }

private:
    TubeCurves::Lease lease; // before the curve it holds
    const TransferStageSettings& s;
    const TubeCurveTable& curve;
    double y0 = 0.0;
    double FL = 0.0, FU = 0.0;
    // The input and the emphasised input of the sample before (at rest, 0 V).
    double previousInput = 0.0, previousEmphasised = 0.0, previousIntegral = 0.0;
};

} // namespace Tavrin
