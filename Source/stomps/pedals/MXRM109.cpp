/*
 * Shapes a mono block with a fixed treble-raising section, six slider bands in series and a fixed
 * low-pass. Each filter fills analogue coefficients, index k being the factor of s to the power k,
 * and then calls updateCircuit(). A slider value reaches one band, while a rate change or reset
 * goes to every filter.
 */
#include "stomps/pedals/MXRM109.h"

#include "stomps/pedals/PedalBlocks.h"

namespace Tavrin
{

MXRM109InputFilter::MXRM109InputFilter()
{
    // The gain climbs from about 2 at low frequencies (9.4e9 / 4.71e9) to about 12 at high ones
    // (564000 / 47100).
    analogDenominator[0] = 4710000100.0;
    analogDenominator[1] = 47100.001;
    analogNumerator[0] = 9400000000.0;
    analogNumerator[1] = 564000.0;
    updateCircuit();
}

MXRM109OutputFilter::MXRM109OutputFilter()
{
    // The gain is 0.5 at low frequencies, with the pole near 20000 rad/s (3.2 kHz). Times the
    // input section's 2, that leaves the bass near unity when the bands are flat.
    analogDenominator[0] = 20000.02;
    analogDenominator[1] = 1.000002000001;
    analogNumerator[0] = 10000.01;
    analogNumerator[1] = 0.0;
    updateCircuit();
}

MXRM109SingleBandFilter::MXRM109SingleBandFilter (bool shelf, double r, double c1, double c2)
    : R (r)
    , Rs (shelf ? 0.001 : 1e9)
    , C1 (c1)
    , C2 (c2)
{
    computeAnalogPrototype();
}

void MXRM109SingleBandFilter::computeAnalogPrototype()
{
    const auto x = static_cast<double> (limitPosition (parameters[0], 0.01f, 0.99f));
    const double ra = 50000.0 * x, rb = 50000.0 * (1.0 - x);
    constexpr double P = 50000.0, Q = 470.0, K = 10000.0;
    const double common = Q * P * (C1 * Rs + C1 * R + C2 * Rs);
    analogDenominator[0] = P * (Rs + Q);
    analogDenominator[1] = C1 * (Rs + Q) * rb * (ra + K) + common;
    analogDenominator[2] = C1 * C2 * Rs * Q * (rb * (ra + K) + P * R);
    // The numerator is the denominator with ra and rb swapped. At x = 0.5 both hold 25000 * 35000,
    // so the band is flat; above that the numerator is larger and the band boosts. Index 0 matches
    // on both sides, so the gain at 0 Hz stays 1.
    analogNumerator[0] = P * (Rs + Q);
    analogNumerator[1] = C1 * (Rs + Q) * ra * (rb + K) + common;
    analogNumerator[2] = C1 * C2 * Rs * Q * (ra * (rb + K) + P * R);
    updateCircuit();
}

MXRM109::MXRM109 (const String& name)
    : ModelledPedal (name, 1 + numBands)
    , bands { { false, 24000, 1e-06, 2.2e-07 },   { false, 24000, 4.7e-07, 1.2e-07 },
              { false, 22000, 2.2e-07, 6.8e-08 }, { false, 22000, 1.2e-07, 3.3e-08 },
              { false, 20000, 6.8e-08, 1.5e-08 }, { true, 1200, 6.8e-08, 1.0 } }
{
    static const char* const names[numBands] = { "Gain 100", "Gain 200",  "Gain 400",
                                                 "Gain 800", "Gain 1600", "Gain 3200" };
    addStatusParameter (1.0f);
    for (int i = 0; i < numBands; ++i)
        addParameter (1 + i, names[i], ParameterRange (0.0f, 1.0f), 0.5f);
    refreshAll();
}

void MXRM109::parameterChanged (int index, float value)
{
    if (! isUsable (value))
        return;
    // Parameters 1 to 6 map to bands 0 to 5; the bounds keep other indices out of the array.
    if (index == statusParameterIndex)
        applyStatus (value);
    else if (index >= 1 && index <= numBands)
        bands[index - 1].setParameter (0, value, true);
}

void MXRM109::sampleRateChanged (float newRate)
{
    inputFilter.setSampleRate (newRate);
    for (auto& band : bands)
        band.setSampleRate (newRate);
    outputFilter.setSampleRate (newRate);
}

void MXRM109::reset()
{
    inputFilter.reset();
    for (auto& band : bands)
        band.reset();
    outputFilter.reset();
}

void MXRM109::processMono (const double* input, double* output, int numSamples)
{
    // Only this step reads the input; the later ones work in place on the output.
    inputFilter.processBlock (input, output, numSamples);
    for (auto& band : bands)
        band.processBlock (output, output, numSamples);
    outputFilter.processBlock (output, output, numSamples);
}

} // namespace Tavrin
