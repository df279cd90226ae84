/*
 * Splits the circuit into a filter held at one pot position and a ramped volume gain on its
 * output. parameterChanged only stores the new volume; processMono hands it to the ramp once per
 * block, and reset brings the ramp to it at once.
 */
#include "stomps/pedals/Fortin33.h"

#include <memory>

namespace Tavrin
{

namespace
{

constexpr double fortinDenominator[6] = { 23804197343770,   12943044696.6141,   2893578.95264521,
                                          332.806131121183, 0.0027651342748634, 3.58380548603981e-09 };
constexpr double fortinNumerator[6] = { 26407908722491.6, 55311360787.1843,   27513353.4194823,
                                        3398.13627459431, 0.0233362930234325, 0.0 };

} // namespace

Fortin33CompleteCircuitFilter::Fortin33CompleteCircuitFilter()
{
    // The prototype at volume 0.5, as the circuit gives it.
    const double a[6] = { 1.2425791013447941e17, 67562693316325.6,   15104482132.807997,
                          1737248.0044525755,    14.434000914786948, 1.870746463712781e-05 };
    const double b[6] = { 1.3203954558000054e16, 27655680805693.902, 13756676914.731606,
                          1699068.1626152433,    11.668146685585182, 0.0 };
    for (int k = 0; k <= 5; ++k)
    {
        analogDenominator[k] = a[k];
        analogNumerator[k] = b[k];
    }
    updateCircuit();
}

void Fortin33CompleteCircuitFilter::computeAnalogPrototype()
{
    // A tenth of the pot at its middle position.
    const float x = volumeShare (parameters[0]);
    const double rl = 5000.0 * static_cast<double> (x);
    const double ru = 5000.0 * (1.0 - static_cast<double> (x)) + 220.0;
    for (int k = 0; k <= 5; ++k)
    {
        // rl + ru is 5220 at any position, so the poles stay put and the pot only scales the
        // numerator. At the middle rl is 500, and 500 * 26407908722491.6 gives the constructor's
        // 1.3204e16.
        analogDenominator[k] = (rl + ru) * fortinDenominator[k];
        analogNumerator[k] = rl * fortinNumerator[k];
    }
    updateCircuit();
}

Fortin33::Fortin33 (const String& name)
    : ModelledPedal (name, 2)
    , smoother (std::make_unique<Fortin33CompleteCircuitFilter>())
{
    // Since the pot is a plain factor, the filter can stay here and the gain behind it follows the
    // knob without new sections being designed.
    smoother.setParameter (0, 1.0f);
    smoother.finishGlide();
    addStatusParameter (1.0f);
    addParameter (1, "Volume", ParameterRange (0.0f, 1.0f), 0.5f);
    refreshAll();
    volumeRamp.jumpTo (volume);
}

void Fortin33::parameterChanged (int index, float value)
{
    if (! isUsable (value))
        return;
    if (index == statusParameterIndex)
        applyStatus (value);
    else if (index == 1)
        volume = static_cast<double> (Fortin33CompleteCircuitFilter::volumeShare (value));
}

void Fortin33::sampleRateChanged (float newRate)
{
    smoother.setSampleRate (newRate);
    volumeRamp.setSampleRate (static_cast<double> (newRate));
}

void Fortin33::reset()
{
    smoother.reset();
    // The target is set first, so that settle ends on the current volume and not on an earlier
    // one.
    volumeRamp.setTarget (volume);
    volumeRamp.settle();
}

void Fortin33::processMono (const double* input, double* output, int numSamples)
{
    smoother.processBlock (input, output, numSamples);
    volumeRamp.setTarget (volume);
    volumeRamp.run (numSamples, [output] (int i, double g) { output[i] *= g; });
}

} // namespace Tavrin
