/*
 * Turns the trace banks into a table of rows, narrows it to what the current filter mode offers,
 * and hands the chosen row to the window for loading. rebuildTableData copies the programs' texts
 * into the rows and ends in applyFilters, which passes the mode's row test to the base page. The
 * slow timer compares the library's shape with the one last built and rebuilds when they differ.
 * Shown rows point into the table, so they are dropped before the table is touched. The remembered
 * folder, name and uuid let a selection be found again after the rows change.
 */
#include "ui/pages/browsers/NeuralTraceBrowserComponent.h"

#include <array>
#include <cstring>

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "processor/SharedNames.h"
#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/pages/browsers/BrowserRows.h"
#include "ui/pages/browsers/PresetInfoComponent.h"

namespace Korvel
{
using Tavrin::juce_ext::toJuce;

namespace
{
using View = KorvelProfilerAudioProcessor::EditorView;

// Built on first use and kept for good, so references to its attribute names stay valid in lambdas
// and static tables. The ids are listed in the order the filter panel offers them.
const BrowserRows::ColumnTable& columns()
{
    static const BrowserRows::ColumnTable table (traceBrowserColumnNames(), { 2, 3, 5, 4, 10, 9, 6, 7, 8 });
    return table;
}

const juce::String& attributeOf (int id) { return columns().attributeOf (id); }

// Not a column: it tells apart rows whose folder and name are the same.
const juce::String uuidAttribute { "TraceUuid" };
const juce::String stompType { "Stomp" };

// Compares the whole type, case included, so "Stomp" alone gives false while "Stomp + Amp" gives
// true.
bool containsAmp (const juce::String& type)
{
    return type == "Amp" || type == "Amp + Cab" || type == "Stomp + Amp" || type == "Stomp + Amp + Cab";
}

// The trace metadata shown in columns 3 to 11.
const char* const metadataKeys[] = { "User",       "TraceType", "InstrumentType", "Amplifier", "Cabinet",
                                     "Microphone", "Stomp",     "GainType",       "Notes" };
} // namespace

juce::String NeuralTraceBrowserComponent::getColumnAttributeName (int columnId)
{
    return columnAttributeName (traceBrowserColumnNames(), columnId);
}

// Mode 3 gives player 3 whatever the type; mode 0 gives 1 for "Stomp" and 4 for "Amp + Cab".
int NeuralTraceBrowserComponent::playerFor (int mode, const juce::String& traceType) noexcept
{
    if (mode != 0)
        return mode;
    return traceType == stompType ? 1 : 4;
}

// Modes 1 to 3 take only pure "Stomp" traces, and mode 4 takes the rest, so "Stomp + Amp" belongs
// to mode 4. Other modes offer everything.
bool NeuralTraceBrowserComponent::offeredIn (int mode, const juce::String& traceType) noexcept
{
    if (mode >= 1 && mode <= 3)
        return traceType == stompType;
    if (mode == 4)
        return traceType != stompType;
    return true;
}

NeuralTraceBrowserComponent::NeuralTraceBrowserComponent (KorvelProfilerAudioProcessor& p)
    : BrowserPage (p, { "NeuralTraceBrowser",
                        traceBrowserColumnNames(),
                        columns(),
                        { { 1, 2, 3, 5, 4, 10, 9, 6, 7, 8, 11 },
                          { { notesColumn, 3.0f },
                            { userColumn, 0.66f },
                            { instrumentColumn, 0.66f },
                            { gainTypeColumn, 0.66f },
                            { traceTypeColumn, 0.75f } },
                          0,
                          {} },
                        PluginGlobalSettings::traceTableSettings,
                        PluginGlobalSettings::traceFilterSettings,
                        { p.traceSearchText, p.traceStashedSearchText, p.traceFilterPanelShown, p.traceTableSettings,
                          p.traceFilterSettings },
                        "Load random Trace" })
    , traceBanks (p.getNeuralTraceManager().traceBanks)
{
    for (auto* button : { &closeButton, &randomButton, &filterToggleButton, &resetFiltersButton })
        button->setEdgeIndent (0);
    searchBox.setSelectAllWhenFocused (true);
    finishBuilding ({ { 7, &cabinetSizeWords() } });
    rebuildTableData();
}

// The mode outlives the page in the processor's editor view values.
NeuralTraceBrowserComponent::~NeuralTraceBrowserComponent()
{
    processor.editorViewValues[View::traceBrowserFilterMode] = filterMode;
}

void NeuralTraceBrowserComponent::closeClicked()
{
    // The browser is visible when its button is clicked: the window hides it.
    if (auto* h = host())
        h->toggleTraceBrowser (0);
}

// Folds the bank count and each bank's program count into one number: two banks of 3 and 5
// programs give 2 * 31 + 3 = 65, then 65 * 31 + 5 = 2020. Only counts enter, so an edit that
// leaves them alone does not trigger the timer's rebuild.
int64_t NeuralTraceBrowserComponent::currentLibraryShape() const
{
    int64_t shape = traceBanks.getNumBanks();
    for (int b = 0; b < traceBanks.getNumBanks(); ++b)
        shape = shape * 31 + traceBanks.getBank (b).getNumPrograms();
    return shape;
}

void NeuralTraceBrowserComponent::onSlowTimerTick()
{
    if (currentLibraryShape() != libraryShape)
        rebuildTableData();
    filterToggleButton.setToggleState (filterPanelShown, juce::dontSendNotification);
    // The flags describe the whole table, not the filtered rows, so a search without hits still
    // leaves the table view up rather than the empty-library text.
    bool offered = tableData != nullptr && tableData->getNumChildElements() > 0;
    if (filterMode == 4)
        offered = offered && hasAmpTraces;
    else if (filterMode >= 1 && filterMode <= 3)
        offered = offered && hasStompTraces;

    if (offered)
        showTableView();
    else
        showMessageView (emptyLibraryText());
}

// Refills the table by position: the n-th listed trace goes into the n-th old row, and only cells
// whose source text differs are written. A trace inserted at the top therefore shifts the rest and
// rewrites their differing cells.
void NeuralTraceBrowserComponent::rebuildTableData()
{
    // Made once: a row's tag and attribute names without the string pool, its metadata keys
    // without a conversion each.
    static const juce::Identifier itemTag ("item");
    static const auto names = []
    {
        std::array<juce::Identifier, numColumns + 1> n;
        for (int id = 1; id <= numColumns; ++id)
            n[(size_t)id - 1] = attributeOf (id);
        // Cell c belongs to column id c + 1, and the last cell, index 11, holds the uuid. That
        // makes 12 cells a row.
        n[numColumns] = uuidAttribute;
        return n;
    }();
    static const auto keys = []
    {
        std::array<Tavrin::String, std::size (metadataKeys) + 1> k;
        for (size_t i = 0; i < std::size (metadataKeys); ++i)
            k[i] = Tavrin::String (metadataKeys[i]);
        // Cells 0 and 1 come from the program and its bank, so cell c uses key c - 2: cell 2 reads
        // "User" and cell 11 reads "TraceUuid".
        k.back() = Tavrin::String ("TraceUuid");
        return k;
    }();
    constexpr size_t cells = numColumns + 1;
    // The pointer test settles strings that share their storage without reading them; otherwise
    // the byte lengths are compared before the contents.
    const auto sameText = [] (const Tavrin::String& a, const Tavrin::String& b)
    {
        if (a.getCharPointer() == b.getCharPointer())
            return true;
        const auto bytes = a.getNumBytesAsUTF8();
        return b.getNumBytesAsUTF8() == bytes && std::memcmp (a.toRawUTF8(), b.toRawUTF8(), (size_t)bytes) == 0;
    };
    // A folder's traces mostly repeat their neighbour's texts (folder, type, amplifier...): a
    // column's text equal to the row above shares its string instead of a copy of its own.
    std::array<juce::String, cells> above;
    std::array<Tavrin::String, cells> aboveRaw;
    // Holds the last text converted in each column, which can lie further up than the row above
    // because kept cells bypass it. Both arrays start empty, so an empty first value correctly
    // yields an empty cell.
    auto shared = [&] (size_t column, const Tavrin::String& value, bool unquote) -> const juce::String&
    {
        auto& raw = aboveRaw[column];
        if (! sameText (raw, value))
        {
            raw = value;
            above[column] = unquote ? toJuce (value).unquoted() : toJuce (value);
        }
        return above[column];
    };
    const Tavrin::String none;
    // The program's own text of a column (a value that is no text gets one made).
    std::array<Tavrin::String, cells> made;
    // Returns a reference, so the fallback and the converted texts live outside the lambda. A
    // converted text lasts until the same column is asked for again.
    auto source = [&] (size_t column, const Tavrin::Program& program) -> const Tavrin::String&
    {
        if (column == 0)
            return program.getName();
        if (column == 1)
            return program.getBank();
        const auto* entry = program.getMetadataMap().findEntry (keys[column - 2]);
        if (entry == nullptr)
            return none;
        const auto& value = entry->value.value;
        if (value.isString())
            return value.getString();
        made[column] = value.toString();
        return made[column];
    };
    static const juce::String me ("Me");

    // The shown rows point into the table's rows. The rows of the last rebuild are filled again
    // in place: a cell whose program text is the one it was made from keeps its text, and no
    // row or attribute is allocated or freed for a library whose traces stay where they were.
    shownData.reset();
    std::vector<std::unique_ptr<juce::XmlElement>> spare;
    if (traceRows == nullptr)
    {
        traceRows = std::make_unique<juce::XmlElement> ("data");
        tableData = traceRows.get();
    }
    spare.reserve ((size_t)traceRows->getNumChildElements());
    while (auto* first = traceRows->getFirstChildElement())
    {
        // Detaches the row without deleting it; the spare list then owns it. The space reserved
        // above means the list does not have to grow while the row has no owner.
        traceRows->removeChildElement (first, false);
        spare.emplace_back (first);
    }
    // Sources that do not match the old rows one to one cannot tell which cells are current, so
    // they are dropped and every cell is written anew.
    if (cellSources.size() != spare.size() * cells)
        cellSources.clear();
    hasAmpTraces = hasStompTraces = false;
    libraryShape = currentLibraryShape();
    std::vector<std::unique_ptr<juce::XmlElement>> rows;
    rows.reserve (spare.size());
    const Tavrin::String defaultName ("Default");
    for (int b = 0; b < traceBanks.getNumBanks(); ++b)
    {
        const auto& bank = traceBanks.getBank (b);
        if (bank.getName() == defaultName)
            continue;
        for (int i = 0; i < bank.getNumPrograms(); ++i)
        {
            const auto& program = bank.getProgram (i);
            if (program.getName() == defaultName)
                continue;
            const size_t r = rows.size();
            // Must be worked out before the resize below. Afterwards the new, empty sources would
            // count as known, and an empty program text would look kept although its cell was
            // never written.
            const bool refill = r < spare.size() && (r + 1) * cells <= cellSources.size();
            auto row = r < spare.size() ? std::move (spare[r]) : std::make_unique<juce::XmlElement> (itemTag);
            if (cellSources.size() < (r + 1) * cells)
                cellSources.resize ((r + 1) * cells);
            for (size_t c = 0; c < cells; ++c)
            {
                const auto& raw = source (c, program);
                auto& from = cellSources[r * cells + c];
                const bool kept = refill && sameText (raw, from);
                if (! kept)
                {
                    // Every text but the uuid loses its surrounding quotes.
                    juce::String value = shared (c, raw, c != numColumns);
                    // A trace of no sharing-service user is the user's own.
                    if (c + 1 == (size_t)userColumn && value.isEmpty())
                        value = me;
                    // Empty values are written too, so a new row gets all 12 attributes in order,
                    // and a later change replaces its value in place. The type lookup by position
                    // below depends on this.
                    row->setAttribute (names[c], value);
                    // Stores the program's own text, not the "Me" that may be shown for it, so the
                    // next rebuild compares like with like.
                    from = raw;
                }
                if (c + 1 == (size_t)traceTypeColumn && ! (hasAmpTraces && hasStompTraces))
                {
                    // Every row holds its cells in column order.
                    const auto& type = row->getAttributeValue ((int)c);
                    hasAmpTraces = hasAmpTraces || containsAmp (type);
                    hasStompTraces = hasStompTraces || type == stompType;
                }
            }
            rows.push_back (std::move (row));
        }
    }
    // Cuts off the sources of rows that are gone: going from 5 rows to 3 leaves 36 of 60, which
    // keeps the size check of the next rebuild true.
    cellSources.resize (rows.size() * cells);
    // Deletes the old rows that found no trace; the reused ones were moved out and are null here.
    spare.clear();
    BrowserRows::adoptRows (*traceRows, rows);
    applyFilters (BrowserFilterComponent::includeLastEditedList | BrowserFilterComponent::discardSelections);
}

void NeuralTraceBrowserComponent::applyFilters (int flags)
{
    const auto& typeAttribute = attributeOf (traceTypeColumn);
    // Only the modes of one kind of player look at a row's type.
    std::function<bool (const juce::XmlElement&)> offered;
    // In other modes the function stays empty, which accepts every row. The attribute is captured
    // by reference, which holds because it belongs to the static column table.
    if (filterMode >= 1 && filterMode <= 4)
        offered = [this, &typeAttribute] (const juce::XmlElement& row)
        { return offeredIn (filterMode, row.getStringAttribute (typeAttribute)); };
    showFilteredRows (flags, offered);
}

void NeuralTraceBrowserComponent::rebuildFilterLists (int flags)
{
    // The trace name and the notes have no filter list.
    feedFilterLists (flags, { 3, 2, 4, 5, 6, 7, 8, 9, 10 });
}

void NeuralTraceBrowserComponent::clearSearchAndFilters()
{
    stashSearchText();
    filterPanel.clearSelections();
}

void NeuralTraceBrowserComponent::selectRow (const juce::String& folderName, const juce::String& traceName, bool clear,
                                             const juce::String& traceUuid)
{
    // Remembered even when no rows are shown yet, so a later selectRememberedRow can still find
    // the trace.
    selectedFolderName = folderName;
    selectedTraceName = traceName;
    selectedTraceUuid = traceUuid;
    if (! shownData)
        return;
    if (clear)
    {
        clearSearchAndFilters();
        applyFilters (0); // selects the row again, below
        return;
    }
    // Left empty without a uuid, so the folder and name alone identify the row.
    std::function<bool (const juce::XmlElement&)> sameTrace;
    if (selectedTraceUuid.isNotEmpty())
        sameTrace = [this] (const juce::XmlElement& row)
        { return row.getStringAttribute (uuidAttribute) == selectedTraceUuid; };
    selectNamedRow (selectedTraceName, &selectedFolderName, sameTrace);
}

void NeuralTraceBrowserComponent::selectRememberedRow()
{
    // Passing false for clear keeps this from filtering again, which would lead back here. The
    // members are assigned to themselves, which leaves them unchanged.
    selectRow (selectedFolderName, selectedTraceName, false, selectedTraceUuid);
}

// The first program with the id wins. It is selected with search and filters cleared, so neither
// can hide its row.
void NeuralTraceBrowserComponent::showTrace (const juce::String& traceId)
{
    requestedTraceId = traceId;
    if (traceId.isNotEmpty())
    {
        const Tavrin::String id = Tavrin::juce_ext::fromJuce (traceId);
        const Tavrin::String uuidKey ("TraceUuid");
        for (int b = 0; b < traceBanks.getNumBanks(); ++b)
        {
            const auto& bank = traceBanks.getBank (b);
            for (int i = 0; i < bank.getNumPrograms(); ++i)
            {
                const auto& program = bank.getProgram (i);
                if (program.hasMetadata (uuidKey) && program.getMetadataEntry (uuidKey).value.toString() == id)
                {
                    // The table's cells hold unquoted texts, so the names must be unquoted as well
                    // to match them.
                    selectRow (toJuce (bank.getName()).unquoted(), toJuce (program.getName()).unquoted(), true,
                               traceId);
                    return;
                }
            }
        }
    }
    clearSearchAndFilters();
    applyFilters (0);
    // Comes last because filtering selects the remembered row again, and that is not the trace
    // asked for.
    table.deselectAllRows();
}

void NeuralTraceBrowserComponent::loadSelectedTrace (int row)
{
    const auto* item = shownRow (row);
    if (item == nullptr)
        return;
    // In mode 0 the player depends on the row's own type, so it is worked out for each load.
    const int player = playerFor (filterMode, item->getStringAttribute (attributeOf (traceTypeColumn)));
    if (auto* h = host())
        h->loadNeuralTrace (item->getStringAttribute (attributeOf (folderColumn)),
                            item->getStringAttribute (attributeOf (traceNameColumn)), player);
}

void NeuralTraceBrowserComponent::actionListenerCallback (const juce::String& message)
{
    const bool next = message == PresetInfoComponent::nextNeuralAmpTraceMessage;
    if (! next && message != PresetInfoComponent::previousNeuralAmpTraceMessage)
        return;
    // Stepping works on the rows of mode 4, so the page switches to it and filters first. The
    // selected row is read only afterwards, because filtering can change row numbers.
    if (filterMode != 4)
    {
        filterMode = 4;
        applyFilters (BrowserFilterComponent::includeLastEditedList | BrowserFilterComponent::discardSelections);
    }
    loadAndSelectStep (firstSelectedRow(), next);
}

} // namespace Korvel
