/*
 * Runs four requesting threads against one that keeps replacing and clearing the stored session,
 * then compares the token store with its file. Each request may meet a session or none, so two
 * outcomes are accepted: a reply with a user name, or the refusal for a missing session.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "SharingClientFixture.h"

using namespace KorvelTest;

using SwapnelConcurrency = SharingClientFixture;

// Requests on several threads while another replaces and ends the session: every request
// gets a whole answer, and the file always holds the session last stored.
TEST_F (SwapnelConcurrency, RequestsRunWhileTheSessionChanges)
{
    // Issued before any thread starts: 12 tokens, three for each of four users.
    std::vector<juce::String> tokens;
    for (const char* user : { "korvel_demo", "bassline", "tone_hunter", "jkowalski" })
        for (int i = 0; i < 3; ++i)
            tokens.emplace_back (service->issueToken (user));
    ASSERT_TRUE (Korvel::SwapnelClient::setToken (tokens[0]));

    std::atomic<bool> stop { false };
    std::atomic<int> answered { 0 };
    std::vector<std::string> unexpected;
    std::mutex unexpectedLock;
    auto requester = [&]
    {
        const juce::URL url (client->getConfig().userInfoUrl);
        for (int i = 0; i < 12; ++i)
        {
            juce::var reply;
            const auto result = client->performRequest (url, Korvel::SwapnelClient::requestOptions ("GET"), &reply);
            // Without a session the service refuses; with one it names its user.
            const auto text = result.getErrorMessage().toStdString();
            // A success must carry a name; a failure must be the missing-session refusal. Anything
            // else is collected under the lock, since four threads share the list.
            if (result.wasOk() ? reply["name"].toString().isEmpty() : text != "Not authenticated")
            {
                std::lock_guard<std::mutex> lock (unexpectedLock);
                unexpected.push_back (result.wasOk() ? "a reply without a name" : text);
            }
            ++answered;
        }
    };
    auto refresher = [&]
    {
        for (std::size_t i = 0; ! stop; ++i)
        {
            // Every fifth pass ends the session; the other passes store a token.
            if (i % 5 == 4)
                (void)Korvel::SwapnelTokenStore::getInstance().clear();
            else
                (void)Korvel::SwapnelClient::setToken (tokens[i % tokens.size()]);
            (void)Korvel::SwapnelTokenStore::getInstance().getSession();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    };

    std::thread refreshing (refresher);
    std::vector<std::thread> requesting;
    for (int t = 0; t < 4; ++t)
        requesting.emplace_back (requester);
    for (auto& t : requesting)
        t.join();
    // Set only after the requesters have finished, so the session keeps changing for as long as
    // they run.
    stop = true;
    refreshing.join();

    EXPECT_EQ (answered.load(), 48);
    EXPECT_TRUE (unexpected.empty()) << (unexpected.empty() ? std::string() : unexpected.front());

    const auto session = Korvel::SwapnelTokenStore::getInstance().getSession();
    const std::filesystem::path file (Korvel::SwapnelTokenStore::getSessionFile().getFullPathName().toRawUTF8());
    // Where the last pass stopped depends on timing, so both ends are valid: no session and no
    // file, or a file with exactly that token and a newline.
    if (session.isEmpty())
    {
        EXPECT_FALSE (std::filesystem::exists (file));
    }
    else
    {
        std::ifstream in (file);
        const std::string stored ((std::istreambuf_iterator<char> (in)), {});
        EXPECT_EQ (stored, session.token.toStdString() + "\n");
    }
}
