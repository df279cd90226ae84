#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "support/TracingFiles.h"
#include "neural_tracer/training/ModelJson.h"
#include "neural_tracer/training/NeuralTraceManager.h"

using namespace Tavrin;
using KorvelTest::TracingFiles;

namespace
{

// A model the runtime accepts, with the weights its configuration needs.
nlohmann::json smallModel()
{
    nlohmann::json model = { { "version", "0.5.0" },
                             { "architecture", "WaveNet" },
                             { "config", KorvelTest::smallNetwork (1)["config"] } };
    model["weights"] = std::vector<float> (checkModelConfiguration (model), 0.01f);
    return model;
}

// The service's jobs as a script. Called on the cloud worker, read by the test: one lock.
struct ScriptedJobs : CloudTraceJobs
{
    mutable std::mutex lock;
    std::condition_variable released;
    bool hold = false; // refreshes wait until the test lets them go
    std::string startError;
    std::optional<CloudTraceJob> held;
    CloudTraceJob next; // what the next refresh answers
    std::string downloadError;
    std::string result = smallModel().dump();
    int starts = 0, refreshes = 0, deletes = 0, downloads = 0;
    std::vector<char> uploaded;
    nlohmann::json parameters;
    bool signInSucceeds = true;

    void ensureSignedIn (std::function<void()> whenSignedIn) override
    {
        if (signInSucceeds)
            whenSignedIn();
    }
    std::string startJob (const std::string& name, const std::vector<char>& audio, const nlohmann::json& p) override
    {
        std::lock_guard<std::mutex> g (lock);
        ++starts;
        uploaded = audio;
        parameters = p;
        if (! startError.empty())
            return startError;
        held = CloudTraceJob { "job 1", name, "registered", 0, "" };
        return {};
    }
    std::string refreshJob() override
    {
        std::unique_lock<std::mutex> l (lock);
        ++refreshes;
        released.wait (l, [this] { return ! hold; });
        held = next;
        return {};
    }
    std::string deleteJob() override
    {
        std::lock_guard<std::mutex> g (lock);
        ++deletes;
        held.reset(); // the client forgets a deleted job
        return {};
    }
    std::optional<CloudTraceJob> getJob() const override
    {
        std::lock_guard<std::mutex> g (lock);
        return held;
    }
    std::string downloadResult (const std::string& url, std::string& bytes) override
    {
        std::lock_guard<std::mutex> g (lock);
        ++downloads;
        EXPECT_EQ (url, "http://127.0.0.1/result.json");
        bytes = result;
        return downloadError;
    }
    void answer (const std::string& status, int progress)
    {
        std::lock_guard<std::mutex> g (lock);
        next = CloudTraceJob { "job 1", "processed", status, progress, "http://127.0.0.1/result.json" };
    }
    void setHold (bool h)
    {
        {
            std::lock_guard<std::mutex> g (lock);
            hold = h;
        }
        released.notify_all();
    }
    int count (const int& n) const
    {
        std::lock_guard<std::mutex> g (lock);
        return n;
    }
};

// A wrapper on the scripted jobs, a clock the test moves and the timer's last setting.
struct CloudFixture
{
    TracingFiles files;
    ScriptedJobs jobs;
    GlobalTrainingWrapper wrapper;
    double nowMs = 100000.0;
    int timerPeriod = -1;
    std::vector<std::string> startFailures;

    CloudFixture()
    {
        auto& cloud = wrapper.getCloudTraining();
        cloud.jobs = &jobs;
        cloud.clock = [this] { return nowMs; };
        cloud.timer = [this] (int period) { timerPeriod = period; };
        cloud.onStartFailed = [this] (const std::string& e) { startFailures.push_back (e); };
    }
    std::string start (const std::string& stopRule = "ESC_SCENARIO_1")
    {
        return wrapper.initiateNewTraining (files.reference, files.processed, 24000, "EWA_FEATHER",
                                            TrainingBackend::Cloud, stopRule);
    }
    // The next tick, once the worker has finished what it was given.
    void tickAfter (double ms)
    {
        EXPECT_TRUE (wrapper.getCloudTraining().waitUntilIdle (10000));
        nowMs += ms;
        wrapper.timerCallback();
    }
    // Started, the start applied, the job answering status from the next refresh on.
    void started (const std::string& status, int progress = 0)
    {
        ASSERT_EQ (start(), "");
        tickAfter (10);
        jobs.answer (status, progress);
        tickAfter (5001); // stale: a refresh goes out
        tickAfter (10);   // and is applied
    }
};

} // namespace

TEST (CloudTraining, StartsFollowsThrottledAndLandsACheckedModel)
{
    CloudFixture f;
    ASSERT_EQ (f.start(), "");
    auto s = f.wrapper.getState();
    EXPECT_TRUE (s.inProgress);
    EXPECT_EQ (s.runningBackend, TrainingBackend::Cloud);
    EXPECT_EQ (s.statusText, "Cloud Tracing in progress...");
    EXPECT_EQ (f.timerPeriod, 5000);
    EXPECT_EQ (f.start(), "Tracing already in progress");

    f.tickAfter (10);
    ASSERT_TRUE (f.wrapper.getCloudTraining().getJob());
    EXPECT_EQ (f.wrapper.getCloudTraining().getJob()->name, "processed");
    EXPECT_EQ (f.jobs.count (f.jobs.starts), 1);
    EXPECT_EQ (f.jobs.parameters["predefined_stopping_criteria"], "ESC_SCENARIO_1");
    EXPECT_EQ (f.jobs.parameters["ref_file_name"], "TracerTone.wav");
    EXPECT_EQ (f.jobs.parameters["predefined_config"], "EWA_FEATHER");
    EXPECT_EQ (f.jobs.parameters["samplerate"], 24000);
    EXPECT_GT (f.jobs.uploaded.size(), 44u);

    // the start's answer is fresh: no refresh for 5000 ms
    f.tickAfter (4990);
    EXPECT_EQ (f.jobs.count (f.jobs.refreshes), 0);

    // a slow refresh is never doubled, however many ticks pass meanwhile
    f.jobs.answer ("inprogress", 37);
    f.jobs.setHold (true);
    f.nowMs += 20;
    f.wrapper.timerCallback();
    for (int i = 0; i < 4; ++i)
    {
        f.nowMs += 6000;
        f.wrapper.timerCallback();
    }
    f.jobs.setHold (false);
    f.tickAfter (10);
    EXPECT_EQ (f.jobs.count (f.jobs.refreshes), 1);
    s = f.wrapper.getState();
    EXPECT_DOUBLE_EQ (s.progress, 0.37);
    EXPECT_TRUE (s.inProgress);
    EXPECT_EQ (s.statusText, "Cloud Tracing in progress...");
    f.jobs.answer ("inprogress", 370); // a percentage out of range shows as a full bar
    f.tickAfter (5001);
    f.tickAfter (10);
    EXPECT_DOUBLE_EQ (f.wrapper.getState().progress, 1.0);

    f.jobs.answer ("succeeded", 100);
    f.tickAfter (5001);
    f.tickAfter (10); // the refresh applied, the download goes out
    f.tickAfter (10); // and lands
    s = f.wrapper.getState();
    EXPECT_EQ (f.jobs.count (f.jobs.downloads), 1);
    EXPECT_EQ (f.jobs.count (f.jobs.refreshes), 3);
    EXPECT_EQ (s.statusText, "Cloud Tracing finished");
    EXPECT_TRUE (s.succeeded);
    EXPECT_FALSE (s.inProgress);
    EXPECT_EQ (s.modelJson, smallModel());
    EXPECT_EQ (f.timerPeriod, 0);

    // a tick with no run does nothing
    f.tickAfter (6000);
    EXPECT_EQ (f.jobs.count (f.jobs.refreshes), 3);
    EXPECT_EQ (f.wrapper.getState().statusText, "Cloud Tracing finished");
}

TEST (CloudTraining, EveryEndingHasItsTextAndOnlyAUsableModelSucceeds)
{
    struct Case
    {
        std::string status;
        std::string downloadError;
        std::string result;
        std::string text;
    };
    const Case cases[] = {
        { "failed", "", "", "The cloud trace job has failed." },
        { "cancelled", "", "", "The cloud trace job has been cancelled." },
        { "deleted", "", "", "The cloud trace job has been deleted." },
        { "", "", "", "The cloud trace job is not completed yet." },
        { "Succeeded", "", "", "The cloud trace job is not completed yet." },
        { "succeeded", "Unexpected server error. Please try again later.", "",
          "Failed to download the cloud trace result." },
        { "succeeded", "", "not json", "The model file cannot be used: The model file is not JSON text" },
        { "succeeded", "", R"({"architecture": "LSTM"})", "The model file cannot be used: Unrecognized architecture" },
        // weights the player would refuse: nothing is handed on to be written
        { "succeeded", "",
          []
          {
              auto m = smallModel();
              m["weights"][0] = 1e300;
              return m.dump();
          }(),
          "The model file cannot be used: Model weights are out of range: weight 0 is 1e+300, where trained weights "
          "stay within 10000 of 0" },
        { "succeeded", "",
          []
          {
              auto m = smallModel();
              m["weights"].push_back (0.5);
              return m.dump();
          }(),
          []
          {
              const size_t n = smallModel()["weights"].size();
              return "The model file cannot be used: Parameter weights mismatch: the model holds "
                     + std::to_string (n + 1) + " weights where " + std::to_string (n) + " are needed";
          }() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status + " / " + c.result);
        CloudFixture f;
        f.jobs.downloadError = c.downloadError;
        if (! c.result.empty())
            f.jobs.result = c.result;
        f.started (c.status, 100);
        f.tickAfter (10); // a download, when there is one, lands
        const auto s = f.wrapper.getState();
        EXPECT_EQ (s.statusText, c.text);
        EXPECT_FALSE (s.succeeded);
        EXPECT_FALSE (s.inProgress);
        EXPECT_TRUE (s.modelJson.is_null());
        EXPECT_EQ (f.timerPeriod, 0);
    }
}

TEST (CloudTraining, RefusalsLeaveNoJobAndNoRun)
{
    CloudFixture f;
    EXPECT_EQ (f.start ("ESC_SCENARIO_ALWAYS_50"), "Cloud training only supports Auto mode");
    EXPECT_EQ (f.wrapper.initiateNewTraining (f.files.reference, f.files.processed, 24000, "EWA_FEATHER",
                                              TrainingBackend::Cloud, "ESC_SCENARIO_1"),
               "");
    f.wrapper.reset();

    // another reference name: refused after the preparation, before anything is read or sent
    const std::string other = f.files.folder.path ("tracertone.wav").string();
    std::filesystem::copy_file (f.files.reference, other);
    EXPECT_EQ (f.wrapper.initiateNewTraining (other, f.files.processed, 24000, "EWA_FEATHER", TrainingBackend::Cloud,
                                              "ESC_SCENARIO_1"),
               "Cloud training only supports v1_5_4.wav/TracerTone.wav");
    EXPECT_TRUE (f.wrapper.getCloudTraining().waitUntilIdle (10000));
    EXPECT_EQ (f.jobs.count (f.jobs.starts), 1);
    EXPECT_EQ (f.timerPeriod, 5000);

    // the service refuses the start (a job running already, an upload answered with 403):
    // the run ends with its text, which also reaches the owner's alert
    CloudFixture g;
    g.jobs.startError = "A cloud trace job is already running.";
    ASSERT_EQ (g.start(), "");
    g.tickAfter (10);
    auto s = g.wrapper.getState();
    EXPECT_FALSE (s.inProgress);
    EXPECT_EQ (s.statusText, "A cloud trace job is already running.");
    EXPECT_EQ (g.startFailures, std::vector<std::string> { "A cloud trace job is already running." });
    EXPECT_EQ (g.timerPeriod, 0);
    EXPECT_FALSE (g.wrapper.getCloudTraining().getJob());

    // without jobs to run on, nothing begins
    GlobalTrainingWrapper alone;
    EXPECT_EQ (alone.initiateNewTraining (f.files.reference, f.files.processed, 24000, "EWA_FEATHER",
                                          TrainingBackend::Cloud, "ESC_SCENARIO_1"),
               "Cloud training needs the sharing service");
    EXPECT_FALSE (alone.getState().inProgress);
}

TEST (CloudTraining, EmptyAudioIsRefusedBeforeAJobExists)
{
    CloudFixture f;
    // a recording emptied or gone after its preparation
    const std::string empty = f.files.folder.path ("empty.wav").string();
    std::ofstream (empty, std::ios::binary).flush();
    CloudTraining& cloud = f.wrapper.getCloudTraining();
    const nlohmann::json request =
        makeTrainingRequest (f.files.reference, 24000, "EWA_FEATHER", TrainingBackend::Cloud, "ESC_SCENARIO_1");
    EXPECT_EQ (cloud.start (empty, request), "No file data provided");
    EXPECT_EQ (cloud.start (f.files.folder.path ("missing.wav").string(), request), "Failed to load audio file");
    EXPECT_EQ (cloud.start (f.files.folder.path().string(), request), "Failed to load audio file");
    EXPECT_TRUE (cloud.waitUntilIdle (1000));
    EXPECT_EQ (f.jobs.count (f.jobs.starts), 0);
    EXPECT_FALSE (f.wrapper.getState().inProgress);
}

TEST (CloudTraining, ACancelKeepsTheRecordAndEndsAsCancelled)
{
    CloudFixture f;
    f.started ("inprogress", 12);
    f.wrapper.cancel();
    EXPECT_TRUE (f.wrapper.getState().cancelInProgress);
    f.wrapper.cancel(); // once only
    f.tickAfter (10);
    const auto s = f.wrapper.getState();
    EXPECT_EQ (f.jobs.count (f.jobs.deletes), 1);
    EXPECT_EQ (s.statusText, "The cloud trace job has been cancelled.");
    EXPECT_FALSE (s.inProgress);
    EXPECT_FALSE (s.cancelInProgress);
    EXPECT_FALSE (s.succeeded);
    ASSERT_TRUE (f.wrapper.getCloudTraining().getJob());
    EXPECT_EQ (f.wrapper.getCloudTraining().getJob()->id, "job 1");

    // a cancel while the start is under way deletes the job the start made
    CloudFixture g;
    g.jobs.setHold (true); // nothing to hold in a start; the delete queues behind it all the same
    ASSERT_EQ (g.start(), "");
    g.wrapper.cancel();
    g.jobs.setHold (false);
    g.tickAfter (10);
    EXPECT_EQ (g.jobs.count (g.jobs.deletes), 1);
    EXPECT_EQ (g.wrapper.getState().statusText, "The cloud trace job has been cancelled.");

    // a reset drops what the worker finishes for the forgotten run
    CloudFixture h;
    ASSERT_EQ (h.start(), "");
    h.wrapper.reset();
    h.tickAfter (10);
    EXPECT_FALSE (h.wrapper.getCloudTraining().getJob());
    EXPECT_EQ (h.wrapper.getState().statusText, "");
}

TEST (CloudTraining, TheManagerSignsInFirstAndTrainsInAutoMode)
{
    TracingFiles files;
    ScriptedJobs jobs;
    NeuralTraceManager manager (files.folder.path ("User Traces").string(), files.reference, "zelvtrc", {}, {},
                                nullptr);
    std::vector<std::string> errors;
    manager.onError = [&errors] (const std::string& e) { errors.push_back (e); };
    manager.processedAudioFile = files.processed;
    manager.sampleRate = 24000;
    manager.trainingBackend = TrainingBackend::Cloud;
    EXPECT_EQ (manager.startTraining(), "Cloud training needs the sharing service");

    manager.trainingWrapper.getCloudTraining().jobs = &jobs;
    jobs.signInSucceeds = false;
    EXPECT_EQ (manager.startTraining(), "");
    EXPECT_FALSE (manager.trainingWrapper.getState().inProgress);

    jobs.signInSucceeds = true;
    manager.tracingMode = 1; // Advanced: the cloud still trains in Auto mode
    EXPECT_EQ (manager.startTraining(), "");
    EXPECT_TRUE (manager.trainingWrapper.getState().inProgress);
    ASSERT_TRUE (manager.trainingWrapper.getCloudTraining().waitUntilIdle (10000));
    EXPECT_EQ (jobs.count (jobs.starts), 1);
    EXPECT_EQ (jobs.parameters["predefined_stopping_criteria"], "ESC_SCENARIO_1");
    EXPECT_TRUE (errors.empty());

    // a second start while the first runs: its error arrives through onError
    EXPECT_EQ (manager.startTraining(), "");
    EXPECT_EQ (errors, std::vector<std::string> { "Tracing already in progress" });
}
