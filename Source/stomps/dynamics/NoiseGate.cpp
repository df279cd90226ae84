#include "stomps/dynamics/NoiseGate.h"

namespace Tavrin
{

NoiseGate::NoiseGate() : ProgrammableSpecializedAudioProcessor<double> ("Noise Gate", NumParameters, 1, 1)
{
    addStatusParameter (1.0f);
    addParameter (Threshold, "Threshold", ParameterRange (-90.0f, 0.0f), 0.4f);
    addParameter (Attack, "Attack", ParameterRange (0.01f, 50.0f), 0.1f);
    addParameter (Decay, "Decay", ParameterRange (1.0f, 200.0f), 0.25f);
    // Apply the declared defaults: without this the gate would keep a 0 dB threshold and
    // stay closed for every real signal until the first threshold change.
    refreshAll();
    applyPendingSettings();
}

void NoiseGate::applyPendingSettings()
{
    pending.take (
        [this] (int slot, double value)
        {
            switch (slot)
            {
                case Threshold: gate.setThreshold (value); break;
                case Attack: gate.setAttackTime (value); break;
                case Decay: gate.setReleaseTime (value); break;
                default: break;
            }
        });
}

void NoiseGate::processMono (const double* input, double* output, int numSamples)
{
    applyPendingSettings();
    gate.processBlock (input, output, numSamples);
}

void NoiseGate::sampleRateChanged (float newRate)
{
    applyPendingSettings();
    gate.setSampleRate (newRate);
}

void NoiseGate::reset()
{
    applyPendingSettings();
    gate.reset();
}

void NoiseGate::parameterChanged (int index, float value)
{
    if (index == Status)
    {
        applyStatus (value);
        return;
    }
    if (index > Status && index < NumParameters)
        pending.set (index, static_cast<double> (getParameterRealValue (index)));
}

} // namespace Tavrin
