/*
 * Puts circuit filters of unrelated classes behind one runtime interface, so that a test can loop
 * over them. allCircuitFilters pairs a name with a factory; calling the factory builds a fresh
 * filter, which makeProbe wraps in closures. Through the resulting Probe a caller sets rate and
 * knobs, then runs samples or asks worstErrorDb how far the digital response strays from the
 * analog prototype. The closures point into a filter that the Probe itself keeps alive.
 */
#pragma once

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stomps/pedals/BossDS1.h"
#include "stomps/pedals/BossHM2.h"
#include "stomps/pedals/Fortin33.h"
#include "stomps/pedals/MXRM109.h"
#include "stomps/pedals/MaxonOD808.h"
#include "stomps/pedals/PrecisionDrive.h"
#include "stomps/pedals/TracedStompToneFilters.h"
#include "stomps/pedals/Wah.h"
#include "stomps/pedals/XoticBBPreamp.h"

namespace pedaltest
{

constexpr double pi = 3.14159265358979323846;

// H(s) at s = j w of a prototype in ascending powers, in long double.
inline std::complex<long double> analogResponse (const double* b, const double* a, int order, long double w)
{
    const std::complex<long double> s (0.0L, w);
    std::complex<long double> num = 0.0L, den = 0.0L;
    // Horner's scheme from the highest power down, so both arrays need order + 1 coefficients with
    // the constant at index 0. For b = {1, 2, 3} and order 2, num becomes 3, then 3s + 2, then (3s
    // + 2)s + 1.
    for (int i = order; i >= 0; --i)
    {
        num = num * s + static_cast<long double> (b[i]);
        den = den * s + static_cast<long double> (a[i]);
    }
    return num / den;
}

// For amplitude ratios, not powers: 0.5 gives -6.02 dB. A ratio of 0 gives minus infinity.
inline double dB (double g) { return 20.0 * std::log10 (g); }

// One circuit filter behind a uniform face, so that one table of cases covers every class.
struct Probe
{
    int order = 0;
    // Stays 0 for a filter without parameters; setKnob is then a callable that does nothing, so
    // callers need no special case.
    int numKnobs = 0;
    std::function<void (int, float)> setKnob;
    std::function<void (float)> setRate;
    std::function<const double*()> analogNumerator, analogDenominator;
    std::function<std::complex<double> (double)> digitalResponse;
    std::function<double (double)> processSample;
    std::function<void()> reset;
    // Owns the filter that the closures above reach by raw pointer. Copies of a Probe share this
    // one filter, so a knob or sample sent through one copy is seen by the others.
    std::shared_ptr<void> keep;

    // |H| of the running filter against the analog prototype at 2 fs tan (w / 2).
    double worstErrorDb (float fs, double fLow, double fHigh, int points) const
    {
        // fs must be the rate last given to setRate: it only sets the frequencies compared here
        // and does not retune the filter.
        double worst = 0.0;
        for (int i = 0; i < points; ++i)
        {
            // Logarithmic spacing with both ends included: 3 points from 100 to 10000 Hz fall on
            // 100, 1000 and 10000. It needs at least 2 points and a positive fLow.
            const double f = fLow * std::pow (fHigh / fLow, static_cast<double> (i) / (points - 1));
            const double w = 2.0 * pi * f / static_cast<double> (fs);
            // The bilinear transform puts the analog response at this warped frequency onto w, so
            // comparing there leaves the warping out of the error. At 44.1 kHz, 11025 Hz gives w =
            // pi / 2 and tan = 1, hence 88200 rad/s, or about 14037 Hz. The tangent has its pole
            // at fs / 2, so fHigh has to stay below that.
            const long double warped =
                2.0L * static_cast<long double> (fs) * std::tan (static_cast<long double> (w) / 2.0L);
            const double ha =
                static_cast<double> (std::abs (analogResponse (analogNumerator(), analogDenominator(), order, warped)));
            const double hd = std::abs (digitalResponse (w));
            worst = std::fmax (worst, std::fabs (dB (hd) - dB (ha)));
        }
        return worst;
    }
};

template <class Filter>
Probe makeProbe (std::shared_ptr<Filter> f)
{
    Probe p;
    p.order = Filter::order;
    Filter* raw = f.get();
    // Decided at compile time: for a filter that has no numParameters this branch is discarded, so
    // such a class need not have setParameter either.
    if constexpr (requires { Filter::numParameters; })
    {
        p.numKnobs = Filter::numParameters;
        p.setKnob = [raw] (int i, float v) { raw->setParameter (i, v, true); };
    }
    else
        p.setKnob = [] (int, float) {};
    p.setRate = [raw] (float fs) { raw->setSampleRate (fs); };
    // The coefficients are looked up on each call rather than copied here, so a later change of
    // knob or rate is not missed. The pointer is good only while the filter lives.
    p.analogNumerator = [raw] { return raw->analogNumerator; };
    p.analogDenominator = [raw] { return raw->analogDenominator; };
    p.digitalResponse = [raw] (double w) { return raw->digitalResponse (w); };
    p.processSample = [raw] (double x) { return raw->processSample (x); };
    p.reset = [raw] { raw->reset(); };
    // Without this the filter would die with the last outside reference, for the cases below as
    // soon as make returns, and the raw pointers would dangle.
    p.keep = f;
    return p;
}

struct FilterCase
{
    std::string name;
    // Each call builds a new filter, so no state passes from one test to the next.
    std::function<Probe()> make;
};

// Every circuit filter of the pedals and the trace bank.
inline std::vector<FilterCase> allCircuitFilters()
{
    using namespace Tavrin;
    // The band filter takes its circuit values in the constructor, so one class serves several
    // cases. Those cases capture this lambda by copy because they outlive the function; a
    // reference to it would dangle.
    auto band = [] (bool shelf, double r, double c1, double c2)
    { return makeProbe (std::make_shared<MXRM109SingleBandFilter> (shelf, r, c1, c2)); };
    return {
        { "Wah", [] { return makeProbe (std::make_shared<DunlopCryBabyGCB95CompleteCircuitFilter>()); } },
        { "DS1InputBoost", [] { return makeProbe (std::make_shared<BossDS1InputBoostFilter>()); } },
        { "DS1OpampStage", [] { return makeProbe (std::make_shared<BossDS1OpampStageFilter>()); } },
        { "DS1ToneLevel", [] { return makeProbe (std::make_shared<BossDS1ToneLevelFilter>()); } },
        { "OD808InputBuffer", [] { return makeProbe (std::make_shared<MaxonOD808InputBuffer>()); } },
        { "OD808ToneLevel", [] { return makeProbe (std::make_shared<MaxonOD808ToneLevelOutputBuffer>()); } },
        { "OD808ToneLevelTraced",
          [] { return makeProbe (std::make_shared<MaxonOD808ToneLevelOutputBufferNeuralTracer>()); } },
        { "BBInputBuffer", [] { return makeProbe (std::make_shared<XoticBBPreampLinearizedInputBuffer>()); } },
        { "BBOutputBuffer", [] { return makeProbe (std::make_shared<XoticBBPreampLinearizedOutputBuffer>()); } },
        { "BBPostClipping", [] { return makeProbe (std::make_shared<XoticBBPreampPostClippingStage>()); } },
        { "BBEqualization", [] { return makeProbe (std::make_shared<XoticBBPreampEqualizationStage>()); } },
        { "BBEqualizationTraced",
          [] { return makeProbe (std::make_shared<XoticBBPreampEqualizationStageNeuralTracer>()); } },
        { "Fortin33", [] { return makeProbe (std::make_shared<Fortin33CompleteCircuitFilter>()); } },
        { "M109Input", [] { return makeProbe (std::make_shared<MXRM109InputFilter>()); } },
        { "M109Output", [] { return makeProbe (std::make_shared<MXRM109OutputFilter>()); } },
        { "M109Band1", [band] { return band (false, 24000, 1e-06, 2.2e-07); } },
        { "M109Band5", [band] { return band (false, 20000, 6.8e-08, 1.5e-08); } },
        { "M109Band6", [band] { return band (true, 1200, 6.8e-08, 1.0); } },
        { "PrecisionDriveToneLevel",
          [] { return makeProbe (std::make_shared<HorizonDevicesPrecisionDriveToneLevelCircuit>()); } },
        { "PrecisionDriveToneLevelTraced",
          [] { return makeProbe (std::make_shared<HorizonDevicesPrecisionDriveToneLevelCircuitNeuralTracer>()); } },
        { "HM2PreClipping", [] { return makeProbe (std::make_shared<BossHM2PreClippingFilter>()); } },
        { "HM2Eq", [] { return makeProbe (std::make_shared<BossHM2EqFilter>()); } },
        { "HM2EqTraced", [] { return makeProbe (std::make_shared<BossHM2EqFilterNeuralTracer>()); } },
        { "Plumer", [] { return makeProbe (std::make_shared<EarthQuakerDevicesPlumerToneLevelFilter>()); } },
        { "Klon", [] { return makeProbe (std::make_shared<KlonCentaurToneFilter>()); } },
        { "TCIntegrated", [] { return makeProbe (std::make_shared<TCIntegratedPreampCompleteCircuitFilter>()); } },
        { "Tech21", [] { return makeProbe (std::make_shared<Tech21BassDriverDIEqFilter>()); } },
    };
}

} // namespace pedaltest
