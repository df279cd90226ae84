/*
 * Computes diode currents, and their slopes for a solver, as functions of two node voltages. The
 * formulas shown depend only on v = vb - va, so the slope with respect to va is the negative of
 * the slope with respect to vb. For each model, evaluate gives the current and both slopes from
 * one exponential, and has to agree with the separate current and derivative methods. The
 * getShared functions at the end hand out one constant instance per model, built from the
 * parameter sets above them.
 */
#include "dsp/diodes/DiodeCurrentModels.h"

#include <cmath>

namespace Tavrin
{

// Single diode: i = Is (exp(a v) - 1) + G v.

double ShockleyDiodeCurrentModel::current (double va, double vb) const noexcept
{
    const double v = vb - va;
    return params.saturationCurrent * (std::exp (params.exponent * v) - 1.0) + params.conductance * v;
}

// First and Second name the argument differentiated by, not the order of the derivative: this is
// di/dva, and derivativeSecond is di/dvb.
double ShockleyDiodeCurrentModel::derivativeFirst (double va, double vb) const noexcept
{
    const double v = vb - va;
    return -params.saturationCurrent * params.exponent * std::exp (params.exponent * v) - params.conductance;
}

double ShockleyDiodeCurrentModel::derivativeSecond (double va, double vb) const noexcept
{
    const double v = vb - va;
    return params.saturationCurrent * params.exponent * std::exp (params.exponent * v) + params.conductance;
}

void ShockleyDiodeCurrentModel::evaluate (double va, double vb, double& i, double& didva, double& didvb) const noexcept
{
    const double v = vb - va;
    // The one exponential serves both the current and the slope, because differentiating exp(a v)
    // only multiplies it by a.
    const double e = std::exp (params.exponent * v);
    i = params.saturationCurrent * (e - 1.0) + params.conductance * v;
    didvb = params.saturationCurrent * params.exponent * e + params.conductance;
    didva = -didvb;
}

// Symmetric pair: i = 2 (Is sinh(a v) + G v).

double ShockleySymmetricAntiparallelDiodesCurrentModel::current (double va, double vb) const noexcept
{
    const double v = vb - va;
    return 2.0 * (params.saturationCurrent * std::sinh (params.exponent * v) + params.conductance * v);
}

double ShockleySymmetricAntiparallelDiodesCurrentModel::derivativeSecond (double va, double vb) const noexcept
{
    const double v = vb - va;
    return 2.0 * (params.saturationCurrent * params.exponent * std::cosh (params.exponent * v) + params.conductance);
}

double ShockleySymmetricAntiparallelDiodesCurrentModel::derivativeFirst (double va, double vb) const noexcept
{
    return -derivativeSecond (va, vb);
}

void ShockleySymmetricAntiparallelDiodesCurrentModel::evaluate (double va, double vb, double& i, double& didva,
                                                                double& didvb) const noexcept
{
    const double v = vb - va;
    const double e = std::exp (params.exponent * v);
    // With exp(-a v) as the reciprocal, half the difference is sinh and half the sum is cosh. For
    // a v = 1, e is 2.718 and inverse 0.368, giving 1.175 and 1.543.
    const double inverse = 1.0 / e;
    i = 2.0 * (params.saturationCurrent * (e - inverse) * 0.5 + params.conductance * v);
    didvb = 2.0 * (params.saturationCurrent * params.exponent * (e + inverse) * 0.5 + params.conductance);
    didva = -didvb;
}

// Asymmetric pair: i = Is (exp(a v) - exp(-(a/2) v)) + 1.5 G v.

double ShockleyAsymmetricAntiparallelDiodesCurrentModel::current (double va, double vb) const noexcept
{
    const double v = vb - va;
    return params.saturationCurrent * (std::exp (params.exponent * v) - std::exp (-reverseExponent * v))
           + 1.5 * params.conductance * v;
}

double ShockleyAsymmetricAntiparallelDiodesCurrentModel::derivativeSecond (double va, double vb) const noexcept
{
    const double v = vb - va;
    // The reverse term has half the exponent, so once a is factored out its slope keeps a weight
    // of 0.5; its sign turns positive.
    return params.saturationCurrent * params.exponent
               * (std::exp (params.exponent * v) + 0.5 * std::exp (-reverseExponent * v))
           + 1.5 * params.conductance;
}

double ShockleyAsymmetricAntiparallelDiodesCurrentModel::derivativeFirst (double va, double vb) const noexcept
{
    return -derivativeSecond (va, vb);
}

void ShockleyAsymmetricAntiparallelDiodesCurrentModel::evaluate (double va, double vb, double& i, double& didva,
                                                                 double& didvb) const noexcept
{
    const double v = vb - va;
    // c * c stands for exp(a v) and inverse for exp(-(a/2) v), which holds only while
    // reverseExponent is half of params.exponent. For a v = 2, c is 2.718 and the bracket 7.389 -
    // 0.368 = 7.021; for a v = -2 it is 0.135 - 2.718 = -2.583.
    const double c = std::exp (reverseExponent * v);
    const double inverse = 1.0 / c;
    // reverseConductance has to equal 1.5 * params.conductance for this to match current().
    i = (c * c - inverse) * params.saturationCurrent + v * reverseConductance;
    didvb = (c * c + 0.5 * inverse) * params.exponent * params.saturationCurrent + reverseConductance;
    didva = -didvb;
}

namespace
{
constexpr DiodeParameters singleDiodeParameters { 2.23e-8, 8.846, 0.0 };
// Used by all three pair models below, so a change here shifts each of them.
constexpr DiodeParameters pairParameters { 2.0276838399999998e-08, 17.691988579516337, 1.92e-07 };
}

const ShockleyDiodeCurrentModel& getSharedShockleyDiode()
{
    // Built on the first call and shared by reference afterwards; the language makes that
    // initialisation thread-safe.
    static const ShockleyDiodeCurrentModel model (singleDiodeParameters);
    return model;
}

const ShockleyAntiparallelDiodesCurrentModel& getSharedAntiparallelDiodes()
{
    // Both directions get the same parameters.
    static const ShockleyAntiparallelDiodesCurrentModel model (pairParameters, pairParameters);
    return model;
}

const ShockleySymmetricAntiparallelDiodesCurrentModel& getSharedSymmetricAntiparallelDiodes()
{
    static const ShockleySymmetricAntiparallelDiodesCurrentModel model (pairParameters);
    return model;
}

const ShockleyAsymmetricAntiparallelDiodesCurrentModel& getSharedAsymmetricAntiparallelDiodes()
{
    static const ShockleyAsymmetricAntiparallelDiodesCurrentModel model (pairParameters);
    return model;
}

} // namespace Tavrin
