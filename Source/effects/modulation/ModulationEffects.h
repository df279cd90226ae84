#pragma once

#include "dsp/base/GainRamp.h"
#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"
#include "effects/ModulationOscillator.h"
#include "effects/modulation/ModulatedDelayLine.h"

namespace Tavrin
{

// Two voices of a modulated delay, 30 ms long, their triangles half a cycle apart.
class Chorus : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameters
    {
        Status = 0,
        Waveform = 1,
        Depth = 2,
        Rate = 3,
        Mix = 4,
        NumParameters = 5
    };

    explicit Chorus (const String& name);

    using AudioComponent::sampleRateChanged;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void parameterChanged (int index, float value) override;

    using AudioProcessor::processMono;
    using AudioProcessor::processMonoToStereo;
    using AudioProcessor::processStereo;
    void processMono (const double* input, double* output, int n) override;
    void processMonoToStereo (const double* input, double* left, double* right, int n) override;
    void processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n) override;

    const ModulatedDelayLine& getVoice (int i) const noexcept { return i == 0 ? voice1 : voice2; }
    double getMix() const noexcept { return mix1; }

private:
    ModulatedDelayLine voice1;
    ModulatedDelayLine voice2;
    double mix1 = 0.25;
    double mix2 = 0.25;
    GainRamp<double> mixRamps[2] { GainRamp<double> (0.25), GainRamp<double> (0.25) }; // left, right
};

// One modulated delay with feedback, 0.1 to 10 ms.
class Flanger : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameters
    {
        Status = 0,
        Waveform = 1,
        Delay = 2,
        Depth = 3,
        Rate = 4,
        Feedback = 5,
        Mix = 6,
        NumParameters = 7
    };

    static constexpr double maximumDelayMs = 10.0;

    explicit Flanger (const String& name);

    using AudioComponent::sampleRateChanged;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void parameterChanged (int index, float value) override;

    using AudioProcessor::processMono;
    void processMono (const double* input, double* output, int n) override;

    const ModulatedDelayLine& getLine() const noexcept { return line; }

private:
    ModulatedDelayLine line;
};

// Four analog first-order all-pass stages (47 nF against 2 to 24 kOhm) swept by the oscillator.
class Phaser : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameters
    {
        Status = 0,
        Waveform = 1,
        Depth = 2,
        Rate = 3,
        Mix = 4,
        NumParameters = 5
    };

    // Trapezoidal model of a capacitor in series to a node and a conductance to ground;
    // the output 2v - a makes it the all-pass (s - G/C) / (s + G/C).
    struct Stage
    {
        float sampleRate = 44100.0f;
        double C = 4.7e-8;
        double G = 1.0 / 24000.0;
        double previousInput = 0.0;
        double v = 0.0;
        double i = 0.0;
        double twoCfs = 2.0 * 4.7e-8 * 44100.0;
        double inverse = 1.0 / (2.0 * 4.7e-8 * 44100.0 + 1.0 / 24000.0);

        double process (double a) noexcept
        {
            const double t = (a - previousInput + v) * twoCfs - i;
            previousInput = a;
            v = t * inverse;
            i = t - twoCfs * v;
            return 2.0 * v - a;
        }
        void setConductance (double g) noexcept
        {
            G = g;
            inverse = 1.0 / (twoCfs + G);
        }
        void setSampleRate (float rate) noexcept
        {
            sampleRate = rate;
            twoCfs = 2.0 * C * static_cast<double> (rate);
            inverse = 1.0 / (twoCfs + G);
        }
        void reset() noexcept { previousInput = v = i = 0.0; }
    };

    explicit Phaser (const String& name);

    using AudioComponent::sampleRateChanged;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void parameterChanged (int index, float value) override;

    using AudioProcessor::processMono;
    void processMono (const double* input, double* output, int n) override;

    const Stage& getStage (int i) const noexcept { return stages[i]; }

private:
    ModulationOscillator oscillator;
    double depth = 0.5;
    double mix = 0.5;
    GainRamp<double> depthRamp { 0.5 }, mixRamp { 0.5 };
    Stage stages[4];
};

// The tremolo's gain modulator: the gain swings between 1 - depth and 1.
template <typename T>
class TremoloEffect
{
public:
    virtual ~TremoloEffect() = default;

    void process (const T* input, T* output, int n) noexcept
    {
        depthRamp.setTarget (depth);
        for (int k = 0; k < n; ++k)
            output[k] = input[k] * (1.0 - oscillator.nextUnipolar() * depthRamp.next());
    }

    ModulationOscillator oscillator;
    double depth = 0.5;
    GainRamp<double> depthRamp { 0.5 }; // the way to depth, a few milliseconds long
};

class Tremolo : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameters
    {
        Status = 0,
        Waveform = 1,
        Depth = 2,
        Rate = 3,
        NumParameters = 4
    };

    explicit Tremolo (const String& name);

    using AudioComponent::sampleRateChanged;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void parameterChanged (int index, float value) override;

    using AudioProcessor::processMono;
    void processMono (const double* input, double* output, int n) override;

    const TremoloEffect<double>& getEffect() const noexcept { return effect; }

private:
    TremoloEffect<double> effect;
};

} // namespace Tavrin
