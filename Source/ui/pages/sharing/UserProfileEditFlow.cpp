/*
 * Takes the user from a click to an open editor through a chain of callbacks, each of which may
 * run after the page has closed. request goes through sign-in to a worker job, which posts the
 * record or an error back to the message thread and hands a good record to the page. show builds
 * the editor from such a record and either opens the pop-up at once or parks the editor in a
 * PictureWait, which polls and then opens it. The page travels along as a SafePointer that is
 * tested on the message thread before use.
 */
#include "ui/pages/sharing/UserProfileEditFlow.h"

#include "sharing/SwapnelManager.h"
#include "ui/look/AlertManager.h"
#include "ui/look/BackgroundJobs.h"
#include "ui/pages/sharing/SwapnelMainComponent.h"
#include "ui/pages/sharing/UserProfileEditor.h"

namespace Korvel::UserProfileEditFlow
{

namespace
{
juce::Component* windowAbove (juce::Component& page) { return page.getTopLevelComponent(); }

void showError (juce::Component& page, const juce::String& error)
{
    auto* alert = AlertManager::createAlertWindow (juce::MessageBoxIconType::WarningIcon, "Error", error,
                                                   windowAbove (page), &PopupAlertsLookAndFeel::getInstance());
    // Escape and Return both close the alert, and no callback is attached, so the result is not
    // used.
    alert->addButton ("Close", 0, juce::KeyPress (juce::KeyPress::escapeKey),
                      juce::KeyPress (juce::KeyPress::returnKey));
    AlertManager::showAlert (alert, nullptr, false, nullptr, 8);
}

void showPopup (SwapnelMainComponent& page, std::unique_ptr<UserProfileEditor> editor)
{
    auto* alert = AlertManager::createAlertWindow (juce::MessageBoxIconType::NoIcon, "Edit Profile", {},
                                                   windowAbove (page), &PopupAlertsLookAndFeel::getInstance());
    // addCustomComponent does not take ownership, so the raw pointer is handed to showAlert as
    // well, and the callback keeps only a SafePointer.
    auto* shown = editor.release();
    alert->addCustomComponent (shown);
    alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    alert->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    juce::Component::SafePointer<UserProfileEditor> safe (shown);
    AlertManager::showAlert (alert,
                             juce::ModalCallbackFunction::create (
                                 [safe] (int result)
                                 {
                                     // Only OK returns 1; Cancel and Escape return 0 and the edits
                                     // are dropped. The editor may already be gone when the
                                     // callback runs.
                                     if (result == 1 && safe != nullptr)
                                         safe->saveChanges();
                                 }),
                             false, shown, 0);
}

// Holds the built editor on the message thread while its picture settles, behind a progress
// alert over the page; ends itself when the picture is there, the time is up or the page went.
class PictureWait final : private juce::Timer
{
public:
    static void start (SwapnelMainComponent& page, std::unique_ptr<UserProfileEditor> editor)
    {
        // The object owns itself: no pointer is kept, and timerCallback deletes it on either way
        // out.
        new PictureWait (page, std::move (editor));
    }

private:
    PictureWait (SwapnelMainComponent& p, std::unique_ptr<UserProfileEditor> e)
        : page (&p)
        , editor (std::move (e))
        , startedAt (juce::Time::getMillisecondCounter())
    {
        alert = MyThreadWithProgressWindowSelfDestruct::createProgressAlert ("Loading", p, progress, bar);
        AlertManager::showAlert (alert.get(), nullptr, true, nullptr, 4);
        startTimer (pollIntervalMs);
    }
    ~PictureWait() override
    {
        // Modal state ends before the alert is deleted. The alert goes before the bar, and the bar
        // before progress, which it reads by reference.
        if (alert != nullptr)
            alert->exitModalState (0);
        alert.reset();
        bar.reset();
    }

    void timerCallback() override
    {
        // The unsigned difference stays right when the millisecond counter wraps: started at
        // 4294967000 and read at 14704, it gives 296 + 14704 = 15000, which is a time-out.
        const bool timedOut = juce::Time::getMillisecondCounter() - startedAt >= (juce::uint32)pictureWaitMs;
        // Tested before the editor is touched, since the editor refers to the page; deleting this
        // destroys the editor unshown.
        if (page == nullptr)
        {
            stopTimer();
            delete this;
            return;
        }
        if (! editor->isProfileImageReady() && ! timedOut)
            return;
        stopTimer();
        // The page and editor move to locals because no member may be used after delete this.
        // Deleting first also takes the "Loading" alert down before the pop-up opens.
        auto* target = page.getComponent();
        auto built = std::move (editor);
        delete this;
        showPopup (*target, std::move (built));
    }

    juce::Component::SafePointer<SwapnelMainComponent> page;
    std::unique_ptr<UserProfileEditor> editor;
    // A value outside 0 to 1 makes the bar show activity without a percentage.
    double progress = -1.0;
    std::unique_ptr<juce::ProgressBar> bar;
    std::unique_ptr<juce::AlertWindow> alert;
    const juce::uint32 startedAt;
};
} // namespace

void request (SwapnelMainComponent& page)
{
    juce::Component::SafePointer<SwapnelMainComponent> safe (&page);
    page.getManager().ensureUserIsLogged (
        page,
        [safe]
        {
            if (safe == nullptr)
                return;
            // The worker gets a client object of its own, so it need not reach through the page or
            // the manager, which belong to the message thread.
            auto client = std::make_shared<const SwapnelClient> (safe->getManager().getClient());
            auto* job = new MyThreadWithProgressWindowSelfDestruct (
                "Loading",
                [safe, client]
                {
                    auto response = std::make_shared<SwapnelClient::UserInfoResponse>();
                    const juce::String error = UserProfileBase::fetchOwnProfile (*client, *response);
                    juce::MessageManager::callAsync (
                        [safe, response, error]
                        {
                            if (safe == nullptr)
                                return;
                            if (error.isNotEmpty())
                                showError (*safe, error);
                            else
                            {
                                // The name is noted before the page acts on the record, so code
                                // run from the callback can already ask for it.
                                UserProfileBase::noteOwnUserName (
                                    juce::String::fromUTF8 (response->userInfo.name.c_str()));
                                safe->userInfoEditPopupCallback (*response);
                            }
                        });
                },
                safe.getComponent(), UserProfileBase::jobRegistryOf (*safe));
            job->launch();
        },
        true);
}

void show (SwapnelMainComponent& page, const SwapnelClient::UserInfoResponse& response)
{
    auto editor = std::make_unique<UserProfileEditor> (response.userInfo, page, page.getManager());
    if (editor->isProfileImageReady())
        showPopup (page, std::move (editor));
    else
        PictureWait::start (page, std::move (editor));
}

} // namespace Korvel::UserProfileEditFlow
