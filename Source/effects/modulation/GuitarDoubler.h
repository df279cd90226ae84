#pragma once

#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/delay/DelayLine.h"
#include "dsp/filters/RBJFilter.h"
#include "effects/ModulationOscillator.h"

namespace Tavrin
{

// One guitar into a wide pair: two all-pass chains about 90 degrees apart, the second
// delayed by 22 to 36 ms, mixed in mid/side, tilted by two shelves, and the right side
// wobbled slightly in time.
template <typename T>
class DoublerEffect
{
public:
    static constexpr int numSections = 8;
    static const double chainA[numSections];
    static const double chainB[numSections];
    static constexpr double maximumDoublingMs = 36.0;

    DoublerEffect();
    virtual ~DoublerEffect() = default;

    // The whole path for a block; input may be the left output.
    void process (const T* input, T* outLeft, T* outRight, int n) noexcept;

    void setDoublingDelayMs (double ms) { doublingLine.setDelay (DelayLine<T>::Milliseconds, ms); }
    void setFocus (double dB);
    void setSampleRate (float rate);
    void reset();

    double spread = 0.5;
    double balance = 0.0;
    DelayLine<T> doublingLine;
    RBJFilter<T, TDFII> filter1;
    RBJFilter<T, TDFII> filter2;
    double statesA[numSections][2] {};
    double statesB[numSections][2] {};
    double chainADelay = 0.0;
    ModulationOscillator oscillator;
    DelayLine<T> wobbleLine;
};

class GuitarDoubler : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameters
    {
        Status = 0,
        Tightness = 1,
        Spread = 2,
        Balance = 3,
        Focus = 4,
        Stability = 5,
        NumParameters = 6
    };

    explicit GuitarDoubler (const String& name = "Guitar Doubler");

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

    const DoublerEffect<double>& getEffect() const noexcept { return effect; }

private:
    DoublerEffect<double> effect;
};

extern template class DoublerEffect<double>;

} // namespace Tavrin
