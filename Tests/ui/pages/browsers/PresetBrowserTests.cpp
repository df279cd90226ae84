// The preset browser and the preset info bar on a real processor over generated packs: rows,
// view states, search and filters, sorting, keys, loading, layouts across windows.

#include "BrowsersTestSupport.h"

#include "processor/SharedNames.h"

namespace
{
using namespace BrowsersTesting;

const juce::String presetAttribute { "Preset" };

TEST (PresetBrowserRows, AttributeNamesAndAnAllPacksRowFromAnIndexRow)
{
    EXPECT_EQ (PresetBrowserComponent::getColumnAttributeName (11), "GainType");
    EXPECT_EQ (PresetBrowserComponent::getColumnAttributeName (12), "GainLevel");
    EXPECT_EQ (PresetBrowserComponent::getColumnAttributeName (14), "MyRating");
    EXPECT_EQ (PresetBrowserComponent::getColumnAttributeName (4), "Amplifier");
    // An id past the last named column gives an empty name.
    EXPECT_EQ (PresetBrowserComponent::getColumnAttributeName (15), "");

    Tavrin::Array<Tavrin::String> cells;
    // The cells come in the index's own order: the first is the preset, the third the artist, the
    // fourth the amplifier and the twelfth the gain level. They mix single quotes, double quotes,
    // no quotes and, in "Plexi, an opening quote that is never closed; all of them must read as
    // bare text.
    for (const char* cell : { "'Lead'", "Pack", "\"Korvel Pell\"", "\"Plexi", "4x12", "SM57", "Strat", "Bridge",
                              "Notes", "Guitar", "Lead", "7" })
        cells.add (cell);
    const auto row = PresetBrowserComponent::rowFromIndex (cells);
    EXPECT_EQ (row->getStringAttribute ("Preset"), "Lead");
    EXPECT_EQ (row->getStringAttribute ("Amplifier"), "Plexi");
    EXPECT_EQ (row->getStringAttribute ("Artist"), "Korvel Pell");
    EXPECT_EQ (row->getStringAttribute ("GainLevel"), "7");
    // A short row reads empty values past its end.
    EXPECT_EQ (row->getStringAttribute ("Stomp"), "");
    // The fallback is -1, so a result of 0 shows that the row really carries a rating of zero
    // rather than lacking the attribute.
    EXPECT_EQ (row->getIntAttribute ("MyRating", -1), 0);
}

TEST (PresetBrowserRows, SearchIgnoresCaseAndFiltersMatchWholeTokensExactly)
{
    juce::XmlElement table ("data");
    const char* rows[][2] = { { "warm TUBE", "OD808, Fuzz" }, { "tight", "" }, { "tube", "fuzz" } };
    for (const auto& r : rows)
    {
        auto* item = table.createNewChildElement ("item");
        item->setAttribute ("Notes", r[0]);
        item->setAttribute ("Stomp", r[1]);
    }
    const juce::StringArray attributes { "Notes", "Stomp" };
    // Runs one search together with one set of Stomp values and returns how many of the three rows
    // pass both.
    const auto count = [&] (const juce::String& search, const juce::StringArray& selected) {
        return (int)BrowserRows::filterRows (table, attributes, search, { { "Stomp", selected } }).size();
    };
    // Rows 0 and 2 hold the word in their notes, one in capitals and one in small letters.
    EXPECT_EQ (count ("tube", {}), 2);
    // Row 0 passes because "OD808, Fuzz" is split at the comma and one token equals Fuzz. Row 2
    // holds "fuzz", which differs in case and fails.
    EXPECT_EQ (count ({}, { "Fuzz" }), 1);
    // Values picked in one list are alternatives: row 0 passes through Fuzz and row 2 through
    // fuzz.
    EXPECT_EQ (count ({}, { "fuzz", "Fuzz" }), 2);
    // The search finds row 1, whose Stomp is empty, so the filter drops it; a row has to satisfy
    // both.
    EXPECT_EQ (count ("TIGHT", { "Fuzz" }), 0);
    // An empty search and an empty selection restrict nothing.
    EXPECT_EQ (count ({}, {}), 3);
    // Steps wrap at both ends: with three rows, forward from 2 lands on 0 and back from 0 lands on
    // 2.
    EXPECT_EQ (BrowserRows::stepRow (2, 3, true), 0);
    EXPECT_EQ (BrowserRows::stepRow (0, 3, false), 2);
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class PresetBrowserTest : public BrowsersTest
{
};

TEST_F (PresetBrowserTest, ViewStatesShowTheirTexts)
{
    makeLibrary ({ { "Fine", 3 }, { "Newer", 3, true, false, 911 } }, 1100);
    {
        auto browser = openBrowser (PresetBrowserComponent::singlePack, "Missing");
        EXPECT_TRUE (browser->messageLabel.isVisible());
        EXPECT_EQ (browser->messageLabel.getText(), PresetBrowserComponent::packErrorText());
        EXPECT_FALSE (browser->table.isVisible());
        EXPECT_TRUE (browser->closeButton.isVisible());
    }
    {
        // Built by hand because openBrowser would settle the view and hide the not-ready state
        // that follows the first tick.
        auto browser = std::make_unique<PresetBrowserComponent> (processor, PresetBrowserComponent::singlePack);
        browser->trackedPackName = "Newer";
        // Asked for on the first tick, loaded on the library's thread, shown once loaded.
        browser->onSlowTimerTick();
        EXPECT_FALSE (browser->isViewReady());
        settle (*browser);
        EXPECT_EQ (browser->messageLabel.getText(),
                   juce::String ("This Preset Pack needs an updated Korvel Pell version to be loaded.\nPlease update "
                                 "to the latest version and reload your project.\nIf the problem persists, contact "
                                 "the support."));
    }
    auto browser = openBrowser (PresetBrowserComponent::singlePack, "Fine");
    EXPECT_FALSE (browser->messageLabel.isVisible());
    EXPECT_TRUE (browser->table.isVisible());
    EXPECT_EQ (browser->getNumRows(), 3);
    EXPECT_EQ ((*browser->getShownData())[0]->getStringAttribute ("Artist"), "Artist of Fine");
}

TEST_F (PresetBrowserTest, AllPacksListsEveryReadIndexWithoutLoadingAPack)
{
    makeLibrary ({ { "Pack A", 4 }, { "Pack B", 3 }, { "Bad Index", 2, true, true }, { "No Index", 2, false } });
    auto browser = openBrowser (PresetBrowserComponent::allPacks);
    // Pack A gives four rows and Pack B three; the pack with the bad index and the one without an
    // index add none.
    EXPECT_EQ (browser->getNumRows(), 7);
    // contains compares whole strings, so names such as "Preset 0" do not count; only a row named
    // by the bare column title would.
    EXPECT_FALSE (childTexts (browser->getShownData(), presetAttribute).contains ("Preset"));
    // The rows must come from the indexes alone, so no pack may have reached the loaded state.
    for (int i = 0; i < library->getNumPacks(); ++i)
        EXPECT_NE (library->getReference (i).loadingState.load(), (int)KorvelProfilesManager::loaded);
    // Each row names its artist as the pack's own view does.
    const auto* first = (*browser->getShownData())[0];
    EXPECT_EQ (first->getStringAttribute ("Artist"), "Artist of " + first->getStringAttribute ("Pack"));
}

TEST_F (PresetBrowserTest, TypingASearchAndPickingFilterValues)
{
    makeLibrary ({ { "Pack A", 10 } });
    auto browser = openBrowser (PresetBrowserComponent::singlePack, "Pack A");
    // Gives the children their places, since the clicks below aim at the centres of their bounds.
    browser->setBounds (0, 0, 980, 318);
    HeadlessWindow window (*browser);
    window.click (browser->searchBox.getBounds().getCentre().toFloat());
    window.type ("tube");
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (browser->searchText, "tube");
    EXPECT_EQ (childTexts (browser->getShownData(), presetAttribute), juce::StringArray ({ "Preset 0", "Preset 5" }));
    // The typed letters join those already in the box, making "tubexyz", which matches nothing.
    window.type ("xyz");
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (browser->getNumRows(), 0);
    // Escape empties the search, so all ten rows return.
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::escapeKey)));
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (browser->getNumRows(), 10);

    // The filter panel shown, a value picked in the Stomp list: only rows holding it.
    window.click (browser->filterToggleButton.getBounds().getCentre().toFloat());
    ASSERT_TRUE (browser->filterPanelShown);
    auto& stomps = *browser->filterPanel.findList (13);
    // Makes sure the value exists, because the loop below would otherwise run past the last row of
    // the list.
    ASSERT_TRUE (stomps.values.count ("Compressor") == 1);
    int row = 0;
    // The values are walked in the container's own order, which is also the row order of the list
    // box, so the count at the match is the row to select.
    for (const auto& v : stomps.values)
    {
        if (v == "Compressor")
            break;
        ++row;
    }
    stomps.listBox.selectRow (row);
    // Tells the browser that the Stomp list was edited, so that the shown rows are filtered by the
    // new selection.
    browser->filterListEdited (13);
    EXPECT_EQ (childTexts (browser->getShownData(), presetAttribute), juce::StringArray ({ "Preset 2", "Preset 6" }));
    EXPECT_TRUE (browser->resetFiltersButton.isVisible());
    // One click drops the picked values, brings back all ten rows and hides the button again, as
    // there is nothing left to reset.
    window.click (browser->resetFiltersButton.getBounds().getCentre().toFloat());
    EXPECT_EQ (browser->getNumRows(), 10);
    EXPECT_FALSE (browser->resetFiltersButton.isVisible());
}

TEST_F (PresetBrowserTest, HeaderClicksCycleTheSortAndTheFactoryLayoutFitsTheWidth)
{
    makeLibrary ({ { "Pack A", 12 } });
    auto browser = openBrowser (PresetBrowserComponent::singlePack, "Pack A");
    browser->setBounds (0, 0, 980, 318);
    auto& header = browser->getHeader();
    EXPECT_FALSE (header.isColumnVisible (2));
    EXPECT_EQ (header.getColumnWidth (9), 367);
    EXPECT_EQ (header.getColumnWidth (1), 122);
    EXPECT_EQ (header.getColumnWidth (12), 110);
    EXPECT_EQ (header.getColumnWidth (14), 80);

    HeadlessWindow window (*browser);
    // Returns the centre of a column's header in browser coordinates. Passing true counts visible
    // columns only, the numbering getColumnPosition expects. The header starts at the table's top
    // left corner, so adding the table's position is enough.
    const auto column = [&] (int id)
    {
        const auto r = header.getColumnPosition (header.getIndexOfColumnId (id, true));
        return browser->table.getPosition().toFloat() + r.getCentre().toFloat();
    };
    // Kept from before the first click, to show that the third click brings back exactly this
    // order.
    const juce::StringArray bankOrder = childTexts (browser->getShownData(), presetAttribute);
    window.move (column (1));
    window.click (column (1));
    Korvel::Testing::pumpPendingMessages(); // the header tells the table later
    EXPECT_EQ (header.getSortColumnId(), 1);
    const auto names = childTexts (browser->getShownData(), presetAttribute);
    // A plain text comparison would put "Preset 10" first, since 1 sorts before 9.
    EXPECT_LT (names.indexOf ("Preset 9"), names.indexOf ("Preset 10")); // natural order
    // The second click on the same column turns the order round, so the last of the twelve
    // presets, "Preset 11", leads.
    window.click (column (1));
    Korvel::Testing::pumpPendingMessages(); // the header tells the table later
    EXPECT_FALSE (header.isSortedForwards());
    EXPECT_EQ (childTexts (browser->getShownData(), presetAttribute)[0], "Preset 11");
    // The third click removes the sort: the sort column becomes 0 and the rows return to the
    // pack's order.
    window.click (column (1));
    Korvel::Testing::pumpPendingMessages(); // the header tells the table later
    EXPECT_EQ (header.getSortColumnId(), 0);
    EXPECT_EQ (childTexts (browser->getShownData(), presetAttribute), bankOrder);
    // A right click changes no sort.
    seams.answerMenuWith (0);
    window.click (column (4), juce::ModifierKeys::rightButtonModifier);
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (header.getSortColumnId(), 0);
    // Proves that the click reached the header and opened its menu; without this, an unchanged
    // sort would say little.
    ASSERT_FALSE (seams.menus().empty());
    EXPECT_TRUE (seams.menus().back().itemTexts().contains ("Restore factory settings"));
}

TEST_F (PresetBrowserTest, HeaderMenuRestoresTheFactoryAndSavesTheDefaults)
{
    makeLibrary ({ { "Pack A", 3 } });
    // These settings belong to a global instance that outlives the test. They are emptied here, so
    // the browser starts from the factory layout, and again at the end, so later tests do too.
    auto& defaults = *dynamic_cast<TableSettings*> (
        PluginGlobalSettings::getInstance().getSubSettings (PluginGlobalSettings::presetTableSettings));
    defaults.columns.clear();
    auto browser = openBrowser (PresetBrowserComponent::singlePack, "Pack A");
    browser->setBounds (0, 0, 980, 318);
    auto& header = browser->getHeader();
    HeadlessWindow window (*browser);
    // Gives the point to click for a visible column, in browser coordinates.
    const auto over = [&] (int id)
    {
        const auto r = header.getColumnPosition (header.getIndexOfColumnId (id, true));
        return browser->table.getPosition().toFloat() + r.getCentre().toFloat();
    };

    // Width, visibility and sort are each changed, so restoring has all three to undo.
    header.setColumnWidth (1, 300);
    header.setColumnVisible (2, true);
    header.setSortColumnId (3, true);
    seams.answerMenuWith (BrowserTableHeader::restoreFactoryItem);
    window.click (over (1), juce::ModifierKeys::rightButtonModifier);
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (header.getColumnWidth (1), 122);
    EXPECT_FALSE (header.isColumnVisible (2));
    EXPECT_EQ (header.getSortColumnId(), 0);
    // Restoring changes this browser only and stores no defaults.
    EXPECT_EQ (defaults.columns.size(), 0);

    header.setColumnWidth (4, 200);
    seams.answerMenuWith (BrowserTableHeader::saveAsDefaultItem);
    window.click (over (1), juce::ModifierKeys::rightButtonModifier);
    Korvel::Testing::pumpPendingMessages();
    // Hidden columns are saved as well: column 2 is among the fourteen, marked as not visible.
    ASSERT_EQ (defaults.columns.size(), 14);
    EXPECT_EQ (defaults.columns.get (4).width, 200);
    EXPECT_FALSE (defaults.columns.get (2).visible);

    // A new instance starts from the saved defaults; the fixed columns keep their widths.
    defaults.columns.set (14, TableSettings::ColumnSettings { 14, -1, "My Rating", 500, true, 0 });
    // A second processor has no layout kept from the first browser, so its browser has to take the
    // saved defaults.
    KorvelProfilerAudioProcessor other;
    other.setProfilesManager (library.get());
    {
        // Scoped so that the browser is destroyed before its processor loses the library.
        PresetBrowserComponent fresh (other, PresetBrowserComponent::singlePack);
        EXPECT_EQ (fresh.getHeader().getColumnWidth (4), 200);
        EXPECT_EQ (fresh.getHeader().getColumnIdOfIndex (0, false), 14);
        // The stored width was 500, yet the rating column stays at 80, while its saved place at
        // the front is honoured.
        EXPECT_EQ (fresh.getHeader().getColumnWidth (14), 80);
    }
    // Detached here while the library, which the fixture owns, still exists.
    other.setProfilesManager (nullptr);
    defaults.columns.clear();
}

TEST_F (PresetBrowserTest, DownAndUpWrapAroundAndLoadThroughTheProcessor)
{
    makeLibrary ({ { "Pack A", 3 } });
    auto browser = openBrowser (PresetBrowserComponent::singlePack, "Pack A");
    browser->setBounds (0, 0, 980, 318);
    HeadlessWindow window (*browser);
    // The key presses below need the table to hold the focus.
    browser->table.grabKeyboardFocus();

    // No row selected: the step is taken in the current program's pack.
    ASSERT_TRUE (processor.loadPackPreset ("Pack A", "Preset 2", false, true).wasOk());
    browser->table.deselectAllRows();
    // The loaded preset is the last of three, so one step forward wraps to "Preset 0".
    browser->handleLoadRequest (true);
    EXPECT_EQ (current ("ProfileName"), "Preset 0");

    browser->table.selectRow (2);
    // Down on the last row selects the first; up from there returns to row 2 and loads "Preset 2".
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (browser->table.getSelectedRow(), 0);
    EXPECT_EQ (current ("ProfileName"), "Preset 0");
    EXPECT_TRUE (window.key (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (browser->table.getSelectedRow(), 2);
    EXPECT_EQ (current ("ProfileName"), "Preset 2");
    EXPECT_TRUE (browser->userNavigated);

    // Return and a double click load the row.
    browser->table.selectRow (1);
    window.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (current ("ProfileName"), "Preset 1");
    // The point lies 31 pixels below the table's top, past the header and inside the first row,
    // which is why "Preset 0" gets loaded.
    window.doubleClick (browser->table.getPosition().toFloat() + juce::Point<float> (40.0f, 20.0f + 11.0f));
    EXPECT_EQ (current ("ProfileName"), "Preset 0");
    EXPECT_EQ (current ("ProfilePack"), "Pack A");
}

TEST_F (PresetBrowserTest, ReopeningKeepsColumnsSearchAndPanelButNotSelections)
{
    makeLibrary ({ { "Pack A", 6 } });
    {
        // This browser must be gone before the next one opens, as the test is about what survives
        // between the two.
        auto browser = openBrowser (PresetBrowserComponent::singlePack, "Pack A");
        browser->getHeader().setColumnWidth (4, 200);
        browser->getHeader().setSortColumnId (5, false);
        browser->searchBox.setText ("Preset", true);
        Korvel::Testing::pumpPendingMessages();
        browser->toggleFilterPanel();
        browser->filterPanel.findList (4)->listBox.selectRow (0);
        // A selection has to exist here, or its absence after reopening would prove nothing.
        ASSERT_TRUE (browser->filterPanel.hasSelection());
    }
    auto browser = openBrowser (PresetBrowserComponent::singlePack, "Pack A");
    EXPECT_EQ (browser->getHeader().getColumnWidth (4), 200);
    EXPECT_EQ (browser->getHeader().getSortColumnId(), 5);
    EXPECT_FALSE (browser->getHeader().isSortedForwards());
    EXPECT_EQ (browser->searchText, "Preset");
    EXPECT_EQ (browser->searchBox.getText(), "Preset");
    EXPECT_TRUE (browser->filterPanelShown);
    EXPECT_FALSE (browser->filterPanel.hasSelection());

    // The first reset keeps the search; a later one sets it aside for the next focus.
    browser->resetFilterState();
    EXPECT_EQ (browser->searchText, "Preset");
    browser->resetFilterState();
    EXPECT_EQ (browser->searchText, "");
    EXPECT_EQ (browser->stashedSearchText, "Preset");
}

TEST_F (PresetBrowserTest, AFailedSaveOfTheColumnsIsReportedAndLosesNothing)
{
    makeLibrary ({ { "Pack A", 2 } });
    auto browser = openBrowser (PresetBrowserComponent::singlePack, "Pack A");
    const auto file = Tavrin::juce_ext::toJuce (PluginGlobalSettings::getInstance().getFile());
    // Broken JSON in the settings file makes the save fail.
    ASSERT_TRUE (file.replaceWithText ("{ not json"));
    // Calls the menu's handler directly, so no popup has to be answered.
    browser->getHeader().reactToMenuItem (BrowserTableHeader::saveAsDefaultItem, 1);
    Korvel::Testing::pumpPendingMessages();
    ASSERT_EQ (seams.boxes().size(), 1u);
    // The failed save must leave the file's content as it was, even though it cannot be parsed.
    EXPECT_EQ (file.loadFileAsString(), "{ not json");
    // The settings file is shared beyond this test, so the broken one is removed.
    file.deleteFile();
}

// The gain cell is a bar filled to a tenth per level, under a wedge in the row's colour. Along its
// bottom edge, past the wedge, the level reads off which tenths are solid.
TEST_F (PresetBrowserTest, TheGainCellFillsATenthOfItsBarPerLevel)
{
    // Eleven presets are enough for the levels 0, 4 and 10 to occur among the rows.
    makeLibrary ({ { "Pack A", 11 } });
    auto browser = openBrowser (PresetBrowserComponent::singlePack, "Pack A");
    const auto* rows = browser->getShownData();
    ASSERT_NE (rows, nullptr);
    constexpr int width = 100, height = 40;
    // The bar is inset by 7 on each side of the 100 wide cell, leaving 86, so one tenth is 8.6
    // wide.
    const float x0 = 0.07f * width, barWidth = width - 2.0f * x0;
    for (const int level : { 0, 4, 10 })
    {
        SCOPED_TRACE (level);
        // The row is found by its level, so the test does not depend on the order of the presets.
        const int row = childTexts (rows, "GainLevel").indexOf (juce::String (level));
        ASSERT_GE (row, 0);
        // Starts fully transparent, so each alpha read later comes from paintCell alone.
        juce::Image cell (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (cell);
            browser->paintCell (g, row, PresetBrowserComponent::gainLevelColumn, width, height, false);
        }
        juce::String solid;
        for (int tenth = 0; tenth < 10; ++tenth)
        {
            // Samples the middle of each tenth: tenth 0 is read at x = 11 and tenth 9 at x = 88,
            // well away from the edges between tenths.
            const int x = (int)(x0 + ((float)tenth + 0.5f) * barWidth * 0.1f);
            const auto alpha = cell.getPixelAt (x, height - 6).getAlpha();
            // Two alpha bands are allowed: above 240 for a filled tenth, 33 to 71 for a faint one.
            // A value outside both fails here instead of passing quietly as unfilled.
            EXPECT_TRUE (alpha > 0xf0 || (alpha > 0x20 && alpha < 0x48)) << "alpha " << (int)alpha;
            solid << (alpha > 0xf0 ? "#" : ".");
        }
        // Level 4, for example, must read "####......", and level 0 ten dots.
        EXPECT_EQ (solid, juce::String::repeatedString ("#", level) + juce::String::repeatedString (".", 10 - level));
    }
}

TEST_F (PresetBrowserTest, TheInfoBarShowsDefaultsPresetsAndMissingPacks)
{
    makeLibrary ({ { "Pack A", 6 } });
    PresetInfoComponent info (processor, "PresetInfoComponent");
    // Reads the value labels afresh on each call, in their order on the bar.
    const auto values = [&]
    {
        juce::StringArray texts;
        for (auto& label : info.valueLabels)
            texts.add (label.getText());
        return texts;
    };
    ASSERT_TRUE (processor.loadPackPreset ("Pack A", "Preset 1", false, true).wasOk());
    // The bar is updated on each poll until the next button is enabled; before that, the pack's
    // values may not be there yet.
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil (
        [&]
        {
            info.updateContent();
            return info.nextButton.isEnabled();
        },
        5000));
    EXPECT_EQ (info.authorLabel.getText(), "Artist of Pack A");
    EXPECT_EQ (info.nameLabel.getText(), "Preset 1");
    // Preset 1 has no stomp: "None".
    EXPECT_EQ (values(), juce::StringArray ({ "Amp 10", "4x12", "MD421", "OD808", "tight" }));

    (void)processor.setMetadataValue ("ProfilePack", Tavrin::Variant ("Gone"));
    info.updateContent();
    // For a pack the library lacks, the values turn to NA and stepping is disabled, while the
    // author label shows the missing pack's name.
    EXPECT_EQ (values(), juce::StringArray ({ "NA", "NA", "NA", "NA", "NA" }));
    EXPECT_FALSE (info.previousButton.isEnabled());
    EXPECT_EQ (info.authorLabel.getText(), "Gone");

    (void)processor.setMetadataValue ("ProfilePack", Tavrin::Variant ("Default"));
    (void)processor.setMetadataValue ("ProfileName", Tavrin::Variant ("Default"));
    info.updateContent();
    // The pack and preset both named Default form a case of their own: the values read Default
    // rather than NA.
    EXPECT_EQ (values(), juce::StringArray ({ "Default", "Default", "Default", "Default", "Default" }));
    EXPECT_FALSE (info.nextButton.isEnabled());

    // Quotes come off before blanks are trimmed. "  \"na\"" begins with blanks, so its quotes stay
    // and only the blanks go, and the quoted na is no longer taken for None. "\" Plexi \"" loses
    // its quotes first and then the blanks inside them. A bare na or an empty text becomes None.
    EXPECT_EQ (PresetInfoComponent::fieldText ("\"na\""), "None");
    EXPECT_EQ (PresetInfoComponent::fieldText ("  \"na\""), "\"na\"");
    EXPECT_EQ (PresetInfoComponent::fieldText (""), "None");
    EXPECT_EQ (PresetInfoComponent::fieldText ("\" Plexi \""), "Plexi");
    EXPECT_EQ (PresetInfoComponent::fieldText (" 'x'"), "'x'");
}

} // namespace
