/*
 * Drives the client's cloud job calls directly, without wrapper or worker, and checks both the
 * returned result and what the service logged. The tests pass one job state to each call; it
 * carries the followed job, the time of the last refresh and the clock. Moving that clock by hand
 * opens or closes the 5000 ms refresh interval without waiting. Faults added to the service make
 * single steps of a start, a refresh or a delete fail, and the tests then look at the record and
 * at the jobs left on the service. Jobs are numbered by the service from 1 in each test, so the
 * expected ids depend on how many were created before.
 */
#include "SharingClientFixture.h"

using namespace KorvelTest;
using KorvelStandin::Fault;

namespace
{
std::string text (const juce::String& s) { return s.toStdString(); }

// Carries a local "ref_file_path" on purpose: the start test expects the client to drop that key
// and to send the others on.
juce::var traceParameters()
{
    return juce::JSON::parse (R"({"predefined_config": "EWA_STANDARD", "samplerate": 48000,
        "predefined_stopping_criteria": "ESC_SCENARIO_1", "ref_file_name": "TracerTone.wav",
        "ref_file_path": "/home/someone/TracerTone.wav"})");
}

// Fills the block with a repeating pattern instead of a constant. Values wrap at one byte: index 9
// gives 279, stored as 23.
juce::MemoryBlock audio (std::size_t bytes = 4096)
{
    juce::MemoryBlock block (bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        static_cast<char*> (block.getData())[i] = static_cast<char> (i * 31);
    return block;
}
} // namespace

// The client's jobs with a clock the test moves.
class SwapnelCloudJobs : public SharingClientFixture
{
protected:
    void SetUp() override
    {
        SharingClientFixture::SetUp();
        signInAs ("korvel_demo");
        // The callback reads the member at each call, so a test moves time just by changing now.
        // State and clock live in the same fixture, so the captured pointer stays valid.
        state.clock = [this] { return now; };
        // Starts the refresh interval at the current test time; a status request is due only after
        // now has moved past it.
        state.lastStatusRefreshMs = now;
        // Drops whatever the sign-in logged, so the tests can count requests from zero.
        service->clearRequests();
    }

    // Matches the beginning of the path. "/v1/trace_jobs/job-1" thus leaves out the create
    // request, whose path is shorter, but would also take in a job-10.
    std::size_t countOf (const std::string& method, const std::string& pathPrefix) const
    {
        std::size_t n = 0;
        for (const auto& r : service->requests())
            n += r.method == method && r.path.rfind (pathPrefix, 0) == 0;
        return n;
    }

    double now = 100000.0;
    // Owned by the test and passed to each call by reference, so the followed job survives from
    // one call to the next.
    Korvel::SwapnelCloudTraceJobState state;
};

// Create, upload, start: the job is followed; the service saw the body and the bytes.
TEST_F (SwapnelCloudJobs, StartCreatesUploadsAndStarts)
{
    const auto bytes = audio();
    ASSERT_TRUE (client->startCloudTraceJob (state, "My Amp", bytes, traceParameters()).wasOk());
    ASSERT_TRUE (state.currentJob);
    EXPECT_EQ (state.currentJob->id, "job-1");
    EXPECT_EQ (state.currentJob->name, "My Amp");
    EXPECT_EQ (state.currentJob->status, "registered");
    EXPECT_TRUE (state.currentJob->isRunning());
    EXPECT_EQ (state.lastStatusRefreshMs, now); // the start does not count as a refresh

    const auto requests = service->requests();
    // Fatal when the count differs, because the lines below index the three requests.
    ASSERT_EQ (requests.size(), 3u);
    EXPECT_EQ (requests[0].method + " " + requests[0].path, "POST /v1/trace_jobs");
    EXPECT_EQ (requests[1].method, "PUT");
    EXPECT_EQ (requests[1].path.rfind ("/storage/uploads/", 0), 0u);
    EXPECT_EQ (requests[1].bodySize, bytes.getSize());
    EXPECT_EQ (headerOf (requests[1], "authorization"), "<none>"); // a plain transfer
    EXPECT_EQ (headerOf (requests[1], "Zelv-Product-Name"), "<none>");
    EXPECT_EQ (requests[2].method + " " + requests[2].path, "POST /v1/trace_jobs/job-1");

    const auto job = service->job ("job-1");
    ASSERT_TRUE (job);
    EXPECT_EQ ((*job)["product_type"], "korvel");
    EXPECT_EQ ((*job)["trace_parameters"]["predefined_config"], "EWA_STANDARD");
    EXPECT_FALSE ((*job)["trace_parameters"].contains ("ref_file_path")); // no local path leaves
    EXPECT_TRUE ((*job)["uploaded"].get<bool>());
}

// At most one refresh per 5000 ms; a failed refresh does not move the clock of the last one.
TEST_F (SwapnelCloudJobs, RunningIsThrottledAndFollowsTheService)
{
    EXPECT_FALSE (client->isCloudTraceJobRunning (state)); // no job, no request
    EXPECT_TRUE (service->requests().empty());
    EXPECT_EQ (text (client->refreshCloudTraceJob (state).getErrorMessage()), Korvel::SwapnelClient::noJobText);
    EXPECT_EQ (text (client->deleteCloudTraceJob (state).getErrorMessage()), Korvel::SwapnelClient::noJobText);

    ASSERT_TRUE (client->startCloudTraceJob (state, "Throttle", audio(), traceParameters()).wasOk());
    service->clearRequests();
    ASSERT_TRUE (service->setJobState ("job-1", "inprogress", 40));
    // 4000 ms after the last refresh the call answers from the held status, so the service's
    // "inprogress" is not seen yet.
    now += 4000;
    EXPECT_TRUE (client->isCloudTraceJobRunning (state));
    EXPECT_EQ (countOf ("GET", "/v1/trace_jobs/"), 0u);
    EXPECT_EQ (state.currentJob->status, "registered");
    // A start while it runs is refused at once.
    EXPECT_EQ (text (client->startCloudTraceJob (state, "Again", audio(), traceParameters()).getErrorMessage()),
               Korvel::SwapnelClient::jobRunningText);
    EXPECT_TRUE (service->requests().empty());

    // Now 5500 ms have passed since the last refresh, so the same call sends one GET and takes
    // over status and progress.
    now += 1500;
    EXPECT_TRUE (client->isCloudTraceJobRunning (state));
    EXPECT_EQ (countOf ("GET", "/v1/trace_jobs/job-1"), 1u);
    EXPECT_EQ (state.currentJob->status, "inprogress");
    EXPECT_EQ (state.currentJob->progress, 40);
    EXPECT_EQ (state.lastStatusRefreshMs, now);

    // The service fails: every call refreshes again until one succeeds.
    service->addFault (fault ("GET", "/v1/trace_jobs/job-1", Fault::Kind::status, 503, "Busy", 2));
    // Opens the interval again. The fault covers two replies, so both calls below send a GET and
    // fail: 1 earlier plus 2 makes 3. The job still counts as running because the held
    // "inprogress" is kept.
    now += 6000;
    const double failedAt = now;
    EXPECT_TRUE (client->isCloudTraceJobRunning (state));
    EXPECT_TRUE (client->isCloudTraceJobRunning (state));
    EXPECT_EQ (state.lastStatusRefreshMs, failedAt - 6000);
    EXPECT_EQ (countOf ("GET", "/v1/trace_jobs/job-1"), 3u);
    ASSERT_TRUE (service->setJobState ("job-1", "succeeded", 100, std::string (R"({"version": "0.5.4"})")));
    // The clock has not moved since the failures. This call refreshes all the same, because the
    // last successful refresh still lies 6000 ms back.
    EXPECT_FALSE (client->isCloudTraceJobRunning (state));
    EXPECT_EQ (state.currentJob->status, "succeeded");
    EXPECT_EQ (state.currentJob->progress, 100);

    // The result lies on the storage the service names.
    ASSERT_TRUE (client->isStorageAddress (state.currentJob->url));
    juce::MemoryBlock model;
    ASSERT_TRUE (client->getFromStorage (state.currentJob->url, model).wasOk());
    EXPECT_EQ (model.toString(), R"({"version": "0.5.4"})");
}

// Final states and replies that do not describe a job.
TEST_F (SwapnelCloudJobs, FinalStatesAndBadStatusReplies)
{
    ASSERT_TRUE (client->startCloudTraceJob (state, "Final", audio(), traceParameters()).wasOk());
    // Status names are compared exactly: "Succeeded" with a capital and an empty status both count
    // as not running. The loop also shows that a held final status does not stop later refreshes,
    // since each pass takes over a new one.
    for (const char* status : { "failed", "cancelled", "deleted", "Succeeded", "" })
    {
        ASSERT_TRUE (service->setJobState ("job-1", status, 10));
        now += 5001;
        EXPECT_FALSE (client->isCloudTraceJobRunning (state)) << status;
        EXPECT_EQ (state.currentJob->status, status);
    }

    // A reply that is no object changes nothing; one without "status" stops the job running.
    ASSERT_TRUE (service->setJobState ("job-1", "inprogress", 50));
    // A direct refresh is not throttled: the clock stands where the loop's last refresh left it,
    // and the new status still arrives.
    ASSERT_TRUE (client->refreshCloudTraceJob (state).wasOk());
    const double refreshedAt = state.lastStatusRefreshMs;
    // Moves the clock a little, so that a refresh time written by the failing call below would
    // differ from the saved one.
    now += 10;
    service->addFault (fault ("GET", "/v1/trace_jobs/job-1", Fault::Kind::arrayBody, 200, {}, 1));
    EXPECT_EQ (text (client->refreshCloudTraceJob (state).getErrorMessage()),
               Korvel::SwapnelClient::invalidResponseText);
    EXPECT_EQ (state.currentJob->status, "inprogress");
    EXPECT_EQ (state.lastStatusRefreshMs, refreshedAt);
    // This reply is an object, so it is accepted and replaces the record, unlike the array before
    // it. The missing status becomes an empty string.
    service->addFault (fault ("GET", "/v1/trace_jobs/job-1", Fault::Kind::status, 200, "no status", 1));
    EXPECT_TRUE (client->refreshCloudTraceJob (state).wasOk());
    EXPECT_EQ (state.currentJob->status, "");
    EXPECT_EQ (state.currentJob->id, "job-1"); // still the job asked for
    EXPECT_FALSE (state.currentJob->isRunning());

    // A job that no longer runs is forgotten by the next start, after its refresh.
    ASSERT_TRUE (service->setJobState ("job-1", "failed", 50));
    service->clearRequests();
    // Past the interval, so the start first asks for job-1 once, finds it failed and only then
    // creates job-2.
    now += 6000;
    const auto next = client->startCloudTraceJob (state, "Next", audio(), traceParameters());
    ASSERT_TRUE (next.wasOk()) << next.getErrorMessage();
    EXPECT_EQ (state.currentJob->id, "job-2");
    EXPECT_EQ (countOf ("GET", "/v1/trace_jobs/job-1"), 1u);
}

// Refusals of the start: nothing is followed and no job is left behind on the service.
TEST_F (SwapnelCloudJobs, FailedStartsLeaveNoJob)
{
    // Empty audio, before a job exists.
    EXPECT_EQ (text (client->startCloudTraceJob (state, "Empty", {}, traceParameters()).getErrorMessage()),
               Korvel::SwapnelClient::noAudioText);
    EXPECT_TRUE (service->requests().empty());

    // One row per step that can fail. The field created tells whether the service had already made
    // a job by then, which the client must delete again. The texts differ by failure: the 429
    // passes the service's own detail on, while the 500 and the storage's 403 give the general
    // server error.
    const struct
    {
        const char* name;
        Fault fault;
        std::string text;
        bool created;
    } cases[] = {
        { "create refused", fault ("POST", "/v1/trace_jobs", Fault::Kind::status, 429, "Too many jobs", 1),
          "Too many jobs", false },
        { "create answered with an array", fault ("POST", "/v1/trace_jobs", Fault::Kind::arrayBody, 201, {}, 1),
          Korvel::SwapnelClient::invalidResponseText, false },
        { "upload refused", fault ("PUT", "/storage/*", Fault::Kind::status, 403, "Forbidden", 1),
          Korvel::SwapnelClient::serverErrorText, true },
        { "upload dropped", fault ("PUT", "/storage/*", Fault::Kind::drop, 0, {}, 1),
          Korvel::SwapnelClient::connectionFailedText, true },
        { "start refused", fault ("POST", "/v1/trace_jobs/job-*", Fault::Kind::status, 500, "x", 1),
          Korvel::SwapnelClient::serverErrorText, true },
        { "start answered with no JSON", fault ("POST", "/v1/trace_jobs/job-*", Fault::Kind::notJson, 200, {}, 1),
          Korvel::SwapnelClient::invalidResponseText, true },
    };
    // Counts only rows that created a job. The first two rows use up no number, so "upload
    // refused" gets job-1 and the last row job-4.
    int serial = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service->clearRequests();
        service->addFault (c.fault);
        EXPECT_EQ (text (client->startCloudTraceJob (state, c.name, audio(), traceParameters()).getErrorMessage()),
                   c.text);
        // The empty record is also what lets the next row start without being refused as already
        // running.
        EXPECT_FALSE (state.currentJob);
        if (c.created)
        {
            const std::string id = "job-" + std::to_string (++serial);
            EXPECT_FALSE (service->job (id)) << id; // deleted again
            EXPECT_EQ (countOf ("DELETE", "/v1/trace_jobs/" + id), 1u);
            // A failed upload must end the start before its last request, so the job's own path
            // sees the DELETE but no POST.
            if (c.fault.method == "PUT")
            {
                EXPECT_EQ (countOf ("POST", "/v1/trace_jobs/" + id), 0u); // never started
            }
        }
        else
        {
            EXPECT_EQ (countOf ("DELETE", "/v1/trace_jobs/"), 0u);
        }
    }
}

// Storage addresses the service hands out must be https on the storage hosts, or loopback.
TEST_F (SwapnelCloudJobs, StorageAddressesAreChecked)
{
    // A second client with a host list of its own; the fixture's client has an empty one. An entry
    // without a leading dot matches that host alone. An entry with a dot matches hosts below it,
    // so ".cdn.example.com" admits "a.cdn.example.com" but not "cdn.example.com" itself.
    const Korvel::SwapnelClient strict (configFor (service->baseUrl()),
                                        juce::StringArray ({ "files.example.com", ".cdn.example.com" }));
    const struct
    {
        const char* address;
        bool allowed;
    } cases[] = {
        { "https://files.example.com/up?sig=1", true }, { "https://a.cdn.example.com/x", true },
        { "https://cdn.example.com/x", false },         { "https://files.example.com.evil.invalid/x", false },
        { "http://files.example.com/up", false },       { "file:///etc/passwd", false },
        { "https://swapnel.invalid/x", false },         { "http://127.0.0.1:9/x", true },
        { "ftp://files.example.com/x", false },         { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (strict.isStorageAddress (c.address), c.allowed) << c.address;

    juce::MemoryBlock bytes;
    // The address is checked before anything is read, so the caller's block stays empty.
    EXPECT_EQ (text (strict.getFromStorage ("file:///etc/passwd", bytes).getErrorMessage()),
               Korvel::SwapnelClient::storageAddressText);
    EXPECT_EQ (bytes.getSize(), 0u);

    // Read with a cap: a file larger than the caller allows is refused whole.
    ASSERT_TRUE (client->startCloudTraceJob (state, "Capped", audio (3000), traceParameters()).wasOk());
    // The uploaded recording serves as a stored file of known size. The cap is inclusive: 3000
    // bytes pass a cap of 3000 and fail one of 2999, and the refused read leaves no partial data.
    const std::string upload = service->storageUrl ("uploads/job-1.wav");
    EXPECT_TRUE (client->getFromStorage (upload, bytes, 3000).wasOk());
    EXPECT_EQ (bytes.getSize(), 3000u);
    juce::MemoryBlock capped;
    EXPECT_EQ (text (client->getFromStorage (upload, capped, 2999).getErrorMessage()),
               Korvel::SwapnelClient::replyTooLargeText);
    EXPECT_EQ (capped.getSize(), 0u);
}

// Delete: the record stays, cancelled, whether or not the service could be told.
TEST_F (SwapnelCloudJobs, DeleteKeepsTheRecordCancelled)
{
    ASSERT_TRUE (client->startCloudTraceJob (state, "Cancel me", audio(), traceParameters()).wasOk());
    ASSERT_TRUE (client->deleteCloudTraceJob (state).wasOk());
    EXPECT_FALSE (service->job ("job-1"));
    ASSERT_TRUE (state.currentJob);
    EXPECT_EQ (state.currentJob->status, "cancelled");
    // The clock has not moved, so this answer comes from the held "cancelled" and not from the
    // service.
    EXPECT_FALSE (client->isCloudTraceJobRunning (state));

    service->clearRequests();
    // A cancelled record does not block a new start; it is replaced by the new job.
    ASSERT_TRUE (client->startCloudTraceJob (state, "Cancel me too", audio(), traceParameters()).wasOk());
    EXPECT_EQ (state.currentJob->id, "job-2");
    service->addFault (fault ("DELETE", "/v1/trace_jobs/job-2", Fault::Kind::status, 502, "Gateway down", 1));
    // The caller learns that the service refused, yet the record is cancelled just as after a
    // delete that worked.
    EXPECT_EQ (text (client->deleteCloudTraceJob (state).getErrorMessage()), "Gateway down");
    EXPECT_EQ (state.currentJob->status, "cancelled");

    // A job id with a blank is escaped in every job path.
    service->setJobIdPrefix ("job with blank ");
    // The third job of this test, so its id is "job with blank 3". Start, refresh and delete each
    // build a path from it.
    ASSERT_TRUE (client->startCloudTraceJob (state, "Blank", audio(), traceParameters()).wasOk());
    ASSERT_TRUE (client->refreshCloudTraceJob (state).wasOk());
    ASSERT_TRUE (client->deleteCloudTraceJob (state).wasOk());
    for (const auto& r : service->requests())
        if (r.path.rfind ("/v1/trace_jobs/job with", 0) == 0)
        {
            // The log's path is decoded while its target is the text as sent, so the escaping
            // shows only in the target.
            EXPECT_EQ (r.target, "/v1/trace_jobs/job%20with%20blank%203");
        }
}
