/*
 * Passes each sample through a fixed high-pass and a soft-clipping feedback stage, then filters
 * the finished block with a second-order tone and level network held by a smoother. Both versions
 * of that network take their pot values from terms() and differ only in the denominator. The
 * overdrive knob acts on the stage directly, while tone and balance go to the smoother as its
 * parameters 0 and 1.
 */
#include "stomps/pedals/MaxonOD808.h"

#include <memory>

#include "framework/parameters/Taper.h"

namespace Tavrin
{

float sTaper6 (float p) noexcept { return applyTaper (TaperType::SCurve, p, 6.0f, 0.0f); }

MaxonOD808InputBuffer::MaxonOD808InputBuffer()
{
    // Index k multiplies s to the power k. With the two lowest numerator terms at zero, DC is
    // blocked, and the gain tends to 0.00051 / 0.000511, about 0.998, at high frequencies.
    analogDenominator[0] = 1.0;
    analogDenominator[1] = 0.621;
    analogDenominator[2] = 0.057210000000000004;
    analogDenominator[3] = 0.000511;
    analogNumerator[0] = 0.0;
    analogNumerator[1] = 0.0;
    analogNumerator[2] = 0.0050999999999999995;
    analogNumerator[3] = 0.0005099999999999999;
    updateCircuit();
}

MaxonOD808ToneLevelOutputBuffer::MaxonOD808ToneLevelOutputBuffer() { computeAnalogPrototype(); }

MaxonOD808ToneLevelOutputBuffer::Terms MaxonOD808ToneLevelOutputBuffer::terms() const noexcept
{
    const auto h = static_cast<double> (sTaper6 (parameters[0]));
    const auto c = static_cast<double> (limitPosition (parameters[1], 0.005f, 0.995f));
    // The lower part of the pot is loaded by 100 kOhm in parallel. At c = 0.5 that gives rp =
    // 33333, ru = 51000 and a sum of 84333, so the divider passes about 0.395. A new
    // extraResistance counts only once the prototype is computed again.
    const double lower = 100000.0 * c;
    const double rp = lower * 100000.0 / (lower + 100000.0);
    const double ru = 100000.0 * (1.0 - c) + 1000.0 + extraResistance;
    return { h, rp, rp + ru };
}

void MaxonOD808ToneLevelOutputBuffer::computeAnalogPrototype()
{
    const auto [h, rp, s] = terms();
    analogDenominator[0] = 2248400000000.0 * s;
    analogDenominator[1] = s * (1008182560.0 + 9443280000.0 * h - 9892960000.0 * h * h);
    analogDenominator[2] = s * (21764.512 + 1978592.0 * h - 1978592.0 * h * h);
    analogNumerator[0] = 2000000000000.0 * rp;
    analogNumerator[1] = rp * (96800000.0 + 9240000000.0 * h - 8800000000.0 * h * h);
    analogNumerator[2] = 0.0;
    updateCircuit();
}

// The base constructor has already run its own computeAnalogPrototype(), since a virtual call
// there cannot reach this class; this call replaces those coefficients.
MaxonOD808ToneLevelOutputBufferNeuralTracer::MaxonOD808ToneLevelOutputBufferNeuralTracer() { computeAnalogPrototype(); }

void MaxonOD808ToneLevelOutputBufferNeuralTracer::computeAnalogPrototype()
{
    const auto [h, rp, s] = terms();
    analogDenominator[0] = 2248400000000.0 * s;
    analogDenominator[1] = s * (558502560.002044 + 9443280000.0 * h - 9892960000.0 * h * h);
    // At h = 0 this puts the second pole near 5.6e15 rad/s, against about 44000 in the base
    // network. The gain at 0 Hz is the same in both.
    analogDenominator[2] = s * (9.89296e-08 + 8.9936e-06 * h - 8.9936e-06 * h * h);
    analogNumerator[0] = 2000000000000.0 * rp;
    analogNumerator[1] = rp * (96800000.0 + 9240000000.0 * h - 8800000000.0 * h * h);
    analogNumerator[2] = 0.0;
    updateCircuit();
}

MaxonOD808Lite::MaxonOD808Lite (const String& name)
    : ModelledPedal (name, NumParameters)
    , smoother (std::make_unique<MaxonOD808ToneLevelOutputBuffer>())
{
    // At the default 44100 Hz this is a corner of about 716 Hz, which setRate() later recovers
    // from the coefficient. The low-pass value lasts only until setDrive() is called.
    stage.highPass.coefficient = 0.9074305472609002;
    stage.lowPass.setCoefficient (0.9561311362580637);

    addStatusParameter (1.0f);
    addParameter (OverdriveParameter, "Overdrive", ParameterRange (0.0f, 1.0f), 0.0f);
    addParameter (ToneParameter, "Tone", ParameterRange (0.0f, 1.0f), 0.5f);
    addParameter (BalanceParameter, "Balance", ParameterRange (0.0f, 1.0f), 0.5f);
    refreshAll();
}

void MaxonOD808Lite::parameterChanged (int index, float value)
{
    // setDrive() takes the output level from the unlimited knob value, so a NaN would spoil every
    // sample until the next valid move.
    if (! isUsable (value))
        return;
    switch (index)
    {
        case StatusParameter: applyStatus (value); break;
        // At 0 the taper's floor of 0.005 gives r = 56000 and a gain of about 11.9; at 1, r =
        // 1046000 and the gain is about 223.
        case OverdriveParameter: stage.setDrive (value, 51000.0, 1.0); break;
        case ToneParameter: smoother.setParameter (0, value); break;
        case BalanceParameter: smoother.setParameter (1, value); break;
        default: break;
    }
}

void MaxonOD808Lite::sampleRateChanged (float newRate)
{
    inputBuffer.setSampleRate (newRate);
    stage.setRate (newRate);
    smoother.setSampleRate (newRate);
}

void MaxonOD808Lite::reset()
{
    inputBuffer.reset();
    stage.reset();
    smoother.reset();
}

void MaxonOD808Lite::processMono (const double* input, double* output, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        output[i] = stage.process (inputBuffer.processSample (input[i]));
    smoother.processBlock (output, output, numSamples);
}

} // namespace Tavrin
