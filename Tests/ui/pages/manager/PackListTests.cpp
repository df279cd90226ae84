// The pack list: which rows a mode and a search keep, choosing rows, the type-ahead, the stars
// and what the list keeps while the window is closed.

#include "SidebarTestSupport.h"

namespace SidebarTesting
{
namespace
{
using View = KorvelProfilerAudioProcessor::EditorView;

} // namespace

class PackListTest : public SidebarTest
{
protected:
    std::vector<std::pair<juce::String, bool>> selections;

    std::unique_ptr<PackListComponent> makeList (int width = 182)
    {
        auto list = std::make_unique<PackListComponent> (processor, *library);
        list->setSize (width, width * PackListComponent::designHeight / PackListComponent::designWidth);
        list->onPackSelected = [this] (const juce::String& name, bool show) { selections.emplace_back (name, show); };
        populate (*list);
        return list;
    }
};

TEST_F (PackListTest, ModesAndSearchKeepTheirPacksWithAllPacksFirstOnlyWhenNothingFilters)
{
    favourites().packNames.add ("Hotel");
    favourites().packNames.add ("Alpha");
    struct Case
    {
        int mode;
        const char* search;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { 0, "", { "All packs", "Korvel Pell Core", "Alpha", "Bravo", "Hotel", "Lima", "Mike" } },
        { 1, "", { "Korvel Pell Core", "Alpha", "Lima" } },
        { 2, "", { "Bravo", "Hotel", "Mike" } },
        { 3, "", { "Alpha", "Hotel" } },
        { 0, "of bravo", { "Bravo" } }, // the artist's name alone keeps it
        { 0, "LI", { "Lima" } },
        { 1, "m", { "Lima" } }, // "Mike" matches but is no amp pack
        { 3, "xyz", {} },
    };
    auto list = makeList();
    for (const auto& c : cases)
    {
        list->filterCombo.setSelectedId (c.mode + 1, juce::dontSendNotification);
        list->searchText = c.search;
        list->comboBoxChanged (&list->filterCombo);
        EXPECT_EQ (rowNames (*list).joinIntoString ("|"), c.expected.joinIntoString ("|"))
            << c.mode << " '" << c.search << "'";
        EXPECT_EQ (list->rows->getNumChildElements(), c.expected.size());
    }
}

TEST_F (PackListTest, ChoosingARowLoadsItsPackAndAllPacksLoadsNothing)
{
    auto list = makeList();
    HeadlessWindow window (*list);
    const int rowHeight = list->packListBox.getRowHeight();

    // Return with no row selected acts on the first row.
    list->packListBox.deselectAllRows();
    list->returnKeyPressed (list->packListBox.getLastRowSelected());
    ASSERT_EQ (selections.size(), 2u); // the restore, then the row action
    EXPECT_EQ (selections.back(), std::make_pair (juce::String ("All packs"), true));
    for (int i = 0; i < library->getNumPacks(); ++i)
        EXPECT_EQ (library->getReference (i).loadingState.load(), KorvelProfilesManager::notLoaded);

    // The library lists the core pack first.
    window.click ({ 40.0f, 22.0f + 3.5f * (float)rowHeight });
    EXPECT_EQ (selections.back(), std::make_pair (juce::String ("Bravo"), true));
    EXPECT_EQ (list->selectedPack, "Bravo");
    EXPECT_EQ (list->packListBox.getSelectedRow(), 3);
    EXPECT_TRUE (Korvel::Testing::pumpMessagesUntil (
        [&] { return library->getReference (2).loadingState.load() == KorvelProfilesManager::loaded; }, 5000));

    // A rebuild keeps the choice selected.
    list->searchText = "a";
    list->rebuildList();
    EXPECT_EQ (list->getRowPackName (list->packListBox.getSelectedRow()), "Bravo");
}

TEST_F (PackListTest, TypeAheadTakesTheNextLetterWithAPackAndNeverTheCorePack)
{
    auto list = makeList();
    struct Case
    {
        juce::juce_wchar typed;
        const char* selected; // nullptr: the selection stays
    };
    const Case cases[] = { { 'a', "Alpha" }, { 'g', "Hotel" }, { 'K', "Lima" }, { 'z', nullptr }, { '~', nullptr } };
    for (const auto& c : cases)
    {
        list->packListBox.selectRow (0);
        EXPECT_TRUE (list->keyPressed (juce::KeyPress (c.typed, {}, c.typed), list.get())) << (char)c.typed;
        EXPECT_EQ (list->getRowPackName (list->packListBox.getSelectedRow()), c.selected ? c.selected : "All packs")
            << (char)c.typed;
    }
    EXPECT_FALSE (list->keyPressed (juce::KeyPress (' ', {}, ' '), list.get()));
    EXPECT_FALSE (list->keyPressed (juce::KeyPress (juce::KeyPress::F1Key), list.get()));
    // The type-ahead runs no row action.
    EXPECT_EQ (selections.size(), 1u);
}

TEST_F (PackListTest, StarsToggleFavouritesOnceAndUntickingInFavoritesRemovesTheRow)
{
    auto list = makeList();
    HeadlessWindow window (*list);
    const int rowHeight = list->packListBox.getRowHeight();
    const auto starOf = [&] (int row)
    {
        auto* item = list->getRowComponent (row);
        return item->favouriteButton.getBounds().getCentre().toFloat()
               + juce::Point<float> (0.0f, 22.0f + (float)(row * rowHeight));
    };

    // Hovering a row shows its star; moving on hides it again.
    window.move ({ 40.0f, 22.0f + 1.5f * (float)rowHeight });
    EXPECT_TRUE (list->getRowComponent (1)->favouriteButton.isVisible());
    window.move ({ 40.0f, 22.0f + 2.5f * (float)rowHeight });
    EXPECT_FALSE (list->getRowComponent (1)->favouriteButton.isVisible());
    // Leaving the list clears the hover at the next slow tick.
    window.move ({ 40.0f, 5.0f });
    list->onSlowTimerTick();
    EXPECT_EQ (list->hoveredRow, -1);
    EXPECT_FALSE (list->getRowComponent (2)->isHovered);

    auto* row = list->getRowComponent (3);
    ASSERT_EQ (row->getPackName(), "Bravo");
    window.move (starOf (3));
    window.click (starOf (3));
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (list->getRowComponent (3), row); // updated in place, never remade under the click
    EXPECT_TRUE (PackListComponent::isFavouritePack ("Bravo"));
    EXPECT_TRUE (list->setFavourite ("Bravo", true).wasOk());
    EXPECT_EQ (favourites().packNames.size(), 1);
    const auto saved = juce::JSON::parse (Tavrin::juce_ext::toJuce (PluginGlobalSettings::getInstance().getFile()));
    EXPECT_EQ (saved.getProperty ("Favorite Packs", {}).size(), 1);
    // The click chose no pack.
    EXPECT_EQ (selections.size(), 1u);

    list->filterCombo.setSelectedId (4, juce::sendNotificationSync);
    ASSERT_EQ (rowNames (*list), juce::StringArray ("Bravo"));
    window.move (starOf (0));
    window.click (starOf (0));
    EXPECT_FALSE (PackListComponent::isFavouritePack ("Bravo"));
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (list->getNumRows(), 0);
    EXPECT_TRUE (seams.boxes().empty());
}

TEST_F (PackListTest, AFailedFavouritesSaveIsShownAndTheChoiceStays)
{
    auto list = makeList();
    const juce::File settings (PluginGlobalSettings::getInstance().getFile().getFullPathName().toRawUTF8());
    const auto before = settings.loadFileAsString();
    ASSERT_TRUE (settings.deleteFile());
    ASSERT_TRUE (settings.createDirectory()); // nothing can be written there

    EXPECT_TRUE (list->setFavourite ("Alpha", true).failed());
    Korvel::Testing::pumpPendingMessages();
    ASSERT_EQ (seams.boxes().size(), 1u);
    EXPECT_EQ (seams.boxes()[0].options.getTitle(), "Error");
    EXPECT_EQ (seams.boxes()[0].options.getIconType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (PackListComponent::isFavouritePack ("Alpha"));

    // Nothing to save: no second box.
    EXPECT_TRUE (list->setFavourite ("Alpha", true).wasOk());
    EXPECT_EQ (seams.boxes().size(), 1u);

    ASSERT_TRUE (settings.deleteRecursively());
    ASSERT_TRUE (settings.replaceWithText (before));
}

TEST_F (PackListTest, TheFilterAndThePackOutliveTheWindowAndUnreadIndexesAreDimmed)
{
    processor.editorViewValues[View::selectedPack] = "Hotel";
    processor.editorViewValues[View::packFilterMode] = 2;
    {
        auto list = makeList (136);
        EXPECT_EQ (list->packListBox.getRowHeight(), 16);
        EXPECT_EQ (list->filterCombo.getSelectedId(), 3);
        EXPECT_EQ (rowNames (*list), juce::StringArray ("Bravo", "Hotel", "Mike"));
        EXPECT_EQ (list->getRowPackName (list->packListBox.getSelectedRow()), "Hotel");
        ASSERT_EQ (selections.size(), 1u);
        EXPECT_EQ (selections[0], std::make_pair (juce::String ("Hotel"), false));
        // Taken over: the stored pack is cleared until the list goes.
        EXPECT_EQ (processor.editorViewValues[View::selectedPack].toString(), "");
        list->filterCombo.setSelectedId (2, juce::sendNotificationSync);
        list->selectPackRow (2);
    }
    EXPECT_EQ ((int)processor.editorViewValues[View::packFilterMode], 1);
    EXPECT_EQ (processor.editorViewValues[View::selectedPack].toString(), "Lima");

    // With no stored pack, the loaded profile's pack is chosen.
    processor.editorViewValues[View::selectedPack] = juce::String();
    processor.editorViewValues[View::packFilterMode] = 0;
    ASSERT_TRUE (processor.setMetadataValue ("ProfilePack", Tavrin::String ("Mike")).wasOk());
    selections.clear();
    {
        auto list = makeList();
        EXPECT_EQ (list->getRowPackName (list->packListBox.getSelectedRow()), "Mike");
        ASSERT_EQ (selections.size(), 1u);
        EXPECT_EQ (selections[0], std::make_pair (juce::String ("Mike"), false));
    }

    // Lima's index was never read.
    for (int i = 0; i < library->getNumPacks(); ++i)
        EXPECT_EQ (library->getReference (i).indexState.load() == KorvelProfilesManager::indexRead,
                   library->getReference (i).name != Tavrin::String ("Lima"));
}

TEST_F (PackListTest, NoLibraryScanShowsTheLoadingAnimationAndNoRows)
{
    KorvelTest::TemporaryFolder empty { "no-packs" };
    KorvelProfilesManager none (Tavrin::File (Tavrin::String ((empty.path().string() + "/missing").c_str())), 20001);
    PackListComponent list (processor, none);
    list.setSize (182, 341);
    list.onSlowTimerTick();
    EXPECT_FALSE (list.isPopulated);
    EXPECT_TRUE (list.loadingAnimation.isVisible());
    EXPECT_EQ (list.getNumRows(), 0);
    EXPECT_TRUE (list.keyPressed (juce::KeyPress ('a', {}, 'a'), &list));
}

} // namespace SidebarTesting
