/*
 * Puts the client's cloud job calls behind the string-based interface training uses: a
 * juce::Result becomes a std::string that is empty on success and holds the failure text
 * otherwise. The job calls share one state object, so a start, its refreshes and a delete all
 * follow the same job. The timer class lends training a message-thread timer through a callback
 * and hands its ticks back to the wrapper.
 */
#include "sharing/SwapnelCloudTraining.h"

#include "sharing/SwapnelReply.h"

namespace Korvel
{

namespace
{
std::string textOf (const juce::Result& r) { return r.wasOk() ? std::string() : r.getErrorMessage().toStdString(); }
} // namespace

SwapnelCloudTraining::SwapnelCloudTraining (const SwapnelClient& c, SignIn s) : client (c), signIn (std::move (s))
{
    state.lastStatusRefreshMs = state.nowMs();
}

void SwapnelCloudTraining::ensureSignedIn (std::function<void()> whenSignedIn)
{
    if (signIn)
        signIn (std::move (whenSignedIn));
    else if (whenSignedIn)
        whenSignedIn();
}

std::string SwapnelCloudTraining::startJob (const std::string& name, const std::vector<char>& audio,
                                            const nlohmann::json& traceParameters)
{
    const juce::MemoryBlock bytes (audio.data(), audio.size());
    // the request as compact JSON, read back as the client's value
    const std::string text = traceParameters.dump();
    juce::var parameters;
    // A failed conversion returns before the client is called, so no job is created.
    if (const auto read = SwapnelReply::parse (text.data(), text.size(), parameters); read.failed())
        return textOf (read);
    return textOf (client.startCloudTraceJob (state, name, bytes, parameters));
}

std::string SwapnelCloudTraining::refreshJob() { return textOf (client.refreshCloudTraceJob (state)); }

std::string SwapnelCloudTraining::deleteJob() { return textOf (client.deleteCloudTraceJob (state)); }

std::optional<Tavrin::CloudTraceJob> SwapnelCloudTraining::getJob() const { return state.currentJob; }

std::string SwapnelCloudTraining::downloadResult (const std::string& url, std::string& bytes)
{
    juce::MemoryBlock block;
    const auto got = client.getFromStorage (juce::String::fromUTF8 (url.c_str()), block);
    // On failure the caller's `bytes` keep what they held.
    if (got.wasOk())
        bytes.assign (static_cast<const char*> (block.getData()), block.getSize());
    return textOf (got);
}

CloudTrainingTimer::CloudTrainingTimer (Tavrin::GlobalTrainingWrapper& w) : wrapper (w)
{
    wrapper.getCloudTraining().timer = [this] (int periodMs)
    {
        if (periodMs > 0)
            startTimer (periodMs);
        else
            stopTimer();
    };
}

CloudTrainingTimer::~CloudTrainingTimer()
{
    // The callback captures this object, so it is removed before the object goes; the wrapper must
    // still exist here.
    wrapper.getCloudTraining().timer = nullptr;
    stopTimer();
}

void CloudTrainingTimer::timerCallback() { wrapper.timerCallback(); }

} // namespace Korvel
