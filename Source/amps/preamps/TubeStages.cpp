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
    double lo = 0.0, hi = 1000.0;
    if (excess (lo) > 0.0)
    {
        for (int k = 0; k < 2000; ++k)
        {
            const double mid = 0.5 * (lo + hi);
            if (mid <= lo || mid >= hi)
                break;
            (excess (mid) > 0.0 ? lo : hi) = mid;
        }
        vk0 = std::fabs (excess (lo)) <= std::fabs (excess (hi)) ? lo : hi;
    }
    ip0 = currentAt (-vk0);
    vp0 = plate != nullptr ? plateVoltageAt (-vk0) : s.Vb - s.RL * ip0 + vk0;

    dcCoefficient = DcBlocker::coefficientFor (44100.0f, s.W);
    reset();
}

double TriodeStage::currentAt (double u) const noexcept
{
    if (u > s.L && u < s.U)
        return current.evaluate (u);
    return u >= s.U ? s.above.at (u) : s.below.at (u); // not a number: the lower side
}

double TriodeStage::plateVoltageAt (double u) const noexcept
{
    if (plate == nullptr)
        return 0.0;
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
    dcPrevInput = vp0;
    dcPrevOutput = 0.0;
}

template <bool lawB, bool plateOutput>
void TriodeStage::run (double* io, int count) noexcept
{
    using namespace GridCurrent;
    const double Gs = s.Gs, fourGs = s.fourGs, GsSquared = s.GsSquared, Hs = s.Hs;
    const double L = s.L, U = s.U, m = s.m, Gk = s.Gk, step = s.inverseCk * samplePeriod;
    const double RL = s.RL, Vb = s.Vb, trim = s.trim, k = dcCoefficient;
    const GridLawB b = s.lawB;
    double Vk = cathodeVoltage, x1 = dcPrevInput, y1 = dcPrevOutput;
    double Ip = plateCurrent, Ig = gridCurrent, Vg = gridVoltage;

    for (int n = 0; n < count; ++n)
    {
        const double v = io[n];
        if constexpr (lawB)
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
            const double d = v - Vk;
            if (d <= 0.0)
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

        const double u = Vg - Vk;
        if (u > L && u < U)
            Ip = current.evaluate (u);
        else
            Ip = u >= U ? s.above.at (u) : s.below.at (u);

        Vk += (m * (Ig + Ip) - Gk * Vk) * step;

        double Vp;
        if constexpr (plateOutput)
        {
            const double w = Vg - Vk;
            if (w > L && w < U)
                Vp = plate->evaluate (w);
            else
                Vp = w >= U ? s.plateAbove : s.plateBelow;
        }
        else
            Vp = Vb - RL * Ip + Vk;

        const double y = k * (Vp - x1 + y1);
        y1 = y;
        x1 = Vp;
        io[n] = trim * y;
    }

    cathodeVoltage = Vk;
    dcPrevInput = x1;
    dcPrevOutput = y1;
    plateCurrent = Ip;
    gridCurrent = Ig;
    gridVoltage = Vg;
}

void TriodeStage::process (double* io, int count) noexcept
{
    if (count < 1)
        return;
    if (s.gridLawB)
        plate != nullptr ? run<true, true> (io, count) : run<true, false> (io, count);
    else
        plate != nullptr ? run<false, true> (io, count) : run<false, false> (io, count);
}

TransferStage::TransferStage (const TransferStageSettings& settings)
    : s (settings)
    , curve (TubeCurves::get (settings.curve))
{
    outputResistance = settings.outputResistance;
    y0 = valueAt (0.0);
    dcCoefficient = DcBlocker::coefficientFor (44100.0f, s.W);
    reset();
}

void TransferStage::reset() noexcept
{
    dcPrevInput = y0;
    dcPrevOutput = 0.0;
}

void TransferStage::process (double* io, int count) noexcept
{
    const double k = dcCoefficient, trim = s.trim;
    double x1 = dcPrevInput, y1 = dcPrevOutput;
    for (int n = 0; n < count; ++n)
    {
        const double z = valueAt (io[n]);
        const double y = k * (z - x1 + y1);
        y1 = y;
        x1 = z;
        io[n] = trim * y;
    }
    dcPrevInput = x1;
    dcPrevOutput = y1;
}

} // namespace Tavrin
