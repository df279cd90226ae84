// The stand-in's cloud training: a job that was uploaded and started trains on our own
// trainer, headless and on the CPU, from the uploaded recording and the tracing tone with the
// job's "trace_parameters". One job at a time on one thread of the service.

#include <algorithm>

#include "StandinService.h"
#include "neural_tracer/training/GlobalTrainingWrapper.h"

namespace KorvelStandin
{

using json = nlohmann::json;

void StandinService::trainJobs()
{
    while (waitUnlessStopping (100))
    {
        std::string id;
        json parameters;
        std::filesystem::path upload;
        {
            std::lock_guard<std::mutex> lock (storeLock);
            for (auto& [key, job] : store.jobs["jobs"].items())
                if (job["status"] == "registered" && job.value ("uploaded", false))
                {
                    id = key;
                    parameters = job["trace_parameters"];
                    upload = store.blobPath (job["upload"]);
                    job["status"] = "inprogress";
                    job["progress"] = 0;
                    store.save();
                    break;
                }
        }
        if (! id.empty())
            trainJob (id, parameters, upload);
    }
}

void StandinService::finishJob (const std::string& jobId, const std::string& status,
                                const std::optional<std::string>& result)
{
    auto& jobs = store.jobs["jobs"];
    if (! jobs.contains (jobId))
        return;
    auto& job = jobs[jobId];
    job["status"] = status;
    if (result && ! storeResult (job, *result))
        job["status"] = "failed";
    if (job["status"] == "succeeded")
        job["progress"] = 100;
    store.save();
}

void StandinService::trainJob (const std::string& jobId, const json& parameters, const std::filesystem::path& upload)
{
    auto fail = [this, &jobId]
    {
        std::lock_guard<std::mutex> lock (storeLock);
        finishJob (jobId, "failed", std::nullopt);
    };
    // the service keeps one tracing tone; "v1_5_4.wav" is the older tone it does not have
    if (! parameters.is_object() || parameters.value ("ref_file_name", json()) != "TracerTone.wav")
        return fail();
    const json& rate = parameters.value ("samplerate", json());
    const json& config = parameters.value ("predefined_config", json());
    const json& rule = parameters.value ("predefined_stopping_criteria", json());
    if (! rate.is_number_integer() || ! config.is_string() || ! rule.is_string())
        return fail();

    Tavrin::GlobalTrainingWrapper training;
    training.cpuThreads = std::clamp (options.trainingThreads, 1, 8);
    json extra = json::object();
    if (options.trainingEpochs > 0)
        extra["override_stopping_criteria"] = { { "minimum_epochs", options.trainingEpochs },
                                                { "maximum_epochs", options.trainingEpochs },
                                                { "minimum_validation_loss", 0.0 } };
    const std::string started = training.initiateNewTraining (
        options.tracerTone.string(), upload.string(), rate.get<int>(), config.get<std::string>(),
        Tavrin::TrainingBackend::CPU, rule.get<std::string>(), extra);
    if (! started.empty())
        return fail();

    int reported = 0;
    while (training.getState().inProgress)
    {
        // a stopping service leaves the job to be trained again when it starts next
        if (! waitUnlessStopping (100))
        {
            std::lock_guard<std::mutex> lock (storeLock);
            if (store.jobs["jobs"].contains (jobId))
            {
                store.jobs["jobs"][jobId]["status"] = "registered";
                store.save();
            }
            return; // the wrapper's end waits for the epoch under way
        }
        std::lock_guard<std::mutex> lock (storeLock);
        auto& jobs = store.jobs["jobs"];
        if (! jobs.contains (jobId))
            return; // deleted: the run ends with the wrapper
        // below 100 until the model is stored
        const int progress = std::clamp (static_cast<int> (training.getState().progress * 100.0), 0, 99);
        if (progress != reported)
        {
            reported = progress;
            jobs[jobId]["progress"] = progress;
            store.save();
        }
    }
    const auto state = training.getState();
    std::lock_guard<std::mutex> lock (storeLock);
    if (state.succeeded && state.modelJson.is_object())
        finishJob (jobId, "succeeded", state.modelJson.dump());
    else
        finishJob (jobId, "failed", std::nullopt);
}

} // namespace KorvelStandin
