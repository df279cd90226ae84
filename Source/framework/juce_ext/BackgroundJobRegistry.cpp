#include "framework/juce_ext/BackgroundJobRegistry.h"

#include <algorithm>
#include <optional>

#include <juce_events/juce_events.h>

namespace Tavrin::juce_ext
{

BackgroundJobRegistry::~BackgroundJobRegistry() { shutdown(); }

void BackgroundJobRegistry::shutdown (int timeoutMs)
{
    shutDown = true;
    const auto running = jobs;
    for (auto* job : running)
        job->signalThreadShouldExit();
    // A job's thread gives the message-thread lock up once signalled, so this returns.
    for (auto* job : running)
        job->stopThread (timeoutMs);
    if (running.empty())
        return;
    std::optional<juce::MessageManagerLock> lock;
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
        lock.emplace();
    for (auto* job : running)
        delete job; // leaves the list in its destructor
}

void BackgroundJobRegistry::add (juce::Thread* job) { jobs.push_back (job); }

void BackgroundJobRegistry::remove (juce::Thread* job)
{
    jobs.erase (std::remove (jobs.begin(), jobs.end(), job), jobs.end());
}

} // namespace Tavrin::juce_ext
