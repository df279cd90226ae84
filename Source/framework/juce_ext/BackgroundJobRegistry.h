#pragma once

#include <vector>

#include <juce_core/juce_core.h>

namespace Tavrin::juce_ext
{

// The jobs running on threads of their own, owned by whoever outlives them (the processor): at
// shutdown it signals every running job to stop, joins it and deletes it, so no job runs on
// after the code and data it uses are gone. A job adds itself when made (with new) and removes
// itself in its destructor. Message thread only.
class BackgroundJobRegistry
{
public:
    BackgroundJobRegistry() = default;
    ~BackgroundJobRegistry();
    BackgroundJobRegistry (const BackgroundJobRegistry&) = delete;
    BackgroundJobRegistry& operator= (const BackgroundJobRegistry&) = delete;

    // Signals every job to stop, waits for each up to timeoutMs (then JUCE kills its thread)
    // and deletes it, on the message thread or under its lock (a job may own components).
    // Jobs started afterwards are refused.
    void shutdown (int timeoutMs = 5000);

    int getNumJobs() const noexcept { return (int)jobs.size(); }
    bool isShutDown() const noexcept { return shutDown; }

    void add (juce::Thread* job);
    void remove (juce::Thread* job);

private:
    std::vector<juce::Thread*> jobs;
    bool shutDown = false;
};

} // namespace Tavrin::juce_ext
