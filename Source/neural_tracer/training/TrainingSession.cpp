#include "neural_tracer/training/TrainingSession.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <numeric>
#include <system_error>

#include "neural_tracer/training/ModelJson.h"
#include "neural_tracer/training/TrainingDataset.h"

namespace Tavrin
{

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point t0) { return std::chrono::duration<double> (Clock::now() - t0).count(); }

std::unique_ptr<TrainingDataset> makeDataset (const TracingAudioSplit& split)
{
    FloatArray in (split.input.size(), 1, 1), out (split.target.size(), 1, 1);
    std::memcpy (in.data, split.input.data(), split.input.size() * sizeof (float));
    std::memcpy (out.data, split.target.data(), split.target.size() * sizeof (float));
    return std::make_unique<TrainingDataset> (in, out);
}
} // namespace

TrainingSession::TrainingSession()
{
    try
    {
        worker = std::thread ([this] { run(); });
    }
    catch (const std::system_error& e)
    {
        throw std::system_error (e.code(), "thread constructor failed");
    }
}

TrainingSession::~TrainingSession()
{
    quitRequested.exchange (true);
    if (worker.joinable())
        worker.join();
    onStatus = nullptr;
    onModel = nullptr;
    validationLossHistory.clear();
    trainer.reset();
    tracingData.reset();
}

TracingAudioAnalysis TrainingSession::prepareTracingAudio (const std::string& referencePath,
                                                           const std::string& processedPath, int sampleRate)
{
    trainingSet.reset();
    validationSet.reset();
    tracingData = std::make_unique<TracingAudioData>();
    TracingAudioAnalysis analysis =
        Tavrin::prepareTracingAudio (referencePath, processedPath, sampleRate, *tracingData);
    if (analysis.segmentLength != 0)
        segmentLength = analysis.segmentLength;
    return analysis;
}

void TrainingSession::resetRunValues()
{
    batchProgress = 0.0;
    validationLossHistory.clear();
    validationLoss = 999999999.0;
    progress = stop.maximumEpochs > 0 ? static_cast<double> (epochs) / static_cast<double> (stop.maximumEpochs) : 0.0;
    statusText.clear();
    cancelRequested = false;
    finished = false;
    runEnd = RunEnd::stillRunning;
}

void TrainingSession::start (int32_t epochsToRun)
{
    runEnd = RunEnd::stillRunning;
    command.exchange (epochsToRun == 0 ? -1 : epochsToRun);
}

void TrainingSession::cancel()
{
    cancelRequested.exchange (true);
    command.exchange (0);
}

void TrainingSession::run()
{
    while (! quitRequested.load())
    {
        if (command.load() == 0)
        {
            // a cancel that came between two epochs still ends the run
            if (cancelRequested.exchange (false) && runEnd.load() == RunEnd::stillRunning)
                endRun (RunEnd::cancelled, statusText);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            continue;
        }
        try
        {
            runEpoch();
        }
        catch (const std::exception& e)
        {
            std::cout << "Caught exception \"" << e.what() << "\"" << std::endl;
            command.exchange (0);
            endRun (RunEnd::error, std::string ("Tracing stopped: ") + e.what());
        }
        catch (...)
        {
            std::cout << "Caught exception \"unknown error\"" << std::endl;
            command.exchange (0);
            endRun (RunEnd::error, "Tracing stopped: unknown error");
        }
    }
}

void TrainingSession::endRun (RunEnd end, const std::string& text)
{
    statusText = text;
    runEnd = end;
    try
    {
        if (onStatus)
            onStatus (statusText);
    }
    catch (const std::exception& e)
    {
        std::cout << "Caught exception \"" << e.what() << "\"" << std::endl;
    }
}

void TrainingSession::runEpoch()
{
    if (tracingData == nullptr || trainer == nullptr || ! tracingData->trainingSplit || ! tracingData->validationSplit)
    {
        command.exchange (0);
        endRun (RunEnd::error, "ERROR OCCURED");
        return;
    }
    const auto t0 = Clock::now();
    if (trainingSet == nullptr)
        trainingSet = makeDataset (*tracingData->trainingSplit);
    if (validationSet == nullptr)
        validationSet = makeDataset (*tracingData->validationSplit);

    const uint64_t S = segmentLength, B = batchSize;
    if (static_cast<uint64_t> (trainer->target->ne[0]) != S || static_cast<uint64_t> (trainer->target->ne[2]) != B)
        throw std::runtime_error ("the trainer was built for another segment length or batch size");

    const uint64_t Q = (trainingSet->size() + S - 1) / S;
    const uint64_t batchesPerEpoch = Q / B;
    std::vector<uint32_t> order (Q);
    std::iota (order.begin(), order.end(), 0u);
    SegmentShuffler shuffler (randomState);
    shuffler.shuffle (order);
    randomState = shuffler.getState();
    order.resize (batchesPerEpoch * B);

    const float lr = TrainingSchedule::learningRate (epochs);
    for (uint64_t b = 0; b < batchesPerEpoch && Q >= B; ++b)
    {
        // leaving never waits for a whole epoch
        if (quitRequested.load())
            return;
        const float t = static_cast<float> (epochs * batchesPerEpoch + b + 1);
        trainer->writeAdamParameters (TrainingSchedule::adamStepSize (lr, t),
                                      TrainingSchedule::adamSecondMomentCorrection (t));
        for (uint64_t k = 0; k < B; ++k)
            trainingSet->fillBatch (trainer->input, trainer->target, static_cast<int> (k),
                                    static_cast<int> (order[b * B + k]));
        trainer->computeTrainingStep();
        batchProgress = (static_cast<double> (b) + 0.99) / static_cast<double> (batchesPerEpoch);
    }
    lastTrainingSeconds = secondsSince (t0);

    const auto tv = Clock::now();
    const uint64_t Qv = (validationSet->size() + S - 1) / S;
    const uint64_t Bv = Qv / B;
    float L = 0.0f, T = 0.0f, C = 0.0f;
    for (uint64_t b = 0; b < Bv; ++b)
    {
        if (quitRequested.load())
            return;
        for (uint64_t k = 0; k < B; ++k)
        {
            validationSet->fillBatch (trainer->input, trainer->target, static_cast<int> (k),
                                      static_cast<int> (b * B + k));
            for (uint64_t j = 0; j < S; ++j)
            {
                const float r = ggml_get_f32_nd (trainer->target, static_cast<int> (j), 0, static_cast<int> (k), 0);
                T += r * r;
            }
            C += static_cast<float> (S);
        }
        L += trainer->computeValidationLoss();
    }
    const float v = (L / static_cast<float> (Bv)) / (T / C);
    lastValidationSeconds = secondsSince (tv);
    validationLoss = v;
    const bool numericalError = std::isnan (v) || std::isinf (v);

    validationLossHistory.push_back (v);
    ++epochs;
    trainer->readBackParameters();
    progress = static_cast<double> (epochs) / static_cast<double> (stop.maximumEpochs);
    cancelRequested.exchange (false);
    statusText = TrainingSchedule::epochStatus (secondsSince (t0), v, epochs);

    RunEnd end = RunEnd::stillRunning;
    if (numericalError)
    {
        command.exchange (0);
        statusText = "Numerical error occurred during tracing";
        end = RunEnd::numericalError;
    }
    else if (command.load() == -1 && stop.endsRun (epochs, v))
    {
        command.exchange (0);
        finished = true;
        progress = 1.0;
        end = RunEnd::stopRule;
    }
    else if (command.load() > 0 && command.fetch_sub (1) == 1)
        end = RunEnd::cancelled; // the commanded epochs are done
    else if (command.load() == 0)
        end = RunEnd::cancelled; // a cancel sets the command to 0

    if (! numericalError && onModel)
        onModel (makeModelJson (*trainer->model, validationLoss, validationLossHistory, epochs, tracingData.get()));
    if (end != RunEnd::stillRunning)
    {
        // a cancel arriving after this point finds the run already ended
        cancelRequested.exchange (false);
        endRun (end, statusText);
    }
    else
    {
        runEnd = RunEnd::stillRunning;
        if (onStatus)
            onStatus (statusText);
    }
}

nlohmann::json TrainingSession::makeModelJson (const WaveNetGGML& model, double loss, const std::vector<float>& history,
                                               uint64_t epochCount, const TracingAudioData* data)
{
    TrainedModelRecord r;
    r.headScale = model.getHeadScale();
    r.layerConfigs = model.getLayerConfigs();
    r.weights = model.getWeights();
    r.preIrSize = model.getPreIrSize();
    r.postIrSize = model.getPostIrSize();
    r.validationLoss = static_cast<float> (loss);
    r.validationLossHistory = history;
    r.epochs = epochCount;
    r.tracing = data != nullptr ? &data->analysis : nullptr;
    return Tavrin::makeModelJson (r);
}

} // namespace Tavrin
