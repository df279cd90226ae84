#pragma once

#include "dsp/base/GainRamp.h"
#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"
#include "stomps/common/PendingValues.h"
#include "stomps/dynamics/DynamicProcessors.h"

namespace Tavrin
{

// The chain's compressor pedal: one channel through a hard-knee compressor and a make-up
// gain. Parameter changes from any thread reach it at the start of the next block.
class SimpleCompressor : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameters
    {
        Status = 0,
        Threshold = 1,
        Ratio = 2,
        Attack = 3,
        Release = 4,
        MakeupGain = 5,
        NumParameters = 6
    };

    explicit SimpleCompressor (const String& name = "Compressor Left");
    ~SimpleCompressor() override = default;

    using AudioProcessor::processMono;
    void processMono (const double* input, double* output, int numSamples) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void parameterChanged (int index, float value) override;

    const Compressor<double>& getCompressor() const noexcept { return compressor; }
    double getMakeupGain() const noexcept { return makeupGain; }

private:
    void applyPendingSettings();

    Compressor<double> compressor { 10.0, 100.0, 0.25 };
    double makeupGain = 1.0;
    GainRamp<double> makeupRamp; // the processing thread's way to makeupGain
    PendingValues<NumParameters> pending;
};

} // namespace Tavrin
