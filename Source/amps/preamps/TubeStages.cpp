/*
 * Sets up and runs two kinds of tube stage, both driven by tabulated curves. Each constructor
 * works out the stage's resting state and its curve integrals, then calls reset(), which loads
 * that state into the running history. For a block, process() takes a kernel holding a copy of the
 * state, ticks it once per sample in place and stores the result back, so the members stay
 * unchanged until the block ends.
 */
#include "amps/preamps/TubeStages.h"

#include <cmath>

namespace Tavrin
{

TriodeStage::TriodeStage (const TriodeStageSettings& settings)
    : s (settings)
    , current (TubeCurves::get (settings.currentCurve))
    , plate (settings.plateCurve != nullptr ? &TubeCurves::get (settings.plateCurve) : nullptr)
{
    outputResistance = settings.outputResistance;
    // The rest point: grid at 0 V, no grid current, Gk Vk0 = m Ip(-Vk0). The left side rises
    // with Vk and the right side falls, so a bisection to the last bit finds the one root.
    auto excess = [this] (double vk) { return s.m * currentAt (-vk) - s.Gk * vk; };
    // The search assumes the root lies below 1000 V. The first midpoint is 500: if the excess
    // there is not positive, hi becomes 500 and the next midpoint is 250.
    double lo = 0.0, hi = 1000.0;
    // Without current at 0 V there is nothing to balance, so the search is skipped and vk0 keeps
    // its initial value.
    if (excess (lo) > 0.0)
    {
        for (int k = 0; k < 2000; ++k)
        {
            const double mid = 0.5 * (lo + hi);
            // Once lo and hi are neighbouring doubles, their midpoint rounds onto one of them;
            // this normally ends the loop, with 2000 only as a cap.
            if (mid <= lo || mid >= hi)
                break;
            (excess (mid) > 0.0 ? lo : hi) = mid;
        }
        vk0 = std::fabs (excess (lo)) <= std::fabs (excess (hi)) ? lo : hi;
    }
    ip0 = currentAt (-vk0);
    FL = current.integrate (s.L);
    FU = current.integrate (s.U);
    if (plate != nullptr)
    {
        PL = plate->integrate (s.L);
        PU = plate->integrate (s.U);
    }
    // Without a plate curve this is supply minus load drop plus cathode voltage: 300 V, 100 kOhm,
    // 1 mA and 1.5 V give 300 - 100 + 1.5 = 201.5 V.
    vp0 = plate != nullptr ? plateVoltageAt (-vk0) : s.Vb - s.RL * ip0 + vk0;

    dcCoefficient = DcBlocker::coefficientFor (44100.0f, s.W);
    // Must come last: reset() reads vk0, ip0 and vp0, and builds kernels from the integrals set
    // above.
    reset();
}

double TriodeStage::currentAt (double u) const noexcept
{
    return curveValueAt (current, s.L, s.U, s.below, s.above, u);
}

double TriodeStage::plateVoltageAt (double u) const noexcept
{
    if (plate == nullptr)
        return 0.0;
    // Both bounds are exclusive, so u equal to U yields plateAbove and u equal to L yields
    // plateBelow.
    if (u > s.L && u < s.U)
        return plate->evaluate (u);
    return u >= s.U ? s.plateAbove : s.plateBelow;
}

void TriodeStage::reset() noexcept
{
    gridCurrent = 0.0;
    gridVoltage = 0.0;
    cathodeVoltage = vk0;
    plateCurrent = ip0;
    previousDrive = 0.0;
    previousEmphasised = 0.0;
    previousGrid = -vk0;
    previousEmphasisedGrid = -vk0;
    // Each stored integral has to belong to the grid value stored beside it, here -vk0.
    previousCurrentIntegral = kernel().currentCurveIntegral (-vk0);
    previousPlateGrid = -vk0;
    previousEmphasisedPlateGrid = -vk0;
    previousPlateIntegral = plate != nullptr ? kernel().plateIntegral (-vk0) : 0.0;
    // Starting the DC blocker's input history at the idle plate voltage keeps that voltage from
    // arriving as a step on the first sample.
    dcPrevInput = vp0;
    dcPrevOutput = 0.0;
}

TriodeKernel TriodeStage::kernel() const noexcept
{
    // The values are matched to the kernel's members by position, so a swapped pair of doubles
    // would still compile. The sample period is folded in here, so a kernel already taken keeps
    // the old rate.
    return { &current,
             plate,
             s.gridLawB,
             s.Gs,
             s.fourGs,
             s.GsSquared,
             s.Hs,
             s.L,
             s.U,
             s.below,
             s.above,
             s.m,
             s.Gk,
             s.inverseCk * samplePeriod,
             s.RL,
             s.Vb,
             s.plateBelow,
             s.plateAbove,
             s.trim,
             dcCoefficient,
             s.lawB,
             cathodeVoltage,
             dcPrevInput,
             dcPrevOutput,
             plateCurrent,
             gridCurrent,
             gridVoltage,
             previousDrive,
             previousEmphasised,
             s.averagedCurrent,
             FL,
             FU,
             previousGrid,
             previousEmphasisedGrid,
             previousCurrentIntegral,
             s.averagedPlate,
             PL,
             PU,
             previousPlateGrid,
             previousEmphasisedPlateGrid,
             previousPlateIntegral };
}

void TriodeStage::store (const TriodeKernel& k) noexcept
{
    // Only what changes per sample is written back; any new running state needs a line here as
    // well as in kernel() and reset().
    cathodeVoltage = k.Vk;
    dcPrevInput = k.x1;
    dcPrevOutput = k.y1;
    plateCurrent = k.Ip;
    gridCurrent = k.Ig;
    gridVoltage = k.Vg;
    previousDrive = k.previousDrive;
    previousEmphasised = k.previousEmphasised;
    previousGrid = k.previousGrid;
    previousEmphasisedGrid = k.previousEmphasisedGrid;
    previousCurrentIntegral = k.previousCurrentIntegral;
    previousPlateGrid = k.previousPlateGrid;
    previousEmphasisedPlateGrid = k.previousEmphasisedPlateGrid;
    previousPlateIntegral = k.previousPlateIntegral;
}

void TriodeStage::process (double* io, int count) noexcept
{
    if (count < 1)
        return;
    TriodeKernel k = kernel();
    for (int n = 0; n < count; ++n)
        io[n] = k.tick (io[n]);
    store (k);
}

TransferStage::TransferStage (const TransferStageSettings& settings)
    : s (settings)
    , curve (TubeCurves::get (settings.curve))
{
    outputResistance = settings.outputResistance;
    // The output at zero input is the resting level that reset() gives the DC blocker, so it is
    // computed first.
    y0 = valueAt (0.0);
    FL = curve.integrate (s.L);
    FU = curve.integrate (s.U);
    dcCoefficient = DcBlocker::coefficientFor (44100.0f, s.W);
    reset();
}

void TransferStage::reset() noexcept
{
    dcPrevInput = y0;
    dcPrevOutput = 0.0;
    previousInput = 0.0;
    previousEmphasised = 0.0;
    previousIntegral = kernel().integralAt (0.0);
}

void TransferStage::process (double* io, int count) noexcept
{
    TransferKernel k = kernel();
    for (int n = 0; n < count; ++n)
        io[n] = k.tick (io[n]);
    store (k);
}

} // namespace Tavrin
