/*
 * Copies members of an already parsed reply into plain records by name. The small readers convert
 * whatever value they find and report no failure, so a reply that is not an object yields a record
 * of defaults.
 */
#include "sharing/SwapnelRecords.h"

namespace Korvel
{

namespace
{
std::string text (const juce::var& object, const char* name) { return object[name].toString().toStdString(); }
// Converts rather than checks: the text "12" gives 12, and 3.7 gives 3.
int number (const juce::var& object, const char* name) { return static_cast<int> (object[name]); }
bool flag (const juce::var& object, const char* name) { return static_cast<bool> (object[name]); }
} // namespace

SwapnelEntity SwapnelEntity::fromJson (const juce::var& o)
{
    SwapnelEntity e;
    e.id = text (o, "id");
    e.name = text (o, "name");
    e.entityType = text (o, "entity_type");
    e.downloadCount = number (o, "download_count");
    e.likeCount = number (o, "like_count");
    // Shares a nested object with the reply by reference count, so a change through either shows
    // in both.
    e.entityMetadata = o["entity_metadata"];
    e.userName = text (o, "user_name");
    e.userType = text (o, "user_type");
    e.createdAt = text (o, "created_at");
    e.liked = flag (o, "liked");
    e.downloaded = flag (o, "downloaded");
    e.belongs = flag (o, "belongs");
    return e;
}

SwapnelUserInfo SwapnelUserInfo::fromJson (const juce::var& o)
{
    SwapnelUserInfo u;
    u.name = text (o, "name");
    u.userType = text (o, "user_type");
    u.numFollowers = number (o, "num_followers");
    u.numFollowees = number (o, "num_followees");
    u.image = text (o, "image");
    u.bio = text (o, "bio");
    u.imageUrl = text (o, "image_url");
    // Reading this through flag() would turn a missing or null member into false, losing the
    // unknown state.
    if (const juce::var& following = o["is_following"]; following.isBool())
        u.isFollowing = static_cast<bool> (following);
    return u;
}

SwapnelCloudTraceJob cloudTraceJobFromJson (const juce::var& o)
{
    SwapnelCloudTraceJob j;
    j.id = text (o, "id");
    j.name = text (o, "name");
    j.status = text (o, "status");
    j.progress = number (o, "progress");
    j.url = text (o, "url");
    return j;
}

// Only differences between readings of the same clock mean anything.
double SwapnelCloudTraceJobState::nowMs() const { return clock ? clock() : juce::Time::getMillisecondCounterHiRes(); }

} // namespace Korvel
