#include "ui/look/AlertManager.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ui/look/EmbeddedFonts.h"

namespace Korvel
{

namespace
{
class ParentWatcher;

struct ShownAlert
{
    juce::Component::SafePointer<juce::AlertWindow> alert;
    bool ownerKeepsAlert = false;
    std::shared_ptr<bool> dropped; // set when its window closed it: no callback then
    std::shared_ptr<ParentWatcher> watcher;
};

void takeAway (const ShownAlert& shown);

// The alerts shown and not yet finished (message thread).
std::vector<ShownAlert>& shownAlerts()
{
    static std::vector<ShownAlert> alerts;
    return alerts;
}

void forget (const juce::AlertWindow* alert)
{
    auto& alerts = shownAlerts();
    alerts.erase (std::remove_if (alerts.begin(), alerts.end(),
                                  [alert] (const ShownAlert& s) { return s.alert == nullptr || s.alert == alert; }),
                  alerts.end());
}

// An alert whose parent goes would stay modal, unseen and unanswerable, blocking every other
// window of the host: it goes with its parent.
class ParentWatcher final : public juce::ComponentListener
{
public:
    ParentWatcher (juce::Component& p, const juce::AlertWindow* a) : parent (&p), alert (a)
    {
        parent->addComponentListener (this);
    }
    ~ParentWatcher() override
    {
        if (parent != nullptr)
            parent->removeComponentListener (this);
    }

    void componentBeingDeleted (juce::Component& component) override
    {
        component.removeComponentListener (this);
        parent = nullptr;
        // A copy keeps this watcher alive until the alert is taken away.
        for (const auto& shown : shownAlerts())
            if (shown.alert == alert)
            {
                const auto copy = shown;
                forget (alert);
                takeAway (copy);
                return;
            }
    }

private:
    juce::Component* parent;
    const juce::AlertWindow* alert; // compared only
};

void takeAway (const ShownAlert& shown)
{
    auto* alert = shown.alert.getComponent();
    if (alert == nullptr)
        return;
    *shown.dropped = true;
    if (auto* parent = alert->getParentComponent())
        parent->removeChildComponent (alert);
    if (shown.ownerKeepsAlert)
    {
        // Its owner deletes it; the modal stack lets go of it now.
        alert->exitModalState (0);
        alert->setVisible (false);
    }
    else
    {
        delete alert; // ends its modal state; JUCE no longer deletes it
    }
}

// Runs when the modal state ends; JUCE's modal manager owns and deletes it.
class Completion final : public juce::ModalComponentManager::Callback
{
public:
    Completion (juce::ModalComponentManager::Callback* cb, juce::Component* extra, juce::Component* parentNow,
                bool keeps, juce::AlertWindow* shown, std::shared_ptr<bool> droppedFlag)
        : callback (cb)
        , extraComponent (extra)
        , parent (parentNow)
        , ownerKeepsAlert (keeps)
        , alert (shown)
        , dropped (std::move (droppedFlag))
    {
    }

    void modalStateFinished (int result) override
    {
        if (! *dropped)
            forget (alert.getComponent());
        if (parent != nullptr && ! *dropped)
        {
            if (callback != nullptr)
                callback->modalStateFinished (result);
            // The callback or the owner may have deleted it, and a new alert may have its address.
            if (auto* p = parent.get(); p != nullptr && ownerKeepsAlert)
                if (auto* a = alert.getComponent(); a != nullptr && a->getParentComponent() == p)
                    p->removeChildComponent (a);
        }
        extraComponent.reset();
        callback.reset();
    }

private:
    std::unique_ptr<juce::ModalComponentManager::Callback> callback;
    std::unique_ptr<juce::Component> extraComponent;
    juce::WeakReference<juce::Component> parent;
    bool ownerKeepsAlert;
    juce::Component::SafePointer<juce::AlertWindow> alert;
    std::shared_ptr<bool> dropped;
};
} // namespace

juce::AlertWindow* AlertManager::createAlertWindow (juce::MessageBoxIconType iconType, const juce::String& title,
                                                    const juce::String& message, juce::Component* parent,
                                                    juce::LookAndFeel* look)
{
    jassert (parent != nullptr);
    auto* topLevel = parent->getTopLevelComponent();

    auto* alert = new juce::AlertWindow (title, message, iconType, topLevel);
    parent->addChildComponent (alert);
    alert->setLookAndFeel (look != nullptr ? look : &parent->getLookAndFeel());
    alert->setDropShadowEnabled (true);
    alert->setAlwaysOnTop (true);
    alert->setOpaque (false);
    return alert;
}

void AlertManager::showAlert (juce::AlertWindow* alert, juce::ModalComponentManager::Callback* callback,
                              bool ownerKeepsAlert, juce::Component* extraComponent, int extraHeight)
{
    if (alert == nullptr)
    {
        delete callback;
        delete extraComponent;
        return;
    }
    alert->setSize (alert->getWidth(), alert->getHeight() + extraHeight);
    auto* parent = alert->getParentComponent();
    alert->centreAroundComponent (parent, alert->getWidth(), alert->getHeight());
    auto dropped = std::make_shared<bool> (false);
    auto* completion = new Completion (callback, extraComponent, parent, ownerKeepsAlert, alert, dropped);
    shownAlerts().push_back ({ alert, ownerKeepsAlert, dropped,
                               parent != nullptr ? std::make_shared<ParentWatcher> (*parent, alert) : nullptr });
    alert->enterModalState (true, completion, ! ownerKeepsAlert);
}

int AlertManager::closeAlertsIn (juce::Component& host)
{
    // Taken first: ending one alert's modal state may run code that shows another.
    std::vector<ShownAlert> inside;
    for (const auto& shown : shownAlerts())
        if (auto* alert = shown.alert.getComponent())
            if (&host == alert || host.isParentOf (alert))
                inside.push_back (shown);

    int closed = 0;
    for (const auto& shown : inside)
    {
        if (shown.alert == nullptr)
            continue;
        forget (shown.alert.getComponent());
        takeAway (shown);
        ++closed;
    }
    return closed;
}

//==============================================================================
int PopupAlertsLookAndFeel::getAlertWindowButtonHeight() { return 35; }

juce::Font PopupAlertsLookAndFeel::getAlertWindowFont()
{
    return EmbeddedFonts::font (EmbeddedFonts::getInterBold(), 14.0f);
}

} // namespace Korvel
