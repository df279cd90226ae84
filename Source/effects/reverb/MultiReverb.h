#pragma once

#include "dsp/base/ProcessorCrossfader.h"
#include "effects/TailSpilloverProcessor.h"
#include "effects/reverb/GriesingerHallReverb.h"
#include "effects/reverb/PlateReverbs.h"
#include "effects/reverb/ReverbFrame.h"

namespace Tavrin
{

// The reverb module: the long plate (a crossfaded pair, so that Pre Delay and Time change
// without clicks), the plate or the hall, behind a 1 ms modulated pre-delay per channel,
// with a high-pass and a low-pass on the reverberation and dry and wet levels.
class MultiReverb : public TailSpilloverProcessor
{
public:
    enum Parameters
    {
        Status = 0,
        Algorithm = 1,
        DryLevel = 2,
        WetLevel = 3,
        PreDelay = 4,
        Time = 5,
        ModulationDepth = 6,
        ModulationRate = 7,
        HpfFrequency = 8,
        LpfFrequency = 9,
        TailSpillover = 10,
        NumParameters = 11
    };

    using LongPlate = DattorroReverb<double>;
    using Crossfader = ProcessorCrossfader<LongPlate, double>;

    explicit MultiReverb (const String& name = "Multi Reverb");
    ~MultiReverb() override = default;

    using AudioComponent::blockSizeChanged;
    using AudioComponent::sampleRateChanged;
    void sampleRateChanged (float oldRate, float newRate) override;
    void blockSizeChanged (int newSize) override;
    void reset() override;
    void parameterChanged (int index, float value) override;

    using AudioProcessor::processMono;
    using AudioProcessor::processMonoToStereo;
    using AudioProcessor::processStereo;
    void processMono (const double* input, double* output, int n) override;
    void processMonoToStereo (const double* input, double* left, double* right, int n) override;
    void processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n) override;

    // The owner's start-up tuning of the hall, before processing starts; it outlasts rate
    // changes, resets and programs.
    void applyStartupHallCoefficients() { hall.applyStartupCoefficients(); }

    int getAlgorithm() const noexcept { return algorithm; }
    double getDryGain() const noexcept override { return frame.dry; }
    Crossfader& getCrossfader() noexcept { return crossfader; }
    PlateReverb<double>& getPlate() noexcept { return plate; }
    GriesingerHallReverb<double>& getHall() noexcept { return hall; }
    FilteredPingPongDelayEffect<double>& getPreDelay (int side) noexcept { return frame.preDelays[side]; }
    // Every memory held for the longest settings at the current rate, in bytes.
    size_t getMemoryBytes() const noexcept;

private:
    // Runs the long plate on the pre-delayed buffers, fading in the standby during a change.
    void runLongPlate (double* left, double* right, int n, int channels);
    void runLongPlatePiece (double* left, double* right, int n, int channels, bool fading);
    void stereoBlock (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n);
    void monoToStereoBlock (const double* input, double* outLeft, double* outRight, int n);
    void monoBlock (const double* input, double* output, int n);

    Crossfader crossfader;
    PlateReverb<double> plate;
    GriesingerHallReverb<double> hall;
    ReverbFrame frame;
    int algorithm = 0;
    // The long plate's standby still holds the signal of the fade that left it.
    bool standbyUnclear = false;
};

} // namespace Tavrin
