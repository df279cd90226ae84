// Hostile replies against every path that reads one: the update check, the registration, a
// list of items, a refused request and a downloaded item. Each path runs its table in a child
// process capped in memory and time, so a reply that crashes or bloats a reader fails that
// path's test instead of taking the test binary down.

#include "RegistrationFixture.h"

#include "sharing/PluginVersionChecker.h"
#include "sharing/SwapnelReply.h"
#include "support/LimitedProcess.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace KorvelTest;
using Kind = KorvelStandin::Fault::Kind;
using Korvel::PluginVersionChecker;

struct Hostile
{
    const char* name;
    std::string text; // the body is this text repeated
    std::size_t repeat;
    bool tooLarge; // past the service's cap, refused before it is read
};

constexpr const char honestText[] = "{\"detail\":\"Name taken.\",\"version\":\"2.1.0\"}";

// What every path meets. JUCE's parser, which recurses once per level, overflows a thread's
// stack somewhere between 20,000 and 100,000 levels.
const std::vector<Hostile>& hostileReplies()
{
    static const std::vector<Hostile> replies {
        { "arrays nested 100,000 deep", "[", 100000, false },
        { "2 MB of [", "[", std::size_t (2) << 20, false },
        { "objects nested 100,000 deep", "{\"detail\":", 100000, false },
        // JUCE reads the first object and ignores the rest: only the cap refuses this one.
        { "an honest reply repeated past the cap", honestText,
          static_cast<std::size_t> (SwapnelReply::maxBytes) / (sizeof (honestText) - 1) + 1, true },
        { "not JSON", "<html><body>Bad Gateway</body></html>", 1, false },
        { "an array", "[{\"detail\":\"Name taken.\",\"version\":\"2.1.0\"}]", 1, false },
        { "truncated", "{\"detail\":\"Name taken.\",\"version\":\"2.1.0\"", 1, false },
        { "invalid UTF-8", "{\"detail\":\"\xff\xfe\",\"version\":\"2.1.0\xff\"}", 1, false },
    };
    return replies;
}
// An honest answer on the same path, so a path that never reached the reader cannot pass.
const Hostile honest { "honest", honestText, 1, false };

KorvelStandin::Fault replyOn (const std::string& method, const std::string& path, int status, const Hostile& h)
{
    KorvelStandin::Fault f { method, path, Kind::body, status, h.text, 0, 1 };
    f.repeat = h.repeat;
    return f;
}

// Runs the honest reply and every hostile one through `outcome` in a child process with 1 GB
// above what the test holds and 120 s. The child writes each case and what came of it to its
// error output (shown when the test fails), so a crash names the case that caused it.
void expectEveryReplyRefusedInWords (const std::function<std::string (const Hostile&)>& outcome,
                                     const std::string& honestOutcome,
                                     const std::function<std::string (const Hostile&)>& expected)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto run = [&]
    {
        limitThisProcess (std::size_t (1) << 30, 120);
        int wrong = 0;
        const auto one = [&] (const Hostile& h, const std::string& want)
        {
            std::fprintf (stderr, "%s: ", h.name);
            std::fflush (stderr);
            const std::string got = outcome (h);
            std::fprintf (stderr, "\"%s\"%s\n", got.c_str(),
                          got == want ? "" : (" instead of \"" + want + "\"").c_str());
            wrong += got == want ? 0 : 1;
        };
        one (honest, honestOutcome);
        for (const auto& h : hostileReplies())
            one (h, expected (h));
        std::_Exit (wrong == 0 ? 0 : 1);
    };
    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}

std::string serviceText (const Hostile& h)
{
    return h.tooLarge ? SwapnelClient::replyTooLargeText : SwapnelClient::unexpectedResponseText;
}

class HostileReply : public SharingServiceTest
{
};

// Every failure of the check is the update view's "Connection Error"; the version must come
// from a whole, sane reply.
TEST_F (HostileReply, TheUpdateCheckSeesNoVersion)
{
    const juce::String address =
        PluginVersionChecker::checkAddress ("http://127.0.0.1:" + juce::String (service->versionPort()), "198");
    expectEveryReplyRefusedInWords (
        [&] (const Hostile& h)
        {
            service->addFault (replyOn ("GET", "/license_service/api/version/198", 200, h));
            const juce::String latest = PluginVersionChecker::fetchLatestVersion (address);
            return PluginVersionChecker::compareVersions ("2.0.1", latest) == PluginVersionChecker::ConnectionError
                       ? std::string ("Connection Error")
                       : latest.toStdString();
        },
        "2.1.0", [] (const Hostile&) { return std::string ("Connection Error"); });
}

// A request the service refuses: its "detail" or the client's own words.
TEST_F (HostileReply, ARefusedRequestSaysUnexpectedResponse)
{
    expectEveryReplyRefusedInWords (
        [&] (const Hostile& h)
        {
            service->addFault (replyOn ("GET", "/v1/user_info", 404, h));
            const auto result = client->performRequest (juce::URL (client->getConfig().userInfoUrl),
                                                        SwapnelClient::requestOptions ("GET"));
            return result.getErrorMessage().toStdString();
        },
        "Name taken.", serviceText);
}

// A 200 list reply that is no page of items.
TEST_F (HostileReply, AListOfItemsSaysInvalidResponse)
{
    expectEveryReplyRefusedInWords (
        [&] (const Hostile& h)
        {
            service->addFault (replyOn ("GET", "/v1/presets", 200, h));
            SwapnelClient::ItemsResponse response;
            return client->listItems ({}, response).getErrorMessage().toStdString();
        },
        SwapnelClient::invalidResponseText,
        [] (const Hostile& h)
        { return std::string (h.tooLarge ? SwapnelClient::replyTooLargeText : SwapnelClient::invalidResponseText); });
}

// A downloaded item is read only when it is a sane JSON text; it goes to no parser otherwise.
TEST_F (HostileReply, ADownloadedItemIsRefused)
{
    expectEveryReplyRefusedInWords (
        [&] (const Hostile& h)
        {
            std::string text;
            for (std::size_t i = 0; i < h.repeat; ++i)
                text += h.text;
            const juce::MemoryBlock bytes (text.data(), text.size());
            return binding.createProgramFromDownload (bytes, "entity_type_0") == nullptr ? std::string ("refused")
                                                                                         : std::string ("taken");
        },
        "taken", [] (const Hostile&) { return std::string ("refused"); });
}

// A name the service refuses with a 400: the alert shows its "detail" or the client's words.
using HostileRegistrationReply = RegistrationTest;

TEST_F (HostileRegistrationReply, TheAlertSaysUnexpectedResponse)
{
    expectEveryReplyRefusedInWords (
        [&] (const Hostile& h)
        {
            (void)SwapnelTokenStore::getInstance().clear();
            offerPanel();
            service->addFault (replyOn ("POST", "/v1/register", 400, h));
            if (! answer ("newcomer", juce::KeyPress::returnKey))
                return std::string ("<no outcome>");
            const auto shown = alerts.messages();
            if (manager->getRegisterAlert() != nullptr)
                manager->getRegisterAlert()->exitModalState (0);
            Korvel::Testing::pumpPendingMessages();
            return shown.size() == 1 ? shown.front() : "<" + std::to_string (shown.size()) + " alerts>";
        },
        "error: Name taken.", [] (const Hostile& h) { return "error: " + serviceText (h); });
}

} // namespace
