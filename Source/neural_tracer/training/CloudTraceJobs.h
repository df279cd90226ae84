#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Tavrin
{

// One cloud trace job as the sharing service last described it.
struct CloudTraceJob
{
    std::string id;
    std::string name;
    std::string status; // "pending", "registered", "inprogress", "succeeded", "failed", "cancelled", "deleted"
    int progress = 0;   // percent
    std::string url;    // the result's address once the job has succeeded

    // Only the service's three waiting and training states count, compared exactly.
    bool isRunning() const noexcept { return status == "pending" || status == "registered" || status == "inprogress"; }
};

// The sharing service's cloud trace jobs as training needs them. Training declares this and
// the sharing client implements it (Source/sharing), so training links nothing of the
// client. The job calls block their caller: the cloud run makes them on its own worker, one
// at a time, never on the message thread. Each returns an empty text on success, else the
// text for the user.
class CloudTraceJobs
{
public:
    virtual ~CloudTraceJobs() = default;

    // Message thread: runs whenSignedIn on the message thread once the user is signed in to
    // the service; after a failed sign-in (which reports itself) it never runs.
    virtual void ensureSignedIn (std::function<void()> whenSignedIn) = 0;

    // Creates a job, uploads the recording to it and starts it; the started job is held.
    virtual std::string startJob (const std::string& name, const std::vector<char>& audio,
                                  const nlohmann::json& traceParameters) = 0;
    // Fetches the held job's status from the service.
    virtual std::string refreshJob() = 0;
    // Deletes the held job on the service; it is no longer held either way.
    virtual std::string deleteJob() = 0;
    // The held job, if any.
    virtual std::optional<CloudTraceJob> getJob() const = 0;
    // The bytes at a finished job's result address.
    virtual std::string downloadResult (const std::string& url, std::string& bytes) = 0;
};

} // namespace Tavrin
