#include "stomps/pedals/Wah.h"

#include <algorithm>
#include <memory>

namespace Tavrin
{

namespace
{

struct TaperPoint
{
    float p, t;
};

// The eighth point sits at 0.825, as measured, not at 0.875.
const TaperPoint (&wahTaper())[9]
{
    static const TaperPoint points[9] = { { 0.0f, 1.0f },    { 0.125f, 0.981f }, { 0.25f, 0.688f },
                                          { 0.375f, 0.27f }, { 0.5f, 0.105f },   { 0.625f, 0.059f },
                                          { 0.75f, 0.026f }, { 0.825f, 0.002f }, { 1.0f, 0.0f } };
    return points;
}

// Wah polynomials: a_k = alpha + beta R2 + gamma R1 + delta R1 R2.
constexpr double wahDenominator[5][4] = {
    { 2.12724268365492e31, 3.859495614612e27, 3.88371514120066e27, 1.20083798872939e22 },
    { 2.64362240908262e30, 1.43641378502104e26, 1.33378953599771e26, 4.32363333869365e20 },
    { 1.89344820686721e27, 1.01576934087989e23, 9.41522823523354e22, 3.17861836534862e17 },
    { 7.47709104125299e22, 3.52328488436874e19, 3.7168444034842e18, 87368028229771.4 },
    { 9.09549348620842e18, 2.1672727728008e16, 452135560954442, 46828993792.297 },
};

// b_k = 0.9 (epsilon R1 + zeta R2 + eta R1 R2), k = 1 to 4.
constexpr double wahNumerator[4][3] = {
    { -1.35695158043528e25, -1.35695158043528e25, -4.22931713765594e19 },
    { -9.42340825072456e22, -9.42335513394491e22, -2.95046466160174e17 },
    { -3.26778975316674e19, -3.26778856797732e19, -111141554160612 },
    { -471893364912518, -470645120590972, -4695810447.14202 },
};

} // namespace

DunlopCryBabyGCB95CompleteCircuitFilter::DunlopCryBabyGCB95CompleteCircuitFilter() { computeAnalogPrototype(); }

float DunlopCryBabyGCB95CompleteCircuitFilter::positionTaper (float p) noexcept
{
    const auto& points = wahTaper();
    if (! (p > points[0].p)) // also a position that is not a number
        return points[0].t;
    if (! (p < points[8].p))
        return points[8].t;
    int lo = 0, hi = 8;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (p < points[mid].p)
            hi = mid;
        else
            lo = mid;
    }
    const float f = (p - points[lo].p) / (points[hi].p - points[lo].p);
    return points[lo].t + f * (points[hi].t - points[lo].t);
}

void DunlopCryBabyGCB95CompleteCircuitFilter::computeAnalogPrototype()
{
    const float t = positionTaper (parameters[0]);
    const auto w = static_cast<double> (0.99f * t + 0.005f);
    const double r1 = (1.0 - w) * 107500.0;
    const double r2 = w * 107500.0;

    for (int k = 0; k <= 4; ++k)
    {
        const auto& c = wahDenominator[k];
        analogDenominator[k] = c[0] + c[1] * r2 + c[2] * r1 + c[3] * r1 * r2;
    }
    analogNumerator[0] = 0.0;
    for (int k = 1; k <= 4; ++k)
    {
        const auto& c = wahNumerator[k - 1];
        analogNumerator[k] = 0.9 * (c[0] * r1 + c[1] * r2 + c[2] * r1 * r2);
    }
    updateCircuit();
}

DunlopCryBabyGCB95::DunlopCryBabyGCB95 (const String& name)
    : ModelledPedal (name, 3)
    , smoother (std::make_unique<DunlopCryBabyGCB95CompleteCircuitFilter>())
{
    // A compressor after the wah hears the switch as a level change of up to 12 dB: blended
    // over 5 ms it has no time to follow and lets a burst through.
    setModeBlendSeconds (switchBlendSeconds);
    addStatusParameter (1.0f);
    addParameter (LevelParameter, "Level", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (AutoBypassParameter, "Auto Bypass", ParameterRange (0.0f, 1.0f), 0.0f);
    refreshAll();
}

void DunlopCryBabyGCB95::parameterChanged (int index, float value)
{
    if (! isUsable (value))
        return;
    if (index == LevelParameter)
        smoother.setParameter (0, value);
    else if (index != StatusParameter && index != AutoBypassParameter)
        return;

    // With auto bypass the wah switches itself off at the toe end of the travel.
    int mode = ProcessingMode::Active;
    if (! isStatusOn (getParameterValue (StatusParameter)))
        mode = ProcessingMode::Bypass;
    else if (getParameterValue (AutoBypassParameter) >= 0.5f
             && getParameterValue (LevelParameter) >= autoBypassThreshold)
        mode = ProcessingMode::Bypass;
    setProcessingMode (mode);
}

void DunlopCryBabyGCB95::sampleRateChanged (float newRate) { smoother.setSampleRate (newRate); }

void DunlopCryBabyGCB95::reset() { smoother.reset(); }

void DunlopCryBabyGCB95::processMono (const double* input, double* output, int numSamples)
{
    smoother.processBlock (input, output, numSamples);
}

void DunlopCryBabyGCB95::processMonoBypassed (const double* input, double* output, int numSamples)
{
    // While a switch blends, the kernel of the mode it goes to or from runs the circuit.
    const int chunk = getBufferCapacity();
    if (! isSwitchingModes() && chunk > 0)
        for (int done = 0; done < numSamples; done += chunk)
            smoother.processBlock (input + done, getOutputBuffer (0), std::min (chunk, numSamples - done));
    AudioProcessor::processMonoBypassed (input, output, numSamples);
}

TavrinVolumePedal::TavrinVolumePedal (const String& name) : ModelledPedal (name, 2)
{
    addStatusParameter (1.0f);
    addParameter (1, "Level", ParameterRange (0.0f, 1.0f), 1.0f);
    refreshAll();
}

void TavrinVolumePedal::parameterChanged (int index, float value)
{
    if (! isUsable (value))
        return;
    if (index == statusParameterIndex)
        applyStatus (value);
    else if (index == 1)
        gain = static_cast<double> (value);
}

void TavrinVolumePedal::processMono (const double* input, double* output, int numSamples)
{
    ramp.setTarget (gain);
    ramp.run (numSamples, [input, output] (int i, double g) { output[i] = input[i] * g; });
}

} // namespace Tavrin
