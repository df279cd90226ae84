#include "SharingServiceFixture.h"

#include "sharing/SwapnelAddresses.h"

#include "support/TemporaryUserData.h"

using namespace KorvelTest;

// The session file and the settings of this binary live in a temporary tree.
static auto* const userData = ::testing::AddGlobalTestEnvironment (new TemporaryUserData);

namespace
{
// Milliseconds since the epoch, so an expiry can be written as now plus the time left.
juce::int64 nowMs() { return static_cast<juce::int64> (juce::Time::currentTimeMillis()); }
} // namespace

// A stored session with at least a minute left runs the action at once, without a request.
TEST_F (SharingServiceTest, AFreshSessionRunsTheActionAtOnce)
{
    makeManager ("account-korvel_demo");
    // The limit is one minute, and the first two rows sit five seconds either side of it: 65000 ms
    // left runs at once, 55000 ms signs in first. The margin keeps a row on its side when some
    // time passes between setSession and the call. The last two rows have an hour left, but an
    // empty user id or token makes the session unusable whatever its expiry.
    struct Case
    {
        const char* token;
        const char* userId;
        juce::int64 leftMs;
        bool atOnce;
    } cases[] = { { "t", "user-1", 65000, true },
                  { "t", "user-1", 55000, false },
                  { "t", "", 3600000, false },
                  { "", "user-1", 3600000, false } };
    for (const auto& c : cases)
    {
        // The expiry is an absolute time, so it is worked out anew in each turn; one taken before
        // the loop would have aged by the sign-ins of the earlier rows. The call also replaces the
        // session which the previous row's sign-in left behind.
        ASSERT_TRUE (
            Korvel::SwapnelTokenStore::getInstance().setSession ({ c.token, c.userId, nowMs() + c.leftMs }).wasOk());
        // The action refers to this local, so each turn has to wait for its jobs before it ends.
        int ran = 0;
        manager->ensureUserIsLogged (
            page, [&ran] { ++ran; }, true);
        // Read before any waiting: a usable session must have run the action inside the call and
        // left no job, while the others must have queued one job and run nothing yet.
        EXPECT_EQ (ran, c.atOnce ? 1 : 0) << c.leftMs;
        EXPECT_EQ (manager->getNumPendingJobs(), c.atOnce ? 0 : 1) << c.leftMs;
        ASSERT_TRUE (waitForJobs());
        EXPECT_EQ (ran, 1) << c.leftMs; // the sign-in that followed ran it
    }
    // Rows two to four signed in once each and the first sent nothing, which makes three.
    EXPECT_EQ (requestsTo ("/v1/login").size(), 3u);
    EXPECT_TRUE (alerts.messages().empty());

    // Nothing to run, nothing shown.
    manager->ensureUserIsLogged (page, {}, true);
    // The last row's sign-in left a session in the store, so this call with an empty action has no
    // reason to start a job.
    EXPECT_EQ (manager->getNumPendingJobs(), 0);
}

TEST_F (SharingServiceTest, SignInOutcomes)
{
    // One sign-in and all it must lead to. Without a fault the service answers as it normally
    // does. The list in shown is compared whole, so an extra message fails too, and ran also
    // decides which user id the store must hold at the end.
    struct Case
    {
        const char* name;
        const char* accountToken;
        std::optional<KorvelStandin::Fault> fault;
        bool offerRegistration;
        std::vector<std::string> shown;
        bool ran;
    };
    // Limits the fault to the sign-in path. The status is passed only for the K::status rows; the
    // other kinds keep the default of 500.
    auto fault = [] (KorvelStandin::Fault::Kind kind, int status = 500)
    {
        KorvelStandin::Fault f;
        f.path = "/v1/login";
        f.kind = kind;
        f.status = status;
        return f;
    };
    using K = KorvelStandin::Fault::Kind;
    // Among the status rows, 401 has a text of its own, while 200 fails with the same text as 500:
    // a plain 200 does not count as a sign-in. Both account-nobody rows expect no message at all,
    // and differ only in the register alert checked at the end of the loop.
    const Case cases[] = {
        { "signed in", "account-korvel_demo", {}, true, {}, true },
        { "header in lower case", "account-korvel_demo", fault (K::lowerCaseAuthorization), true, {}, true },
        // The registration panel is offered in place of an error.
        { "no user, registration offered", "account-nobody", {}, true, {}, false },
        { "no user, none offered", "account-nobody", {}, false, {}, false },
        { "401", "account-korvel_demo", fault (K::status, 401), true, { "error: Login failed" }, false },
        { "200", "account-korvel_demo", fault (K::status, 200), true, { "error: Unexpected error occurred." }, false },
        { "500", "account-korvel_demo", fault (K::status, 500), false, { "error: Unexpected error occurred." }, false },
        { "no header",
          "account-korvel_demo",
          fault (K::noAuthorization),
          true,
          { "error: Couldn't parse authorization header." },
          false },
        { "not a bearer",
          "account-korvel_demo",
          fault (K::badAuthorization),
          true,
          { "error: Couldn't parse authorization header." },
          false },
        { "dropped",
          "account-korvel_demo",
          fault (K::drop),
          true,
          { std::string ("error: ") + Korvel::SwapnelClient::connectionFailedText },
          false },
        // The account token does not follow a redirect to another origin.
        { "redirect elsewhere",
          "account-korvel_demo",
          fault (K::redirect),
          true,
          { "error: Unexpected error occurred." },
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        (void)Korvel::SwapnelTokenStore::getInstance().clear();
        // Whatever outlives a row is reset. A session left by a successful row would run the next
        // action without a request, an old fault would spoil the next reply, and old log entries
        // would break the count of one login below.
        service->clearFaults();
        service->clearRequests();
        if (c.fault)
            service->addFault (*c.fault);
        alerts.shown.clear();
        makeManager (c.accountToken);
        int ran = 0;
        manager->ensureUserIsLogged (
            page, [&ran] { ++ran; }, c.offerRegistration);
        // Progress is already open when the call returns, before the service has answered. This
        // has to be an ASSERT, because front() on the next line needs at least one recorded alert.
        ASSERT_EQ (alerts.openProgress, 1);
        EXPECT_EQ (alerts.shown.front().title, "Authenticating");
        ASSERT_TRUE (waitForJobs());
        EXPECT_EQ (alerts.openProgress, 0);
        EXPECT_EQ (alerts.messages(), c.shown);
        EXPECT_EQ (ran, c.ran ? 1 : 0);
        // The register alert exists only where both hold: the service knows no user for the
        // account, and the caller allowed registration.
        EXPECT_EQ (manager->getRegisterAlert() != nullptr,
                   std::string (c.accountToken) == "account-nobody" && c.offerRegistration);
        const auto session = Korvel::SwapnelTokenStore::getInstance().getSession();
        // A row that fails must leave no user id behind, or the next call could take the leftover
        // for a session.
        EXPECT_EQ (session.userId.toStdString(), c.ran ? "user-1" : "");

        const auto logins = requestsTo ("/v1/login");
        // One request whatever the outcome: the dropped and refused rows are not retried.
        ASSERT_EQ (logins.size(), 1u);
        EXPECT_EQ (logins[0].method, "POST");
        EXPECT_EQ (headerOf (logins[0], "authorization"), std::string ("Bearer ") + c.accountToken);
        EXPECT_EQ (headerOf (logins[0], "origin"), "<none>");
        EXPECT_EQ (headerOf (logins[0], "Zelv-Product-Name"), "Zelv Korvel Pell");
    }
}

// A reply whose token holds no session is no sign-in: the action would meet a 401.
TEST_F (SharingServiceTest, ATokenThatHoldsNoSessionIsAFailure)
{
    // The expiry becomes the JSON string "soon", from which no time can be read. No fault is set,
    // so the reply is otherwise an ordinary one, and the user sees the same text as for a missing
    // header.
    KorvelStandin::StandinService::TokenOptions options;
    options.expText = "\"soon\"";
    service->setTokenOptions (options);
    makeManager ("account-korvel_demo");
    int ran = 0;
    manager->ensureUserIsLogged (
        page, [&ran] { ++ran; }, true);
    ASSERT_TRUE (waitForJobs());
    EXPECT_EQ (ran, 0);
    EXPECT_EQ (alerts.messages(), (std::vector<std::string> { "error: Couldn't parse authorization header." }));
    EXPECT_TRUE (Korvel::SwapnelTokenStore::getInstance().getSession().isEmpty());
}

TEST_F (SharingServiceTest, WithoutAnAccountOrCredentialsNothingIsSent)
{
    // With false there is no account. The message is checked straight after the call, so it has to
    // be shown there and not by a job.
    makeManager ("account-korvel_demo", false);
    int ran = 0;
    manager->ensureUserIsLogged (
        page, [&ran] { ++ran; }, true);
    EXPECT_EQ (alerts.messages(),
               (std::vector<std::string> {
                   "error: " + Korvel::SwapnelManager::noAccountText (service->baseUrl()).toStdString() }));

    alerts.shown.clear();
    // Now there is an account, but refreshing its credentials fails with this text, which must
    // reach the user word for word.
    makeManager ("account-korvel_demo", true, "Your maker account needs you to sign in again.");
    manager->ensureUserIsLogged (
        page, [&ran] { ++ran; }, true);
    ASSERT_TRUE (waitForJobs());
    EXPECT_EQ (alerts.messages(),
               (std::vector<std::string> { "error: Your maker account needs you to sign in again." }));
    // A failed refresh is not tried again, and it ends the sign-in before the service is asked.
    EXPECT_EQ (session->refreshes.load(), 1);
    EXPECT_EQ (ran, 0);
    // The log was not cleared between the two halves, so this covers both.
    EXPECT_TRUE (service->requests().empty());
}

// Without an account the message says what to set: the service when none is named, else the
// account token; nothing is sent.
TEST_F (SharingServiceTest, WithoutAnAccountTheMessageSaysWhatToSet)
{
    const auto path = [] (const Tavrin::File& f) { return std::string (f.getFullPathName().toRawUTF8()); };
    const std::string settings = path (Korvel::SwapnelAddresses::getSettingsFile());
    const std::string overrideFile = path (Korvel::SwapnelAddresses::getOverrideFile());
    const struct
    {
        std::string address, shown;
    } cases[] = {
        { Korvel::SwapnelAddresses::defaultServiceUrl,
          "No sharing service is set up. Give its address as \"SwapnelServiceUrl\" in " + settings
              + ", or write it into " + overrideFile + ", then start Korvel Pell again." },
        { Korvel::SwapnelAddresses::defaultAlternativeServiceUrl,
          "No sharing service is set up. Give its address as \"SwapnelServiceUrl\" in " + settings
              + ", or write it into " + overrideFile + ", then start Korvel Pell again." },
        { service->baseUrl(), "Signing in to the sharing service on this computer needs an account token. Give it "
                              "as \"SwapnelDevelopmentAccountToken\" in "
                                  + settings + ", then start Korvel Pell again." },
        { "https://share.example.org/api",
          "This build signs in only to a sharing service on this computer, not to share.example.org. Give the "
          "address of one as \"SwapnelServiceUrl\" in "
              + settings
              + " and its account token as \"SwapnelDevelopmentAccountToken\", then start Korvel Pell again." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        alerts.shown.clear();
        // Declared before the manager so that it is destroyed after it, since the manager's
        // binding points at this session.
        FakeAccountSession none (false, {}, {});
        Korvel::SwapnelManager unset (std::make_unique<TestBinding> (binding, juce::String (c.address), none));
        // This manager does not come from makeManager, so it has to be given the recording alerts
        // here.
        unset.setAlerts (alerts);
        int ran = 0;
        unset.ensureUserIsLogged (
            page, [&ran] { ++ran; }, true);
        EXPECT_EQ (alerts.messages(), (std::vector<std::string> { "error: " + c.shown }));
        EXPECT_EQ (ran, 0);
        EXPECT_EQ (unset.getNumPendingJobs(), 0);
    }
    EXPECT_TRUE (service->requests().empty());
}

// The page that asked closes while the sign-in runs: nothing is shown or run, but the session
// is kept. Two calls meanwhile run two sign-ins.
TEST_F (SharingServiceTest, APageClosedMeanwhileGetsNothing)
{
    // Keeps both sign-ins under way long enough for the page to close before either reply.
    delay ("POST", "/v1/login", 300);
    makeManager ("account-korvel_demo");
    int ran = 0;
    {
        // The inner scope destroys the page while the jobs still run; the counter lies outside it
        // and stays valid.
        juce::Component closing;
        manager->ensureUserIsLogged (
            closing, [&ran] { ++ran; }, true);
        manager->ensureUserIsLogged (
            closing, [&ran] { ++ran; }, true);
        // Shows that neither job had finished when the page goes, and that the second call neither
        // joined the first nor shared its progress display.
        EXPECT_EQ (manager->getNumPendingJobs(), 2);
        EXPECT_EQ (alerts.openProgress, 2);
    }
    ASSERT_TRUE (waitForJobs());
    EXPECT_EQ (ran, 0);
    EXPECT_TRUE (alerts.messages().empty());
    // The sign-in itself succeeded, so its session is stored although the page that asked for it
    // is gone.
    EXPECT_EQ (Korvel::SwapnelTokenStore::getInstance().getSession().userId, "user-1");
    EXPECT_EQ (requestsTo ("/v1/login").size(), 2u);
}

// The manager goes while its worker waits for the service: it waits for the worker (within the
// time-out), and the result that arrives later finds no one.
TEST_F (SharingServiceTest, TheManagerJoinsItsWorkersWhenItGoes)
{
    delay ("POST", "/v1/login", 200);
    makeManager ("account-korvel_demo");
    int ran = 0;
    manager->ensureUserIsLogged (
        page, [&ran] { ++ran; }, true);
    // Blocks until the worker has ended, which the delay puts about 200 ms away.
    manager.reset();
    EXPECT_EQ (requestsTo ("/v1/login").size(), 1u); // the request ended before the manager did
    // The condition is never true, so this simply runs the message loop for 100 ms; a result
    // delivered late would show up in the checks below.
    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (ran, 0);
    EXPECT_TRUE (alerts.messages().empty());
    EXPECT_EQ (alerts.openProgress, 0);
}
