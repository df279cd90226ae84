/*
 * Writes packs to a temporary folder, scans them into a library, hands that library to a processor
 * and opens browsers over it. A test calls makeLibrary first, because the pack lookup reads the
 * library it creates. openBrowser then builds a browser on the shared processor and ticks it until
 * its view is ready. The row helpers turn what a browser shows into plain lists of texts that a
 * test can compare.
 */
#pragma once

// The browsers on a real processor over a generated pack library, headless, with the desktop
// seams answered by a recorder that says the window is showing.

#include <memory>

#include <gtest/gtest.h>

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelProfilesManager.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/GeneratedPacks.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/SeamRecorder.h"
#include "ui/pages/browsers/PresetBrowserComponent.h"
#include "ui/pages/browsers/PresetInfoComponent.h"

namespace BrowsersTesting
{
using namespace Korvel;
using Korvel::Testing::HeadlessWindow;
using Korvel::Testing::SeamRecorder;

// A null parent gives an empty list, and a row without the attribute still adds an empty text, so
// positions match row numbers.
inline juce::StringArray childTexts (const juce::XmlElement* rows, const juce::String& attribute)
{
    juce::StringArray texts;
    if (rows != nullptr)
        for (const auto* row : rows->getChildIterator())
            texts.add (row->getStringAttribute (attribute));
    return texts;
}

// Position i is row i of the shown data, so indexOf on the result serves as a row lookup.
inline juce::StringArray childTexts (const BrowserRows::Rows* rows, const juce::String& attribute)
{
    juce::StringArray texts;
    if (rows != nullptr)
        for (const auto* row : *rows)
            texts.add (row->getStringAttribute (attribute));
    return texts;
}

// Members are destroyed in reverse order: the processor first, then the library, then the folder
// its packs lie in.
class BrowsersTest : public ::testing::Test
{
protected:
    Korvel::Testing::BuiltResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    SeamRecorder seams;
    KorvelTest::TemporaryFolder folder { "browser-packs" };
    std::unique_ptr<KorvelProfilesManager> library;
    KorvelProfilerAudioProcessor processor;

    BrowsersTest() { seams.setShowing (true); }
    // Detaches the library while both objects still exist.
    ~BrowsersTest() override { processor.setProfilesManager (nullptr); }

    // Packs written, scanned and their indexes read.
    void makeLibrary (const std::vector<KorvelTest::GeneratedPack>& packs, int pluginVersion = 20001)
    {
        KorvelTest::writeGeneratedPacks (folder.path().string(), packs);
        library = std::make_unique<KorvelProfilesManager> (folder.file(), pluginVersion);
        processor.setProfilesManager (library.get());
        // On a timeout this returns from the helper only; the test itself goes on.
        ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil ([this] { return library->getIndexesState() >= 2; }, 5000));
    }

    int packIndex (const char* name) const
    {
        for (int i = 0; i < library->getNumPacks(); ++i)
            if (library->getReference (i).name == Tavrin::String (name))
                return i;
        return -1;
    }

    // Ticks until the view has settled (a list or a message).
    void settle (PresetBrowserComponent& browser)
    {
        // A timeout is recorded as a failure, but openBrowser still returns the browser.
        EXPECT_TRUE (Korvel::Testing::pumpMessagesUntil (
            [&]
            {
                browser.onSlowTimerTick();
                return browser.isViewReady();
            },
            5000));
    }

    std::unique_ptr<PresetBrowserComponent> openBrowser (PresetBrowserComponent::BrowserMode mode,
                                                         const char* pack = nullptr)
    {
        auto browser = std::make_unique<PresetBrowserComponent> (processor, mode);
        // Set before the first tick, so that settling already looks for this pack.
        if (pack != nullptr)
            browser->trackedPackName = pack;
        settle (*browser);
        return browser;
    }

    juce::String current (const char* key) { return processor.getMetadataValue (key).toString().toStdString(); }
};

} // namespace BrowsersTesting
