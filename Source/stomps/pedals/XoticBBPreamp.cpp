/*
 * Models a preamp pedal as a chain: an input high-pass, a clipping stage, two filters that follow
 * the knobs, and an output high-pass. The filters are analogue prototypes whose arrays hold the
 * coefficient of s^k at index k, and updateCircuit comes after the arrays are filled. The
 * knob-driven filters sit inside smoothers, which receive the parameter changes and process the
 * audio. The volume knob reaches both of them, because the pot loads the first and forms part of
 * the second.
 */
#include "stomps/pedals/XoticBBPreamp.h"

#include <memory>

#include "stomps/pedals/CircuitPolynomials.h"

namespace Tavrin
{

namespace
{

using circuit::multilinear;
// Pot sections of the equaliser, as bits of the monomial index.
constexpr int B1 = 1, B2 = 2, T1 = 4, T2 = 8;

// a_k = (V1 + V2) P_k + V1 V2 Q_k; b_k = -V1 R_k.
constexpr circuit::MultilinearPolynomial bbP[6] = {
    multilinear ({ { 0, 4700.01 }, { B2, 1.0 } }),
    multilinear ({ { 0, 222.904043067412 },
                   { B1, 0.000332290424 },
                   { B2, 0.047426291518 },
                   { T1, 2.2090047e-05 },
                   { T2, 2.2090047e-05 },
                   { B1 | B2, 3.77e-08 },
                   { B2 | T1, 4.7e-09 },
                   { B2 | T2, 4.7e-09 } }),
    multilinear ({ { 0, 0.0941677152714788 },
                   { B1, 1.56837680164147e-05 },
                   { B2, 2.01017725284148e-05 },
                   { T1, 1.03927046433728e-06 },
                   { T2, 1.04661076916961e-06 },
                   { B1 | B2, 1.791814897896e-09 },
                   { B1 | T1, 7.28971551e-13 },
                   { B1 | T2, 1.5617649928e-12 },
                   { B2 | T1, 2.218498764719e-10 },
                   { B2 | T2, 2.226826699137e-10 },
                   { T1 | T2, 1.038232209e-13 },
                   { B1 | B2 | T1, 1.551e-16 },
                   { B1 | B2 | T2, 1.7719e-16 },
                   { B2 | T1 | T2, 2.209e-17 } }),
    multilinear ({ { B1, 3.1075346039588e-09 },
                   { B2, 3.1075346039588e-09 },
                   { T1, 4.87969636581471e-11 },
                   { T2, 3.93791298117803e-10 },
                   { B1 | B2, 9.38180335078961e-13 },
                   { B1 | T1, 3.42959253231302e-14 },
                   { B1 | T2, 7.36794479799904e-14 },
                   { B2 | T1, 4.46782359263304e-14 },
                   { B2 | T2, 8.40617585831907e-14 },
                   { T1 | T2, 4.87969148612322e-15 },
                   { B1 | B2 | T1, 7.3210459235727e-18 },
                   { B1 | B2 | T2, 8.4142403128215e-18 },
                   { B1 | T1 | T2, 3.4261662897e-21 },
                   { B2 | T1 | T2, 1.0416561883797e-18 },
                   { B1 | B2 | T1 | T2, 7.2897e-25 } }),
    multilinear ({ { B1 | B2, 1.0254864193064e-16 },
                   { B1 | T1, 1.61029980071885e-18 },
                   { B1 | T2, 1.29951128378875e-17 },
                   { B2 | T1, 1.61029980071885e-18 },
                   { B2 | T2, 1.29951128378875e-17 },
                   { B1 | B2 | T1, 1.4743817855689e-21 },
                   { B1 | B2 | T2, 4.06570068895928e-21 },
                   { B1 | T1 | T2, 1.61029819042066e-22 },
                   { B2 | T1 | T2, 1.61029819042066e-22 },
                   { B1 | B2 | T1 | T2, 3.43746542165301e-26 } }),
    multilinear ({ { B1 | B2 | T1, 5.31398934237222e-26 },
                   { B1 | B2 | T2, 4.28838723650288e-25 },
                   { B1 | B2 | T1 | T2, 5.31398402838819e-30 } }),
};

// The part of the denominator that comes from loading the volume pot. V1 V2 peaks at mid travel:
// with all three knobs at 0.5 this adds about 5 % to a_1, but only about 0.1 % with volume at
// 0.005. The empty first entry means a_0 does not depend on volume, since V1 + V2 is constant.
constexpr circuit::MultilinearPolynomial bbQ[6] = {
    multilinear ({}),
    multilinear ({ { 0, 0.000470001 }, { B2, 1e-07 } }),
    multilinear ({ { 0, 2.00356836740235e-07 },
                   { B1, 3.32290424e-11 },
                   { B2, 4.26290518e-11 },
                   { T1, 2.2090047e-12 },
                   { T2, 2.2090047e-12 },
                   { B1 | B2, 3.77e-15 },
                   { B2 | T1, 4.7e-16 },
                   { B2 | T2, 4.7e-16 } }),
    multilinear ({ { B1, 6.61177561242775e-15 },
                   { B2, 6.61177561242775e-15 },
                   { T1, 1.03823324723221e-16 },
                   { T2, 8.37853807955884e-16 },
                   { B1 | B2, 1.9914860196e-18 },
                   { B1 | T1, 7.28971551e-20 },
                   { B1 | T2, 1.5617649928e-19 },
                   { B2 | T1, 9.498717719e-20 },
                   { B2 | T2, 1.7826652137e-19 },
                   { T1 | T2, 1.038232209e-20 },
                   { B1 | B2 | T1, 1.551e-23 },
                   { B1 | B2 | T2, 1.7719e-23 },
                   { B2 | T1 | T2, 2.209e-24 } }),
    multilinear ({ { B1 | B2, 2.18188595210116e-22 },
                   { B1 | T1, 3.42616971586629e-24 },
                   { B1 | T2, 2.76491756625442e-23 },
                   { B2 | T1, 3.42616971586629e-24 },
                   { B2 | T2, 2.76491756625442e-23 },
                   { B1 | B2 | T1, 3.13457684727e-27 },
                   { B1 | B2 | T2, 8.63101356315e-27 },
                   { B1 | T1 | T2, 3.4261662897e-28 },
                   { B2 | T1 | T2, 3.4261662897e-28 },
                   { B1 | B2 | T1 | T2, 7.2897e-32 } }),
    multilinear ({ { B1 | B2 | T1, 1.13063600623588e-31 },
                   { B1 | B2 | T2, 9.12422796863957e-31 },
                   { B1 | B2 | T1 | T2, 1.130634875601e-35 } }),
};

// Largely P with the two sections of each pot exchanged, which is what makes the knobs boost and
// cut: R grows with B1 where P grows with B2. Over the bass travel R_1 / P_0 goes from about
// 0.0043 to 0.517. The empty first entry blocks DC.
constexpr circuit::MultilinearPolynomial bbR[6] = {
    multilinear ({}),
    multilinear ({ { 0, 220.90047470001 }, { B1, 0.047000001 } }),
    multilinear ({ { 0, 0.0941677152714788 },
                   { B1, 2.00356547722905e-05 },
                   { B2, 1.56176502602904e-05 },
                   { T1, 1.03823223109005e-06 },
                   { T2, 1.03823223109005e-06 },
                   { B1 | B2, 1.7719000377e-09 },
                   { B1 | T1, 2.209000047e-10 },
                   { B1 | T2, 2.209000047e-10 } }),
    multilinear ({ { B1, 3.1075346039588e-09 },
                   { B2, 3.1075346039588e-09 },
                   { T1, 3.93791298117803e-10 },
                   { T2, 4.87969636581471e-11 },
                   { B1 | B2, 9.3599844912686e-13 },
                   { B1 | T1, 8.37852668265652e-14 },
                   { B1 | T2, 4.46439742291718e-14 },
                   { B2 | T1, 7.3402956223365e-14 },
                   { B2 | T2, 3.42616636259716e-14 },
                   { T1 | T2, 4.87969148612322e-15 },
                   { B1 | B2 | T1, 8.32793017719e-18 },
                   { B1 | B2 | T2, 7.2897001551e-18 },
                   { B1 | T1 | T2, 1.03823002209e-18 } }),
    multilinear ({ { B1 | B2, 1.0254864193064e-16 },
                   { B1 | T1, 1.29951128378875e-17 },
                   { B1 | T2, 1.61029980071885e-18 },
                   { B2 | T1, 1.29951128378875e-17 },
                   { B2 | T2, 1.61029980071885e-18 },
                   { B1 | B2 | T1, 4.05657646099064e-21 },
                   { B1 | B2 | T2, 1.47325114956267e-21 },
                   { B1 | T1 | T2, 1.61029819042066e-22 },
                   { B2 | T1 | T2, 1.61029819042066e-22 },
                   { B1 | B2 | T1 | T2, 3.426159072897e-26 } }),
    multilinear ({ { B1 | B2 | T1, 4.28838723650288e-25 },
                   { B1 | B2 | T2, 5.31398934237222e-26 },
                   { B1 | B2 | T1 | T2, 5.31398402838819e-30 } }),
};

} // namespace

XoticBBPreampLinearizedInputBuffer::XoticBBPreampLinearizedInputBuffer()
{
    // Numerator and denominator are both negative, so the buffer does not invert; its gain well
    // above the corner is 0.990. The two poles are real, near 10 Hz and 35 Hz, and the 19 Hz is
    // their geometric mean.
    analogDenominator[0] = -1483001034830.0098;
    analogDenominator[1] = -30067087175.64157;
    analogDenominator[2] = -105484937.7386855;
    analogNumerator[0] = 0.0;
    analogNumerator[1] = 0.0;
    analogNumerator[2] = -104434212.13445109;
    updateCircuit();
}

XoticBBPreampLinearizedOutputBuffer::XoticBBPreampLinearizedOutputBuffer()
{
    // The pole lies at a_0 / a_1, about 1 rad/s. Above it the gain is 0.997, again without
    // inversion.
    analogDenominator[0] = -1013001.01;
    analogDenominator[1] = -1013301.1116001011;
    analogNumerator[0] = 0.0;
    analogNumerator[1] = -1010001.1110001011;
    updateCircuit();
}

XoticBBPreampPostClippingStage::XoticBBPreampPostClippingStage() { computeAnalogPrototype(); }

void XoticBBPreampPostClippingStage::computeAnalogPrototype()
{
    const auto c = static_cast<double> (limitPosition (parameters[0], 0.005f, 0.995f));
    const double rv = 100000.0 * c;
    // The pot section in parallel with 47 kOhm, then 1 kOhm in series. At c = 0.5 that is 50000 *
    // 47000 / 97000 + 1000, about 25227; over the travel r goes from about 1495 to 32921. Only the
    // denominator depends on it.
    const double r = rv * 47000.0 / (rv + 47000.0) + 1000.0;
    analogDenominator[0] = 242.00068200044;
    analogDenominator[1] = 0.378390887358396 + 2.200006200004e-05 * r;
    analogDenominator[2] = 0.000157561407450465 + 1.43990952143069e-08 * r;
    analogDenominator[3] = 1.2425076313186e-08 + 1.23366466513125e-12 * r;
    analogDenominator[4] = 8.03794669492369e-14 + 8.03793865698503e-18 * r;
    analogNumerator[0] = 0.0;
    // No constant term, so DC is blocked, and none above s^2, so the top end falls by two orders.
    // The minus sign inverts; the equaliser inverts too, and the two cancel.
    analogNumerator[1] = -0.94000208000134;
    analogNumerator[2] = -0.000252298626276936;
    analogNumerator[3] = 0.0;
    analogNumerator[4] = 0.0;
    updateCircuit();
}

// A virtual call in a constructor runs this class's version, even while a derived object is being
// built. A subclass that overrides the prototype has to compute it again in its own constructor.
XoticBBPreampEqualizationStage::XoticBBPreampEqualizationStage() { computeAnalogPrototype(); }

void XoticBBPreampEqualizationStage::computeAnalogPrototype()
{
    // The limits keep each pot section above zero. Every term of a_5 contains B1 B2, so a bass pot
    // at its very end would drop the filter's order. They also mean that volume 0 still leaves v1
    // = 500, a faint output and not silence.
    const auto b = static_cast<double> (limitPosition (parameters[0], 0.005f, 0.995f));
    const auto t = static_cast<double> (limitPosition (parameters[1], 0.005f, 0.995f));
    const auto v = static_cast<double> (limitPosition (parameters[2], 0.005f, 0.995f));
    // The order must match the bits B1, B2, T1, T2, since entry i belongs to bit i. The two
    // sections of a pot add up to its full 50 kOhm: bass 0.995 gives 49750 and 250.
    const double sections[4] = { 50000.0 * b, 50000.0 * (1.0 - b), 50000.0 * t, 50000.0 * (1.0 - t) };
    const double v1 = 100000.0 * v, v2 = 100000.0 * (1.0 - v);
    // The products depend on bass and treble only, so one set serves all 18 evaluations below.
    const auto m = circuit::multilinearMonomials (sections);

    for (int k = 0; k <= 5; ++k)
    {
        analogDenominator[k] = (v1 + v2) * circuit::evaluate (bbP[k], m) + v1 * v2 * circuit::evaluate (bbQ[k], m);
        analogNumerator[k] = -v1 * circuit::evaluate (bbR[k], m);
    }
    // The product above gives a negative zero here; this makes it a plain 0.
    analogNumerator[0] = 0.0;
    updateCircuit();
}

XoticBBPreampLite::XoticBBPreampLite (const String& name)
    : ModelledPedal (name, NumParameters)
    , smootherA (std::make_unique<XoticBBPreampPostClippingStage>())
    , smootherB (std::make_unique<XoticBBPreampEqualizationStage>())
{
    // Given as filter coefficients, not as frequencies in Hz.
    stage.highPass.coefficient = 0.9074305472609002;
    stage.lowPass.setCoefficient (0.9910838138381431);

    addStatusParameter (1.0f);
    addParameter (GainParameter, "Gain", ParameterRange (0.0f, 1.0f), 0.0f);
    addParameter (BassParameter, "Bass", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (TrebleParameter, "Treble", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (VolumeParameter, "Volume", ParameterRange (0.0f, 1.0f), 0.5f);
    // Comes last, when all parameters are registered and the smoothers hold their filters.
    refreshAll();
}

void XoticBBPreampLite::parameterChanged (int index, float value)
{
    // An unusable value is dropped here, so the previous setting stays in force.
    if (! isUsable (value))
        return;
    switch (index)
    {
        case StatusParameter: applyStatus (value); break;
        case GainParameter: stage.setDrive (value, 10000.0, 0.8); break;
        case BassParameter: smootherB.setParameter (0, value); break;
        case TrebleParameter: smootherB.setParameter (1, value); break;
        // One pot, two circuits: 0.5 means 50 kOhm both as the load on the first filter and as v1
        // in the equaliser. Updating only one would model two different pot positions.
        case VolumeParameter:
            smootherA.setParameter (0, value);
            smootherB.setParameter (2, value);
            break;
        default: break;
    }
}

// Each block keeps its own coefficients for the rate. One left at 48 kHz while the audio runs at
// 96 kHz would have its corners about an octave too high.
void XoticBBPreampLite::sampleRateChanged (float newRate)
{
    inputBuffer.setSampleRate (newRate);
    outputBuffer.setSampleRate (newRate);
    stage.setRate (newRate);
    smootherA.setSampleRate (newRate);
    smootherB.setSampleRate (newRate);
}

// Covers each block of the chain, since a tail left in an early one would run on through those
// behind it.
void XoticBBPreampLite::reset()
{
    inputBuffer.reset();
    stage.reset();
    smootherA.reset();
    smootherB.reset();
    outputBuffer.reset();
}

void XoticBBPreampLite::processMono (const double* input, double* output, int numSamples)
{
    // Only this call reads the input; the rest work in place on the output. The clipper is not
    // linear, so the filters cannot be moved across it: those after it also shape the harmonics it
    // adds.
    inputBuffer.processBlock (input, output, numSamples);
    stage.processBlock (output, numSamples);
    smootherA.processBlock (output, output, numSamples);
    smootherB.processBlock (output, output, numSamples);
    outputBuffer.processBlock (output, output, numSamples);
}

} // namespace Tavrin
