#pragma once

// The sharing page in the real editor on a real processor, headless, against the stand-in
// service on loopback with its seeded data (70 items, six users), signed in as the demo user.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StandinService.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "sharing/SwapnelManager.h"
#include "sharing/SwapnelTokenStore.h"
#include "sharing/service/SharingClientFixture.h"
#include "support/MessagePump.h"
#include "ui/pages/sharing/UserProfilePictureCache.h"
#include "support/TemporaryFolder.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/SeamRecorder.h"
#include "ui/editor/KorvelProfilerAudioProcessorEditor.h"
#include "ui/look/AlertManager.h"
#include "ui/pages/sharing/SwapnelMainComponent.h"

namespace SharingTesting
{
using Korvel::ItemListViewerWithNav;
using Korvel::SinglePageItemViewer;
using Korvel::SwapnelItem;
using Korvel::SwapnelMainComponent;

inline constexpr const char* signedInUser = "korvel_demo";

// The binary's one stand-in: the client's address is read once per process, so a fresh
// store comes up on the same port.
struct StandinOnLoopback
{
    static StandinOnLoopback& get();
    void restart();
    std::unique_ptr<KorvelTest::TemporaryFolder> store;
    std::unique_ptr<KorvelStandin::StandinService> service;
};

class SharingPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StandinOnLoopback::get().restart();
        (void)Korvel::SwapnelTokenStore::getInstance().clear();
        processor = std::make_unique<Korvel::KorvelProfilerAudioProcessor>();
        Korvel::KorvelProfilerAudioProcessorEditor::installAsProcessorEditor();
        seams.setShowing (true);
        editor.reset (dynamic_cast<Korvel::KorvelProfilerAudioProcessorEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<Korvel::Testing::HeadlessWindow> (*editor);
    }
    void TearDown() override
    {
        Korvel::AlertManager::closeAlertsIn (window->root());
        waitIdle();
        window.reset();
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
        Korvel::Testing::pumpPendingMessages();
        (void)Korvel::SwapnelTokenStore::getInstance().clear();
    }

    KorvelStandin::StandinService& service() { return *StandinOnLoopback::get().service; }
    Korvel::SwapnelManager& manager() { return processor->getSwapnelManager(); }
    SwapnelMainComponent& page() { return editor->getSharingPanel(); }
    ItemListViewerWithNav& list() { return page().itemList; }

    void signIn()
    {
        ASSERT_TRUE (Korvel::SwapnelClient::setToken (juce::String (service().issueToken (signedInUser))));
    }

    // Every job and what it posted, delivered.
    bool waitIdle (int ms = 10000)
    {
        Korvel::Testing::pumpPendingMessages(); // what the last step posted may start a job
        // Profile pictures come from workers of their own.
        const bool idle = Korvel::Testing::pumpMessagesUntil (
            [this]
            {
                return manager().getNumPendingJobs() == 0 && Korvel::UserProfilePictureCache::getNumPending() == 0
                       && (editor == nullptr || ! list().isBuildingCards());
            },
            ms);
        Korvel::Testing::pumpPendingMessages();
        return idle;
    }
    // Signed in, the page shown and its first page in.
    void openPage()
    {
        signIn();
        service().clearRequests();
        page().setVisible (true);
        ASSERT_TRUE (waitIdle());
    }

    // The stand-in's log for a method and path, in order.
    std::vector<KorvelStandin::LoggedRequest> requestsTo (const std::string& method, const std::string& path)
    {
        std::vector<KorvelStandin::LoggedRequest> out;
        for (auto& r : service().requests())
            if (r.path == path && r.method == method)
                out.push_back (r);
        return out;
    }
    static std::string queryOf (const KorvelStandin::LoggedRequest& r)
    {
        std::string q;
        for (const auto& [key, value] : r.query)
            q += (q.empty() ? "" : "&") + key + "=" + value;
        return q;
    }
    std::vector<std::string> listQueries()
    {
        std::vector<std::string> out;
        for (const auto& r : requestsTo ("GET", "/v1/presets"))
            out.push_back (queryOf (r));
        return out;
    }
    static std::string headerOf (const KorvelStandin::LoggedRequest& request, const std::string& name)
    {
        return KorvelTest::loggedHeader (request, name);
    }
    void addFault (const std::string& method, const std::string& path, KorvelStandin::Fault::Kind kind,
                   int status = 500, const std::string& detail = {}, int times = -1, int delayMs = 0)
    {
        service().addFault ({ method, path, kind, status, detail, delayMs, times });
    }

    static juce::AlertWindow* modalAlert()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }
    // The shown alert as "Title. message" (JUCE's own accessible text), or "none".
    static std::string alertText()
    {
        auto* alert = modalAlert();
        return alert == nullptr ? "none" : alert->getDescription().toStdString();
    }
    static void press (int key)
    {
        if (auto* alert = modalAlert())
            static_cast<juce::Component&> (*alert).keyPressed (juce::KeyPress (key));
        Korvel::Testing::pumpPendingMessages();
    }

    SinglePageItemViewer& pageAt (int index) { return *list().pages.at ((size_t)index); }
    SwapnelItem& card (int pageIndex, int index) { return *pageAt (pageIndex).items.at ((size_t)index); }
    // The first card of page 1 that passes the test.
    template <typename Test>
    SwapnelItem* findCard (Test&& test)
    {
        for (auto& page : list().pages)
            for (auto& c : page->items)
                if (test (*c))
                    return c.get();
        return nullptr;
    }

    Korvel::Testing::BuiltResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    Korvel::Testing::SeamRecorder seams;
    std::unique_ptr<Korvel::KorvelProfilerAudioProcessor> processor;
    std::unique_ptr<Korvel::KorvelProfilerAudioProcessorEditor> editor;
    std::unique_ptr<Korvel::Testing::HeadlessWindow> window;
};

} // namespace SharingTesting
