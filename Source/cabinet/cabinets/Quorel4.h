#pragma once

#include <atomic>
#include <memory>

#include "cabinet/cabinets/CabinetCrossfade.h"
#include "cabinet/grids/RadialIRGrids.h"
#include "core/text/Result.h"
#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/base/TripleBuffer.h"
#include "dsp/filters/VicanekFilter.h"

namespace Tavrin
{

// A cabinet's IR audio and its four-axis grid. The transparent cabinet (a 2x2x2x2 grid of
// unit impulses at 44.1 kHz, no filter, no render settings) is one process-wide instance.
class Quorel4CabinetHandler
{
public:
    Quorel4CabinetHandler (std::shared_ptr<RadialIR4DCabinetProcessor::IRHandler> grid,
                           std::vector<std::vector<float>> audio, Result status);
    virtual ~Quorel4CabinetHandler() = default;

    std::shared_ptr<const RadialIR4DCabinetProcessor::IRHandler> getGrid() const noexcept { return grid; }
    const Result& getStatus() const noexcept { return status; }

    // Built once, on first use, by whichever thread comes first.
    static const Quorel4CabinetHandler& getTransparentCabinet();

private:
    std::vector<std::vector<float>> audio; // the samples the grid points into
    std::shared_ptr<RadialIR4DCabinetProcessor::IRHandler> grid;
    Result status;
};

// The cabinet of the second cabinet stage: a microphone over a four-axis grid, the voice,
// three peak equalisers and, on its mono-to-stereo path, panning. Microphone moves (X, Y,
// Z, W) crossfade over 200 ms between two cores; every other parameter reaches both cores
// at once.
class Quorel4 : public ProgrammableSpecializedAudioProcessor<float>
{
public:
    enum Parameter
    {
        Status = 0,
        X,
        Y,
        Z,
        W,
        Resonance,
        HPF,
        Peak1Freq,
        Peak1Gain,
        Peak1Q,
        Peak2Freq,
        Peak2Gain,
        Peak2Q,
        Peak3Freq,
        Peak3Gain,
        Peak3Q,
        LPF,
        Delay,
        Phase,
        Level,
        Panning,
        LateReflections,
        numParameters
    };

    class Core : public ProgrammableSpecializedAudioProcessor<float>
    {
    public:
        explicit Core (std::shared_ptr<const RadialIR4DCabinetProcessor::IRHandler> grid);
        ~Core() override = default;

        void parameterChanged (int index, float value) override;
        void sampleRateChanged (float newRate) override;
        void blockSizeChanged (int newSize) override { grid.setMaximumBlockSize (newSize); }
        void reset() override;
        void processMono (const float* input, float* output, int numSamples) override;
        using AudioProcessor::processMono;

        uint32_t applyMicValues (const float* values) noexcept;
        float getMicValue (int i) const noexcept { return mic[i].load (std::memory_order_relaxed); }
        IRRebuildClient& getRebuildClient() noexcept { return grid; }
        RadialIR4DCabinetProcessor& getGridProcessor() noexcept { return grid; }
        float getPanning() const noexcept { return panning.load (std::memory_order_relaxed); }
        bool isPeakStageActive() const noexcept { return peakStageActive; }

    private:
        struct Peaks
        {
            float frequency[3] { 2020.0f, 5500.0f, 13000.0f };
            float gainDb[3] { 0.0f, 0.0f, 0.0f };
            float Q[3] { 0.9955f, 0.9955f, 0.9955f };
        };
        void placeMicrophone() noexcept;
        void designPeaks (const Peaks& p) noexcept;
        // Copies the named peak knobs (a bit each, from Peak1Freq on) from peakKnobs.
        void rebuildPeaks (Peaks& p, TripleBuffer<Peaks>::Parts knobs) noexcept;

        RadialIR4DCabinetProcessor grid;
        std::atomic<float> mic[4];
        TripleBuffer<Peaks> peakSettings;
        std::atomic<float> peakKnobs[9] {}; // real values as last set, on any thread
        VicanekFilter<float> peaks[3];
        bool peakStageActive = false;
        std::atomic<float> panning { 0.5f };
    };

    explicit Quorel4 (std::shared_ptr<const RadialIR4DCabinetProcessor::IRHandler> grid);
    ~Quorel4() override = default;

    void parameterChanged (int index, float value) override;
    // Both cores take the range too; the stored value is applied again in the new range.
    void setParameterRange (int index, const ParameterRange& range) override;
    void sampleRateChanged (float newRate) override { crossfade.setSampleRate (newRate); }
    void blockSizeChanged (int newSize) override { crossfade.setMaximumBlockSize (newSize); }
    void reset() override { crossfade.reset(); }
    void processMono (const float* input, float* output, int numSamples) override
    {
        crossfade.process (input, output, numSamples);
    }
    void processMonoToStereo (const float* input, float* left, float* right, int numSamples) override;
    using AudioProcessor::processMono;
    using AudioProcessor::processMonoToStereo;

    // Message thread: a cabinet's grid (none: the transparent cabinet) for both cores.
    Result setCabinetHandler (std::shared_ptr<const RadialIR4DCabinetProcessor::IRHandler> grid);

    void setRebuildWorker (IRRebuildWorker* worker) { crossfade.setRebuildWorker (worker); }
    void setNonRealtime (bool offline) noexcept { crossfade.setNonRealtime (offline); }
    CabinetCrossfade<Core, 4>& getCrossfade() noexcept { return crossfade; }

    static void addParameters (ProgrammableComponent& component);

private:
    CabinetCrossfade<Core, 4> crossfade;
};

} // namespace Tavrin
