#pragma once

#include "dsp/base/GainRamp.h"
#include "dsp/filters/VicanekFilter.h"
#include "effects/ModulationOscillator.h"
#include "effects/delay/BaseMultichannelDelayEffect.h"

namespace Tavrin
{

// Two delay lines with a low-pass and a high-pass on the echoes, ping-pong or dual routing,
// and a low-frequency oscillator that shortens the read distance.
template <typename T>
class FilteredPingPongDelayEffect : public BaseMultichannelDelayEffect<T, 2>
{
    using Base = BaseMultichannelDelayEffect<T, 2>;

public:
    enum Parameters
    {
        HpfFrequency = 8,
        LpfFrequency = 9,
        PingPong = 10,
        ModulationRate = 11,
        ModulationDepth = 12,
        ModulationType = 13,
        NumParameters = 14
    };

    FilteredPingPongDelayEffect (const String& name, double minimumDelayMs, double maximumDelayMs, float sampleRate,
                                 double maximumSyncedDelayMs = Base::defaultMaximumSyncedDelayMs);
    ~FilteredPingPongDelayEffect() override = default;

    using Base::sampleRateChanged;
    void sampleRateChanged (float oldRate, float newRate) override;
    void reset() override;
    void parameterChanged (int index, float value) override;

    using AudioProcessor::processMono;
    using AudioProcessor::processMonoToStereo;
    using AudioProcessor::processStereo;
    void processMono (const double* input, double* output, int n) override;
    void processMonoToStereo (const double* input, double* left, double* right, int n) override;
    void processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n) override;

    void processPingPongMonoToStereo (const double* input, double* left, double* right, int n);
    void processPingPongStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n);
    void processDualMonoToStereo (const double* input, double* left, double* right, int n);
    void processDualStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n);

    int getMaximumModulationDepth() const noexcept { return maximumModulationDepth; }
    void setMaximumModulationDepth (int samples) noexcept { maximumModulationDepth = samples < 0 ? 0 : samples; }
    const ModulationOscillator& getModulator (int i) const noexcept { return modulators[i]; }
    // Line 2 silent, its filters at rest and its modulator in step with line 1's: a mono user
    // then runs line 1 through processDualStereo as processMono would, and line 2 as the same
    // delay of another input, heard from here on.
    void startSecondLine() noexcept;

private:
    using MonoToStereoKernel = void (FilteredPingPongDelayEffect::*) (const double*, double*, double*, int);
    using StereoKernel = void (FilteredPingPongDelayEffect::*) (const double*, const double*, double*, double*, int);

    // The echo read before the write, the write, the modulated tap, the filters.
    struct LineStep;
    // Before a block: the levels head for their settings, and a new delay time starts a
    // crossfade from the taps at the old one.
    void follow() noexcept;
    // Both lines, every routing: the input of the left output may be the right one's too.
    template <bool pingPong, bool stereoInput>
    void processTwoLines (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n);

    VicanekFilter<double> highPass[2];
    VicanekFilter<double> lowPass[2];
    ModulationOscillator modulators[2];
    double modulationDepth = 0.0;
    int maximumModulationDepth = 0;
    // The ways to the levels and the depth, and the crossfade from the taps at fadeFrom to
    // those at the lines' delay (fade moving from 0 to 1).
    GainRamp<double> dryRamp, wetRamp { 0.5 }, feedbackRamp { 0.5 }, depthRamp { 0.0 }, fade;
    int fadeFrom = 0, heardDelay = -1;
    MonoToStereoKernel monoToStereoKernel = &FilteredPingPongDelayEffect::processPingPongMonoToStereo;
    StereoKernel stereoKernel = &FilteredPingPongDelayEffect::processPingPongStereo;
};

extern template class FilteredPingPongDelayEffect<double>;

} // namespace Tavrin
