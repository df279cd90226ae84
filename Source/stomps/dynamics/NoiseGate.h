#pragma once

#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"
#include "stomps/common/PendingValues.h"
#include "stomps/dynamics/DynamicProcessors.h"

namespace Tavrin
{

// The input noise gate: one channel through a gate. Parameter changes from any thread reach
// the gate at the start of the next block.
class NoiseGate : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameters
    {
        Status = 0,
        Threshold = 1,
        Attack = 2,
        Decay = 3,
        NumParameters = 4
    };

    NoiseGate();
    ~NoiseGate() override = default;

    using AudioProcessor::processMono;
    void processMono (const double* input, double* output, int numSamples) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void parameterChanged (int index, float value) override;

    // The gate as the audio thread last set it (read between blocks).
    const Gate<double>& getGate() const noexcept { return gate; }

private:
    void applyPendingSettings();

    Gate<double> gate { 10.0, 100.0 };
    PendingValues<NumParameters> pending;
};

} // namespace Tavrin
