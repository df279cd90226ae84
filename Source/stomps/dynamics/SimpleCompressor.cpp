#include "stomps/dynamics/SimpleCompressor.h"

#include <cmath>

namespace Tavrin
{

SimpleCompressor::SimpleCompressor (const String& name)
    : ProgrammableSpecializedAudioProcessor<double> (name, NumParameters, 1, 1)
{
    addStatusParameter (1.0f);
    addParameter (Threshold, "Threshold", ParameterRange (-24.0f, 6.0f), 1.0f);
    addParameter (Ratio, "Ratio", ParameterRange (1.0f, 4.0f), 0.5f);
    addParameter (Attack, "Attack", ParameterRange (1.0f, 20.0f), 1.0f);
    addParameter (Release, "Release", ParameterRange (50.0f, 500.0f), 1.0f);
    addParameter (MakeupGain, "Makeup Gain", ParameterRange (-18.0f, 18.0f), 0.5f);
    refreshAll();
    applyPendingSettings();
}

void SimpleCompressor::applyPendingSettings()
{
    pending.take (
        [this] (int slot, double value)
        {
            switch (slot)
            {
                case Threshold: compressor.setThreshold (value); break;
                case Ratio: compressor.setSlope (value); break;
                case Attack: compressor.setAttackTime (value); break;
                case Release: compressor.setReleaseTime (value); break;
                case MakeupGain: makeupGain = value; break;
                default: break;
            }
        });
}

void SimpleCompressor::processMono (const double* input, double* output, int numSamples)
{
    applyPendingSettings();
    compressor.processBlock (input, output, numSamples);
    makeupRamp.setTarget (makeupGain);
    makeupRamp.apply (output, numSamples);
}

void SimpleCompressor::sampleRateChanged (float newRate)
{
    applyPendingSettings();
    compressor.setSampleRate (newRate);
    makeupRamp.setSampleRate (static_cast<double> (newRate));
}

void SimpleCompressor::reset()
{
    applyPendingSettings();
    compressor.reset();
    makeupRamp.setTarget (makeupGain);
    makeupRamp.settle();
}

void SimpleCompressor::parameterChanged (int index, float value)
{
    if (index == Status)
    {
        applyStatus (value);
        return;
    }
    const float real = getParameterRealValue (index);
    switch (index)
    {
        case Threshold:
        case Attack:
        case Release: pending.set (index, static_cast<double> (real)); break;
        case Ratio: pending.set (index, static_cast<double> (1.0f / real)); break;
        case MakeupGain: pending.set (index, static_cast<double> (std::pow (10.0f, real * 0.05f))); break;
        default: break;
    }
}

} // namespace Tavrin
