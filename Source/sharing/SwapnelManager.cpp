/*
 * Takes the user through sign-in, registration and upload. Checks, alerts and panels stay on the
 * message thread, while the requests run as worker jobs on static functions that get the client,
 * the account and copied values, never the manager. Each job's completion checks that its page
 * still exists before it goes on. An upload first ensures a session, which may lead through
 * sign-in to the registration panel, and the pending action travels along as a continuation. The
 * session itself lives in the process-wide token store, and callbacks that may outlast the manager
 * reach it through a shared life record.
 */
#include "sharing/SwapnelManager.h"

#include "sharing/AccountSession.h"
#include "sharing/SwapnelAddresses.h"
#include "sharing/SwapnelHttp.h"
#include "sharing/SwapnelReply.h"
#include "sharing/SwapnelTokenStore.h"

namespace Korvel
{

namespace
{
juce::int64 nowMs() { return static_cast<juce::int64> (juce::Time::currentTimeMillis()); }

juce::String fromStd (const std::string& s) { return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size())); }
} // namespace

// Each initialiser reads a member set before it, so the class must declare them in this order, and
// the binding must not be null. The client is shared so that a running job can keep it after the
// manager has gone.
SwapnelManager::SwapnelManager (std::unique_ptr<SwapnelPluginInterface> binding)
    : pluginInterface (std::move (binding))
    , client (std::make_shared<SwapnelClient> (pluginInterface->getClientConfig()))
    , accountSession (&pluginInterface->getAccountSession())
    , workers (client->getConfig().timeoutMs)
{
}

SwapnelManager::~SwapnelManager()
{
    // Results still on their way find no manager and are dropped.
    life->manager = nullptr;
    pending.clear();
    // The life record is already cut, so a modal callback set off by removing the panel finds no
    // manager and does nothing.
    closeRegistration();
}

// The page under the registration panel is going away, so the panel goes with it; other components
// are ignored.
void SwapnelManager::componentBeingDeleted (juce::Component& component)
{
    if (&component == registerParent.getComponent())
        closeRegistration();
}

// Takes the job off the pending list and returns the page it was started for. The result is null
// when the id is unknown, already finished or cleared, and also when the page has been deleted; in
// that last case the entry is still removed.
juce::Component* SwapnelManager::finishJob (int id)
{
    const auto it = pending.find (id);
    if (it == pending.end())
        return nullptr;
    juce::Component* parent = it->second.parent.get();
    pending.erase (it);
    return parent;
}

// Runs the continuation at once, within this call, when a usable session is held. Otherwise it
// runs later, after a sign-in or registration, or not at all if that fails or the page has gone.
void SwapnelManager::ensureUserIsLogged (juce::Component& parent, std::function<void()> onLoggedIn,
                                         bool offerRegistration)
{
    const SwapnelTokenStore::Session session = SwapnelTokenStore::getInstance().getSession();
    // A session must have at least 60000 ms left, so that it does not run out during the request
    // it is wanted for: with 59999 ms left a new sign-in is made, with 60000 the session is used.
    if (session.token.isNotEmpty() && session.userId.isNotEmpty() && session.expiryMs >= nowMs() + 60000)
    {
        if (onLoggedIn)
            onLoggedIn();
        return;
    }
    // Without an account there is nothing to sign in with, so the user is told how to set one up
    // and no job starts.
    if (! accountSession->hasAccount())
    {
        alerts->showError (parent, noAccountText (client->getConfig().loginUrl));
        return;
    }
    // The worker holds copies and the account, which lives for the whole process.
    AccountSession* account = accountSession;
    std::function<LoginOutcome()> work = [c = client, account] { return signIn (*c, *account); };
    runJob<LoginOutcome> (parent, "Authenticating", std::move (work),
                          [this, onLoggedIn = std::move (onLoggedIn), offerRegistration,
                           weakParent = juce::WeakReference (&parent)] (LoginOutcome&& outcome)
                          {
                              juce::Component* page = weakParent.get();
                              if (page == nullptr)
                                  return;
                              // A 404 means the service does not know this account. The
                              // registration panel opens if the caller allows it and a panel can
                              // be made; if the caller does not allow it, the 404 ends silently,
                              // with neither alert nor continuation.
                              if (outcome.signedIn)
                              {
                                  if (onLoggedIn)
                                      onLoggedIn();
                              }
                              else if (outcome.status == 404 && offerRegistration && makePanel)
                                  this->offerRegistration (*page, onLoggedIn);
                              // With no panel to offer, an unknown user is told like any refusal.
                              else if (outcome.status != 404 || offerRegistration)
                                  alerts->showError (*page, outcome.error);
                          });
}

// Chooses between three texts: no usable address, a service on this computer that lacks its
// account token, and a service elsewhere. The order matters, because the last text uses the host
// that split has filled in.
juce::String SwapnelManager::noAccountText (const juce::String& serviceAddress)
{
    const auto path = [] (const Tavrin::File& file)
    { return juce::String::fromUTF8 (file.getFullPathName().toRawUTF8()); };
    const juce::String settings = path (SwapnelAddresses::getSettingsFile());
    SwapnelAddress::Parts parts;
    if (SwapnelAddress::namesNoHost (serviceAddress) || ! SwapnelAddress::split (serviceAddress, parts))
        return "No sharing service is set up. Give its address as \"SwapnelServiceUrl\" in " + settings
               + ", or write it into " + path (SwapnelAddresses::getOverrideFile()) + ", then start Korvel Pell again.";
    if (isLoopbackServiceUrl (serviceAddress))
        return "Signing in to the sharing service on this computer needs an account token. Give it as "
               "\"SwapnelDevelopmentAccountToken\" in "
               + settings + ", then start Korvel Pell again.";
    return "This build signs in only to a sharing service on this computer, not to " + parts.host
           + ". Give the address of one as \"SwapnelServiceUrl\" in " + settings
           + " and its account token as \"SwapnelDevelopmentAccountToken\", then start Korvel Pell again.";
}

// Looks only at the token, not at its expiry, unlike ensureUserIsLogged.
bool SwapnelManager::sessionHeld() { return SwapnelTokenStore::getInstance().getSession().token.isNotEmpty(); }

// Returns a function for a worker to call after a refusal; it gives true only when a new sign-in
// succeeded. It captures the client and the account but not the manager, so it does not depend on
// the manager's lifetime.
std::function<bool()> SwapnelManager::renewalOfRefusedSession() const
{
    // Only the message thread asks whether there is an account; the worker gets the answer.
    const bool hasAccount = accountSession->hasAccount();
    return [c = client, account = accountSession, hasAccount]
    {
        // Once only: a refusal of the renewed session is the work's own answer.
        if (sessionHeld() || ! hasAccount)
            return false;
        return signIn (*c, *account).signedIn;
    };
}

// Refreshes the account's credentials, trades its access token for a session token and stores
// that. It blocks and is meant for a worker. signedIn is set in one place only, after the token
// was stored; the other paths leave a text in `error`. The status is filled in only once an answer
// has come.
SwapnelManager::LoginOutcome SwapnelManager::signIn (const SwapnelClient& client, AccountSession& account)
{
    LoginOutcome outcome;
    // Comes before the request because the access token is read after it.
    const juce::Result refreshed = account.refreshCredentials();
    if (refreshed.failed())
    {
        outcome.error = refreshed.getErrorMessage();
        return outcome;
    }
    // The body is never read; the account's token follows no redirect.
    SwapnelHttp::Reply reply;
    const juce::Result sent =
        client.sendWithBearer (juce::URL (client.getConfig().loginUrl), "POST", account.getAccessToken(), reply);
    // Fails only when no answer could be used. An HTTP refusal counts as sent and is sorted out by
    // its status below.
    if (sent.failed())
    {
        outcome.error = sent.getErrorMessage();
        return outcome;
    }
    const int status = reply.status;
    const juce::StringPairArray& replyHeaders = reply.headers;
    outcome.status = status;
    if (status == 201)
    {
        // The session token comes in a reply header. "Bearer " is 7 characters long, so "Bearer
        // abc" leaves "abc".
        const juce::String value = replyHeaders.getValue ("authorization", {});
        // A reply whose token holds no session is no sign-in: the next request would fail.
        if (! value.startsWith ("Bearer ") || ! SwapnelClient::setToken (value.substring (7)))
            outcome.error = badAuthorizationText;
        else
            outcome.signedIn = true;
    }
    else if (status == 404)
        outcome.error = registerUserText;
    else if (status == 401)
        outcome.error = loginFailedText;
    else
        outcome.error = unexpectedText;
    return outcome;
}

void SwapnelManager::uploadProgramToSwapnel (std::unique_ptr<SwapnelPluginInterface::ProgramInterface> program,
                                             juce::Component& parent)
{
    // The continuation is a std::function, which must be copyable and so cannot hold a unique_ptr.
    // If the sign-in fails, the program is released together with the continuation.
    std::shared_ptr<SwapnelPluginInterface::ProgramInterface> shared (std::move (program));
    ensureUserIsLogged (
        parent, [this, shared, weakParent = juce::WeakReference (&parent)] { uploadSignedIn (shared, weakParent); },
        true);
}

// Does all work on the program here, before any job starts: ownership, the binding's checks,
// preparation and serialisation. The worker then gets only finished bytes and texts.
void SwapnelManager::uploadSignedIn (std::shared_ptr<SwapnelPluginInterface::ProgramInterface> program,
                                     juce::WeakReference<juce::Component> weakParent)
{
    juce::Component* parent = weakParent.get();
    if (parent == nullptr || program == nullptr)
        return;
    const std::string userId = SwapnelTokenStore::getInstance().getSession().userId.toStdString();
    const std::string publisher = program->getUserId();
    // A program without a publisher is taken over by the signed-in user, and one's own may be
    // uploaded again. For user "42", publishers "" and "42" pass while "7" is refused.
    if (! publisher.empty() && publisher != userId)
    {
        alerts->showError (*parent, otherOwnerText);
        return;
    }
    // Set before the checks and the serialisation, so that both see the new owner.
    program->setUserId (userId);
    SwapnelPluginInterface& binding = *pluginInterface;
    if (const juce::String error = binding.getUploadError (*program); error.isNotEmpty())
    {
        alerts->showError (*parent, error);
        return;
    }
    // The warning and the entity type are taken from the program as it was handed in; the next
    // step may replace it. Name and metadata below come from the prepared one.
    const std::optional<std::string> warning = binding.getUploadWarning (*program);
    const juce::String entityType = fromStd (binding.getEntityType (*program));
    program = binding.prepareProgramForUpload (program);
    // A preparation that yields no program and a serialisation that yields no bytes end in the
    // same error.
    std::optional<juce::MemoryBlock> file = program != nullptr ? binding.serialiseProgram (*program) : std::nullopt;
    if (! file)
    {
        alerts->showError (*parent, serialisationText);
        return;
    }
    const juce::String name = fromStd (binding.getProgramName (*program));
    const juce::var metadata (binding.getEntityMetadata (*program));
    program.reset();

    // Shared so that copies of the launch function all refer to one block of file data. The job
    // holds it too, which keeps the bytes alive while they are being sent.
    auto request = std::make_shared<UploadRequest> (
        UploadRequest { entityType, name, juce::JSON::toString (metadata), std::move (*file), name + ".ph" });
    // Runs either right away or after the user's answer, by which time the page may have been
    // closed, so the page is looked up again.
    auto launch = [this, request, weakParent]
    {
        juce::Component* page = weakParent.get();
        if (page == nullptr)
            return;
        std::function<juce::String()> work = [c = client, request] { return upload (*c, *request); };
        runJob<juce::String> (*page, "Uploading", std::move (work),
                              [this, weakParent] (juce::String&& error)
                              {
                                  juce::Component* p = weakParent.get();
                                  if (p == nullptr)
                                      return;
                                  // The worker returns an empty text for success.
                                  if (error.isNotEmpty())
                                      alerts->showError (*p, error);
                                  else
                                  {
                                      alerts->showSuccess (*p, uploadedText);
                                      sendActionMessage (listChangedMessage);
                                  }
                              });
    };
    if (! warning)
    {
        launch();
        return;
    }
    // The manager may be destroyed while the question is open. The life record is checked before
    // launch, which uses the manager directly.
    alerts->askQuestion (*parent, "Warning", fromStd (*warning),
                         [life = std::weak_ptr<Life> (life), launch] (bool yes)
                         {
                             if (yes && life.lock() != nullptr && life.lock()->manager != nullptr)
                                 launch();
                         });
}

// Runs on a worker and returns the failure text, or an empty one on success. The request must
// outlive the call, since the file part only points to its block.
juce::String SwapnelManager::upload (const SwapnelClient& client, const UploadRequest& request)
{
    // Fields in this order, then the file, sent from our block as it goes: never copied.
    const SwapnelClientConfig& config = client.getConfig();
    using Part = SwapnelClient::FormPart;
    const juce::Result r = client.performFormRequest (
        config.presetsUrl,
        { Part::field ("product_type", config.productType), Part::field ("entity_type", request.entityType),
          Part::field ("name", request.name), Part::field ("entity_metadata", request.metadata),
          Part::file ("preset_file", request.fileName, request.file) });
    return r.wasOk() ? juce::String() : r.getErrorMessage();
}

void SwapnelManager::offerRegistration (juce::Component& parent, std::function<void()> onLoggedIn)
{
    // Drops a panel left from an earlier attempt along with its listener, so at most one
    // registration is open.
    closeRegistration();
    registerPanel = makePanel (parent);
    if (registerPanel == nullptr)
        return;
    registerParent = &parent;
    // Lets componentBeingDeleted close the panel when its page goes.
    parent.addComponentListener (this);
    showRegisterModal (std::move (onLoggedIn));
}

// Shows the panel for the first time and again after a correctable error. The panel may have been
// closed while the alert was up, hence the test.
void SwapnelManager::showRegisterModal (std::function<void()> onRegistered)
{
    if (registerPanel == nullptr)
        return;
    juce::Component& panel = registerPanel->getComponent();
    if (auto* parent = panel.getParentComponent())
        panel.setCentrePosition (parent->getLocalBounds().getCentre());
    panel.setVisible (true);
    // The final false tells JUCE not to delete the panel when the modal state ends, because
    // registerPanel owns it and may show it again.
    panel.enterModalState (true,
                           juce::ModalCallbackFunction::create (
                               [weakLife = std::weak_ptr<Life> (life), onRegistered] (int result)
                               {
                                   const auto alive = weakLife.lock();
                                   if (alive != nullptr && alive->manager != nullptr)
                                       alive->manager->registrationFinished (result, onRegistered);
                               }),
                           false);
    registerPanel->focusName();
}

// Handles the end of the modal state. Result 1 submits the name and any other result closes the
// registration. For a name the user can correct, the panel is hidden rather than destroyed, and
// showAgain brings back the same one.
void SwapnelManager::registrationFinished (int result, std::function<void()> onRegistered)
{
    juce::Component* parent = registerParent.getComponent();
    if (registerPanel == nullptr)
        return;
    if (parent == nullptr || result != 1)
    {
        closeRegistration();
        return;
    }
    // As typed, and of the length the panel asks for; the service has the last word.
    const juce::String name = registerPanel->getUsername();
    auto showAgain = [weakLife = std::weak_ptr<Life> (life), onRegistered]
    {
        const auto alive = weakLife.lock();
        if (alive != nullptr && alive->manager != nullptr)
            alive->manager->showRegisterModal (onRegistered);
    };
    registerPanel->getComponent().setVisible (false);
    if (name.isEmpty())
    {
        alerts->showErrorThen (*parent, enterUserNameText, showAgain);
        return;
    }
    // Both limits are inclusive: a name of exactly the minimum or maximum length is sent.
    if (name.length() < minUserNameLength || name.length() > maxUserNameLength)
    {
        alerts->showErrorThen (*parent, userNameLengthText, showAgain);
        return;
    }
    // The access token is read here and passed by value, so the worker does not touch the account.
    std::function<RegisterOutcome()> work = [c = client, token = accountSession->getAccessToken(), name]
    { return registerUser (*c, token, name); };
    runJob<RegisterOutcome> (*parent, "Registering", std::move (work),
                             [this, onRegistered, showAgain] (RegisterOutcome&& outcome)
                             {
                                 juce::Component* page = registerParent.getComponent();
                                 // The page or the panel may have gone while the request ran; the
                                 // result is then dropped.
                                 if (page == nullptr || registerPanel == nullptr)
                                     return;
                                 // Statuses 400 and 409 concern the name, so the user gets another
                                 // try with the same panel. Other failures end the registration.
                                 if (outcome.signedIn)
                                 {
                                     // The panel is closed before the continuation, which may open
                                     // windows of its own.
                                     closeRegistration();
                                     if (onRegistered)
                                         onRegistered();
                                 }
                                 else if (outcome.status == 400 || outcome.status == 409)
                                     alerts->showErrorThen (*page, outcome.error, showAgain);
                                 else
                                 {
                                     alerts->showError (*page, outcome.error);
                                     closeRegistration();
                                 }
                             });
}

// Posts the name as JSON under the account's token and, on a 201, stores the session that comes in
// the reply header, so no separate sign-in is needed afterwards.
SwapnelManager::RegisterOutcome SwapnelManager::registerUser (const SwapnelClient& client,
                                                              const juce::String& accountToken,
                                                              const juce::String& userName)
{
    RegisterOutcome outcome;
    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty ("username", userName);
    // The var takes over the released object and deletes it with its last reference; `true` writes
    // the JSON on a single line.
    const juce::URL url = juce::URL (client.getConfig().registerUrl)
                              .withPOSTData (juce::JSON::toString (juce::var (body.release()), true));
    SwapnelHttp::Reply reply;
    if (const juce::Result sent = client.sendWithBearer (url, "POST", accountToken, reply); sent.failed())
    {
        outcome.error = sent.getErrorMessage();
        return outcome;
    }
    outcome.status = reply.status;
    if (reply.status == 500)
        outcome.error = SwapnelClient::serverErrorText;
    else if (reply.status == 201)
    {
        const juce::String value = reply.headers.getValue ("authorization", {});
        // Only a stored session is a registration: the action would otherwise meet a 401.
        if (value.startsWith ("Bearer ") && SwapnelClient::setToken (value.substring (7)))
            outcome.signedIn = true;
        else
            outcome.error = badAuthorizationText;
    }
    else
    {
        juce::var parsed;
        (void)SwapnelReply::parse (reply.body, parsed);
        // The service's own explanation is preferred, for instance on a refused name. The parse
        // result can be ignored because the fixed text steps in when no detail is found.
        const juce::String detail = SwapnelReply::detailOf (parsed);
        outcome.error = detail.isNotEmpty() ? detail : juce::String (SwapnelClient::unexpectedResponseText);
    }
    return outcome;
}

// May be called at any time and more than once: with nothing open it changes nothing. The listener
// is removed first, so a page that lives on no longer reports to this manager.
void SwapnelManager::closeRegistration()
{
    if (auto* parent = registerParent.getComponent())
        parent->removeComponentListener (this);
    registerParent = nullptr;
    registerPanel.reset();
}

} // namespace Korvel
