#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Tavrin
{

enum class TrainingBackend : int32_t
{
    CPU = 0,
    GPU = 1,
    GPULowPrecision = 2,
    Cloud = 3
};

// When a run may and must end.
struct StopCriteria
{
    uint64_t minimumEpochs = 50;
    uint64_t maximumEpochs = 170;
    double minimumValidationLoss = 0.012;

    // "ESC_SCENARIO_1", "ESC_SCENARIO_ALWAYS_50", "ESC_SCENARIO_ALWAYS_170"; any other name
    // changes nothing (false).
    bool applyPredefined (const std::string& name);
    // After an epoch of a run until the stop rule: whether this loss ends it.
    bool endsRun (uint64_t epochs, double validationLoss) const noexcept;
};

// Everything a training session takes from a local training request.
struct LocalTrainingSetup
{
    nlohmann::json request; // with "architecture" and "config" filled in
    uint64_t segmentLength = 8192;
    uint32_t randomState = 1;
    uint64_t epochs = 0;
    StopCriteria stop;
    bool useGpu = false;
};

// The request initiateNewTraining builds: configuration, rate, stop rule, the reference's
// file name and, for low precision, "precision".
nlohmann::json makeTrainingRequest (const std::string& referencePath, int sampleRate, const std::string& configName,
                                    TrainingBackend backend, const std::string& stopRule);

// Resolves a request (built here, or a model description from outside) for a local run.
// Throws std::runtime_error with a text for the user on values of the wrong kind.
LocalTrainingSetup resolveLocalTrainingRequest (const nlohmann::json& request, TrainingBackend backend);

namespace TrainingSchedule
{
// 0.004 x 0.993^epochs, in the trainer's single precision.
float learningRate (uint64_t epochs) noexcept;
// The Adam step size lr / (1 - 0.9^t) and the second-moment correction 1 / (1 - 0.999^t).
float adamStepSize (float learningRate, float t) noexcept;
float adamSecondMomentCorrection (float t) noexcept;

// "12 seconds for step, validation loss: 0.034500, steps: 7"
std::string epochStatus (double seconds, double validationLoss, uint64_t epochs);

// A seed the shuffle generator can use: 1 to 2^31 - 2 (0 and multiples of 2^31 - 1 would
// stall it at 0 for ever).
uint32_t normaliseSeed (uint64_t seed) noexcept;
} // namespace TrainingSchedule

// The segment shuffle: the minimal standard generator x <- 48271 x mod (2^31 - 1) with
// independent-bits uniform draws, so a run is reproducible from its seed.
class SegmentShuffler
{
public:
    explicit SegmentShuffler (uint64_t seed = 1) noexcept : state (TrainingSchedule::normaliseSeed (seed)) {}

    uint32_t next() noexcept;
    uint32_t uniform (uint32_t n) noexcept; // 0 .. n
    void shuffle (std::vector<uint32_t>& list) noexcept;
    uint32_t getState() const noexcept { return state; }

private:
    uint32_t state;
};

// What the tracing page reads of a run, written by the worker's callbacks. One mutex guards
// it; nothing waits for a worker while holding it.
class TrainingState
{
public:
    // How a run ended: every end is reported explicitly, so none leaves the run "in progress".
    enum class RunEnd
    {
        stillRunning,
        stopRule,
        cancelled,
        numericalError,
        error
    };

    struct Snapshot
    {
        double progress = 0.0;
        bool inProgress = false;
        bool succeeded = false;
        bool cancelInProgress = false;
        TrainingBackend runningBackend = TrainingBackend::CPU;
        std::string statusText;
        nlohmann::json modelJson;
    };

    // False (and nothing changes) while a run is under way.
    bool begin (TrainingBackend backend, const std::string& statusText);
    void onModel (nlohmann::json model, double progress);
    // The status line of an epoch or an error; a run ends with any reason but stillRunning.
    void onStatus (std::string text, RunEnd end);
    void requestCancel();
    void reset();
    Snapshot getSnapshot() const;

    // A run without epochs (the cloud): its progress while under way, and its end with the
    // status line, whether it succeeded and its model, if it brought one.
    void setProgress (double progress);
    void endRun (std::string text, bool succeeded, const nlohmann::json* model = nullptr);

private:
    mutable std::mutex lock;
    Snapshot state;
};

} // namespace Tavrin
