// The browser in its view states and the info bar in its modes, as pictures: each at 1.0 in
// both themes, the loaded browser also at 0.75 and 1.25.

#include "BrowsersTestSupport.h"

#include "library/ProfileRatingsStore.h"
#include "support/UserTraceLibrary.h"
#include "support/ui/Snapshot.h"
#include "support/TestMarks.h"
#include "ui/pages/browsers/NeuralTraceBrowserComponent.h"
#include "ui/pages/browsers/RatingColumnComponent.h"

namespace
{
using namespace BrowsersTesting;

// The chosen theme lives in the processor's session metadata, not in a page, so it stays set until
// someone writes it again. The fixture therefore treats Dark as the resting state and returns to
// it after each shoot.
class BrowserSnapshotTest : public BrowsersTest
{
protected:
    // A failed ASSERT can leave shoot while Light is still set. This body runs before the base
    // destructor, so the processor is still alive to take the value.
    ~BrowserSnapshotTest() override { (void)processor.setSessionMetadataValue ("GUITheme", Tavrin::Variant ("Dark")); }

    // The page may be any type with refreshTheme that the snapshot macro accepts. Pictures are
    // told apart by name, theme and scale alone, so each call needs its own name. A failing ASSERT
    // returns from shoot only, and the calling test goes on.
    template <typename Page>
    void shoot (Page& page, const char* name, bool allScales = false)
    {
        for (const char* theme : { "Dark", "Light" })
        {
            // refreshTheme takes no argument, so the theme has to be stored before the page is
            // told to refresh.
            ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Tavrin::Variant (theme)).wasOk());
            page.refreshTheme();
            {
                KORVEL_EXPECT_SNAPSHOT (page, name, theme, 1.0f);
            }
        }
        // The extra scales are labelled Dark, and the caller's next steps also expect a page that
        // is dark again.
        ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Tavrin::Variant ("Dark")).wasOk());
        page.refreshTheme();
        if (allScales)
        {
            for (float scale : { 0.75f, 1.25f })
            {
                KORVEL_EXPECT_SNAPSHOT (page, name, "Dark", scale);
            }
        }
    }
};

KORVEL_ONE_THREAD ("BrowserSnapshotTest.BrowserViews");
TEST_F (BrowserSnapshotTest, BrowserViews)
{
    makeLibrary ({ { "Pack A", 12 }, { "Newer", 3, true, false, 911 } }, 1100);
    {
        auto browser = openBrowser (PresetBrowserComponent::singlePack, "Pack A");
        browser->table.selectRow (2);
        shoot (*browser, "browser-loaded", true);
        browser->toggleFilterPanel();
        browser->rebuildFilterLists (BrowserFilterComponent::includeLastEditedList);
        shoot (*browser, "browser-filters");
        browser->searchBox.setText ("no such preset", true);
        // The rows follow the search box only once the pending messages have run, so the count
        // below would otherwise still see the old rows.
        Korvel::Testing::pumpPendingMessages();
        ASSERT_EQ (browser->getNumRows(), 0);
        shoot (*browser, "browser-no-result");
        // Search text and an open panel carry over to a browser opened later on the same
        // processor, so both are undone before this one closes.
        browser->searchBox.setText ({}, true);
        browser->toggleFilterPanel();
        Korvel::Testing::pumpPendingMessages();
    }
    auto missing = openBrowser (PresetBrowserComponent::singlePack, "Missing");
    shoot (*missing, "browser-missing-pack");
    auto newer = openBrowser (PresetBrowserComponent::singlePack, "Newer");
    shoot (*newer, "browser-newer-version");
    auto all = openBrowser (PresetBrowserComponent::allPacks);
    shoot (*all, "browser-all-packs");
}

KORVEL_ONE_THREAD ("BrowserSnapshotTest.PresetTableWithRatings");
TEST_F (BrowserSnapshotTest, PresetTableWithRatings)
{
    makeLibrary ({ { "Starred Pack", 6 } });
    auto browser = openBrowser (PresetBrowserComponent::singlePack, "Starred Pack");
    // Column 14 holds the ratings; near the left edge it is sure to be inside the picture.
    browser->getHeader().moveColumn (14, 1);
    // Rows 0 to 3 get one to four stars, and presets 4 and 5 stay unrated for comparison.
    for (int row = 0; row < 4; ++row)
        ASSERT_TRUE (
            ProfileRatingsStore::setRating ("Starred Pack", "Preset " + Tavrin::String (std::to_string (row)), row + 1)
                .wasOk());
    // The ratings went straight to the store, past the table, so the table is told to refresh its
    // cells.
    browser->table.updateContent();
    shoot (*browser, "browser-ratings");
}

KORVEL_ONE_THREAD ("BrowserSnapshotTest.TraceBrowserStates");
TEST_F (BrowserSnapshotTest, TraceBrowserStates)
{
    {
        // Scoped so that this browser is gone before the first bank is added.
        NeuralTraceBrowserComponent empty (processor);
        empty.onSlowTimerTick();
        shoot (empty, "trace-empty-library");
    }
    using KorvelTest::addTraceBank;
    addTraceBank (processor, "Amps",
                  { { "Plexi Crunch", "Amp", "uuid-1", "", "Dynamic, Ribbon" },
                    { "Bassman Clean", "Amp + Cab", "uuid-2", "Zed" },
                    { "Rectifier", "Stomp + Amp + Cab", "uuid-3" } });
    addTraceBank (processor, "Pedals",
                  { { "Fuzz Face", "Stomp", "uuid-4" }, { "Tube Screamer", "Stomp", "uuid-5", "Ann" } });
    NeuralTraceBrowserComponent browser (processor);
    browser.onSlowTimerTick();
    shoot (browser, "trace-rows", true);
    for (int mode = 1; mode <= 4; ++mode)
    {
        browser.filterMode = mode;
        browser.applyFilters (257);
        browser.onSlowTimerTick();
        // The temporary string lives until the whole call has ended, so the raw pointer stays
        // valid inside shoot.
        shoot (browser, ("trace-mode-" + juce::String (mode)).toRawUTF8());
    }
    // Mode 4 from the loop's last pass must not reach the remaining two pictures.
    browser.filterMode = 0;
    browser.applyFilters (257);
    browser.toggleFilterPanel();
    browser.rebuildFilterLists (BrowserFilterComponent::includeLastEditedList);
    browser.onSlowTimerTick();
    shoot (browser, "trace-filters");
    browser.toggleFilterPanel();
    // This id belongs to Tube Screamer in the second bank, Pedals.
    browser.showTrace ("uuid-5");
    browser.onSlowTimerTick();
    shoot (browser, "trace-shown");
}

KORVEL_ONE_THREAD ("BrowserSnapshotTest.InfoBarModes");
TEST_F (BrowserSnapshotTest, InfoBarModes)
{
    makeLibrary ({ { "Pack A", 6 } });
    PresetInfoComponent info (processor, "PresetInfoComponent");
    info.updateContent();
    shoot (info, "info-default");

    ASSERT_TRUE (processor.loadPackPreset ("Pack A", "Preset 2", false, true).wasOk());
    // The bar changes only when asked here, so each poll updates it; an enabled next button is the
    // sign that the pack's presets have arrived.
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil (
        [&]
        {
            info.updateContent();
            return info.nextButton.isEnabled();
        },
        5000));
    shoot (info, "info-pack-preset");

    (void)processor.setMetadataValue ("ProfilePack", Tavrin::Variant ("Gone"));
    // No pack in the library is called Gone, which puts the bar in its missing-pack mode.
    info.updateContent();
    shoot (info, "info-missing-pack");
}

} // namespace
