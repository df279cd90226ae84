// The username registration: the panel offered when the account has no user and what each
// answer of the service leads to.

#include "RegistrationFixture.h"

#include <optional>

namespace
{
using namespace KorvelTest;
using Korvel::Testing::pumpMessagesUntil;
using Korvel::Testing::pumpPendingMessages;

// Each row starts from an empty token store, brings up a fresh panel through offerPanel, gives one
// answer, then checks the alerts, panel, callback count, session and requests. A panel left up is
// dismissed before the next row, because offerPanel asserts that the modal component is the
// manager's current alert.
TEST_F (RegistrationTest, EachAnswerClosesThePanelOrShowsItAgainWithTheTextKept)
{
    using K = KorvelStandin::Fault::Kind;
    struct Case
    {
        const char* name;
        const char* typed;
        int key;
        std::optional<KorvelStandin::Fault> fault;
        std::vector<std::string> shown;
        bool shownAgain;
        bool registered;
    };
    const auto refuse = [] (int status, const char* detail, K kind = K::status)
    { return fault ("POST", "/v1/register", kind, status, detail); };
    const Case cases[] = {
        { "empty", "", juce::KeyPress::returnKey, {}, { "error: Please enter user name" }, true, false },
        { "taken (409)",
          "Ana Sousa",
          juce::KeyPress::returnKey,
          {},
          { "error: This username is already taken." },
          true,
          false },
        // The length the panel states is checked before anything is sent; past it, the
        // service's refusal is shown as it comes.
        { "too short", "abcde", juce::KeyPress::returnKey, {}, { "error: Use between 6-30 characters." }, true, false },
        { "too long",
          "abcdefghijklmnopqrstuvwxyz01234",
          juce::KeyPress::returnKey,
          {},
          { "error: Use between 6-30 characters." },
          true,
          false },
        { "400",
          "abcdef",
          juce::KeyPress::returnKey,
          refuse (400, "Too short."),
          { "error: Too short." },
          true,
          false },
        { "409 not JSON",
          "abcdef",
          juce::KeyPress::returnKey,
          refuse (409, "", K::notJson),
          { "error: Unexpected response from server" },
          true,
          false },
        { "422",
          "abcdef",
          juce::KeyPress::returnKey,
          refuse (422, "Name refused."),
          { "error: Name refused." },
          false,
          false },
        { "500",
          "abcdef",
          juce::KeyPress::returnKey,
          refuse (500, "ignored"),
          { std::string ("error: ") + Korvel::SwapnelClient::serverErrorText },
          false,
          false },
        { "201 without a token",
          "abcdef",
          juce::KeyPress::returnKey,
          refuse (201, "", K::noAuthorization),
          { "error: Couldn't parse authorization header." },
          false,
          false },
        { "Escape", "abcdef", juce::KeyPress::escapeKey, {}, {}, false, false },
        { "registered", "  new_user ", juce::KeyPress::returnKey, {}, {}, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        (void)Korvel::SwapnelTokenStore::getInstance().clear();
        service->clearFaults();
        if (c.fault)
            service->addFault (*c.fault);
        // The callback that offerPanel hands over adds to this counter, so it goes back to 0 for
        // the check below to count this row alone.
        ran = 0;
        offerPanel();
        ASSERT_TRUE (answer (c.typed, c.key));
        EXPECT_EQ (alerts.messages(), c.shown);
        EXPECT_EQ (panelShown(), c.shownAgain);
        if (c.shownAgain)
        {
            // The field must hold the raw text for the user to correct: "Ana Sousa" is still there
            // after the 409.
            EXPECT_EQ (manager->getRegisterPanel()->getUsername(), juce::String (c.typed));
        }
        else
        {
            EXPECT_EQ (manager->getRegisterAlert(), nullptr);
        }
        EXPECT_EQ (ran, c.registered ? 1 : 0);
        EXPECT_EQ (Korvel::SwapnelTokenStore::getInstance().getSession().token.isNotEmpty(), c.registered);
        // Nothing is sent for a name of the wrong length or a cancel; the rest behind a
        // progress alert.
        const int length = juce::String (c.typed).length();
        // Counts the text as typed: "abcde" (5) and the 31-character name fall outside, "abcdef"
        // (6) is just inside, and "  new_user " passes with 11 as typed or 8 trimmed. The Escape
        // row needs the key test, since its text has an accepted length.
        const bool sent = length >= 6 && length <= 30 && c.key == juce::KeyPress::returnKey;
        EXPECT_EQ (requestsTo ("/v1/register").size(), sent ? 1u : 0u);
        if (sent)
        {
            EXPECT_EQ (alerts.shown.front().title, "Registering");
        }
        if (manager->getRegisterAlert() != nullptr)
            manager->getRegisterAlert()->exitModalState (0);
        // JUCE delivers the end of a modal state through the message loop, so the dismissal is
        // finished here and not in the middle of the next row.
        pumpPendingMessages();
    }
}

// The panel is offered once and answered twice: the callback given at sign-in has to survive the
// refusal without running, then run once for the second name.
TEST_F (RegistrationTest, ARejectedNameCanBeChangedAndRegistered)
{
    offerPanel();
    ASSERT_TRUE (answer ("Ana Sousa", juce::KeyPress::returnKey));
    ASSERT_TRUE (panelShown());
    EXPECT_EQ (ran, 0);
    ASSERT_TRUE (answer ("fresh_name", juce::KeyPress::returnKey));
    EXPECT_EQ (ran, 1);
    EXPECT_EQ (manager->getRegisterAlert(), nullptr);
    EXPECT_EQ (manager->getRegisterPanel(), nullptr);
    EXPECT_EQ (Korvel::SwapnelTokenStore::getInstance().getSession().userId.isNotEmpty(), true);
}

TEST_F (RegistrationTest, ThePanelGoesWithItsPage)
{
    // offerPanel puts the panel over the fixture's page, which lives as long as the test, so the
    // sign-in is repeated here over a page that can be deleted midway.
    makeManager ("account-newcomer");
    auto owner = std::make_unique<juce::Component>();
    manager->ensureUserIsLogged (
        *owner, [this] { ++ran; }, true);
    ASSERT_TRUE (waitForJobs());
    ASSERT_NE (manager->getRegisterAlert(), nullptr);
    owner.reset();
    // Checked before any message is pumped: both pointers must be null as soon as the page is
    // gone, not after a later callback.
    EXPECT_EQ (manager->getRegisterAlert(), nullptr);
    EXPECT_EQ (manager->getRegisterPanel(), nullptr);
    pumpPendingMessages();
    manager->showRegisterModal ([this] { ++ran; }); // nothing left to show
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (ran, 0);
}

// Without a window to make the panel, the user is told to register instead.
TEST_F (RegistrationTest, WithoutAPanelTheUserIsToldToRegister)
{
    makeManager ("account-newcomer");
    // Has to follow makeManager, which installs the fake panel's factory, and precede the sign-in
    // that would use it.
    manager->setRegistrationPanels ({});
    manager->ensureUserIsLogged (
        page, [this] { ++ran; }, true);
    ASSERT_TRUE (waitForJobs());
    EXPECT_EQ (manager->getRegisterAlert(), nullptr);
    const auto shown = alerts.messages();
    ASSERT_FALSE (shown.empty());
    EXPECT_EQ (shown.back(), std::string ("error: ") + Korvel::SwapnelManager::registerUserText);
    EXPECT_EQ (ran, 0);
}

} // namespace
