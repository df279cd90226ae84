#include "neural_tracer/training/GlobalTrainingWrapper.h"

#include <iostream>

#include "neural_tracer/training/TrainingSession.h"

namespace Tavrin
{

GlobalTrainingWrapper::GlobalTrainingWrapper (MessageThreadPoster p)
    : poster (std::move (p))
    , alive (std::make_shared<GlobalTrainingWrapper*> (this))
    , cloud (state)
{
}

GlobalTrainingWrapper::~GlobalTrainingWrapper()
{
    alive.reset();
    session.reset();
}

TracingAudioAnalysis GlobalTrainingWrapper::analyse (const std::string& referencePath, const std::string& processedPath,
                                                     int sampleRate)
{
    session.reset();
    session = std::make_unique<TrainingSession>();
    ++sessionSerial;
    return session->prepareTracingAudio (referencePath, processedPath, sampleRate);
}

std::string GlobalTrainingWrapper::initiateNewTraining (const std::string& referencePath,
                                                        const std::string& processedPath, int sampleRate,
                                                        const std::string& configName, TrainingBackend backend,
                                                        const std::string& stopRule, const nlohmann::json& extra)
{
    if (getState().inProgress)
        return "Tracing already in progress";
    try
    {
        session.reset();
        session = std::make_unique<TrainingSession>();
        ++sessionSerial;
        const TracingAudioAnalysis analysis = session->prepareTracingAudio (referencePath, processedPath, sampleRate);
        if (! analysis.ok)
            return analysis.message.empty() ? "Unknown Error" : analysis.message;

        nlohmann::json request = makeTrainingRequest (referencePath, sampleRate, configName, backend, stopRule);
        if (backend == TrainingBackend::Cloud)
            return cloud.start (processedPath, request);
        if (extra.is_object())
            for (const auto& [key, value] : extra.items())
                request[key] = value;

        const LocalTrainingSetup setup = resolveLocalTrainingRequest (request, backend);
        TrainingSession& s = *session;
        s.segmentLength = setup.segmentLength;
        s.trainer.reset();
        s.trainer =
            std::make_unique<TrainingWrapper> (setup.request, s.segmentLength, s.batchSize, setup.useGpu, cpuThreads);
        s.randomState = setup.randomState;
        s.epochs = setup.epochs;
        s.stop = setup.stop;
        s.resetRunValues();
        installHandlers (s);
        if (! state.begin (backend, "Local Tracing in progress..."))
            return "Tracing already in progress";
        s.start (-1);
        return {};
    }
    catch (const std::exception& e)
    {
        std::cout << "Caught exception \"" << e.what() << "\"" << std::endl;
        return std::string ("Tracing could not start: ") + e.what();
    }
}

void GlobalTrainingWrapper::installHandlers (TrainingSession& s)
{
    TrainingSession* const self = &s;
    const uint64_t serial = sessionSerial;
    s.onModel = [this, self] (nlohmann::json model)
    {
        if (! self->quitRequested.load())
            state.onModel (std::move (model), self->progress);
    };
    s.onStatus = [this, self, serial] (std::string text)
    {
        if (self->quitRequested.load())
            return;
        const auto end = self->runEnd.load();
        if (onEpoch)
            onEpoch (*self);
        state.onStatus (std::move (text), end);
        if (end == TrainingState::RunEnd::stillRunning || ! poster)
            return;
        std::weak_ptr<GlobalTrainingWrapper*> token = alive;
        poster (
            [token, serial]
            {
                // only the session whose run ended, never a newer one in its place
                if (auto w = token.lock())
                    if ((*w)->sessionSerial == serial)
                        (*w)->session.reset();
            });
    };
}

void GlobalTrainingWrapper::cancel()
{
    if (getState().runningBackend == TrainingBackend::Cloud)
    {
        cloud.cancel();
        return;
    }
    state.requestCancel();
    if (session != nullptr)
        session->cancel();
}

void GlobalTrainingWrapper::reset()
{
    session.reset();
    ++sessionSerial;
    cloud.reset();
    state.reset();
}

void GlobalTrainingWrapper::disposeEndedSession()
{
    if (session != nullptr && ! getState().inProgress && session->command.load() == 0
        && session->runEnd.load() != TrainingState::RunEnd::stillRunning)
        session.reset();
}

} // namespace Tavrin
