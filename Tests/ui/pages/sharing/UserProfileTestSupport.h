#pragma once

// The profile views against the stand-in service on loopback: a sharing manager whose routes
// reach it with "korvel_demo" signed in, the real sharing page, and a headless window the
// views sit in. The stand-in's seed holds "dozen" (12 followers), "crowd" (50, and a picture
// of 4000 x 3000), "quiet_one" (none) and followers whose pictures are PNG, JPEG, GIF,
// truncated, missing (404) or none.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sharing/SharingServiceFixture.h"
#include "support/MessagePump.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/SeamRecorder.h"
#include "ui/look/AlertManager.h"
#include "ui/pages/sharing/SwapnelMainComponent.h"
#include "ui/pages/sharing/UserProfilePictureCache.h"

namespace ProfileTesting
{

class ProfileTest : public KorvelTest::SharingServiceTest
{
protected:
    void SetUp() override
    {
        SharingServiceTest::SetUp();
        signInAs ("korvel_demo");
        makeManager ("account-korvel_demo");
        seams.setShowing (true);
        mainPage = std::make_unique<Korvel::SwapnelMainComponent> (
            *manager, [] {}, "Swapnel");
        frame.setSize (1200, 843);
        window = std::make_unique<Korvel::Testing::HeadlessWindow> (frame);
        // Every test starts without cached pictures.
        Korvel::UserProfilePictureCache::getFolder().deleteRecursively();
    }
    void TearDown() override
    {
        Korvel::AlertManager::closeAlertsIn (window->root());
        Korvel::Testing::pumpPendingMessages();
        mainPage.reset();
        settle();
        window.reset();
        SharingServiceTest::TearDown();
    }

    // Lets the picture workers and the posted results finish.
    static void settle()
    {
        for (int i = 0; i < 50 && ! Korvel::UserProfilePictureCache::waitUntilIdle (0); ++i)
            Korvel::Testing::pumpMessages (20);
        EXPECT_TRUE (Korvel::UserProfilePictureCache::waitUntilIdle (20000));
        Korvel::Testing::pumpPendingMessages();
    }

    // A seeded user's record as the service sends it to korvel_demo.
    Korvel::SwapnelUserInfo record (const std::string& name)
    {
        Korvel::SwapnelClient::ItemsRequest request;
        request.userName = juce::String::fromUTF8 (name.c_str());
        Korvel::SwapnelClient::ItemsResponse response;
        EXPECT_TRUE (client->listItems (request, response).wasOk()) << name;
        return response.userInfo != nullptr ? *response.userInfo : Korvel::SwapnelUserInfo {};
    }
    std::vector<Korvel::SwapnelUserInfo> followersOf (const std::string& name)
    {
        juce::var reply;
        const auto url =
            Korvel::SwapnelClient::childUrl (client->getConfig().followersUrl, juce::String::fromUTF8 (name.c_str()));
        EXPECT_TRUE (client->performRequest (*url, Korvel::SwapnelClient::requestOptions ("GET"), &reply).wasOk());
        Korvel::SwapnelClient::UserListResponse list;
        EXPECT_TRUE (Korvel::SwapnelClient::parseUserInfoList (reply, list).wasOk());
        return { list.users.begin(), list.users.end() };
    }

    // The shown alerts inside the window, oldest first.
    std::vector<juce::AlertWindow*> alerts() { return alertsIn (window->root()); }
    static std::vector<juce::AlertWindow*> alertsIn (juce::Component& root)
    {
        std::vector<juce::AlertWindow*> found;
        for (auto* child : root.getChildren())
        {
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (child); alert != nullptr && alert->isVisible())
                found.push_back (alert);
            for (auto* inner : alertsIn (*child))
                found.push_back (inner);
        }
        return found;
    }
    juce::AlertWindow* alertTitled (const juce::String& title)
    {
        for (auto* a : alerts())
            if (a->getName() == title)
                return a;
        return nullptr;
    }
    // An alert's message: JUCE keeps it in the alert's description after its title.
    static juce::String messageOf (juce::AlertWindow& alert)
    {
        return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
    }
    static juce::TextButton* buttonOf (juce::AlertWindow& alert, const juce::String& text)
    {
        for (auto* child : alert.getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
                return b;
        return nullptr;
    }
    bool waitForAlert (const juce::String& title, int timeoutMs = 15000)
    {
        return Korvel::Testing::pumpMessagesUntil ([&] { return alertTitled (title) != nullptr; }, timeoutMs);
    }
    // Requests the stand-in saw, as "METHOD target".
    std::vector<std::string> requestLines (const std::string& prefix = "/v1/") const
    {
        std::vector<std::string> lines;
        for (const auto& r : service->requests())
            if (r.path.rfind (prefix, 0) == 0)
                lines.push_back (r.method + " " + r.target);
        return lines;
    }
    int requestsTo (const std::string& prefix) const { return (int)requestLines (prefix).size(); }

    // A click in the middle of a component inside the window.
    void click (juce::Component& c)
    {
        window->click (window->root().getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
    }

    Korvel::Testing::BuiltResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    Korvel::Testing::SeamRecorder seams;
    std::unique_ptr<Korvel::SwapnelMainComponent> mainPage;
    juce::Component frame;
    std::unique_ptr<Korvel::Testing::HeadlessWindow> window;
};

} // namespace ProfileTesting
