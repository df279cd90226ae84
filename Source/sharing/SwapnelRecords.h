#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>

#include "neural_tracer/training/CloudTraceJobs.h"

namespace Korvel
{

class SwapnelManager;

// One shared item, an element of the item list's "items". Texts are UTF-8; a missing member
// reads as an empty text, 0 or false.
struct SwapnelEntity
{
    std::string id; // a number becomes its decimal text
    std::string name;
    std::string entityType;
    int downloadCount = 0;
    int likeCount = 0;
    juce::var entityMetadata; // as received
    std::string userName;
    std::string userType;
    std::string createdAt; // as received
    bool liked = false;
    bool downloaded = false;
    bool belongs = false; // the signed-in user's own: only these offer deletion

    static SwapnelEntity fromJson (const juce::var& object);
};

// A user's public profile.
struct SwapnelUserInfo
{
    std::string name;
    std::string userType;
    int numFollowers = 0;
    int numFollowees = 0;
    std::string image;
    std::string bio;
    std::string imageUrl;
    std::optional<bool> isFollowing; // only when the reply holds a JSON boolean

    static SwapnelUserInfo fromJson (const juce::var& object);
};

// A cloud trace job as the service describes it: the same record training follows.
using SwapnelCloudTraceJob = Tavrin::CloudTraceJob;

// The job record of a reply's "id", "name", "status", "progress" and "url".
SwapnelCloudTraceJob cloudTraceJobFromJson (const juce::var& object);

// The state of one followed job, owned by the caller and used from one thread at a time.
struct SwapnelCloudTraceJobState
{
    SwapnelManager* manager = nullptr; // not owned
    std::optional<SwapnelCloudTraceJob> currentJob;
    // The clock's reading at the last successful status refresh; the owner sets it at creation.
    double lastStatusRefreshMs = 0.0;
    // Milliseconds, juce::Time::getMillisecondCounterHiRes unless a test sets its own.
    std::function<double()> clock;

    double nowMs() const;
};

} // namespace Korvel
