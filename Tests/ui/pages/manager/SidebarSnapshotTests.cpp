// The sidebar as pictures: each section open, the pack list in each filter mode with a
// favourite and a pack whose index is unread, and the picture for a pack, a traced amp and a
// pack without a picture.

#include "PageBackdrop.h"
#include "SidebarTestSupport.h"
#include "support/ui/Snapshot.h"
#include "ui/look/DesktopSeams.h"
#include "ui/pages/manager/EmptyListHint.h"

namespace SidebarTesting
{
namespace
{
using ManagerTesting::Backdrop;

class SidebarPictures : public SidebarTest
{
protected:
    SidebarPictures()
    {
        Korvel::setAnimationsFrozen (true);
        favourites().packNames.add ("Hotel");
        waitForPictures();
    }
    ~SidebarPictures() override { Korvel::setAnimationsFrozen (false); }

    void expectShot (const char* name, const char* theme, std::function<void (SidebarComponent&)> prepare,
                     std::initializer_list<float> scales = { 1.0f })
    {
        KorvelLookAndFeel::getInstance().setTheme (theme);
        // Each picture starts as a first opening would.
        using View = KorvelProfilerAudioProcessor::EditorView;
        processor.editorViewValues[View::sidebarSection] = -1;
        processor.editorViewValues[View::packFilterMode] = 0;
        processor.editorViewValues[View::selectedPack] = juce::String();
        SidebarComponent sidebar (processor, host, "Sidebar");
        sidebar.setSize (SidebarComponent::designWidth, SidebarComponent::designHeight);
        populate (sidebar.packList);
        prepare (sidebar);
        Backdrop backdrop (sidebar);
        Korvel::Testing::pumpPendingMessages();
        for (float scale : scales)
            EXPECT_TRUE (
                Korvel::Testing::matchesReference (backdrop, Korvel::Testing::SnapshotRequest { name, theme, scale }))
                << name << " " << theme << " " << scale;
    }
};
} // namespace

TEST_F (SidebarPictures, EachSectionOpen)
{
    struct Shot
    {
        const char* name;
        int section;
        int filter; // the pack list's filter id
    };
    const Shot shots[] = {
        { "sidebar-user-presets", SidebarComponent::userPresetsSection, 1 },
        { "sidebar-user-traces", SidebarComponent::userTracesSection, 1 },
        { "sidebar-packs-all", SidebarComponent::packsSection, 1 },
        { "sidebar-packs-amps", SidebarComponent::packsSection, 2 },
        { "sidebar-packs-artists", SidebarComponent::packsSection, 3 },
        { "sidebar-packs-favorites", SidebarComponent::packsSection, 4 },
        { "sidebar-settings", SidebarComponent::settingsSection, 1 },
    };
    for (const char* theme : { "Dark", "Light" })
        for (const auto& shot : shots)
            expectShot (shot.name, theme,
                        [&] (SidebarComponent& s)
                        {
                            s.packList.filterCombo.setSelectedId (shot.filter, juce::sendNotificationSync);
                            s.packList.selectPackRow (2); // a pack chosen: drawn in the accent
                            s.openSection (shot.section, false);
                        });
}

// The favourite's star and a hovered row's star lie inside their rows, over the highlight, at
// every window scale (the list laid out at the sidebar's width for that scale).
TEST_F (SidebarPictures, TheStarsSitInsideTheirRows)
{
    KorvelLookAndFeel::getInstance().setTheme ("Dark");
    for (float scale : { 0.75f, 1.0f, 1.25f })
    {
        const int width = juce::roundToInt (PackListComponent::designWidth * scale);
        PackListComponent list (processor, *library);
        list.setSize (width, juce::roundToInt (8.0f * 22.0f * scale));
        populate (list);
        Backdrop backdrop (list);
        Korvel::Testing::HeadlessWindow window (backdrop);
        ASSERT_EQ (list.getRowPackName (3), "Bravo");
        ASSERT_EQ (list.getRowPackName (4), "Hotel");
        auto* hovered = list.getRowComponent (3);
        ASSERT_NE (hovered, nullptr);
        window.move (window.root().getLocalPoint (hovered, hovered->getLocalBounds().getCentre().toFloat()));
        for (int row : { 3, 4 })
        {
            auto* item = list.getRowComponent (row);
            ASSERT_NE (item, nullptr);
            EXPECT_TRUE (item->favouriteButton.isVisible()) << scale << " " << row;
            EXPECT_TRUE (item->getLocalBounds().contains (item->favouriteButton.getBounds()))
                << scale << " " << row << " " << item->favouriteButton.getBounds().toString() << " in "
                << item->getLocalBounds().toString();
        }
        EXPECT_TRUE (Korvel::Testing::matchesReference (
            Korvel::Testing::renderSnapshot (backdrop, 1.0f),
            Korvel::Testing::SnapshotRequest { "pack-rows-starred", "Dark", scale }));
    }
}

// A search that keeps nothing says so in each list; without a search the empty user presets
// and user traces give their hints.
TEST_F (SidebarPictures, EmptyListsSayWhy)
{
    processor.getNeuralTraceManager().traceBanks.removeAllProgramBanks();
    for (const char* search : { "", "zzz" })
    {
        const juce::String typed (search);
        const auto expected = [&] (const char* hint)
        { return typed.isEmpty() ? juce::String (hint) : noMatchText (typed); };
        const std::pair<int, const char*> sections[] = { { SidebarComponent::packsSection, "packs" },
                                                         { SidebarComponent::userPresetsSection, "user-presets" },
                                                         { SidebarComponent::userTracesSection, "user-traces" } };
        for (const auto& [section, word] : sections)
        {
            if (typed.isEmpty() && section == SidebarComponent::packsSection)
                continue; // the library has packs
            const auto name = juce::String ("sidebar-") + (typed.isEmpty() ? "empty-" : "no-match-") + word;
            expectShot (name.toRawUTF8(), "Dark",
                        [&] (SidebarComponent& s)
                        {
                            s.searchField.setText (typed, true);
                            Korvel::Testing::pumpPendingMessages(); // the change message is posted
                            if (s.getOpenSection() != section)
                                s.openSection (section, false);
                            EXPECT_EQ (s.userPresetsManager.getEmptyTreeText(),
                                       expected (UserPresetsManagerComponent::emptyHint));
                            EXPECT_EQ (s.tracesManager.getEmptyTreeText(),
                                       expected (TracesManagerComponent::emptyHint));
                            EXPECT_EQ (s.packList.getNumRows() == 0, typed.isNotEmpty());
                        });
        }
    }
}

TEST_F (SidebarPictures, NothingOpenAtEveryScale)
{
    expectShot ("sidebar-spacer", "Dark", [] (SidebarComponent&) {}, { 0.75f, 1.0f, 1.25f });
    expectShot ("sidebar-spacer", "Light", [] (SidebarComponent&) {});
}

TEST_F (SidebarPictures, ThePictureOfAPackATracedAmpAndAPackWithoutOne)
{
    struct Shot
    {
        const char* name;
        const char* ampType;
        const char* pack;
    };
    const Shot shots[] = { { "sidebar-picture-pack", "KorvelAmp", "Bravo" },
                           { "sidebar-picture-traced-amp", "TracerAmp", "Bravo" },
                           { "sidebar-picture-none", "KorvelAmp", "Mike" } };
    for (const char* theme : { "Dark", "Light" })
        for (const auto& shot : shots)
        {
            ASSERT_TRUE (processor.setMetadataValue ("AmpType", Tavrin::String (shot.ampType)).wasOk());
            ASSERT_TRUE (processor.setMetadataValue ("ProfilePack", Tavrin::String (shot.pack)).wasOk());
            expectShot (shot.name, theme, [] (SidebarComponent&) {});
        }
}

} // namespace SidebarTesting
