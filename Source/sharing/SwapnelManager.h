#pragma once

#include "sharing/SwapnelAlerts.h"
#include "sharing/SwapnelClient.h"
#include "sharing/SwapnelPluginInterface.h"
#include "sharing/SwapnelRegistrationPanel.h"
#include "sharing/SwapnelWorkers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace Korvel
{

class AccountSession;

// The processor's one object for the sharing service: it owns the plug-in's binding and the
// client, keeps the username registration while one is under way, and points at the user's
// account. Every feature signs in through ensureUserIsLogged; requests run on the manager's
// workers and their results come back to the message thread. The pages learn through its
// broadcaster that the item list changed. Message thread, except where said.
class SwapnelManager : public juce::ActionBroadcaster, public juce::ComponentListener
{
public:
    // Takes the binding over; the client copies the binding's configuration.
    explicit SwapnelManager (std::unique_ptr<SwapnelPluginInterface> pluginInterface);
    // Waits for its workers up to the requests' time-out; their results are dropped.
    ~SwapnelManager() override;

    SwapnelPluginInterface& getPluginInterface() const noexcept { return *pluginInterface; }
    SwapnelClient& getClient() const noexcept { return *client; }
    AccountSession& getAccountSession() const noexcept { return *accountSession; }
    // The registration panel and its modal component, while a registration is under way.
    SwapnelRegistrationPanel* getRegisterPanel() const noexcept { return registerPanel.get(); }
    juce::Component* getRegisterAlert() const noexcept
    {
        return registerPanel != nullptr ? &registerPanel->getComponent() : nullptr;
    }

    // Shows the registration panel again, modal over its page; onRegistered runs once a
    // name is registered and a session stored. Nothing without a panel.
    void showRegisterModal (std::function<void()> onRegistered);

    // The window connects its own alerts; the alerts must outlive the manager or be replaced.
    void setAlerts (SwapnelAlerts& newAlerts) noexcept { alerts = &newAlerts; }
    SwapnelAlerts& getAlerts() const noexcept { return *alerts; }
    // The window connects the maker of its registration panel; without one a service that
    // knows no user for the account says so in an error.
    void setRegistrationPanels (SwapnelRegistrationPanel::Maker maker) { makePanel = std::move (maker); }

    // Runs onLoggedIn at once while a session with a minute left is stored; otherwise signs in
    // with the maker account on a worker behind an "Authenticating" progress alert over
    // parent, and runs onLoggedIn once a session is stored. Failures show an error and drop the
    // action; so does a parent deleted meanwhile. A service without a user for the account
    // offers the username registration over parent when offerRegistration is set (onLoggedIn
    // then runs once registered), and shows nothing otherwise.
    void ensureUserIsLogged (juce::Component& parent, std::function<void()> onLoggedIn, bool offerRegistration);

    // Publishes a copy of a trace after sign-in: the owner check, the item's type, name,
    // metadata and file from the binding, one multipart POST on a worker behind an "Uploading"
    // progress alert, then an error or "Trace uploaded successfully." and the action message
    // "Swapnel list needs update".
    void uploadProgramToSwapnel (std::unique_ptr<SwapnelPluginInterface::ProgramInterface> program,
                                 juce::Component& parent);

    // Runs work on a worker, then done with its outcome on the message thread, unless the
    // manager or parent went meanwhile. A progress alert titled title stays meanwhile. work must
    // own what it touches. A stored session that the service refuses during work (it restarted,
    // or let the session go) is renewed once with the account and work runs again, so the user
    // gets what was asked rather than the refusal.
    template <typename Outcome>
    void runJob (juce::Component& parent, const juce::String& title, std::function<Outcome()> work,
                 std::function<void (Outcome&&)> done);

    // Jobs started and not yet finished on the message thread.
    int getNumPendingJobs() const noexcept { return static_cast<int> (pending.size()); }

    // The page that holds the registration panel goes: so do the panel and its form.
    void componentBeingDeleted (juce::Component& component) override;

    // What the user can do when there is no account to sign in with, for the service at that
    // address: name a service when none is set up (a placeholder under ".invalid"), give the
    // account token for one on this computer, else say which service this build reaches.
    static juce::String noAccountText (const juce::String& serviceAddress);

    // The texts the user sees.
    static constexpr const char* badAuthorizationText = "Couldn't parse authorization header.";
    static constexpr const char* registerUserText = "Please register user";
    static constexpr const char* loginFailedText = "Login failed";
    static constexpr const char* unexpectedText = "Unexpected error occurred.";
    static constexpr const char* otherOwnerText = "Cannot upload Trace - it was originally made by another user.";
    static constexpr const char* serialisationText = "Cannot upload file - error during serialization.";
    static constexpr const char* uploadedText = "Trace uploaded successfully.";
    static constexpr const char* listChangedMessage = "Swapnel list needs update";
    static constexpr const char* enterUserNameText = "Please enter user name";
    // What the registration panel asks of a name, in characters as typed.
    static constexpr int minUserNameLength = 6, maxUserNameLength = 30;
    static constexpr const char* userNameLengthText = "Use between 6-30 characters.";

private:
    struct Life
    {
        SwapnelManager* manager;
    };
    struct Pending
    {
        juce::WeakReference<juce::Component> parent;
        std::unique_ptr<SwapnelAlerts::Progress> progress;
    };
    struct LoginOutcome
    {
        bool signedIn = false;
        int status = 0;
        juce::String error;
    };
    // What the upload sends, gathered on the message thread.
    struct UploadRequest
    {
        juce::String entityType;
        juce::String name;
        juce::String metadata;
        juce::MemoryBlock file;
        juce::String fileName;
    };
    // The failure text, empty on success.
    static juce::String upload (const SwapnelClient& client, const UploadRequest& request);
    static LoginOutcome signIn (const SwapnelClient& client, AccountSession& account);
    static bool sessionHeld();
    // On a worker: signs in again when a session held before the work was cleared by a refusal.
    std::function<bool()> renewalOfRefusedSession() const;
    void uploadSignedIn (std::shared_ptr<SwapnelPluginInterface::ProgramInterface> program,
                         juce::WeakReference<juce::Component> parent);
    struct RegisterOutcome
    {
        bool signedIn = false;
        int status = 0;
        juce::String error;
    };
    static RegisterOutcome registerUser (const SwapnelClient& client, const juce::String& accountToken,
                                         const juce::String& userName);
    void offerRegistration (juce::Component& parent, std::function<void()> onLoggedIn);
    void registrationFinished (int result, std::function<void()> onRegistered);
    void closeRegistration();
    // The pending job's page when it is still there; the job is forgotten either way.
    juce::Component* finishJob (int id);

    std::unique_ptr<SwapnelPluginInterface> pluginInterface;
    std::shared_ptr<SwapnelClient> client;
    SwapnelRegistrationPanel::Maker makePanel;
    std::unique_ptr<SwapnelRegistrationPanel> registerPanel;
    juce::Component::SafePointer<juce::Component> registerParent;
    AccountSession* accountSession;
    SwapnelAlerts* alerts = &SwapnelAlerts::getMessageBoxes();
    std::map<int, Pending> pending;
    int lastJobId = 0;
    const std::shared_ptr<Life> life = std::make_shared<Life> (Life { this });
    // Last: its destructor waits for the jobs before anything else goes.
    SwapnelWorkers workers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwapnelManager)
};

template <typename Outcome>
void SwapnelManager::runJob (juce::Component& parent, const juce::String& title, std::function<Outcome()> work,
                             std::function<void (Outcome&&)> done)
{
    const int id = ++lastJobId;
    pending[id] = Pending { &parent, alerts->showProgress (parent, title) };
    workers.start (
        [work = std::move (work), done = std::move (done), id, weakLife = std::weak_ptr<Life> (life),
         renew = renewalOfRefusedSession()]() mutable
        {
            const bool held = sessionHeld();
            auto outcome = std::make_shared<Outcome> (work());
            if (held && renew())
                outcome = std::make_shared<Outcome> (work());
            juce::MessageManager::callAsync (
                [outcome, done = std::move (done), id, weakLife]
                {
                    const auto alive = weakLife.lock();
                    if (alive == nullptr || alive->manager == nullptr)
                        return;
                    if (alive->manager->finishJob (id) != nullptr)
                        done (std::move (*outcome));
                });
        });
}

} // namespace Korvel
