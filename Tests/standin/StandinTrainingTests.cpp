#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "StandinFixture.h"
#include "neural_tracer/training/ModelJson.h"
#include "support/TracingFiles.h"
#include "support/TestMarks.h"

using json = nlohmann::json;

namespace
{

// The stand-in training its jobs for real: two epochs each, on a short tracing tone.
class StandinTraining : public KorvelTest::StandinFixture
{
protected:
    void SetUp() override
    {
        baseOptions.tracerTone = files.reference;
        baseOptions.trainingEpochs = 2;
        startService();
    }

    // Creates, uploads and starts a job; its id.
    std::string startJob (const std::string& token, const json& parameters)
    {
        const json create = { { "name", "processed" },
                              { "product_type", "korvel" },
                              { "trace_parameters", parameters } };
        const auto created = send ("POST", "/v1/trace_jobs", token, create.dump (2));
        EXPECT_EQ (created.status, 201) << created.body;
        const std::string id = created.json().value ("id", "");
        const std::string upload = created.json().value ("url", "");
        std::ifstream in (files.processed, std::ios::binary);
        const std::string audio ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        EXPECT_EQ (KorvelTest::request (port(), "PUT", upload.substr (upload.find ('/', 8)), {}, audio).status, 200);
        EXPECT_EQ (send ("POST", "/v1/trace_jobs/" + id, token).json()["status"], "registered");
        return id;
    }

    // The job once it stopped running, as the service reports it. A real training runs behind
    // it: under ThreadSanitizer on a loaded machine that took over three minutes, so it waits
    // nearly as long as the test runner allows.
    json waitForEnd (const std::string& token, const std::string& id)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (540);
        json job;
        while (std::chrono::steady_clock::now() < limit)
        {
            job = get ("/v1/trace_jobs/" + id, token).json();
            const std::string status = job.value ("status", "");
            if (status != "registered" && status != "inprogress" && status != "pending")
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return job;
    }

    static json parameters (const std::string& reference = "TracerTone.wav")
    {
        return { { "predefined_config", "EWA_FEATHER" },
                 { "samplerate", 24000 },
                 { "predefined_stopping_criteria", "ESC_SCENARIO_1" },
                 { "ref_file_name", reference } };
    }

    KorvelTest::TracingFiles files;
};

} // namespace

KORVEL_SLOW ("StandinTraining.AStartedJobTrainsAndServesItsModel");
TEST_F (StandinTraining, AStartedJobTrainsAndServesItsModel)
{
    const auto token = signIn ("tone_hunter");
    const std::string id = startJob (token, parameters());
    const json job = waitForEnd (token, id);
    ASSERT_EQ (job["status"], "succeeded") << job.dump();
    EXPECT_EQ (job["progress"], 100);
    const std::string url = job["url"];
    const auto result = get (url.substr (url.find ('/', 8)));
    ASSERT_EQ (result.status, 200);
    const json model = result.json();
    EXPECT_NO_THROW ((void)Tavrin::checkModelJson (model)) << result.body.substr (0, 200);
    EXPECT_EQ (model["epochs"], 2);
    EXPECT_EQ (model["samplerate"], 24000.0);
    // the trainer's choice of network came from the job's parameters
    EXPECT_EQ (model["config"]["layers"][0]["channels"], 8);
}

KORVEL_SLOW ("StandinTraining.JobsItCannotTrainFailAndDeletedOnesStop");
TEST_F (StandinTraining, JobsItCannotTrainFailAndDeletedOnesStop)
{
    const auto token = signIn ("tone_hunter");
    // the older tone, and parameters of the wrong kind
    for (const json& p : { parameters ("v1_5_4.wav"), json { { "ref_file_name", "TracerTone.wav" } } })
    {
        const std::string id = startJob (token, p);
        EXPECT_EQ (waitForEnd (token, id)["status"], "failed") << p.dump();
    }

    // a job deleted while it trains: the trainer lets it go and takes the next one
    const std::string first = startJob (token, parameters());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (get ("/v1/trace_jobs/" + first, token).json()["status"] != "inprogress"
           && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (send ("DELETE", "/v1/trace_jobs/" + first, token).status, 204);
    const std::string second = startJob (token, parameters());
    EXPECT_EQ (waitForEnd (token, second)["status"], "succeeded");
    EXPECT_FALSE (service->job (first));
}
