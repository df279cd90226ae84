/*
 * Compares three diode current models with their closed formulas, with numeric slopes and with one
 * another. The current depends on the voltage vb - va, so the derivatives by the two terminals are
 * equal and opposite. A model offers the current and derivatives one by one or together through
 * evaluate, and both ways must agree. Shared ready-made instances are checked for their
 * parameters, and the shared pair must match the separate symmetric and asymmetric models.
 */
#include "dsp/diodes/DiodeCurrentModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{
void expectEvaluateMatchesParts (const DiodeCurrentModel& model, double va, double vb)
{
    double i = 0, da = 0, db = 0;
    model.evaluate (va, vb, i, da, db);
    // The tolerances are relative to the size of the result, since currents range over many powers
    // of ten. The small absolute terms take over near zero bias, where a relative tolerance would
    // shrink to nothing.
    const double scale = std::abs (model.current (va, vb)) + 1e-30;
    EXPECT_NEAR (i, model.current (va, vb), 1e-12 * scale + 1e-24);
    EXPECT_NEAR (db, model.derivativeSecond (va, vb), 1e-12 * std::abs (db) + 1e-24);
    EXPECT_NEAR (da, model.derivativeFirst (va, vb), 1e-12 * std::abs (da) + 1e-24);
    EXPECT_EQ (da, -db);
}

// Central difference of the current with respect to one terminal.
double numericSlope (const DiodeCurrentModel& model, double va, double vb, bool wrtB)
{
    // The step is a compromise: a larger one would let the curve's bend into the slope, a smaller
    // one would lose the difference to rounding. That is why slopes are compared to within 1e-5
    // and not 1e-12.
    const double h = 1e-7;
    return wrtB ? (model.current (va, vb + h) - model.current (va, vb - h)) / (2 * h)
                : (model.current (va + h, vb) - model.current (va - h, vb)) / (2 * h);
}
} // namespace

TEST (DiodeCurrentModels, ClosedFormCurrents)
{
    const DiodeParameters p { 2.0276838399999998e-08, 17.691988579516337, 1.92e-07 };
    ShockleyDiodeCurrentModel single (p);
    ShockleySymmetricAntiparallelDiodesCurrentModel symmetric (p);
    ShockleyAsymmetricAntiparallelDiodesCurrentModel asymmetric (p);
    EXPECT_EQ (asymmetric.getReverseExponent(), p.exponent / 2);
    EXPECT_EQ (asymmetric.getReverseConductance(), 1.5 * p.conductance);

    for (double v : { -0.6, -0.2, -0.01, 0.0, 0.03, 0.25, 0.7 })
    {
        // va is not 0, so a model that used vb alone instead of the difference would fail.
        const double va = 0.1, vb = 0.1 + v;
        const double is = p.saturationCurrent, a = p.exponent, g = p.conductance;
        EXPECT_NEAR (single.current (va, vb), is * (std::exp (a * v) - 1) + g * v,
                     1e-12 * std::abs (single.current (va, vb)) + 1e-22);
        // One diode minus its mirrored twin: the -1 terms cancel, exp(a * v) - exp(-a * v) is
        // twice the sinh, and the conductance counts twice.
        EXPECT_NEAR (symmetric.current (va, vb), 2 * (is * std::sinh (a * v) + g * v),
                     1e-12 * std::abs (symmetric.current (va, vb)) + 1e-22);
        // The reverse direction has half the exponent, so the exponentials do not combine into a
        // sinh; the -1 terms still cancel.
        EXPECT_NEAR (asymmetric.current (va, vb), is * (std::exp (a * v) - std::exp (-a / 2 * v)) + 1.5 * g * v,
                     1e-11 * std::abs (asymmetric.current (va, vb)) + 1e-22);

        for (const DiodeCurrentModel* m : { (const DiodeCurrentModel*)&single, (const DiodeCurrentModel*)&symmetric,
                                            (const DiodeCurrentModel*)&asymmetric })
        {
            expectEvaluateMatchesParts (*m, va, vb);
            const double slope = m->derivativeSecond (va, vb);
            EXPECT_NEAR (numericSlope (*m, va, vb, true), slope, 1e-5 * std::abs (slope));
            // Raising va lowers vb - va, hence the same slope with its sign turned.
            EXPECT_NEAR (numericSlope (*m, va, vb, false), -slope, 1e-5 * std::abs (slope));
        }
    }
}

TEST (DiodeCurrentModels, SymmetryAndZeroBias)
{
    const DiodeParameters p { 2.0276838399999998e-08, 17.691988579516337, 1.92e-07 };
    ShockleyDiodeCurrentModel single (p);
    ShockleySymmetricAntiparallelDiodesCurrentModel symmetric (p);
    ShockleyAsymmetricAntiparallelDiodesCurrentModel asymmetric (p);

    for (const DiodeCurrentModel* m : { (const DiodeCurrentModel*)&single, (const DiodeCurrentModel*)&symmetric,
                                        (const DiodeCurrentModel*)&asymmetric })
    {
        // Equal terminals must give exactly 0 at a common voltage other than 0, with no rounding
        // residue.
        EXPECT_EQ (m->current (0.4, 0.4), 0.0);
        EXPECT_EQ (m->derivativeFirst (0.4, 0.4), -m->derivativeSecond (0.4, 0.4));
    }
    // At zero bias the exponential is 1, so the slope is saturation current times exponent plus
    // conductance, here about 5.5e-7.
    EXPECT_DOUBLE_EQ (single.derivativeSecond (0.0, 0.0), p.saturationCurrent * p.exponent + p.conductance);

    // Swapping the terminals turns the current around but leaves the slope as it was.
    EXPECT_DOUBLE_EQ (symmetric.current (0.3, -0.1), -symmetric.current (-0.1, 0.3));
    EXPECT_DOUBLE_EQ (symmetric.derivativeSecond (0.3, -0.1), symmetric.derivativeSecond (-0.1, 0.3));

    // The full exponent works for positive voltages and half of it for negative ones. At 0.5 V
    // that is about exp(8.85) against exp(4.42), so the forward current is larger.
    for (double v : { 0.05, 0.2, 0.5 })
        EXPECT_GT (asymmetric.current (0.0, v), -asymmetric.current (0.0, -v));
}

TEST (DiodeCurrentModels, SharedInstances)
{
    const auto& diode = getSharedShockleyDiode();
    EXPECT_EQ (diode.parameters()->saturationCurrent, 2.23e-8);
    EXPECT_EQ (diode.parameters()->exponent, 8.846);
    EXPECT_EQ (diode.parameters()->conductance, 0.0);
    // 8.846 * 0.5 = 4.423, and with a conductance of 0 just the exponential part remains. The next
    // check pins the result itself, near 1.84e-6.
    EXPECT_NEAR (diode.current (0.0, 0.5), 2.23e-8 * (std::exp (4.423) - 1.0), 1e-20);
    EXPECT_NEAR (diode.current (0.0, 0.5), 1.84e-6, 0.01e-6);

    const auto& pair = getSharedAntiparallelDiodes();
    EXPECT_EQ (pair.parameters()->exponent, 17.691988579516337);
    EXPECT_EQ (pair.parameters()->conductance, 1.92e-07);

    double i1, da1, db1, i2, da2, db2;
    pair.evaluateSymmetric (0.0, 0.2, i1, da1, db1);
    getSharedSymmetricAntiparallelDiodes().evaluate (0.0, 0.2, i2, da2, db2);
    // Exact equality is required, so the pair and the separate models can stand in for each other
    // without changing a result.
    EXPECT_EQ (i1, i2);
    EXPECT_EQ (db1, db2);
    // The negative voltage puts the asymmetric model on its reverse side, where it differs most
    // from the symmetric one.
    pair.evaluateAsymmetric (0.0, -0.2, i1, da1, db1);
    getSharedAsymmetricAntiparallelDiodes().evaluate (0.0, -0.2, i2, da2, db2);
    EXPECT_EQ (i1, i2);
    EXPECT_EQ (da1, da2);
}
