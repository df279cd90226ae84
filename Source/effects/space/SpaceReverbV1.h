#pragma once

#include "effects/TailSpilloverProcessor.h"
#include "effects/reverb/ReverbFrame.h"
#include "effects/space/TavrinSpaceReverbV1.h"

namespace Tavrin
{

// A stereo reverberation with shimmer, a slowly modulated tank, a modulated pre-stage,
// output filters and a dry/wet mix.
class SpaceReverbV1 : public TailSpilloverProcessor
{
public:
    enum Parameters
    {
        Status = 0,
        DryLevel = 1,
        WetLevel = 2,
        PreDelay = 3,
        EarlyReflections = 4,
        Bandwidth = 5,
        Regeneration = 6,
        Decay1 = 7,
        Decay2 = 8,
        Decay3 = 9,
        DecayDiffusion = 10,
        Damping = 11,
        Diffusion1 = 12,
        Diffusion2 = 13,
        Definition = 14,
        Chorus1 = 15,
        Chorus2 = 16,
        ModFactor = 17,
        ModSpeed = 18,
        ShimFactor = 19,
        ShimPreDelay = 20,
        ShimMode = 21,
        OutputNodes = 22,
        HpfFrequency = 23,
        LpfFrequency = 24,
        PreModulationRate = 25,
        PreModulationDepth = 26,
        TailSpillover = 27,
        NumParameters = 28
    };

    using Engine = TavrinSpaceReverbV1<double>;

    explicit SpaceReverbV1 (const String& name = "Space Reverb V1");
    ~SpaceReverbV1() override = default;

    using AudioComponent::blockSizeChanged;
    using AudioComponent::sampleRateChanged;
    void sampleRateChanged (float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    void parameterChanged (int index, float value) override;

    using AudioProcessor::processMono;
    using AudioProcessor::processMonoToStereo;
    using AudioProcessor::processStereo;
    void processMono (const double* input, double* output, int n) override;
    void processMonoToStereo (const double* input, double* left, double* right, int n) override;
    void processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n) override;

    Engine& getEngine() noexcept { return engine; }
    FilteredPingPongDelayEffect<double>& getPreModulation (int side) noexcept { return frame.preDelays[side]; }
    double getDryGain() const noexcept override { return frame.dry; }
    double getUndelayedDryGain() const noexcept override
    {
        return frame.preDelays[0].getDelaySamples() > 0 ? 0.0 : frame.dry;
    }
    double getWetGain() const noexcept { return frame.wet; }

protected:
    // The dry comes through the pre-modulation delays, which hold nothing of what was passed
    // by meanwhile: until they do, it is taken straight from the input and then blended over.
    void inputResumed() override
    {
        dryCatchUp = 0;
        intoTail = {};
    }
    // What the pre-delays held of the dry plays out in the tail by itself; the input after the
    // switch goes on through their second lines, so the dry they make fades out whole while
    // the input glides up to unity.
    void tailTakesOver (const double* left, const double* right, const double* glide, int n) override;

private:
    // The kernel for one piece; inRight null for the mono-input kernels, outRight null for mono.
    void runBlock (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n);
    // dry = the input blended into the pre-delayed signal, once the pre-delays hold it.
    void catchUpDry (double* dryLeft, double* dryRight, const double* delayedLeft, const double* delayedRight,
                     int n) noexcept;
    // The pre-delays in a tail that took over from the kernels: the engine hears what they
    // held; the dry is that and what they delay of the input the tail does not hear, fading
    // by the glide, and nothing once it is over.
    void preDelayIntoTail (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                           double* dryLeft, double* dryRight, int n) noexcept;
    template <class Fn>
    void forEachChainElement (int chainIndex, Fn&& fn);

    Engine engine;
    ReverbFrame frame;
    // Samples since the kernels took the input up again, while the dry catches up; -1 after.
    int dryCatchUp = -1;
    // Set by tailTakesOver for the next samples the tail's kernels run; running from the
    // first of them until the input is taken up again.
    struct IntoTail
    {
        const double* input[2] {};
        const double* glide = nullptr;
        int remaining = 0;
        bool running = false;
    } intoTail;
};

} // namespace Tavrin
