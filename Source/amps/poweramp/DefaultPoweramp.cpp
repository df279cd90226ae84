/*
 * Runs each block through a resonance and presence filter, one of five push-pull tube pairs, a
 * compressor for supply sag and a ramped output level. Knob values arrive through setParameter and
 * become filter parameters, a grid bias, a compressor slope with its times, or a level that the
 * next block picks up. The tube stages keep separate DC blocker histories but share the last input
 * sample, so a change of tubes goes on from the signal as it was. A smaller second class offers
 * the filter and the level without tubes.
 */
#include "amps/poweramp/DefaultPoweramp.h"

#include <cmath>

#include "amps/tubes/TubeCurveModels.h"

namespace Tavrin
{

namespace
{

// The interval of a power curve: from its start to its stored upper bound.
BasePushPullCoupledStages::Curve makeCurve (const char* name, double highSlope, double highIntercept,
                                            double lowIntercept)
{
    // A null pointer leaves both bounds at 0, so no x lies strictly between them and the curve is
    // read from its outside lines alone.
    const TubeCurves::CurveConstants* c = TubeCurves::find (name);
    const TubeCurveTable& table = TubeCurves::get (name);
    const double lower = c != nullptr ? c->lower : 0.0, upper = c != nullptr ? c->upper : 0.0;
    // The values follow the order of Curve's fields, not of the parameters: lowIntercept comes
    // before the high line. The two integrals are taken once here so that integralAt can go on
    // from them outside the table.
    return {
        &table, lower, upper, lowIntercept, highSlope, highIntercept, table.integrate (lower), table.integrate (upper)
    };
}

// Gives 44 ms at Sag 0 (200 * 0.00022 * 1000) and 66 ms at Sag 1 (300 * 0.00022 * 1000).
constexpr double attackAndReleaseMs (float sag) noexcept
{
    return (100.0 * static_cast<double> (sag) + 200.0) * 0.00022 * 1000.0;
}

} // namespace

float powerampLevelFor (float value) noexcept { return std::pow (10.0f, (36.0f * value - 18.0f) * 0.05f); }

// ---- Filter ---------------------------------------------------------------------------

DefaultPowerFilter::DefaultPowerFilter() : CircuitGainFilter (0.0) { computeAnalogPrototype(); }

void DefaultPowerFilter::computePrototype (double* a, double* b) const
{
    const float r = parameters[0];
    // The knob goes through the audio taper first: 0.5 gives 0.5 / 3.25 = 0.154, so R is about
    // 153850. The limit keeps R at 5000 or more; at R = 0 both a[4] and b[4] would vanish and the
    // filter would lose its fourth order.
    const double R = 1000000.0 * static_cast<double> (Taper::clampPot (r / (5.5f - 4.5f * r)));
    // Runs against the knob: 0 gives 9950, 0.5 gives 5000 and 1 gives 50.
    const double P = 10000.0 * (1.0 - static_cast<double> (Taper::clampPot (parameters[1])));
    const double RP = R * P;
    a[0] = -2.53451462711793e35 - 4.31398509987686e30 * R;
    a[1] = -6.47194897781235e31 - 2.85024077073494e27 * R - 2.53451462711793e28 * P - 4.31398509987686e23 * RP;
    a[2] = -1.45736345618336e25 - 3.04555254903546e23 * R - 9.25718665968248e21 * P - 1.1932553941249e20 * RP;
    a[3] = -7.32094310245446e17 - 6.85148527859412e16 * R - 795809853414444.0 * P - 43528777313569.9 * RP;
    a[4] = -3440843258.15359 * R - 3740306.31104789 * RP;
    b[0] = -3.99275752853249e36 - 9.14053104769039e31 * R;
    b[1] = -1.66877707603754e33 - 6.15505577319638e28 * R - 3.99275752853249e29 * P - 9.14053104769039e24 * RP;
    b[2] = -2.41394638005694e26 - 7.84944143362209e24 * R - 6.20175783014777e22 * P - 1.87802744051784e21 * RP;
    b[3] = -1.13455479862676e18 * R - 613641624417453.0 * P - 291498351324846.0 * RP;
    b[4] = -2884115.63476203 * RP;
}

// ---- Tube stages ----------------------------------------------------------------------

BasePushPullCoupledStages::BasePushPullCoupledStages (const char* pushName, const char* pullName, double pushHighSlope,
                                                      double pushHighIntercept, double pullHighSlope,
                                                      double pullHighIntercept, double pushLowIntercept,
                                                      double pullLowIntercept)
    : pushCurve (makeCurve (pushName, pushHighSlope, pushHighIntercept, pushLowIntercept))
    , pullCurve (makeCurve (pullName, pullHighSlope, pullHighIntercept, pullLowIntercept))
{
}

// The constant 62.831853 is 2 pi times 10 Hz: at 44100 Hz k is 701.87 and the coefficient
// 0.998577, the field's starting value. The running history is left as it is.
void BasePushPullCoupledStages::setSampleRate (double fs) noexcept
{
    sampleRate = fs;
    samplePeriod = 1.0 / fs;
    const double k = fs / 62.831853;
    dcCoefficient = k / (1.0 + k);
}

// The doubles go by position: high slope and intercept of the push tube, the same for the pull
// tube, then both low intercepts. With lowSlope almost zero, a tube driven below its lower bound
// reads about 405 whatever the drive.
DefaultPowerStageEL34::DefaultPowerStageEL34()
    : BasePushPullCoupledStages ("PowerEL34A", "PowerEL34B", -0.00906882650014092, 5.874011826184976,
                                 -0.01215390938329522, 6.571033373802867, 404.9999999998775, 404.9999999998775)
{
}

DefaultPowerStage6L6::DefaultPowerStage6L6()
    : BasePushPullCoupledStages ("Power6L6A", "Power6L6B", -0.00874969714990176, 5.901178867970083,
                                 -0.01201401015986716, 6.688067879166891, 404.9999999998775, 404.9999999998775)
{
}

DefaultPowerStageKT88::DefaultPowerStageKT88()
    : BasePushPullCoupledStages ("PowerKT88A", "PowerKT88B", -0.00548563682259338, 3.966404468700601,
                                 -0.00743048927103682, 4.423587193220125, 404.9999999996169, 404.9999999999079)
{
}

DefaultPowerStageKT77::DefaultPowerStageKT77()
    : BasePushPullCoupledStages ("PowerKT77A", "PowerKT77B", -0.0080118298185954, 5.056780696172897,
                                 -0.01095210281799437, 5.690151147086095, 404.9999999998775, 404.9999999998775)
{
}

DefaultPowerStageEL84::DefaultPowerStageEL84()
    : BasePushPullCoupledStages ("PowerEL84A", "PowerEL84B", -0.00966647447796342, 5.631488637906479,
                                 -0.01268641153040556, 6.2304567172729, 404.99999999995026, 404.99999999995026)
{
}

// A stage's place in the array ties it to its entry in offsets, and index 4 to the power amp's
// fasterStage, so the order cannot change alone. setBias has to come before restoreStates, which
// copies the rest differences into the running state.
DefaultPowerStage::DefaultPowerStage()
{
    stages[0] = std::make_unique<DefaultPowerStageEL34>();
    stages[1] = std::make_unique<DefaultPowerStage6L6>();
    stages[2] = std::make_unique<DefaultPowerStageKT88>();
    stages[3] = std::make_unique<DefaultPowerStageKT77>();
    stages[4] = std::make_unique<DefaultPowerStageEL84>();
    setBias (bias);
    restoreStates();
}

void DefaultPowerStage::setSampleRate (double fs) noexcept
{
    sampleRate = fs;
    for (auto& s : stages)
        s->setSampleRate (fs);
}

// The plain overload sets every stage to fs, so the faster one has to be set after it.
void DefaultPowerStage::setSampleRate (double fs, int fasterIndex, double factor) noexcept
{
    setSampleRate (fs);
    if (fasterIndex >= 0 && fasterIndex < numStages)
        stages[static_cast<size_t> (fasterIndex)]->setSampleRate (factor * fs);
}

void DefaultPowerStage::setBias (double volts) noexcept
{
    bias = volts;
    // Every tube at rest sits at the bias plus its own offset (the EL84 too, at 0 V for the
    // default bias), so a reset starts the DC blocker where silence keeps it.
    for (int i = 0; i < numStages; ++i)
    {
        auto& s = *stages[static_cast<size_t> (i)];
        // With no input both tubes get the same drive, as pullGain then scales zero. At the
        // default bias the KT88 rests at -45 - 12 = -57 V.
        s.setRestDifference (s.restDifferenceAt (volts + offsets[i]));
    }
}

// With a rest output of 0, a zero input now finds no step in the drive, reads the rest difference
// again and gives r * (u - u + 0) = 0.
void DefaultPowerStage::restoreStates() noexcept
{
    for (auto& s : stages)
        s->restoreState();
    previousInput = 0.0;
    previousEmphasised = 0.0;
}

void DefaultPowerStage::process (double* io, int count) noexcept
{
    run (io, io, count, [] (double x) { return x; });
}

// ---- Power amp ------------------------------------------------------------------------

DefaultPoweramp::DefaultPoweramp()
    : filter (std::make_unique<DefaultPowerFilter>())
    , sag (attackAndReleaseMs (0.0f), attackAndReleaseMs (0.0f), 1.0, 64.0)
{
    sag.setThreshold (0.0);
    sag.setSlope (1.0);
    sag.reset();
    stage.setSampleRate (44100.0, fasterStage, 4.0);
}

void DefaultPoweramp::sampleRateChanged (float newRate)
{
    stage.setSampleRate (static_cast<double> (newRate), fasterStage, 4.0);
    outerRate.reset();
    innerRate.reset();
    filter.setSampleRate (newRate);
    sag.setSampleRate (newRate);
    level.setSampleRate (static_cast<double> (newRate));
}

void DefaultPoweramp::reset()
{
    stage.restoreStates();
    outerRate.reset();
    innerRate.reset();
    filter.reset();
    sag.reset();
    level.settle();
}

void DefaultPoweramp::process (const double* input, double* output, int count)
{
    if (count <= 0)
        return;
    const bool faster = stage.selected == fasterStage;
    if (faster && lastStage != stage.selected)
    {
        // What the pairs held came from the stage before.
        outerRate.reset();
        innerRate.reset();
    }
    lastStage = stage.selected;
    // During a glide the coefficients change within the block, so the filter runs by itself and
    // the tubes follow in place on its output.
    if (filter.isGliding())
    {
        filter.processBlock (input, output, count);
        if (faster)
            stage.runFourTimesRate (
                output, output, count, [] (double x) { return x; }, outerRate, innerRate);
        else
            stage.process (output, count);
    }
    else
    {
        // The filter's sections and the tubes in one loop, on register copies of their state.
        auto& sections = filter.getFilter().getSections();
        auto k = sections.skewedKernel();
        if (faster)
            stage.runFourTimesRate (input, output, count, k, outerRate, innerRate);
        else
            stage.run (input, output, count, k);
        // Without this the next block would go on from the filter state before this one.
        sections.store (k);
    }
    // At Sag 0 (slope 1) the compressor's gain is exactly 1 at every level: it is left out,
    // its envelope held until Sag is turned up.
    if (sag.getSlope() != 1.0)
        sag.processBlock (output, output, count);
    level.setTarget (levelValue.load (std::memory_order_relaxed));
    level.apply (output, count);
}

// A stage selected again resumes from the DC blocker history it held when it last ran.
void DefaultPoweramp::selectTubeStage (int index)
{
    if (index >= 0 && index < numStages)
        stage.selected = index;
}

void DefaultPoweramp::setParameter (int index, float value)
{
    switch (index)
    {
        case 0: filter.setParameter (0, value); break;
        case 1: filter.setParameter (1, value); break;
        // Maps 0 to 1 onto -60 to -30 V, with 0.5 at the default -45 V.
        case 2: stage.setBias (static_cast<double> (value * 30.0f - 60.0f)); break;
        case 3:
        {
            // Falls from 1 at knob 0 to 0.8 at knob 1. At 0 it is exactly 1, the value process
            // tests for to leave the compressor out.
            const double s = 1.0 / (0.25 * static_cast<double> (value) + 1.0);
            sag.setSlope (s);
            sag.setAttackAndReleaseTimes (attackAndReleaseMs (value), attackAndReleaseMs (value));
            break;
        }
        case 4: levelValue.store (static_cast<double> (powerampLevelFor (value)), std::memory_order_relaxed); break;
        default: break;
    }
}

DefaultPowerampFilterOnly::DefaultPowerampFilterOnly() : filter (std::make_unique<DefaultPowerFilter>()) {}

void DefaultPowerampFilterOnly::sampleRateChanged (float newRate)
{
    filter.setSampleRate (newRate);
    level.setSampleRate (static_cast<double> (newRate));
}

void DefaultPowerampFilterOnly::reset()
{
    filter.reset();
    level.settle();
}

void DefaultPowerampFilterOnly::process (const double* input, double* output, int count)
{
    if (count <= 0)
        return;
    filter.processBlock (input, output, count);
    level.setTarget (levelValue.load (std::memory_order_relaxed));
    level.apply (output, count);
}

// Index 2 is the level here, where the full power amp has its bias.
void DefaultPowerampFilterOnly::setParameter (int index, float value)
{
    if (index == 0 || index == 1)
        filter.setParameter (index, value);
    else if (index == 2)
        levelValue.store (static_cast<double> (powerampLevelFor (value)), std::memory_order_relaxed);
}

} // namespace Tavrin
