#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StandinFixture.h"
#include "sharing/SwapnelClient.h"
#include "sharing/SwapnelTokenStore.h"

namespace KorvelTest
{

// A header of a logged request, its name compared ignoring case; "<none>" when it was not sent.
inline std::string loggedHeader (const KorvelStandin::LoggedRequest& request, const std::string& name)
{
    for (const auto& [key, value] : request.headers)
        if (juce::String (key).equalsIgnoreCase (juce::String (name)))
            return value;
    return "<none>";
}

// The client against the stand-in on loopback, with no session held at the start. The user
// folders of the binary live in a temporary tree (TemporaryUserData).
class SharingClientFixture : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        ASSERT_TRUE (Korvel::SwapnelTokenStore::getInstance().clear().wasOk());
        client = std::make_unique<Korvel::SwapnelClient> (configFor (service->baseUrl()), juce::StringArray());
    }
    void TearDown() override
    {
        (void)Korvel::SwapnelTokenStore::getInstance().clear();
        StandinFixture::TearDown();
    }

    static Korvel::SwapnelClientConfig configFor (const std::string& base)
    {
        return Korvel::SwapnelClientConfig ("korvel", juce::String (base), "Zelv Korvel Pell", "2.0.1");
    }

    // Signs a seeded user in through the client's own token handling.
    void signInAs (const std::string& userName) { ASSERT_TRUE (Korvel::SwapnelClient::setToken (signIn (userName))); }

    juce::URL route (const juce::String& address) const { return juce::URL (address); }

    // The requests the stand-in saw for one path, in order.
    std::vector<KorvelStandin::LoggedRequest> requestsTo (const std::string& path) const
    {
        std::vector<KorvelStandin::LoggedRequest> out;
        for (auto& r : service->requests())
            if (r.path == path)
                out.push_back (r);
        return out;
    }

    static std::string headerOf (const KorvelStandin::LoggedRequest& request, const std::string& name)
    {
        return loggedHeader (request, name);
    }

    static KorvelStandin::Fault fault (std::string method, std::string path, KorvelStandin::Fault::Kind kind,
                                       int status = 0, std::string detail = {}, int times = -1)
    {
        return { std::move (method), std::move (path), kind, status, std::move (detail), 0, times };
    }

    std::unique_ptr<Korvel::SwapnelClient> client;
};

} // namespace KorvelTest
