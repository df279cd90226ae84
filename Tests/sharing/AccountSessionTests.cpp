/*
 * Checks when DevelopmentAccountSession::fromSettings hands out a session and when it returns
 * null, for a missing settings file, a table of service URLs and a malformed token.
 */
#include "sharing/AccountSession.h"

#include "core/io/File.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

// The development session holds a fixed credential: it exists only for a service on this
// computer, and only when the settings name a token.
TEST (DevelopmentAccountSession, OnlyForALoopbackServiceWithAToken)
{
    KorvelTest::TemporaryFolder folder ("korvel-account");
    const Tavrin::File settings = folder.file ("Settings.json");
    EXPECT_EQ (Korvel::DevelopmentAccountSession::fromSettings (settings, "http://127.0.0.1:8080"), nullptr); // no file
    folder.write ("Settings.json", "{\"SwapnelDevelopmentAccountToken\": \" account-korvel_demo \"}");

    // The refused entries show that the host has to match as a whole: "127.0.0.1.evil.example"
    // begins with the loopback address but is another host. User info before the host and a
    // non-HTTP scheme are refused too.
    const std::pair<const char*, bool> services[] = {
        { "http://127.0.0.1:8080", true },
        { "http://localhost:9000/api", true },
        { "http://[::1]:8000", true },
        { "https://swapnel.invalid/api", false },
        { "http://127.0.0.1.evil.example", false },
        { "http://user@127.0.0.1:80", false },
        { "file:///tmp/x", false },
    };
    for (const auto& [url, allowed] : services)
    {
        const auto session = Korvel::DevelopmentAccountSession::fromSettings (settings, url);
        ASSERT_EQ (session != nullptr, allowed) << url;
        if (session != nullptr)
        {
            EXPECT_TRUE (session->hasAccount());
            EXPECT_TRUE (session->refreshCredentials().wasOk());
            EXPECT_EQ (session->getAccessToken(), "account-korvel_demo");
        }
    }
    // The file holds the JSON escape \n, so the parsed token has a line break in its middle, where
    // trimming the ends cannot remove it.
    folder.write ("Settings.json", "{\"SwapnelDevelopmentAccountToken\": \"a\\nb\"}");
    EXPECT_EQ (Korvel::DevelopmentAccountSession::fromSettings (settings, "http://127.0.0.1:8080"), nullptr);
}
