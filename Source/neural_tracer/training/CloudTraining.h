#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "neural_tracer/training/CloudTraceJobs.h"
#include "neural_tracer/training/TrainingRequest.h"

namespace Tavrin
{

// A training run on the sharing service: starts the job, follows it on the owner's 5000 ms
// tick and fetches the trained model. Every job call runs on one worker of its own, one at a
// time; the message thread only hands work over and applies results, so no request ever
// blocks it. Message thread only, except the worker.
class CloudTraining
{
public:
    // Milliseconds of a steady clock; tests inject their own.
    using Clock = std::function<double()>;
    // Starts (a period in ms) or stops (0) the owner's message-thread timer that calls tick.
    using TimerControl = std::function<void (int)>;

    static constexpr int tickPeriodMs = 5000;
    static constexpr double refreshAgeMs = 5000.0;
    // Bytes of a recording it uploads and of a model it reads.
    static constexpr int64_t maxAudioBytes = int64_t (1) << 30;

    explicit CloudTraining (TrainingState& state);
    // Waits for the call under way (bounded by the client's time-out); a job on the service
    // goes on training.
    ~CloudTraining();

    CloudTraining (const CloudTraining&) = delete;
    CloudTraining& operator= (const CloudTraining&) = delete;

    // After the wrapper's checks and the audio preparation: begins the run and hands the
    // start to the worker, which reads the recording and starts the job. Empty when the run
    // began, else the error.
    std::string start (const std::string& processedPath, const nlohmann::json& request);

    // The owner's tick: applies what the worker finished, then starts the next call (a refresh
    // once the last one is over 5000 ms old, the download, the end of the run).
    void tick();

    // The tracing page's cancel: deletes the job on the service; the record stays, so the
    // next tick ends the run as cancelled.
    void cancel();
    // Forgets the run (the trace was reset); what the worker finishes for it is dropped.
    void reset();

    // Whether a call is queued or under way; tests and tools wait on it.
    bool isBusy() const;
    bool waitUntilIdle (int timeoutMs) const;
    // The job the run follows, as the last applied result described it.
    std::optional<CloudTraceJob> getJob() const { return job; }

    CloudTraceJobs* jobs = nullptr;
    Clock clock;
    TimerControl timer;
    // Message thread: a start the service refused, for an "Error" alert.
    std::function<void (const std::string&)> onStartFailed;

private:
    struct Result
    {
        enum class Kind
        {
            started,
            refreshed,
            deleted,
            downloaded
        } kind = Kind::started;
        uint64_t run = 0;
        std::string error;
        std::optional<CloudTraceJob> job;
        std::string bytes;
        double at = 0.0;
    };

    void post (Result::Kind kind, std::function<void (Result&)> call);
    void workerLoop();
    void apply (const Result& r);
    void endRun (const std::string& text, bool succeeded, const nlohmann::json* model = nullptr);
    void finishDownload (const Result& r);
    double now() const;

    TrainingState& state;
    // Message thread only.
    std::optional<CloudTraceJob> job;
    double lastRefreshMs = 0.0;
    uint64_t run = 0;
    bool cancelled = false;     // the delete has been sent and answered
    bool deletePending = false; // the delete is queued or under way
    bool downloadPending = false;
    std::string cancelError;

    // The worker and what crosses to it.
    mutable std::mutex lock;
    mutable std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::deque<Result> done;
    int busy = 0; // queued or under way
    bool quit = false;
    std::thread worker;
};

} // namespace Tavrin
