/*
 * Runs a job on its own thread while the message thread shows a progress alert and polls for the
 * end. launch starts the thread, the timer and the alert; run executes the job, reports an
 * exception and removes the alert under the message lock. The timer, not the thread, deletes the
 * object, because the destructor waits for the thread to stop. Until then the timer also watches
 * the time-out.
 */
#include "ui/look/BackgroundJobs.h"

#include <exception>

#include "ui/look/AlertManager.h"

namespace Korvel
{

MyThreadWithProgressWindowSelfDestruct::MyThreadWithProgressWindowSelfDestruct (const juce::String& title,
                                                                                std::function<void()> jobToRun,
                                                                                juce::Component* parentComponent,
                                                                                BackgroundJobRegistry* jobs,
                                                                                int timeout)
    : juce::Thread ("MyThreadWithProgressWindowSelfDestruct")
    , job (std::move (jobToRun))
    , parent (parentComponent)
    , registry (jobs)
    , timeoutMs (timeout)
{
    alertWindow = createProgressAlert (title, *parentComponent, progress, progressBar);

    if (registry != nullptr)
        registry->add (this);
}

MyThreadWithProgressWindowSelfDestruct::~MyThreadWithProgressWindowSelfDestruct()
{
    stopTimer();
    signalThreadShouldExit();
    stopThread (5000);
    // Leaves the registry only after the wait for the thread, so a running job stays listed.
    if (registry != nullptr)
        registry->remove (this);
    job = nullptr;
    // The alert first: taking the bar out would lay the alert out again, centring it on a
    // window that may have gone.
    alertWindow.reset();
    progressBar.reset();
}

std::unique_ptr<juce::AlertWindow>
MyThreadWithProgressWindowSelfDestruct::createProgressAlert (const juce::String& title, juce::Component& parent,
                                                             double& progress, std::unique_ptr<juce::ProgressBar>& bar)
{
    std::unique_ptr<juce::AlertWindow> alert (AlertManager::createAlertWindow (
        juce::MessageBoxIconType::NoIcon, title, {}, &parent, &PopupAlertsLookAndFeel::getInstance()));
    alert->setEscapeKeyCancels (false);

    bar = std::make_unique<juce::ProgressBar> (progress);
    bar->setSize (30, 30);
    bar->setPercentageDisplay (false);
    // The alert does not take ownership of a custom component, so the bar stays with the caller's
    // unique_ptr and has to outlive the alert.
    alert->addCustomComponent (bar.get());
    bar->setCentrePosition ((int)(alert->getWidth() * 0.5), bar->getBounds().getCentreY());
    return alert;
}

void MyThreadWithProgressWindowSelfDestruct::launch()
{
    if (registry != nullptr && registry->isShutDown())
    {
        delete this;
        return;
    }
    startedAt = juce::Time::getMillisecondCounter();
    startThread();
    startTimer (pollIntervalMs);
    // The alert is still there even if the job has already finished: run needs the message lock to
    // remove it, and this call occupies the message thread. Passing true keeps JUCE from deleting
    // what alertWindow owns.
    AlertManager::showAlert (alertWindow.get(), nullptr, true, nullptr, 4);
}

void MyThreadWithProgressWindowSelfDestruct::run()
{
    if (job)
    {
        // An exception that left the thread's entry function would end the whole process, so both
        // handlers turn it into an alert.
        try
        {
            job();
        }
        catch (const std::exception& e)
        {
            postErrorAlert (parent, juce::String (e.what()).isEmpty() ? juce::String ("The request failed.")
                                                                      : juce::String (e.what()));
        }
        catch (...)
        {
            postErrorAlert (parent, "The request failed.");
        }
    }
    // Gives up when told to stop, so a message thread that waits for this thread cannot deadlock
    // with it; the destructor then takes the alert away.
    const juce::MessageManagerLock lock (this);
    if (lock.lockWasGained())
        alertWindow.reset();
}

void MyThreadWithProgressWindowSelfDestruct::timerCallback()
{
    if (isThreadRunning())
    {
        // Unsigned subtraction survives the wrap of the millisecond counter: a start at 4294967000
        // and a present reading of 704 give 1000 ms.
        if (! askedToStop && juce::Time::getMillisecondCounter() - startedAt > (juce::uint32)timeoutMs)
        {
            // The flag makes this a single request. Polling goes on until the thread has really
            // ended, which depends on the job checking for the signal.
            askedToStop = true;
            signalThreadShouldExit();
        }
        return;
    }
    stopTimer();
    // Nothing may touch a member after this.
    delete this;
}

void MyThreadWithProgressWindowSelfDestruct::postErrorAlert (juce::Component::SafePointer<juce::Component> where,
                                                             const juce::String& text)
{
    // Called on the job's thread, while components belong to the message thread. The lambda holds
    // copies only, since the job object may be gone when it runs.
    juce::MessageManager::callAsync (
        [where, text]
        {
            // With the parent gone there is nowhere to show the error, so it is dropped.
            if (where == nullptr)
                return;
            auto* alert =
                AlertManager::createAlertWindow (juce::MessageBoxIconType::WarningIcon, "Error", text,
                                                 where.getComponent(), &PopupAlertsLookAndFeel::getInstance());
            alert->addButton ("Close", 0, juce::KeyPress (juce::KeyPress::escapeKey),
                              juce::KeyPress (juce::KeyPress::returnKey));
            AlertManager::showAlert (alert, nullptr, false, nullptr, 8);
        });
}

} // namespace Korvel
