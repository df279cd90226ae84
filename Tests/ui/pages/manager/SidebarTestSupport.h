#pragma once

// The sidebar and its sections on a real processor over a small generated pack library:
// amp and artist packs, the core pack, one pack without an index and one without a picture.
// The window is a recorder of what the sidebar asks of it.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelProfilesManager.h"
#include "library/PluginGlobalSettings.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "support/GeneratedPacks.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include "support/ui/BuiltResources.h"
#include "support/ui/HeadlessGui.h"
#include "support/ui/HeadlessWindow.h"
#include "support/ui/SeamRecorder.h"
#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/manager/SidebarComponent.h"

namespace juce
{
inline void PrintTo (const StringArray& texts, std::ostream* os) { *os << "{" << texts.joinIntoString ("|") << "}"; }
} // namespace juce

namespace SidebarTesting
{
using namespace Korvel;
using Korvel::Testing::HeadlessWindow;

struct HostRecorder final : EditorPageHost
{
    int tracerShows = 0, sharingShows = 0, updateShows = 0;
    void showTracerView() override { ++tracerShows; }
    void showSharingPage() override { ++sharingShows; }
    void showSoftwareUpdateView() override { ++updateShows; }
};

// The pack names in library order; "Lima" has no index, "Mike" no readable picture.
inline const std::vector<std::pair<const char*, bool>>& packKinds()
{
    static const std::vector<std::pair<const char*, bool>> kinds = { { "Alpha", true },  { "Bravo", false },
                                                                     { "Hotel", false }, { "Korvel Pell Core", true },
                                                                     { "Lima", true },   { "Mike", false } };
    return kinds;
}

inline FavoritePackSettings& favourites()
{
    return *dynamic_cast<FavoritePackSettings*> (
        PluginGlobalSettings::getInstance().getSubSettings (PluginGlobalSettings::favoritePacks));
}

class SidebarTest : public ::testing::Test
{
protected:
    Korvel::Testing::BuiltResourcesLinked resources;
    Korvel::Testing::HeadlessGui gui;
    Korvel::Testing::SeamRecorder seams;
    KorvelTest::TemporaryFolder folder { "sidebar-packs" };
    std::unique_ptr<KorvelProfilesManager> library;
    KorvelProfilerAudioProcessor processor;
    HostRecorder host;
    juce::String theme = KorvelLookAndFeel::getInstance().getTheme();

    SidebarTest()
    {
        seams.setShowing (true);
        favourites().packNames.clear();
        std::vector<KorvelTest::GeneratedPack> packs;
        for (const auto& [name, amp] : packKinds())
        {
            KorvelTest::GeneratedPack pack { name, 3 };
            pack.withIndex = juce::String (name) != "Lima";
            packs.push_back (pack);
        }
        KorvelTest::writeGeneratedPacks (folder.path().string(), packs);
        const juce::File root (folder.path().string());
        for (const auto& [name, amp] : packKinds())
            root.getChildFile (juce::String (name) + ".kvi")
                .replaceWithText (juce::String ("Artist of ") + name + (amp ? ";;amp" : ";;artist"));
        root.getChildFile ("Mike.kvp").replaceWithText ("not a picture");
        library = std::make_unique<KorvelProfilesManager> (folder.file(), 20001);
        library->startIndexesLoading();
        processor.setProfilesManager (library.get());
        EXPECT_TRUE (Korvel::Testing::pumpMessagesUntil ([this] { return library->getIndexesState() >= 2; }, 5000));
    }

    // Every pack's picture as the window has it once the library's thread decoded what it asked for.
    void waitForPictures()
    {
        EXPECT_TRUE (Korvel::Testing::pumpMessagesUntil (
            [this]
            {
                bool settled = true;
                for (int i = 0; i < library->getNumPacks(); ++i)
                {
                    library->requestPicture (i);
                    settled =
                        settled && library->getReference (i).pictureState.load() >= KorvelProfilesManager::pictureRead;
                }
                return settled;
            },
            5000));
    }

    ~SidebarTest() override
    {
        KorvelLookAndFeel::getInstance().setTheme (theme);
        favourites().packNames.clear();
        processor.setProfilesManager (nullptr);
    }

    static juce::StringArray rowNames (PackListComponent& list)
    {
        juce::StringArray names;
        for (int row = 0; row < list.getNumRows(); ++row)
            names.add (list.getRowPackName (row));
        return names;
    }

    // The list populated by its first slow tick.
    static void populate (PackListComponent& list)
    {
        list.onSlowTimerTick();
        ASSERT_TRUE (list.isPopulated);
    }
};

} // namespace SidebarTesting
