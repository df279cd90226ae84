// Cloud training through the sharing client against the stand-in: the wrapper's run, its
// worker and tick, the client's job calls and the service's routes together.

#include <atomic>

#include <gtest/gtest.h>

#include "../service/SharingClientFixture.h"
#include "neural_tracer/training/GlobalTrainingWrapper.h"
#include "neural_tracer/training/ModelJson.h"
#include "sharing/SwapnelCloudTraining.h"
#include "support/TemporaryUserData.h"
#include "support/TracingFiles.h"

namespace
{
// Runs during static initialization, before any test. GoogleTest takes ownership of the
// environment object, so nothing here deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);

// Builds the smallest result a run can land: a WaveNet configuration with a matching number of
// equal weights. The tests hand its dump to the service and expect the same JSON back in the
// wrapper's state.
nlohmann::json smallModel()
{
    nlohmann::json model = { { "version", "0.5.0" },
                             { "architecture", "WaveNet" },
                             { "config", KorvelTest::smallNetwork (1)["config"] } };
    // The weight count comes from checking the configuration, so "config" must be in place before
    // this line and a changed network still gets a vector of the right length.
    model["weights"] = std::vector<float> (Tavrin::checkModelConfiguration (model), 0.01f);
    return model;
}

// Member order matters here. The wrapper holds a raw pointer to jobs and a callback on nowMs, and
// it is declared last so that it is destroyed before both of them.
class SwapnelCloudTrainingTest : public KorvelTest::SharingClientFixture
{
protected:
    void SetUp() override
    {
        SharingClientFixture::SetUp();
        signInAs ("tone_hunter");
        // The client exists only after the base SetUp, so the job calls can be bound to it no
        // earlier than here.
        jobs = std::make_unique<Korvel::SwapnelCloudTraining> (*client);
        // one clock for the run's throttle and the client's
        jobs->getState().clock = [this] { return nowMs.load(); };
        // Puts the last refresh at the present moment of the test clock, so the 5000 ms interval
        // is measured from here and not from the state's default.
        jobs->getState().lastStatusRefreshMs = nowMs;
        auto& cloud = wrapper.getCloudTraining();
        // The fixture keeps ownership; the wrapper only borrows the pointer.
        cloud.jobs = jobs.get();
        cloud.clock = [this] { return nowMs.load(); };
    }

    std::string start()
    {
        return wrapper.initiateNewTraining (files.reference, files.processed, 24000, "EWA_FEATHER",
                                            Tavrin::TrainingBackend::Cloud, "ESC_SCENARIO_1");
    }
    // Lets the worker finish first, then moves the clock, then ticks by hand. A tick therefore
    // applies the answer to an earlier request, and a request it sends itself is applied by the
    // next call. This is why the tests add short 10 ms ticks after a long step.
    void tickAfter (double ms)
    {
        ASSERT_TRUE (wrapper.getCloudTraining().waitUntilIdle (20000));
        // Only the test's thread writes the clock, so a separate load and store lose no update.
        nowMs = nowMs + ms;
        wrapper.timerCallback();
    }
    // The start is a POST to the same path as the status requests, so one is taken off: a POST and
    // one GET make 2 requests and 1 refresh. This holds for a started job-1 that was not deleted.
    int refreshes() const { return static_cast<int> (requestsTo ("/v1/trace_jobs/job-1").size()) - 1; }

    KorvelTest::TracingFiles files;
    // Atomic because the clock callbacks can be called from the worker as well as from the test.
    std::atomic<double> nowMs { 1.0e6 };
    std::unique_ptr<Korvel::SwapnelCloudTraining> jobs;
    Tavrin::GlobalTrainingWrapper wrapper;
};

} // namespace

TEST_F (SwapnelCloudTrainingTest, ARunIsThrottledAndLandsTheServicesModel)
{
    ASSERT_EQ (start(), "");
    tickAfter (10);
    ASSERT_TRUE (wrapper.getCloudTraining().getJob());
    EXPECT_EQ (wrapper.getCloudTraining().getJob()->status, "registered");
    // the recording went to the storage address, without the service's headers
    const auto uploads = service->requests();
    const auto put = std::find_if (uploads.begin(), uploads.end(), [] (const auto& r) { return r.method == "PUT"; });
    ASSERT_NE (put, uploads.end());
    EXPECT_EQ (put->path, "/storage/uploads/job-1.wav");
    EXPECT_EQ (headerOf (*put, "authorization"), "<none>");
    EXPECT_EQ (service->job ("job-1").value()["trace_parameters"]["predefined_config"], "EWA_FEATHER");
    EXPECT_EQ (service->job ("job-1").value()["name"], "processed");

    // With 4000 ms gone the interval is still closed, so this tick sends no status request.
    tickAfter (4000);
    EXPECT_EQ (refreshes(), 0);
    ASSERT_TRUE (service->setJobState ("job-1", "inprogress", 37));
    tickAfter (1001); // 5001 ms after the start's answer: one refresh
    tickAfter (10);
    tickAfter (10);
    EXPECT_EQ (refreshes(), 1);
    // The service counts in percent, the wrapper in fractions: 37 becomes 0.37.
    EXPECT_DOUBLE_EQ (wrapper.getState().progress, 0.37);
    EXPECT_TRUE (wrapper.getState().inProgress);

    ASSERT_TRUE (service->setJobState ("job-1", "succeeded", 100, smallModel().dump()));
    tickAfter (5001);
    tickAfter (10); // the refresh applied, the download goes out
    tickAfter (10);
    const auto s = wrapper.getState();
    EXPECT_EQ (s.statusText, "Cloud Tracing finished");
    EXPECT_TRUE (s.succeeded);
    EXPECT_FALSE (s.inProgress);
    EXPECT_EQ (s.modelJson, smallModel());
    // The final status ends the polling. The download has a path of its own and is not counted.
    EXPECT_EQ (refreshes(), 2);
}

TEST_F (SwapnelCloudTrainingTest, FinalStatesOfTheServiceEndTheRun)
{
    const struct
    {
        const char* status;
        std::optional<std::string> result;
        const char* text;
        bool succeeded;
    } cases[] = {
        { "failed", std::nullopt, "The cloud trace job has failed.", false },
        { "cancelled", std::nullopt, "The cloud trace job has been cancelled.", false },
        { "deleted", std::nullopt, "The cloud trace job has been deleted.", false },
        { "succeeded", std::string ("{\"architecture\": \"WaveNet\"}"), "The model file cannot be used: ", false },
        { "succeeded", smallModel().dump(), "Cloud Tracing finished", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        // The cases share one wrapper, so each start also shows that the previous run had ended.
        // Job numbers go up from case to case, which is why the id is read from the held job
        // below.
        ASSERT_EQ (start(), "");
        tickAfter (10);
        const auto job = wrapper.getCloudTraining().getJob();
        ASSERT_TRUE (job);
        ASSERT_TRUE (service->setJobState (job->id, c.status, 100, c.result));
        tickAfter (5001);
        tickAfter (10);
        tickAfter (10);
        const auto s = wrapper.getState();
        // Compares the beginning only, since the message for an unusable model goes on with the
        // reason after its colon.
        EXPECT_EQ (s.statusText.rfind (c.text, 0), 0u) << s.statusText;
        EXPECT_EQ (s.succeeded, c.succeeded);
        EXPECT_FALSE (s.inProgress);
    }
}

TEST_F (SwapnelCloudTrainingTest, ARefusedUploadEndsTheRunAndLeavesNoJob)
{
    service->addFault (fault ("PUT", "/storage/*", KorvelStandin::Fault::Kind::status, 403, "Forbidden"));
    ASSERT_EQ (start(), "");
    tickAfter (10);
    const auto s = wrapper.getState();
    EXPECT_EQ (s.statusText, "Unexpected server error. Please try again later.");
    EXPECT_FALSE (s.inProgress);
    // One request in all, a DELETE: the start's POST was never sent after the refused upload. The
    // size is tested first so that the index is valid.
    EXPECT_TRUE (requestsTo ("/v1/trace_jobs/job-1").size() == 1u
                 && requestsTo ("/v1/trace_jobs/job-1")[0].method == "DELETE");
    EXPECT_FALSE (service->job ("job-1"));
}

TEST_F (SwapnelCloudTrainingTest, AHeldRunningJobRefusesAnotherStartAndACancelEndsIt)
{
    ASSERT_EQ (start(), "");
    tickAfter (10);
    // a start while the held job ran 1000 ms ago: refused without a request
    const auto before = service->requests().size();
    nowMs = nowMs + 1000;
    EXPECT_EQ (jobs->startJob ("again", { 'R', 'I', 'F', 'F' }, nlohmann::json::object()),
               "A cloud trace job is already running.");
    EXPECT_EQ (service->requests().size(), before);

    // The cancel only marks the run at first; the job is deleted in the background and the next
    // tick reports the end.
    wrapper.cancel();
    EXPECT_TRUE (wrapper.getState().cancelInProgress);
    tickAfter (10);
    const auto s = wrapper.getState();
    EXPECT_EQ (s.statusText, "The cloud trace job has been cancelled.");
    EXPECT_FALSE (s.inProgress);
    EXPECT_FALSE (s.cancelInProgress);
    EXPECT_FALSE (service->job ("job-1"));
}

TEST_F (SwapnelCloudTrainingTest, TheTimerTicksOnlyWhileARunIsFollowed)
{
    // JUCE timers need the message manager, so this is declared before the timer and outlives it.
    // No message loop runs; the ticks come from tickAfter.
    juce::ScopedJuceInitialiser_GUI messageThread;
    Korvel::CloudTrainingTimer timer (wrapper);
    EXPECT_FALSE (timer.isTicking());
    ASSERT_EQ (start(), "");
    EXPECT_TRUE (timer.isTicking());
    tickAfter (10);
    ASSERT_TRUE (service->setJobState ("job-1", "failed", 40));
    tickAfter (5001);
    // The tick before this one only sent the refresh. The failure is applied by the next tick,
    // which also stops the timer.
    EXPECT_TRUE (timer.isTicking());
    tickAfter (10);
    EXPECT_EQ (wrapper.getState().statusText, "The cloud trace job has failed.");
    EXPECT_FALSE (timer.isTicking());
}
