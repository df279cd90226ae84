#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "neural_tracer/training/CloudTraining.h"
#include "neural_tracer/training/TracingAudio.h"
#include "neural_tracer/training/TrainingRequest.h"

namespace Tavrin
{

class TrainingSession;

// Starts and follows the training runs of one trace manager, local and in the cloud. Message
// thread only, except the session's handlers, which run on its worker and write only the
// state, and the cloud run's own worker.
class GlobalTrainingWrapper
{
public:
    using TrainingBackend = Tavrin::TrainingBackend;
    // Runs a task on the message thread later (juce::MessageManager::callAsync in the plug-in).
    using MessageThreadPoster = std::function<void (std::function<void()>)>;

    explicit GlobalTrainingWrapper (MessageThreadPoster poster = {});
    ~GlobalTrainingWrapper();

    GlobalTrainingWrapper (const GlobalTrainingWrapper&) = delete;
    GlobalTrainingWrapper& operator= (const GlobalTrainingWrapper&) = delete;

    // Empty when the run started, else the error for an "Error" alert. extra is merged into
    // the request before it is resolved (a starting model's "config" and "weights",
    // "random_state", "override_stopping_criteria").
    std::string initiateNewTraining (const std::string& referencePath, const std::string& processedPath, int sampleRate,
                                     const std::string& configName, TrainingBackend backend,
                                     const std::string& stopRule, const nlohmann::json& extra = nullptr);

    // A new session that only checks and prepares the audio.
    TracingAudioAnalysis analyse (const std::string& referencePath, const std::string& processedPath, int sampleRate);

    // The owner's message-thread timer, which the cloud run starts and stops through
    // getCloudTraining().timer: follows a cloud run.
    void timerCallback() { cloud.tick(); }

    // The tracing page's cancel: the epoch under way completes, then the run ends; a cloud
    // run deletes its job and ends at the next tick.
    void cancel();
    // Destroys the session (its worker is told to quit and joined) and clears the state.
    void reset();
    // Destroys the session once its run has ended; the posted disposal calls it.
    void disposeEndedSession();

    TrainingState::Snapshot getState() const { return state.getSnapshot(); }
    TrainingState& getTrainingState() noexcept { return state; }
    // The session of the latest run or analysis, or none. Message thread only.
    TrainingSession* getSession() const noexcept { return session.get(); }
    // The owner sets its jobs (the sharing client), its timer and, in tests, its clock.
    CloudTraining& getCloudTraining() noexcept { return cloud; }

    // Called on the worker after each epoch's status, before the state is read by anyone
    // else (the command-line tool prints from it).
    std::function<void (const TrainingSession&)> onEpoch;
    // Cpu threads of the trainers this wrapper builds.
    int cpuThreads = 4;

private:
    void installHandlers (TrainingSession& s);

    TrainingState state;
    std::unique_ptr<TrainingSession> session;
    uint64_t sessionSerial = 0; // which session the posted disposal may destroy
    MessageThreadPoster poster;
    std::shared_ptr<GlobalTrainingWrapper*> alive;
    CloudTraining cloud; // after the state it writes, so it goes first
};

} // namespace Tavrin
