#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/BackgroundJobRegistry.h"

namespace Korvel
{

// The processor's registry of jobs: it stops, joins and deletes those still running at shutdown.
using BackgroundJobRegistry = Tavrin::juce_ext::BackgroundJobRegistry;

// One slow job (a request to the sharing service) on a thread of its own, behind a progress
// alert that covers the plug-in window and cannot be dismissed. When the job has ended the
// object removes the alert and deletes itself; its starter keeps no pointer to it. A job that
// throws ends with an "Error" alert; a job past its time-out is asked to stop
// (juce::Thread::currentThreadShouldExit), as it is when its registry shuts down.
class MyThreadWithProgressWindowSelfDestruct : public juce::Thread, private juce::Timer
{
public:
    static constexpr int defaultTimeoutMs = 60000;
    static constexpr int pollIntervalMs = 100;

    // Always made with new, on the message thread; parent not null. registry may be null.
    MyThreadWithProgressWindowSelfDestruct (const juce::String& title, std::function<void()> job,
                                            juce::Component* parent, BackgroundJobRegistry* registry = nullptr,
                                            int timeoutMs = defaultTimeoutMs);
    ~MyThreadWithProgressWindowSelfDestruct() override;

    // Starts the thread and the 100 ms poll and shows the alert; afterwards forget the object.
    // With the registry shut down the object deletes itself at once and the job never runs.
    void launch();

    // The progress alert (null once the job has ended); reachable so the starter can show it.
    std::unique_ptr<juce::AlertWindow> alertWindow;

    void run() override;

    // A progress alert over parent (hidden until shown): the title, no buttons, Escape
    // ignored, and a 30 x 30 busy bar reading progress put into bar. Delete the alert before
    // the bar.
    static std::unique_ptr<juce::AlertWindow> createProgressAlert (const juce::String& title, juce::Component& parent,
                                                                   double& progress,
                                                                   std::unique_ptr<juce::ProgressBar>& bar);

private:
    void timerCallback() override;
    static void postErrorAlert (juce::Component::SafePointer<juce::Component> parent, const juce::String& text);

    double progress = -1.0; // outside 0 to 1: the bar's endless busy form
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::function<void()> job;
    juce::Component::SafePointer<juce::Component> parent;
    BackgroundJobRegistry* registry;
    const int timeoutMs;
    juce::uint32 startedAt = 0;
    bool askedToStop = false;
};

} // namespace Korvel
