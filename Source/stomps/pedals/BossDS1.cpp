#include "stomps/pedals/BossDS1.h"

#include <algorithm>
#include <utility>

namespace Tavrin
{

BossDS1InputBoostFilter::BossDS1InputBoostFilter() { computeAnalogPrototype(); }

void BossDS1InputBoostFilter::computeAnalogPrototype()
{
    const double d = 99.0 * static_cast<double> (parameters[0]) + 1.0;
    analogDenominator[0] = -(912738000.0 * d + 48491738000.0);
    analogDenominator[1] = -(155560.365 * d + 2419667.865);
    analogDenominator[2] = -(0.1093455 * d + 5.0795955);
    analogNumerator[0] = 0.0;
    analogNumerator[1] = 19880069.4 * d - 43230.6;
    analogNumerator[2] = analogDenominator[2];
    updateCircuit();
}

BossDS1OpampStageFilter::BossDS1OpampStageFilter() { computeAnalogPrototype(); }

void BossDS1OpampStageFilter::computeAnalogPrototype()
{
    const auto c = static_cast<double> (limitPosition (parameters[0], 0.005f, 0.995f));
    const double rd = 100000.0 * c;
    const double rg = 100000.0 * (1.0 - c) + 4700.0;
    analogDenominator[0] = 1.0;
    analogDenominator[1] = 1e-11 * rd + 4.7e-7 * rg;
    analogDenominator[2] = 4.7e-18 * rg * rd;
    analogNumerator[0] = 1.0;
    analogNumerator[1] = 4.7001e-7 * rd + 4.7e-7 * rg;
    analogNumerator[2] = analogDenominator[2];
    updateCircuit();
}

BossDS1ToneLevelFilter::BossDS1ToneLevelFilter() { computeAnalogPrototype(); }

void BossDS1ToneLevelFilter::computeAnalogPrototype()
{
    const auto t = static_cast<double> (limitPosition (parameters[0], 0.005f, 0.995f));
    const auto l = static_cast<double> (limitPosition (parameters[1], 0.005f, 0.995f));
    const double ta = 20000.0 * t, tb = 20000.0 * (1.0 - t);
    const double la = 100000.0 * l, lb = 100000.0 * (1.0 - l);
    const double L = la + lb;
    const double T = ta + tb;
    const double cross = L * T + ta * tb;
    analogDenominator[0] = 61200158.0001 + 15800.02 * L + 6800.01 * ta + 9000.01 * tb + cross;
    analogDenominator[1] =
        5200.12369364444 + 8.2311437200166 * L + 6.7782582640122 * ta + 2.1111264240044 * tb + 0.00114640144 * cross;
    analogDenominator[2] = 0.000520012369364444 * (L + ta) + 2.1111264240044e-07 * cross;
    analogNumerator[0] = la * (6800.01 + tb);
    analogNumerator[1] = la * (1.3464049720044 + 0.00014960022 * ta + 0.00019800044 * tb);
    analogNumerator[2] = 1.0172829920022e-07 * la * ta;
    updateCircuit();
}

BossDS1Lite::BossDS1Lite (const String& name) : ModelledPedal (name, NumParameters)
{
    edgeLowPass.type = RBJFilter<double, TDFII>::LowPass;
    inputBoost.setParameter (0, 1.0f, true);
    couplingHighPass.coefficient = 0.9967337585745568;
    lowPass.setCoefficient (0.5087924874030841);

    addStatusParameter (1.0f);
    addParameter (DriveParameter, "Drive", ParameterRange (0.0f, 1.0f), 0.0f);
    addParameter (ToneParameter, "Tone", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (LevelParameter, "Level", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (InSaturationParameter, "In Saturation", ParameterRange (0.1f, 20.0f), 0.5f);
    addParameter (InKneeParameter, "In Knee", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (InBiasParameter, "In Bias", ParameterRange (-4.0f, 4.0f), 0.5f);
    addParameter (DiodeSaturationParameter, "Diode Saturation", ParameterRange (0.1f, 2.0f), 0.8f);
    addParameter (DiodeKneeParameter, "Diode Knee", ParameterRange (0.0f, 1.0f), 0.85f);
    addParameter (LpfFrequencyParameter, "LPF Frequency", ParameterRange (1000.0f, 20000.0f), 0.5f);
    refreshAll();
    setFilterRates (getSampleRate());
}

void BossDS1Lite::updateLowPass()
{
    const auto d = static_cast<double> (drive);
    // Past half drive the low-pass opens towards 22 kHz.
    const double f = d <= 0.5 ? lowPassFrequency : lowPassFrequency + (2.0 * d - 1.0) * (22000.0 - lowPassFrequency);
    lowPass.setCutoff (static_cast<double> (static_cast<float> (f)));
}

void BossDS1Lite::parameterChanged (int index, float value)
{
    if (! isUsable (value))
        return;
    const auto v = static_cast<double> (getParameterRealValue (index));
    switch (index)
    {
        case StatusParameter: applyStatus (value); break;
        case DriveParameter:
            drive = value;
            opampStage.setParameter (0, value, true);
            updateLowPass();
            break;
        case ToneParameter: toneLevel.setParameter (0, value, true); break;
        case LevelParameter: toneLevel.setParameter (1, value, true); break;
        case InSaturationParameter:
            inputClipper.setSaturations (v, -v);
            inputAverage.follow (inputClipper);
            break;
        case InKneeParameter:
            inputClipper.setKnees (v, v);
            inputAverage.follow (inputClipper);
            break;
        case InBiasParameter: inputBias = v; break;
        case DiodeSaturationParameter:
            diodeClipper.setSaturations (v, -v);
            diodeAverage.follow (diodeClipper);
            break;
        case DiodeKneeParameter:
            diodeClipper.setKnees (v, v);
            diodeAverage.follow (diodeClipper);
            break;
        case LpfFrequencyParameter:
            lowPassFrequency = v;
            updateLowPass();
            break;
        default: break;
    }
}

void BossDS1Lite::sampleRateChanged (float newRate) { setFilterRates (newRate); }

void BossDS1Lite::setFilterRates (float rate) noexcept
{
    inputBoost.setSampleRate (rate);
    toneLevel.setSampleRate (rate);
    lowPass.setRate (rate);
    // From the first clipper to the second the pedal runs at twice the rate in one piece: brought
    // back to the rate between them, the first clipper's square output folded back near the edge
    // of the band, and the stages after the pedal mixed those folds down into it.
    opampStage.setSampleRate (2.0f * rate);
    edgeLowPass.frequency = std::min (edgeFrequency, 0.45 * static_cast<double> (rate));
    edgeLowPass.setSampleRate (2.0f * rate);
    couplingHighPass.setRate (2.0f * rate);
}

void BossDS1Lite::reset()
{
    inputBoost.reset();
    opampStage.reset();
    toneLevel.reset();
    couplingHighPass.reset();
    lowPass.reset();
    inputAverage.reset (inputClipper);
    diodeAverage.reset (diodeClipper);
    twiceRate.reset();
    edgeLowPass.reset();
}

void BossDS1Lite::processMono (const double* input, double* output, int numSamples)
{
    // The edge low pass is stepped twice a sample: its coefficients and state held for the block.
    auto edge = edgeLowPass.held();
    // Both twice-rate samples at once: each clipper's two means divide side by side, each
    // element still taking its samples in order.
    const auto clipping = [this, &edge] (double x0, double x1)
    {
        const auto [a0, a1] = inputAverage.processPair (inputClipper, x0, x1);
        const auto between = [this, &edge] (double a)
        {
            const double h = edge.tick (a + inputClipper.offset);
            return opampStage.processSample (couplingHighPass.process (h)) * diodeClipper.inputGain;
        };
        const double w0 = between (a0);
        const auto [d0, d1] = diodeAverage.processPair (diodeClipper, w0, between (a1));
        return std::pair { d0 + diodeClipper.offset, d1 + diodeClipper.offset };
    };
    for (int i = 0; i < numSamples; ++i)
    {
        const double v = (inputBoost.processSample (input[i]) + inputBias) * inputClipper.inputGain;
        output[i] = toneLevel.processSample (lowPass.process (twiceRate.processPair (v, clipping)));
    }
    edgeLowPass.store (edge);
}

} // namespace Tavrin
