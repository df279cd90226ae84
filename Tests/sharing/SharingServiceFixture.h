#pragma once

#include "SharingTestDoubles.h"
#include "sharing/SwapnelManager.h"
#include "sharing/SwapnelTokenStore.h"
#include "sharing/service/SharingClientFixture.h"
#include "support/ui/HeadlessGui.h"

namespace KorvelTest
{

// The stand-in with no session held, the plug-in's binding over a trace manager, an account and
// a manager whose routes reach the stand-in.
class SharingServiceTest : public SharingClientFixture
{
protected:
    void TearDown() override
    {
        manager.reset();
        pumpUntil ([] { return false; }, 20); // results posted to no manager are dropped
        SharingClientFixture::TearDown();
    }

    void makeManager (const juce::String& accountToken, bool account = true, const juce::String& refreshFailure = {})
    {
        session = std::make_unique<FakeAccountSession> (account, refreshFailure, accountToken);
        manager = std::make_unique<Korvel::SwapnelManager> (
            std::make_unique<TestBinding> (binding, juce::String (service->baseUrl()), *session));
        manager->setAlerts (alerts);
        manager->setRegistrationPanels (&FakeRegistrationPanel::make);
    }
    bool waitForJobs()
    {
        return pumpUntil ([this] { return manager->getNumPendingJobs() == 0; });
    }
    // Answers to requests of that method and path come after a delay.
    void delay (const std::string& method, const std::string& path, int ms)
    {
        auto slow = fault (method, path, KorvelStandin::Fault::Kind::none);
        slow.delayMs = ms;
        service->addFault (slow);
    }

    // The registration panel is a real alert, laid out on a screen.
    Korvel::Testing::HeadlessGui juceInit;
    Tavrin::NeuralTraceManager traces { "", "", "zelvtrc", {}, {}, nullptr };
    Korvel::KorvelSwapnelImpl binding { traces };
    RecordingAlerts alerts;
    std::unique_ptr<FakeAccountSession> session;
    std::unique_ptr<Korvel::SwapnelManager> manager;
    juce::Component page;
};

} // namespace KorvelTest
