#include "neural_tracer/training/CloudTraining.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/io/OutsideFile.h"
#include "neural_tracer/training/ModelJson.h"

namespace Tavrin
{

CloudTraining::CloudTraining (TrainingState& s) : state (s) {}

CloudTraining::~CloudTraining()
{
    {
        std::lock_guard<std::mutex> g (lock);
        quit = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

double CloudTraining::now() const
{
    if (clock)
        return clock();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string CloudTraining::start (const std::string& processedPath, const nlohmann::json& request)
{
    if (request.value ("predefined_stopping_criteria", std::string()) != "ESC_SCENARIO_1")
        return "Cloud training only supports Auto mode";
    const std::string reference = request.value ("ref_file_name", std::string());
    if (reference != "v1_5_4.wav" && reference != "TracerTone.wav")
        return "Cloud training only supports v1_5_4.wav/TracerTone.wav";
    // The recording is read on the worker (it may be tens of MB); what can be told without
    // reading it is refused here. An empty one is refused before a job exists, so none is left
    // behind on the service.
    std::error_code ec;
    if (! std::filesystem::is_regular_file (processedPath, ec))
        return "Failed to load audio file";
    if (std::filesystem::file_size (processedPath, ec) == 0 && ! ec)
        return "No file data provided";
    CloudTraceJobs* const j = jobs;
    if (j == nullptr)
        return "Cloud training needs the sharing service";
    if (! state.begin (TrainingBackend::Cloud, "Cloud Tracing in progress..."))
        return "Tracing already in progress";

    ++run;
    job.reset();
    cancelled = deletePending = downloadPending = false;
    cancelError.clear();
    const auto slash = processedPath.find_last_of ('/');
    std::string name = slash == std::string::npos ? processedPath : processedPath.substr (slash + 1);
    if (const auto dot = name.find_last_of ('.'); dot != std::string::npos && dot > 0)
        name.resize (dot);
    post (Result::Kind::started,
          [j, name, processedPath, request] (Result& r)
          {
              std::vector<char> audio;
              if (OutsideFile::read (processedPath.c_str(), maxAudioBytes, audio).failed())
                  r.error = "Failed to load audio file";
              else if (audio.empty())
                  r.error = "No file data provided";
              else
              {
                  r.error = j->startJob (name, audio, request);
                  r.job = j->getJob();
              }
          });
    if (timer)
        timer (tickPeriodMs);
    return {};
}

void CloudTraining::post (Result::Kind kind, std::function<void (Result&)> call)
{
    const uint64_t forRun = run;
    std::lock_guard<std::mutex> g (lock);
    ++busy;
    queue.push_back (
        [this, kind, forRun, call = std::move (call)]
        {
            Result r;
            r.kind = kind;
            r.run = forRun;
            try
            {
                call (r);
            }
            catch (const std::exception& e)
            {
                r.error = e.what();
            }
            catch (...)
            {
                r.error = "Unexpected error occurred.";
            }
            std::lock_guard<std::mutex> done_ (lock);
            done.push_back (std::move (r));
            --busy;
            wake.notify_all();
        });
    if (! worker.joinable())
        worker = std::thread ([this] { workerLoop(); });
    wake.notify_all();
}

void CloudTraining::workerLoop()
{
    std::unique_lock<std::mutex> l (lock);
    for (;;)
    {
        wake.wait (l, [this] { return quit || ! queue.empty(); });
        if (quit)
        {
            busy -= static_cast<int> (queue.size());
            queue.clear();
            return;
        }
        auto task = std::move (queue.front());
        queue.pop_front();
        l.unlock();
        task();
        l.lock();
    }
}

bool CloudTraining::isBusy() const
{
    std::lock_guard<std::mutex> g (lock);
    return busy > 0;
}

bool CloudTraining::waitUntilIdle (int timeoutMs) const
{
    std::unique_lock<std::mutex> l (lock);
    return wake.wait_for (l, std::chrono::milliseconds (timeoutMs), [this] { return busy == 0; });
}

void CloudTraining::tick()
{
    std::deque<Result> finished;
    bool working = false;
    {
        std::lock_guard<std::mutex> g (lock);
        finished.swap (done);
        working = busy > 0;
    }
    for (const Result& r : finished)
        if (r.run == run)
            apply (r);

    const auto s = state.getSnapshot();
    if (! s.inProgress || s.runningBackend != TrainingBackend::Cloud)
        return;
    // one call at a time: a refresh under way is never doubled
    if (working)
        return;
    if (cancelled)
    {
        endRun (cancelError.empty() ? "The cloud trace job has been cancelled." : cancelError, false);
        return;
    }
    if (! job)
    {
        endRun ("No cloud trace job is running.", false);
        return;
    }
    // a percentage from outside, held to the page's range
    state.setProgress (std::clamp (job->progress, 0, 100) / 100.0);
    if (job->isRunning())
    {
        if (now() - lastRefreshMs > refreshAgeMs)
        {
            CloudTraceJobs* const j = jobs;
            post (Result::Kind::refreshed,
                  [j] (Result& r)
                  {
                      r.error = j->refreshJob();
                      r.job = j->getJob();
                  });
        }
        return;
    }
    // Stopped: the status came from the service's latest answer.
    if (job->status == "succeeded")
    {
        if (! downloadPending)
        {
            downloadPending = true;
            CloudTraceJobs* const j = jobs;
            post (Result::Kind::downloaded,
                  [j, url = job->url] (Result& r) { r.error = j->downloadResult (url, r.bytes); });
        }
        return;
    }
    if (job->status == "deleted")
        endRun ("The cloud trace job has been deleted.", false);
    else if (job->status == "failed")
        endRun ("The cloud trace job has failed.", false);
    else if (job->status == "cancelled")
        endRun ("The cloud trace job has been cancelled.", false);
    else
        endRun ("The cloud trace job is not completed yet.", false);
}

void CloudTraining::apply (const Result& r)
{
    switch (r.kind)
    {
        case Result::Kind::started:
            if (! r.error.empty())
            {
                job.reset();
                endRun (r.error, false);
                if (onStartFailed)
                    onStartFailed (r.error);
                return;
            }
            job = r.job;
            // the start's reply is as fresh as a refresh
            lastRefreshMs = now();
            return;
        case Result::Kind::refreshed:
            // a failed refresh changes nothing; the next tick asks again
            if (r.error.empty() && r.job)
            {
                job = r.job;
                lastRefreshMs = now();
            }
            return;
        case Result::Kind::deleted:
            deletePending = false;
            cancelled = true;
            cancelError = r.error;
            return;
        case Result::Kind::downloaded: finishDownload (r); return;
    }
}

void CloudTraining::finishDownload (const Result& r)
{
    if (! state.getSnapshot().inProgress)
        return;
    if (! r.error.empty())
    {
        endRun ("Failed to download the cloud trace result.", false);
        return;
    }
    const nlohmann::json model = nlohmann::json::parse (r.bytes, nullptr, false);
    try
    {
        (void)checkModelJson (model);
    }
    catch (const std::exception& e)
    {
        endRun (e.what(), false);
        return;
    }
    endRun ("Cloud Tracing finished", true, &model);
}

void CloudTraining::endRun (const std::string& text, bool succeeded, const nlohmann::json* model)
{
    state.endRun (text, succeeded, model);
    if (timer)
        timer (0);
}

void CloudTraining::cancel()
{
    const auto s = state.getSnapshot();
    if (! s.inProgress || s.runningBackend != TrainingBackend::Cloud)
        return;
    state.requestCancel();
    if (deletePending || cancelled)
        return;
    deletePending = true;
    CloudTraceJobs* const j = jobs;
    // queued behind a start under way, so the job it starts is the one deleted
    post (Result::Kind::deleted, [j] (Result& r) { r.error = j->getJob() ? j->deleteJob() : std::string(); });
}

void CloudTraining::reset()
{
    ++run;
    job.reset();
    cancelled = deletePending = downloadPending = false;
    cancelError.clear();
}

} // namespace Tavrin
