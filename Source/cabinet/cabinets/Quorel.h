#pragma once

#include <atomic>

#include "cabinet/cabinets/CabinetCrossfade.h"
#include "cabinet/grids/RadialIRGrids.h"
#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"

namespace Tavrin
{

// The cabinet of the first cabinet stage: a microphone over a three-axis grid and the
// voice's resonance, filters, delay, phase and level. Microphone moves (X, Y, Z) crossfade
// over 200 ms between two cores; every other parameter reaches both cores at once.
class Quorel : public ProgrammableSpecializedAudioProcessor<float>
{
public:
    enum Parameter
    {
        Status = 0,
        X,
        Y,
        Z,
        Resonance,
        HPF,
        LPF,
        Delay,
        Phase,
        Level,
        numParameters
    };

    // One engine: the grid processor and its voice under the same parameters.
    class Core : public ProgrammableSpecializedAudioProcessor<float>
    {
    public:
        explicit Core (std::shared_ptr<const RadialIR3DCabinetProcessor::IRHandler> grid);
        ~Core() override = default;

        void parameterChanged (int index, float value) override;
        void sampleRateChanged (float newRate) override { grid.setSampleRate (newRate); }
        void blockSizeChanged (int newSize) override { grid.setMaximumBlockSize (newSize); }
        void reset() override { grid.reset(); }
        void processMono (const float* input, float* output, int numSamples) override
        {
            grid.processMono (input, output, numSamples);
        }
        using AudioProcessor::processMono;

        // The crossfade's interface: X, Y, Z as proportions.
        uint32_t applyMicValues (const float* values) noexcept;
        float getMicValue (int i) const noexcept { return mic[i].load (std::memory_order_relaxed); }
        IRRebuildClient& getRebuildClient() noexcept { return grid; }
        RadialIR3DCabinetProcessor& getGridProcessor() noexcept { return grid; }

    private:
        void placeMicrophone() noexcept;

        RadialIR3DCabinetProcessor grid;
        std::atomic<float> mic[3];
    };

    explicit Quorel (std::shared_ptr<const RadialIR3DCabinetProcessor::IRHandler> grid);
    ~Quorel() override = default;

    void parameterChanged (int index, float value) override;
    void sampleRateChanged (float newRate) override { crossfade.setSampleRate (newRate); }
    void blockSizeChanged (int newSize) override { crossfade.setMaximumBlockSize (newSize); }
    void reset() override { crossfade.reset(); }
    void processMono (const float* input, float* output, int numSamples) override
    {
        crossfade.process (input, output, numSamples);
    }
    using AudioProcessor::processMono;

    void setRebuildWorker (IRRebuildWorker* worker) { crossfade.setRebuildWorker (worker); }
    void setNonRealtime (bool offline) noexcept { crossfade.setNonRealtime (offline); }
    CabinetCrossfade<Core, 3>& getCrossfade() noexcept { return crossfade; }

    // The parameter table shared by the cabinet and its cores.
    static void addParameters (ProgrammableComponent& component);

private:
    CabinetCrossfade<Core, 3> crossfade;
};

} // namespace Tavrin
