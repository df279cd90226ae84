/*
 * Splits each sample into a clean path and a high-passed, clipped and low-passed one, adds the two
 * and clips the sum. The finished block then runs through a fourth-order tone and level network
 * held by a smoother. The network's denominator is a table of polynomials in the two knobs, and
 * its two versions differ only in that table. Drive and attack change the clipper and one-pole
 * filters directly, while tone and level go to the smoother.
 */
#include "stomps/pedals/PrecisionDrive.h"

#include <memory>

namespace Tavrin
{

namespace
{

// Columns 1, T, T^2, L, L^2, L T, L T^2, L^2 T, L^2 T^2 (T tone, L level).
constexpr circuit::BiquadraticRow pedalDenominator[5] = {
    { 55000000, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 8329662, 49500, -60500, 550000, 0, 0, 0, 0, 0 },
    { 284224.4944, 7486.6, -9147.6, 55246.62, -55000, 495, -605, 0, 0 },
    { 125.8565924, 254.2771, -310.3771, 24.667324, -24.662, 49.621, -60.621, -49.5, 60.5 },
    { 0.00271524, 0.06171, -0.06171, 0.0005324, -0.0005324, 0.0121, -0.0121, -0.0121, 0.0121 },
};

// Same columns as above, with row k giving the factor of s to the power k. The last row is about
// eleven orders of magnitude smaller than the pedal's, which moves the fastest pole far beyond the
// audio band.
constexpr circuit::BiquadraticRow tracedDenominator[5] = {
    { 55000000, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 8318662, 49500, -60500, 550000, 0, 0, 0, 0, 0 },
    { 282562.962, 7474.5, -9135.5, 55136.62, -55000, 495, -605, 0, 0 },
    { 69.6762, 252.45, -308.55, 13.662, -13.662, 49.5, -60.5, -49.5, 60.5 },
    { 1.2342e-14, 2.805e-13, -2.805e-13, 2.42e-15, -2.42e-15, 5.5e-14, -5.5e-14, -5.5e-14, 5.5e-14 },
};

} // namespace

HorizonDevicesPrecisionDriveToneLevelCircuit::HorizonDevicesPrecisionDriveToneLevelCircuit()
{
    computeAnalogPrototype();
}

void HorizonDevicesPrecisionDriveToneLevelCircuit::computeAnalogPrototype() { computeWith (pedalDenominator); }

void HorizonDevicesPrecisionDriveToneLevelCircuit::computeWith (const Table& denominator)
{
    // A floor of 0.005 keeps the level factor of the numerator above zero: 255000 * 0.005 = 1275.
    const auto t = static_cast<double> (limitPosition (parameters[0], 0.005f, 0.995f));
    const auto l = static_cast<double> (limitPosition (parameters[1], 0.005f, 0.995f));
    for (int k = 0; k <= 4; ++k)
        analogDenominator[k] = circuit::evaluate (denominator[k], t, l);
    // Only s^2 and s^3 remain in the numerator over a fourth-order denominator, so the response is
    // zero at DC and falls again at high frequencies.
    analogNumerator[0] = 0.0;
    analogNumerator[1] = 0.0;
    analogNumerator[2] = 255000.0 * l;
    analogNumerator[3] = l * (12.342 + 499.29 * t - 280.5 * t * t);
    analogNumerator[4] = 0.0;
    updateCircuit();
}

HorizonDevicesPrecisionDriveToneLevelCircuitNeuralTracer::HorizonDevicesPrecisionDriveToneLevelCircuitNeuralTracer()
{
    // Needed although the base constructor computed a prototype: that one used the pedal's table,
    // as virtual calls during base construction stay in the base.
    computeAnalogPrototype();
}

void HorizonDevicesPrecisionDriveToneLevelCircuitNeuralTracer::computeAnalogPrototype()
{
    computeWith (tracedDenominator);
}

HorizonDevicesPrecisionDriveLite::HorizonDevicesPrecisionDriveLite (const String& name)
    : ModelledPedal (name, NumParameters)
    , smoother (std::make_unique<HorizonDevicesPrecisionDriveToneLevelCircuit>())
{
    // The one-pole filters start at their default rate of 44100 Hz; setRate() later works the
    // corner out of the coefficient and keeps it.
    attackHighPass.setCutoff (482.0);
    // The float literals widened to double keep their single-precision values, so 0.8f is not
    // exactly 0.8. The curve is uneven: it leaves the straight line at about 0.56 and -0.6.
    driveClipper = KneeClipper::make (static_cast<double> (0.8f), static_cast<double> (0.8f),
                                      static_cast<double> (0.7f), -0.75, 15.0);
    driveLowPass.setCutoff (25000.0);
    const auto knee = static_cast<double> (0.95f);
    // Straight up to about 3.8 after the gain of 0.4467 (-7 dB), which is a sum of about 8.5
    // before it.
    outputClipper = KneeClipper::make (knee, knee, 4.0, -4.0, 0.4466835856437683);

    addStatusParameter (1.0f);
    addParameter (DriveParameter, "Drive", ParameterRange (0.0f, 1.0f), 0.0f);
    addParameter (ToneParameter, "Tone", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (LevelParameter, "Level", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (AttackParameter, "Attack", ParameterRange (0.0f, 1.0f), 0.0f);
    refreshAll();
}

double HorizonDevicesPrecisionDriveLite::attackFrequency (float value) noexcept
{
    static constexpr double corners[6] = { 482, 723, 1592, 2342, 3388, 4825 };
    const float scaled = 6.0f * value;
    // The knob has six equal steps: 0.5 scales to 3 and picks 2342 Hz, while 1.0 scales to 6 and
    // is brought back to the last entry. The limit comes before the cast because converting a
    // float outside the int range is undefined.
    int n = scaled >= 1.0f ? static_cast<int> (scaled < 6.0f ? scaled : 6.0f) : 0; // also NaN
    if (n >= 6)
        n = 5;
    return corners[n];
}

void HorizonDevicesPrecisionDriveLite::parameterChanged (int index, float value)
{
    // A NaN drive would make the clipper's gain NaN; limitPosition() guards only the tone and
    // level positions.
    if (! isUsable (value))
        return;
    switch (index)
    {
        case StatusParameter: applyStatus (value); break;
        case DriveParameter:
        {
            // The gain runs from 15 to 510 as the low-pass corner drops from 25000 to 9500 Hz;
            // halfway they are 262.5 and 17250 Hz. At 0 both match the constructor's settings.
            driveClipper.inputGain = static_cast<double> (495.0f * value + 15.0f);
            driveClipper.updateThresholds();
            driveLowPass.setCutoff (static_cast<double> ((1.0f - value) * 15500.0f + 9500.0f));
            break;
        }
        case ToneParameter: smoother.setParameter (0, value); break;
        case LevelParameter: smoother.setParameter (1, value); break;
        case AttackParameter: attackHighPass.setCutoff (attackFrequency (value)); break;
        default: break;
    }
}

void HorizonDevicesPrecisionDriveLite::sampleRateChanged (float newRate)
{
    attackHighPass.setRate (newRate);
    driveLowPass.setRate (newRate);
    smoother.setSampleRate (newRate);
}

void HorizonDevicesPrecisionDriveLite::reset()
{
    // Only the filter histories are cleared here, so the corners set by the knobs stay. The
    // clippers keep no history.
    attackHighPass.reset();
    driveLowPass.reset();
    smoother.reset();
}

void HorizonDevicesPrecisionDriveLite::processMono (const double* input, double* output, int numSamples)
{
    auto hp = attackHighPass;
    auto lp = driveLowPass;
    const auto drive = driveClipper, out = outputClipper;
    for (int i = 0; i < numSamples; ++i)
    {
        const double x = input[i];
        // KneeClipper::process() applies neither inputGain nor offset, so both are added here and
        // again for the output clipper.
        const double c = drive.process (hp.process (x) * drive.inputGain) + drive.offset;
        const double u = x * cleanGain + lp.process (c);
        output[i] = out.process (u * out.inputGain) + out.offset;
    }
    // The loop ran on copies, so without this the next block would start from stale filter
    // histories and jump at the boundary.
    attackHighPass = hp;
    driveLowPass = lp;
    smoother.processBlock (output, output, numSamples);
}

} // namespace Tavrin
