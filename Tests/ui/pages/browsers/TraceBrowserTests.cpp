// The trace browser over traces put in the processor's trace banks: rows, filter modes,
// search and filters, selection by uuid with the search set aside, the empty-library view.
// Loading through the window is the window's tests'.

#include "BrowsersTestSupport.h"

#include <functional>
#include <stdexcept>

#include "support/UserTraceLibrary.h"
#include "ui/pages/browsers/NeuralTraceBrowserComponent.h"

namespace
{
using namespace BrowsersTesting;
using KorvelTest::addTraceBank;

// The attribute a row's name is read from, both in the filtered rows and in the whole table.
const juce::String nameAttribute { "TraceName" };

// The processor comes from the base fixture and outlives the browsers built on it, so a test can
// drop one browser and build the next on the same trace banks and stored view values.
class TraceBrowserTest : public BrowsersTest
{
protected:
    // Seven traces in three banks, five of which get a row: the bank "Default" drops out whole,
    // and so does the trace named "Default" in "Amps". An entry runs name, type, uuid, user, then
    // a comma list that the microphone filter looks into. Banks and entries stand in the order the
    // rows are expected in, so a change here shifts the expected lists and row numbers of several
    // tests.
    void addLibrary()
    {
        addTraceBank (processor, "Default", { { "Root Trace", "Amp", "uuid-root" } });
        addTraceBank (processor, "Amps",
                      { { "Plexi", "Amp", "uuid-plexi", "", "Dynamic, Ribbon" },
                        { "Default", "Amp", "uuid-named-default" },
                        { "\"Quoted\"", "Amp + Cab", "uuid-quoted", "Zed" } });
        addTraceBank (processor, "Pedals",
                      { { "Fuzz", "Stomp", "uuid-fuzz", "", "" },
                        { "Both", "Stomp + Amp", "uuid-both" },
                        { "Plexi", "Stomp", "uuid-second-plexi" } });
    }

    // Reads the rows left after filtering, in their order and with repeated names kept;
    // getTableData gives the unfiltered ones. A name alone does not tell the two traces "Plexi"
    // apart.
    juce::StringArray shownNames (const NeuralTraceBrowserComponent& browser) const
    {
        return childTexts (browser.getShownData(), nameAttribute);
    }
};

TEST_F (TraceBrowserTest, RowsSkipDefaultAndShowMeForAnEmptyUser)
{
    addLibrary();
    NeuralTraceBrowserComponent browser (processor);
    // The quotes stored around "Quoted" are stripped in the row, and the second "Plexi" keeps a
    // row of its own.
    EXPECT_EQ (childTexts (browser.getTableData(), nameAttribute),
               (juce::StringArray { "Plexi", "Quoted", "Fuzz", "Both", "Plexi" }));
    // One trace names a user, "Zed". The others leave the field empty or out, and both read "Me".
    EXPECT_EQ (childTexts (browser.getTableData(), "User"), (juce::StringArray { "Me", "Zed", "Me", "Me", "Me" }));
    EXPECT_EQ (childTexts (browser.getTableData(), "Folder"),
               (juce::StringArray { "Amps", "Amps", "Pedals", "Pedals", "Pedals" }));
    EXPECT_TRUE (browser.hasAmpTraces);
    EXPECT_TRUE (browser.hasStompTraces);
}

TEST_F (TraceBrowserTest, TheFactoryColumnsShareTheWidthByWhatTheyHold)
{
    NeuralTraceBrowserComponent browser (processor);
    // The expected widths hold for this width: 980 / 8 is 122.5 and comes to 122, three eighths
    // are 367.5 and come to 367. The columns are looked up by id, so their order in the list below
    // has no meaning.
    browser.setBounds (0, 0, 980, 318);
    const auto& header = browser.getHeader();
    // An eighth of the width each; the notes three of them, the short words less than one.
    const std::pair<int, int> widths[] = { { 11, 367 }, { 4, 91 },  { 3, 80 }, { 5, 80 },
                                           { 10, 80 },  { 1, 122 }, { 6, 122 } };
    for (const auto& [id, width] : widths)
        EXPECT_EQ (header.getColumnWidth (id), width) << header.getColumnName (id);
}

TEST_F (TraceBrowserTest, EachModeOffersItsTracesAndNamesItsPlayer)
{
    addLibrary();
    NeuralTraceBrowserComponent browser (processor);
    // Modes 1 to 3 take the type "Stomp" exactly, so their "Plexi" is the one in "Pedals". Mode 4
    // takes "Amp", "Amp + Cab" and "Stomp + Amp", so its "Plexi" is the one in "Amps", and "Both"
    // shows up here but not under 1 to 3.
    const struct
    {
        int mode;
        juce::StringArray shown;
    } modes[] = {
        { 0, { "Plexi", "Quoted", "Fuzz", "Both", "Plexi" } },
        { 1, { "Fuzz", "Plexi" } },
        { 2, { "Fuzz", "Plexi" } }, // "Stomp + Amp" is no stomp trace
        { 3, { "Fuzz", "Plexi" } },
        { 4, { "Plexi", "Quoted", "Both" } },
    };
    for (const auto& m : modes)
    {
        // The mode is written straight to the field, so the filters have to be applied before the
        // shown rows are read.
        browser.filterMode = m.mode;
        browser.applyFilters (257);
        EXPECT_EQ (shownNames (browser), m.shown) << m.mode;
    }
    // In mode 0 the type decides: exactly "Stomp" gives player 1, while a mixed or an empty type
    // gives 4. In the other modes tried here the player is the mode's own number.
    const struct
    {
        int mode;
        const char* type;
        int player;
    } players[] = { { 0, "Stomp", 1 }, { 0, "Stomp + Amp", 4 }, { 0, "", 4 },   { 0, "Amp", 4 },
                    { 2, "Stomp", 2 }, { 3, "Stomp", 3 },       { 4, "Amp", 4 } };
    for (const auto& p : players)
        EXPECT_EQ (NeuralTraceBrowserComponent::playerFor (p.mode, p.type), p.player) << p.mode << " " << p.type;
}

TEST_F (TraceBrowserTest, SearchIgnoresCaseAndFilterValuesMatchExactly)
{
    addLibrary();
    NeuralTraceBrowserComponent browser (processor);
    // Lower case "amp" meets "Amp", "Amp + Cab" and "Stomp + Amp". "Fuzz" and the second "Plexi"
    // stay out, since neither "Stomp" nor "Pedals" contains it.
    browser.searchText = "amp";
    browser.applyFilters (0);
    EXPECT_EQ (shownNames (browser), (juce::StringArray { "Plexi", "Quoted", "Both" }));
    // Found in the comma list "Dynamic, Ribbon", so the search reaches beyond name and type.
    browser.searchText = "ribbon";
    browser.applyFilters (0);
    EXPECT_EQ (shownNames (browser), (juce::StringArray { "Plexi" }));
    // A search left standing would narrow the rows as well, and the counts below would no longer
    // speak for the filter list alone.
    browser.searchText.clear();

    auto* microphones = browser.filterPanel.findList (8);
    ASSERT_NE (microphones, nullptr);
    // One entry of "Dynamic, Ribbon" is enough for a match, but its case must agree: "Ribbon"
    // leaves one row, "ribbon" none, unlike the search above.
    for (const char* value : { "Ribbon", "ribbon" })
    {
        microphones->selectedValues = juce::StringArray { value };
        browser.applyFilters (0);
        EXPECT_EQ (shownNames (browser).size(), juce::String (value) == "Ribbon" ? 1 : 0) << value;
    }
    microphones->selectedValues.clear();
}

TEST_F (TraceBrowserTest, ShowTraceSelectsByUuidAndSetsTheSearchAside)
{
    addLibrary();
    NeuralTraceBrowserComponent browser (processor);
    browser.setBounds (0, 0, 980, 318);
    HeadlessWindow window (browser);
    // The pump delivers the text change; until then the rows need not be filtered yet. "Fuzz" is
    // then the one row left.
    browser.searchBox.setText ("fuzz", true);
    Korvel::Testing::pumpPendingMessages();
    ASSERT_EQ (browser.getNumRows(), 1);

    // Two traces "Plexi": the uuid picks the one in Pedals.
    browser.showTrace ("uuid-second-plexi");
    // The search for "fuzz" hides both traces "Plexi", so it has to give way before the wanted row
    // can be selected. With all five rows back, row 0 is the "Plexi" in "Amps" and row 4 the one
    // in "Pedals".
    EXPECT_EQ (browser.searchText, "");
    EXPECT_EQ (browser.stashedSearchText, "fuzz");
    EXPECT_EQ (browser.table.getSelectedRow(), 4);
    EXPECT_EQ (browser.selectedFolderName, "Pedals");

    // A trace of the root folder has no row; an unknown id selects nothing either.
    for (const char* id : { "uuid-root", "no-such-uuid", "" })
    {
        // The first id is tried while row 4 is still selected, so a miss has to clear the old
        // selection, not just add none.
        browser.showTrace (id);
        EXPECT_EQ (browser.table.getNumSelectedRows(), 0) << id;
    }

    // The stash comes back when the empty search box gains the focus.
    browser.searchBox.grabKeyboardFocus();
    Korvel::Testing::pumpPendingMessages();
    EXPECT_EQ (browser.searchText, "fuzz");
    EXPECT_EQ (browser.searchBox.getText(), "fuzz");
    EXPECT_EQ (browser.stashedSearchText, "");
    EXPECT_EQ (browser.getNumRows(), 1);
}

TEST_F (TraceBrowserTest, AnEmptyOfferShowsHowToMakeTraces)
{
    // The library is not empty, but its one trace lies in the root folder and gets no row, so the
    // browser must treat it as having nothing to offer.
    addTraceBank (processor, "Default", { { "Root Trace", "Stomp", "uuid-root" } });
    {
        NeuralTraceBrowserComponent onlyRoot (processor);
        // The tick is called by hand, so the test waits for no timer.
        onlyRoot.onSlowTimerTick();
        EXPECT_FALSE (onlyRoot.isTableViewShown());
        EXPECT_TRUE (onlyRoot.messageLabel.isVisible());
        EXPECT_EQ (onlyRoot.messageLabel.getText(), NeuralTraceBrowserComponent::emptyLibraryText());
    }
    addTraceBank (processor, "Amps", { { "Plexi", "Amp", "uuid-plexi" } });
    NeuralTraceBrowserComponent browser (processor);
    // The library now holds one amp trace. Mode 1 has no stomp trace to offer and shows the
    // message in place of table and search box; modes 0 and 4 have a row and keep the table.
    for (int mode : { 0, 1, 4 })
    {
        browser.filterMode = mode;
        browser.onSlowTimerTick();
        EXPECT_EQ (browser.isTableViewShown(), mode != 1) << mode;
        EXPECT_EQ (browser.messageLabel.isVisible(), mode == 1) << mode;
        EXPECT_EQ (browser.searchBox.isVisible(), mode != 1) << mode;
    }
}

TEST_F (TraceBrowserTest, TracesRegisteredAfterTheBuildShowAtTheNextTick)
{
    NeuralTraceBrowserComponent browser (processor);
    EXPECT_EQ (browser.getNumRows(), 0);
    addLibrary();
    // No rebuild is asked for: the tick itself has to notice the new banks and fill the five rows.
    browser.onSlowTimerTick();
    EXPECT_EQ (browser.getNumRows(), 5);
    EXPECT_TRUE (browser.isTableViewShown());
}

// A rebuild fills the rows it already has: after each change it must give the rows and flags
// of a browser built afresh on the changed library.
TEST_F (TraceBrowserTest, ARebuildShowsTheLibraryAsItNowStands)
{
    addLibrary();
    NeuralTraceBrowserComponent browser (processor);
    auto& banks = processor.getNeuralTraceManager().traceBanks;
    // Looks the program up afresh at each call, because the changes below rename and remove
    // programs. A missing name throws, so a change that no longer fits the library ends the test
    // instead of passing unnoticed.
    const auto programNamed = [&banks] (const char* bank, const char* name) -> Tavrin::Program&
    {
        auto& b = banks.getBank (banks.findBankIndex (bank));
        for (int i = 0; i < b.getNumPrograms(); ++i)
            if (b.getProgram (i).getName() == Tavrin::String (name))
                return b.getProgram (i);
        throw std::runtime_error (name);
    };
    const auto indexOf = [&banks] (const char* bank, const char* name)
    {
        const auto& b = banks.getBank (banks.findBankIndex (bank));
        for (int i = 0; i < b.getNumPrograms(); ++i)
            if (b.getProgram (i).getName() == Tavrin::String (name))
                return i;
        return -1;
    };
    // The changes build on one another and their order matters: "Fuzz Two" exists only after the
    // rename, and "Plexi" must leave "Amps" before that folder goes. One browser lives through all
    // of them, so a value left over in a reused row would show up at a later step.
    const struct
    {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        { "a user and a number for a type",
          [&]
          {
              programNamed ("Amps", "Plexi").setMetadataValue ("User", Tavrin::Variant ("Ann"));
              programNamed ("Amps", "\"Quoted\"").setMetadataValue ("TraceType", Tavrin::Variant (7));
          } },
        { "a trace renamed", [&] { programNamed ("Pedals", "Fuzz").setName ("Fuzz Two"); } },
        { "a trace gone, the rows after it move up",
          [&] { banks.getBank (banks.findBankIndex ("Amps")).removeProgram (indexOf ("Amps", "Plexi")); } },
        { "a folder added",
          [&] {
              addTraceBank (processor, "More", { { "Extra", "Amp", "uuid-extra", "Bo" } });
          } },
        { "no stomp left",
          [&]
          {
              programNamed ("Pedals", "Fuzz Two").setMetadataValue ("TraceType", Tavrin::Variant ("Amp"));
              programNamed ("Pedals", "Plexi").setMetadataValue ("TraceType", Tavrin::Variant ("Amp"));
          } },
        { "a folder gone", [&] { banks.removeProgramBank (banks.findBankIndex ("Amps")); } },
    };
    for (const auto& c : changes)
    {
        c.make();
        browser.rebuildTableData();
        NeuralTraceBrowserComponent fresh (processor);
        // The whole table is compared as text, so a stale attribute counts as much as a wrong name
        // or a row too many.
        EXPECT_EQ (browser.getTableData()->toString(), fresh.getTableData()->toString()) << c.change;
        EXPECT_EQ (browser.hasAmpTraces, fresh.hasAmpTraces) << c.change;
        EXPECT_EQ (browser.hasStompTraces, fresh.hasStompTraces) << c.change;
        EXPECT_EQ (browser.getNumRows(), fresh.getNumRows()) << c.change;
    }
    // "Both" is still there with "Stomp + Amp", which does not count as a stomp trace.
    EXPECT_FALSE (browser.hasStompTraces);
}

TEST_F (TraceBrowserTest, SearchPanelAndModeOutliveTheWindow)
{
    addLibrary();
    {
        NeuralTraceBrowserComponent browser (processor);
        browser.searchBox.setText ("plexi", true);
        Korvel::Testing::pumpPendingMessages();
        browser.toggleFilterPanel();
        // Set without applying the filters, yet the processor must hold the 2 once this browser is
        // gone.
        browser.filterMode = 2;
    }
    NeuralTraceBrowserComponent browser (processor);
    EXPECT_EQ (browser.searchText, "plexi");
    EXPECT_EQ (browser.searchBox.getText(), "plexi");
    EXPECT_TRUE (browser.filterPanelShown);
    // Mode 2 would drop the "Plexi" in "Amps". Both are listed, so the new browser restores the
    // search but does not filter its first rows by the stored mode.
    EXPECT_EQ (shownNames (browser), (juce::StringArray { "Plexi", "Plexi" }));
    EXPECT_EQ ((int)processor.editorViewValues[KorvelProfilerAudioProcessor::EditorView::traceBrowserFilterMode], 2);
}

} // namespace
