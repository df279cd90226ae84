#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "neural_tracer/training/TracingAudio.h"
#include "neural_tracer/training/TrainingRequest.h"
#include "neural_tracer/training/TrainingWrapper.h"

namespace Tavrin
{

class TrainingDataset;

// One local training run: the prepared audio, the trainer and a worker thread that idles
// until commanded, then trains epoch after epoch until a stop rule, a cancel or an error
// ends the run. After each epoch the model and a status line go to the two callbacks.
class TrainingSession
{
public:
    using RunEnd = TrainingState::RunEnd;

    // Starts the worker; throws std::system_error ("thread constructor failed") when it cannot.
    TrainingSession();
    // Tells the worker to quit and joins it: at once when idle, else after the batch it is in.
    ~TrainingSession();

    TrainingSession (const TrainingSession&) = delete;
    TrainingSession& operator= (const TrainingSession&) = delete;

    // Loads, checks, aligns and splits the two files into tracingData; sets segmentLength.
    TracingAudioAnalysis prepareTracingAudio (const std::string& referencePath, const std::string& processedPath,
                                              int sampleRate);

    // Owner's side: fill the fields below while idle, then start. -1 runs until the stop rule
    // ends the run, N > 0 runs N more epochs.
    void start (int32_t epochsToRun = -1);
    // The running epoch completes with both callbacks; then the run ends.
    void cancel();
    void resetRunValues();

    // The trained model as NAM-format JSON.
    static nlohmann::json makeModelJson (const WaveNetGGML& model, double validationLoss,
                                         const std::vector<float>& validationLossHistory, uint64_t epochs,
                                         const TracingAudioData* tracingData);

    // Written by the worker after each batch; pages may read it while the epoch runs.
    std::atomic<double> batchProgress { 0.0 };
    double progress = 0.0;
    std::atomic<bool> cancelRequested { false };
    std::string statusText;
    std::unique_ptr<TracingAudioData> tracingData;
    std::unique_ptr<TrainingWrapper> trainer;
    uint32_t randomState = 1;
    uint64_t epochs = 0;
    double validationLoss = 999999999.0;
    std::vector<float> validationLossHistory;
    StopCriteria stop;
    uint64_t segmentLength = 8192;
    uint64_t batchSize = 16;
    std::atomic<int32_t> command { 0 };
    std::atomic<bool> quitRequested { false };
    std::atomic<bool> finished { false };
    // Why the run ended, valid inside onStatus (stillRunning while it goes on).
    std::atomic<RunEnd> runEnd { RunEnd::stillRunning };
    // Seconds of the last epoch spent training and validating.
    double lastTrainingSeconds = 0.0, lastValidationSeconds = 0.0;
    std::function<void (nlohmann::json)> onModel;
    std::function<void (std::string)> onStatus;

private:
    void run();
    void runEpoch();
    void endRun (RunEnd end, const std::string& text);
    void report (bool withModel);

    std::unique_ptr<TrainingDataset> trainingSet, validationSet;
    std::thread worker;
};

} // namespace Tavrin
