#pragma once

#include "SharingTestDoubles.h"
#include "sharing/SwapnelManager.h"
#include "sharing/SwapnelTokenStore.h"
#include "standin/StandinFixture.h"

#include "core/io/File.h"

namespace KorvelTest
{

// The stand-in, a user folder of its own (the session file lives there), the plug-in's binding
// over a trace manager, an account and a manager whose routes reach the stand-in.
class SharingServiceTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        (void)SwapnelTokenStore::getInstance().clear();
    }
    void TearDown() override
    {
        manager.reset();
        pumpUntil ([] { return false; }, 20); // results posted to no manager are dropped
        (void)SwapnelTokenStore::getInstance().clear();
        StandinFixture::TearDown();
    }

    void makeManager (const juce::String& accountToken, bool account = true, const juce::String& refreshFailure = {})
    {
        session = std::make_unique<FakeAccountSession> (account, refreshFailure, accountToken);
        manager = std::make_unique<SwapnelManager> (
            std::make_unique<TestBinding> (binding, juce::String (service->baseUrl()), *session));
        manager->setAlerts (alerts);
    }
    bool waitForJobs()
    {
        return pumpUntil ([this] { return manager->getNumPendingJobs() == 0; });
    }
    std::vector<KorvelStandin::LoggedRequest> requestsTo (const std::string& path) const
    {
        std::vector<KorvelStandin::LoggedRequest> out;
        for (auto& r : service->requests())
            if (r.path == path)
                out.push_back (r);
        return out;
    }
    static std::string headerOf (const KorvelStandin::LoggedRequest& r, const std::string& name)
    {
        for (const auto& [n, v] : r.headers)
            if (toLower (n) == toLower (name))
                return v;
        return "(none)";
    }
    static std::string toLower (std::string s)
    {
        for (auto& c : s)
            c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
        return s;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    Tavrin::NeuralTraceManager traces { "", "", "zelvtrc", {}, {}, nullptr };
    KorvelSwapnelImpl binding { traces };
    RecordingAlerts alerts;
    std::unique_ptr<FakeAccountSession> session;
    std::unique_ptr<SwapnelManager> manager;
    juce::Component page;
};

} // namespace KorvelTest
