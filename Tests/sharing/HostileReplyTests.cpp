// Hostile replies against every path that reads one: the update check, the registration, a
// list of items (on the caller's thread and on a pool's), a refused request and a downloaded
// item (given, and fetched from storage). Each path runs its table in a child process capped
// in memory and time, so a reply that crashes or bloats a reader fails that path's test
// instead of taking the test binary down.

#include "RegistrationFixture.h"

#include "sharing/PluginVersionChecker.h"
#include "sharing/SwapnelReply.h"
#include "support/LimitedProcess.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

#include <cstdio>
#include <cstring>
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

// Every path takes it: a refusal's detail, a version, a page of one item whose name holds a
// slash and characters of two, three and four bytes, up to U+10FFFF.
constexpr const char honestText[] = "{\"detail\":\"Name taken.\",\"version\":\"2.1.0\",\"items\":[{\"id\":\"a1\","
                                    "\"name\":\"Lead/Clean \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF\xEE\x80\x80"
                                    "\xF4\x8F\xBF\xBF\"}]}";

// The honest text with the first `ascii` spelt otherwise, as JUCE would still read it.
std::string honestWith (char ascii, const std::string& spelling)
{
    std::string text = honestText;
    return text.replace (text.find (ascii), 1, spelling);
}
// The two-byte overlong form of an ASCII byte, which JUCE decodes as that byte.
std::string overlong (char ascii)
{
    const auto c = static_cast<unsigned char> (ascii);
    return { static_cast<char> (0xC0 | (c >> 6)), static_cast<char> (0x80 | (c & 0x3F)) };
}
std::string repeated (const std::string& text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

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
          static_cast<std::size_t> (Korvel::SwapnelReply::maxBytes) / (sizeof (honestText) - 1) + 1, true },
        { "not JSON", "<html><body>Bad Gateway</body></html>", 1, false },
        { "an array", "[{\"detail\":\"Name taken.\",\"version\":\"2.1.0\"}]", 1, false },
        { "truncated", "{\"detail\":\"Name taken.\",\"version\":\"2.1.0\"", 1, false },
        { "invalid UTF-8", "{\"detail\":\"\xff\xfe\",\"version\":\"2.1.0\xff\"}", 1, false },
        // JUCE decodes overlong forms as the bytes they stand for, past every count of ours.
        { "overlong [ nested 100,000 deep", overlong ('['), 100000, false },
        { "objects nested 100,000 deep by an overlong colon", "{\"a\"" + overlong (':'), 100000, false },
        { "a string closed by an overlong quote, then deep", "[\"a" + overlong ('"') + "," + repeated ("[", 100000), 1,
          false },
        { "19 overlong digits", "[" + repeated (overlong ('9'), 19) + "]", 1, false },
        { "overlong [", honestWith ('[', overlong ('[')), 1, false },
        { "overlong {", honestWith ('{', overlong ('{')), 1, false },
        { "overlong quote", honestWith ('"', overlong ('"')), 1, false },
        { "overlong colon", honestWith (':', overlong (':')), 1, false },
        { "overlong comma", honestWith (',', overlong (',')), 1, false },
        { "overlong ]", honestWith (']', overlong (']')), 1, false },
        { "overlong }", honestWith ('}', overlong ('}')), 1, false },
        { "overlong slash in a name", honestWith ('/', overlong ('/')), 1, false },
        { "overlong digit", honestWith ('2', overlong ('2')), 1, false },
        { "three-byte overlong slash", honestWith ('/', "\xE0\x80\xAF"), 1, false },
        { "four-byte overlong slash", honestWith ('/', "\xF0\x80\x80\xAF"), 1, false },
        { "a surrogate in a name", honestWith ('/', "\xED\xA0\x80"), 1, false },
        { "past U+10FFFF", honestWith ('/', "\xF4\x90\x80\x80"), 1, false },
        { "F5 and up", honestWith ('/', "\xF5\x80\x80\x80"), 1, false },
        { "a sequence cut short by a quote", honestWith ('/', "\xE2\x82"), 1, false },
        { "a sequence cut short by the end", std::string (honestText) + "\xF0\x9F\x98", 1, false },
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
        KorvelTest::TemporaryFolder::exitChild (wrong == 0 ? 0 : 1);
    };
    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}

std::string serviceText (const Hostile& h)
{
    return h.tooLarge ? Korvel::SwapnelClient::replyTooLargeText : Korvel::SwapnelClient::unexpectedResponseText;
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
                                                        Korvel::SwapnelClient::requestOptions ("GET"));
            return result.getErrorMessage().toStdString();
        },
        "Name taken.", serviceText);
}

// A 200 list reply that is no page of items, read on the caller's thread and on a pool's, whose
// stack is smaller. The honest page's item keeps its name as sent.
TEST_F (HostileReply, AListOfItemsSaysInvalidResponse)
{
    const auto listed = [&] (const Hostile& h)
    {
        service->addFault (replyOn ("GET", "/v1/presets", 200, h));
        Korvel::SwapnelClient::ItemsResponse response;
        const auto result = client->listItems ({}, response);
        if (result.failed())
            return result.getErrorMessage().toStdString();
        return response.items.size() == 1 ? response.items[0].name : std::string ("<no item>");
    };
    const std::string honestName = std::strstr (honestText, "Lead/");
    const auto expected = [] (const Hostile& h)
    {
        return std::string (h.tooLarge ? Korvel::SwapnelClient::replyTooLargeText
                                       : Korvel::SwapnelClient::invalidResponseText);
    };
    expectEveryReplyRefusedInWords (listed, honestName.substr (0, honestName.find ('"')), expected);

    juce::ThreadPool pool (1);
    expectEveryReplyRefusedInWords (
        [&] (const Hostile& h)
        {
            std::string outcome = "<not run>";
            pool.addJob ([&] { outcome = listed (h); });
            while (pool.getNumJobs() > 0)
                juce::Thread::sleep (1);
            return outcome;
        },
        honestName.substr (0, honestName.find ('"')), expected);
}

// A downloaded item is read only when it is a sane JSON text; it goes to no parser otherwise.
KORVEL_SLOW ("HostileReply.ADownloadedItemIsRefused");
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

// The same item fetched from the service's storage first.
KORVEL_SLOW ("HostileReply.AnItemFromStorageIsRefused");
TEST_F (HostileReply, AnItemFromStorageIsRefused)
{
    const juce::String address = juce::String (service->baseUrl()) + "/storage/items/a1.ph";
    expectEveryReplyRefusedInWords (
        [&] (const Hostile& h)
        {
            service->addFault (replyOn ("GET", "/storage/items/a1.ph", 200, h));
            juce::MemoryBlock bytes;
            if (const auto got = client->getFromStorage (address, bytes); got.failed())
                return got.getErrorMessage().toStdString();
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
            (void)Korvel::SwapnelTokenStore::getInstance().clear();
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
