#include "effects/modulation/ModulationEffects.h"

#include <cmath>

namespace Tavrin
{

namespace
{

int samplesFor (double ms, float rate) noexcept
{
    const float x = std::ceil (static_cast<float> (ms) * rate / 1000.0f);
    return x > 0.0f && x < 2147483648.0f ? static_cast<int> (x) : 0;
}

void initialiseOscillator (ModulationOscillator& o, int shape, double rate, double startPhase, float sampleRate)
{
    o.shape = shape;
    o.sampleRate = sampleRate;
    o.scale = 0.5;
    o.offset = 0.5;
    o.startPhase = startPhase;
    o.phase = startPhase;
    o.setRate (rate);
}

const ParameterRange unitRange (0.0f, 1.0f);
const ParameterRange mixRange (0.0f, 0.5f);

} // namespace

//==============================================================================
Chorus::Chorus (const String& name)
    : ProgrammableSpecializedAudioProcessor<double> (name, NumParameters, 2, 2)
    , voice1 (samplesFor (30.0, 44100.0f), samplesFor (30.0, 44100.0f), 44100.0f)
    , voice2 (samplesFor (30.0, 44100.0f), samplesFor (30.0, 44100.0f), 44100.0f)
{
    initialiseOscillator (voice1.oscillator, ModulationOscillator::Triangle, 5.0, 0.0, 44100.0f);
    initialiseOscillator (voice2.oscillator, ModulationOscillator::Triangle, 5.0, 0.5, 44100.0f);

    addStatusParameter (1.0f);
    addParameter (Waveform, "Waveform", unitRange, 0.9f);
    addParameter (Depth, "Depth", unitRange, 0.5f);
    addParameter (Rate, "Rate", ParameterRange (0.1f, 5.0f, TaperType::Convex, 9.0f), 0.5f);
    addParameter (Mix, "Mix", mixRange, 0.5f);
    refreshAll();
}

void Chorus::parameterChanged (int index, float v)
{
    switch (index)
    {
        case Status: applyStatus (v); break;
        case Waveform:
            voice1.oscillator.shape = voice2.oscillator.shape = ModulationOscillator::shapeFromNormalised (v);
            break;
        case Depth: voice1.depth = voice2.depth = getParameterRealValue (index); break;
        case Rate:
            voice1.oscillator.setRate (getParameterRealValue (index));
            voice2.oscillator.setRate (getParameterRealValue (index));
            break;
        case Mix: mix1 = mix2 = getParameterRealValue (index); break;
        default: break;
    }
}

void Chorus::sampleRateChanged (float newRate)
{
    voice1.setSampleRate (newRate);
    voice2.setSampleRate (newRate);
    for (auto& r : mixRamps)
        r.setSampleRate (static_cast<double> (newRate));
}

void Chorus::reset()
{
    voice1.reset();
    voice2.reset();
    mixRamps[0].setTarget (mix1);
    mixRamps[1].setTarget (mix2);
    for (auto& r : mixRamps)
        r.settle();
}

void Chorus::processMono (const double* input, double* output, int n)
{
    voice1.follow();
    mixRamps[0].setTarget (mix1);
    for (int i = 0; i < n; ++i)
    {
        const double x = input[i], m = mixRamps[0].next();
        output[i] = (1.0 - m) * x + m * voice1.process (x);
    }
}

void Chorus::processMonoToStereo (const double* input, double* left, double* right, int n)
{
    voice1.follow();
    voice2.follow();
    mixRamps[0].setTarget (mix1);
    mixRamps[1].setTarget (mix2);
    for (int i = 0; i < n; ++i)
    {
        const double x = input[i], m1 = mixRamps[0].next(), m2 = mixRamps[1].next();
        left[i] = (1.0 - m1) * x + m1 * voice1.process (x);
        right[i] = (1.0 - m2) * x + m2 * voice2.process (x);
    }
}

void Chorus::processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n)
{
    processMono (inLeft, outLeft, n);
    voice2.follow();
    mixRamps[1].setTarget (mix2);
    for (int i = 0; i < n; ++i)
    {
        const double x = inRight[i], m = mixRamps[1].next();
        outRight[i] = (1.0 - m) * x + m * voice2.process (x);
    }
}

//==============================================================================
Flanger::Flanger (const String& name)
    : ProgrammableSpecializedAudioProcessor<double> (name, NumParameters, 1, 1)
    , line (samplesFor (10.0, 44100.0f), samplesFor (maximumDelayMs, 44100.0f), 44100.0f)
{
    initialiseOscillator (line.oscillator, ModulationOscillator::Sine, 10.0, 0.0, 44100.0f);
    line.depth = 0.5;
    line.mix = 0.5;
    line.feedback = 0.0;

    addStatusParameter (1.0f);
    addParameter (Waveform, "Waveform", unitRange, 0.0f);
    addParameter (Delay, "Delay", ParameterRange (0.1f, static_cast<float> (maximumDelayMs)), 0.5f);
    addParameter (Depth, "Depth", unitRange, 0.5f);
    addParameter (Rate, "Rate", ParameterRange (0.01f, 10.0f, TaperType::Convex, 9.0f), 0.5f);
    addParameter (Feedback, "Feedback", unitRange, 0.5f);
    addParameter (Mix, "Mix", mixRange, 0.5f);
    refreshAll();
}

void Flanger::parameterChanged (int index, float v)
{
    switch (index)
    {
        case Status: applyStatus (v); break;
        case Waveform: line.oscillator.shape = ModulationOscillator::shapeFromNormalised (v); break;
        case Delay: line.setDelaySamples (samplesFor (getParameterRealValue (index), sampleRate)); break;
        case Depth: line.depth = getParameterRealValue (index); break;
        case Rate: line.oscillator.setRate (getParameterRealValue (index)); break;
        case Feedback: line.setFeedback (getParameterRealValue (index)); break;
        case Mix: line.mix = getParameterRealValue (index); break;
        default: break;
    }
}

void Flanger::sampleRateChanged (float newRate) { line.setSampleRate (newRate); }

void Flanger::reset() { line.reset(); }

void Flanger::processMono (const double* input, double* output, int n)
{
    line.follow();
    for (int i = 0; i < n; ++i)
        output[i] = line.process (input[i]);
}

//==============================================================================
Phaser::Phaser (const String& name) : ProgrammableSpecializedAudioProcessor<double> (name, NumParameters, 1, 1)
{
    initialiseOscillator (oscillator, ModulationOscillator::Sine, 10.0, 0.0, 44100.0f);

    addStatusParameter (1.0f);
    addParameter (Waveform, "Waveform", unitRange, 0.0f);
    addParameter (Depth, "Depth", unitRange, 0.5f);
    addParameter (Rate, "Rate", ParameterRange (0.01f, 20.0f, TaperType::Convex, 9.0f), 0.5f);
    addParameter (Mix, "Mix", mixRange, 0.5f);
    refreshAll();
}

void Phaser::parameterChanged (int index, float v)
{
    switch (index)
    {
        case Status: applyStatus (v); break;
        case Waveform: oscillator.shape = ModulationOscillator::shapeFromNormalised (v); break;
        case Depth: depth = getParameterRealValue (index); break;
        case Rate: oscillator.setRate (getParameterRealValue (index)); break;
        case Mix: mix = getParameterRealValue (index); break;
        default: break;
    }
}

void Phaser::sampleRateChanged (float newRate)
{
    oscillator.setSampleRate (newRate);
    depthRamp.setSampleRate (static_cast<double> (newRate));
    mixRamp.setSampleRate (static_cast<double> (newRate));
    for (auto& s : stages)
        s.setSampleRate (newRate);
}

void Phaser::reset()
{
    for (auto& s : stages)
        s.reset();
    depthRamp.setTarget (depth);
    mixRamp.setTarget (mix);
    depthRamp.settle();
    mixRamp.settle();
}

void Phaser::processMono (const double* input, double* output, int n)
{
    depthRamp.setTarget (depth);
    mixRamp.setTarget (mix);
    for (int k = 0; k < n; ++k)
    {
        const double x = input[k], m = mixRamp.next();
        double y = x;
        for (auto& s : stages)
            y = s.process (y);

        // The new resistance applies from the next sample on.
        const double u = oscillator.next() * 0.5 + 0.5;
        const double G = 1.0 / (2000.0 + 22000.0 * u * depthRamp.next());
        for (auto& s : stages)
            s.setConductance (G);

        output[k] = x * (1.0 - m) + y * m;
    }
}

//==============================================================================
Tremolo::Tremolo (const String& name) : ProgrammableSpecializedAudioProcessor<double> (name, NumParameters, 1, 1)
{
    initialiseOscillator (effect.oscillator, ModulationOscillator::Sine, 10.0, 0.0, 44100.0f);

    addStatusParameter (1.0f);
    addParameter (Waveform, "Waveform", unitRange, 0.0f);
    addParameter (Depth, "Depth", unitRange, 0.5f);
    addParameter (Rate, "Rate", ParameterRange (1.0f, 10.0f), 0.5f);
    refreshAll();
}

void Tremolo::parameterChanged (int index, float v)
{
    switch (index)
    {
        case Status: applyStatus (v); break;
        case Waveform: effect.oscillator.shape = ModulationOscillator::shapeFromNormalised (v); break;
        case Depth: effect.depth = getParameterRealValue (index); break;
        case Rate: effect.oscillator.setRate (getParameterRealValue (index)); break;
        default: break;
    }
}

void Tremolo::sampleRateChanged (float newRate)
{
    effect.oscillator.setSampleRate (newRate);
    effect.depthRamp.setSampleRate (static_cast<double> (newRate));
}

void Tremolo::reset()
{
    effect.oscillator.reset();
    effect.depthRamp.setTarget (effect.depth);
    effect.depthRamp.settle();
}

void Tremolo::processMono (const double* input, double* output, int n) { effect.process (input, output, n); }

} // namespace Tavrin
