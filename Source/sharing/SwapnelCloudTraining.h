#pragma once

#include <functional>

#include <juce_events/juce_events.h>

#include "neural_tracer/training/CloudTraceJobs.h"
#include "neural_tracer/training/GlobalTrainingWrapper.h"
#include "sharing/SwapnelClient.h"

namespace Korvel
{

// The cloud trace jobs of the sharing service for training: the client's job calls on a job
// state of its own. Training makes the job calls on its cloud worker, one at a time (the state
// is used from one thread at a time); ensureSignedIn runs on the message thread.
class SwapnelCloudTraining : public Tavrin::CloudTraceJobs
{
public:
    // Signs the user in and runs the continuation on the message thread, or reports the
    // failure and drops it (the manager's sign-in in the plug-in).
    using SignIn = std::function<void (std::function<void()>)>;

    // The client outlives this object. Without a sign-in the continuation runs at once: the
    // caller holds a session already (the command-line tool).
    SwapnelCloudTraining (const SwapnelClient& client, SignIn signIn = {});

    void ensureSignedIn (std::function<void()> whenSignedIn) override;
    std::string startJob (const std::string& name, const std::vector<char>& audio,
                          const nlohmann::json& traceParameters) override;
    std::string refreshJob() override;
    std::string deleteJob() override;
    std::optional<Tavrin::CloudTraceJob> getJob() const override;
    // A plain GET of a storage address the service handed out, read up to the client's cap.
    std::string downloadResult (const std::string& url, std::string& bytes) override;

    SwapnelCloudTraceJobState& getState() noexcept { return state; }

private:
    const SwapnelClient& client;
    SignIn signIn;
    SwapnelCloudTraceJobState state;
};

// The message-thread timer of a wrapper's cloud runs: a run starts it (every 5000 ms) and stops
// it when it ends; each tick follows the run. Its owner keeps it beside the wrapper and destroys
// it first. Message thread.
class CloudTrainingTimer : private juce::Timer
{
public:
    explicit CloudTrainingTimer (Tavrin::GlobalTrainingWrapper& wrapper);
    ~CloudTrainingTimer() override;

    bool isTicking() const { return isTimerRunning(); }

private:
    void timerCallback() override;

    Tavrin::GlobalTrainingWrapper& wrapper;
};

} // namespace Korvel
