#pragma once

#include "SincResampler.h"
#include "WaveNetModel.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace Tavrin
{

// Runs a trace's two channel models at the model's rate between host-rate blocks.
//
// Everything the audio thread touches lives in one Engine: both models, the four resamplers,
// the buffers between them and the FIFOs. A new trace is a new Engine, built whole on the
// calling thread (models, resamplers, every buffer sized) and handed over with one atomic
// store; the audio thread takes it at the start of its next left-channel call, so both
// channels of a block always play the same trace. The engine it lets go is parked in a retire
// slot and freed by the next setting call (or collectRetired) on a non-audio thread. The audio
// thread never locks, waits or allocates.
//
// Threads: process and the three setters run on any thread at any time (the setters are
// atomics); loadModel, setModels, clearModels and collectRetired on non-audio threads (they
// serialise among themselves); prepare while no process call runs (the host's prepareToPlay).
class NamModelRunner
{
public:
    struct Engine
    {
        std::array<std::unique_ptr<WaveNetModel>, 2> models;
        std::array<std::unique_ptr<SincResampler>, 2> hostToModel;
        std::array<std::unique_ptr<SincResampler>, 2> modelToHost;
        std::vector<double> scratch;
        std::vector<double> modelBlock;
        std::array<std::vector<double>, 2> outputFifo;
        std::array<int32_t, 4> fifoIndices {};
        double hostSampleRate = 48000.0;
        double modelSampleRate = 48000.0;
        int maxBlockSize = 512;
        int chunkSize = 512; // host samples per pass: maxBlockSize, or less where the model needs it
        int capacity = 0;
        bool resampleWithoutModels = true;

        // Without resamplers the engine copies, whatever the rates: a runner's engine before its
        // first prepare, so that a runner made at one rate and prepared at another builds none
        // it throws away.
        void configure (double hostRate, int maxBlock, bool withResamplers = true);
        void process (int channel, const double* in, double* out, int count, uint32_t kind, bool gate, float inputGain,
                      float outputGain, float gateDb);
    };

    // Without models a runner passes its input through resampled and delayed, as one with a
    // model would; an owner that never runs it without a model (a player, which is then in
    // bypass) may have it copy instead, so that it holds no resamplers until a trace comes.
    enum WithoutModels
    {
        resampled,
        copied
    };

    explicit NamModelRunner (WithoutModels withoutModels = resampled);
    ~NamModelRunner();

    NamModelRunner (const NamModelRunner&) = delete;
    NamModelRunner& operator= (const NamModelRunner&) = delete;

    // Host rate and maximum block size; not concurrent with process. Models keep their state,
    // the resamplers and FIFOs start again. Until the first call the runner copies its input.
    void prepare (double hostSampleRate, int maxBlockSize);

    // Builds the left and right models from one NAM JSON and swaps them in with their rate.
    // Throws the loader's refusals with nothing changed.
    void loadModel (const nlohmann::json& model);
    // The same with models built by the caller; both must have the same rate.
    void setModels (std::unique_ptr<WaveNetModel> left, std::unique_ptr<WaveNetModel> right);
    void clearModels();
    // Frees engines the audio thread has let go.
    void collectRetired();

    // Audio thread. channel 0 (left) takes a newly handed-over engine first. Blocks of any
    // length are processed in pieces of at most the prepared maximum.
    void process (int channel, const double* in, double* out, int count) noexcept;

    void setInputGain (float gain) noexcept { inputGain.store (gain, std::memory_order_relaxed); }
    void setGateEnabled (bool enabled) noexcept { gateEnabled.store (enabled, std::memory_order_relaxed); }
    void setGateThresholdDb (float db) noexcept { gateThresholdDb.store (db, std::memory_order_relaxed); }

    double getHostSampleRate() const noexcept { return hostSampleRate; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    // Non-audio threads: the rate of the engine most recently handed over.
    double getModelSampleRate() const;
    // Any thread, the audio thread included (a player's status may be automated there).
    bool hasModels() const noexcept { return latestHasModels.load (std::memory_order_acquire); }
    // Audio thread: the engine in use (tests and the player's own checks).
    const Engine* getCurrentEngine() const noexcept { return current; }

private:
    std::unique_ptr<Engine> buildEngine (std::unique_ptr<WaveNetModel> left, std::unique_ptr<WaveNetModel> right,
                                         double modelRate) const;
    void handOver (std::unique_ptr<Engine> engine);
    void collectLocked();

    Engine* current = nullptr; // audio thread only
    std::atomic<Engine*> pending { nullptr };
    std::array<std::atomic<Engine*>, 2> retired {};
    mutable std::mutex setterMutex;

    const bool resampleWithoutModels;
    double hostSampleRate = 44100.0;
    int maxBlockSize = 512;
    double latestModelRate = 48000.0;
    std::atomic<bool> latestHasModels { false }; // written under setterMutex

    std::atomic<float> inputGain { 1.0f };
    std::atomic<bool> gateEnabled { true };
    std::atomic<float> gateThresholdDb { -92.0f };
    static constexpr float outputGain = 1.0f;
    static constexpr uint32_t activationKind = 0;
};

} // namespace Tavrin
