#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "RawClient.h"
#include "StandinService.h"
#include "support/TemporaryFolder.h"

namespace KorvelTest
{

// The stand-in on an OS-chosen loopback port over a temporary store, stopped at the end.
class StandinFixture : public ::testing::Test
{
protected:
    void SetUp() override { startService(); }
    void TearDown() override { service.reset(); }

    void startService (KorvelStandin::HttpServerOptions http = {})
    {
        KorvelStandin::StandinOptions options = baseOptions;
        options.store = store.path();
        options.versionPort = 0;
        options.http = http;
        service = std::make_unique<KorvelStandin::StandinService> (options);
        std::string error;
        ASSERT_TRUE (service->start (error)) << error;
    }

    int port() const { return service->port(); }

    RawReply get (const std::string& target, const std::string& token = {})
    {
        return request (port(), "GET", target, auth (token));
    }
    RawReply send (const std::string& method, const std::string& target, const std::string& token,
                   const std::string& body = {}, const std::string& contentType = "application/json")
    {
        auto headers = auth (token);
        if (! body.empty())
            headers.emplace_back ("Content-Type", contentType);
        return request (port(), method, target, headers, body);
    }
    static KorvelStandin::HeaderList auth (const std::string& token)
    {
        if (token.empty())
            return {};
        return { { "authorization", "Bearer " + token } };
    }
    // A service token for a seeded user, through the sign-in route.
    std::string signIn (const std::string& userName);

    KorvelStandin::StandinOptions baseOptions; // what startService changes besides the store and ports
    TemporaryFolder store { "korvel-standin" };
    std::unique_ptr<KorvelStandin::StandinService> service;
};

} // namespace KorvelTest
