#pragma once

#include "SharingServiceFixture.h"

namespace KorvelTest
{

// The manager signed in with an account that has no user yet, its registration panel at hand.
class RegistrationTest : public SharingServiceTest
{
protected:
    // Signs in with an account that has no user yet, so the panel comes up over page.
    void offerPanel()
    {
        makeManager ("account-newcomer");
        manager->ensureUserIsLogged (
            page, [this] { ++ran; }, true);
        ASSERT_TRUE (waitForJobs());
        ASSERT_NE (manager->getRegisterAlert(), nullptr);
        ASSERT_EQ (juce::Component::getCurrentlyModalComponent(), manager->getRegisterAlert());
        alerts.shown.clear();
        service->clearRequests();
    }
    // Types the name and presses a key in the field; true once the outcome is in.
    bool answer (const juce::String& name, int key)
    {
        auto& editor = static_cast<FakeRegistrationPanel*> (manager->getRegisterPanel())->name;
        editor.setText (name, false);
        editor.keyPressed (juce::KeyPress (key));
        Korvel::Testing::pumpPendingMessages();
        return waitForJobs();
    }
    bool panelShown() const
    {
        return manager->getRegisterAlert() != nullptr
               && juce::Component::getCurrentlyModalComponent() == manager->getRegisterAlert();
    }

    int ran = 0;
};

} // namespace KorvelTest
