#include "ui/pages/browsers/NeuralTraceBrowserComponent.h"

#include <array>
#include <cstring>

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "processor/SharedNames.h"
#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/browsers/BrowserBar.h"
#include "ui/pages/browsers/BrowserPageParts.h"
#include "ui/pages/browsers/BrowserRows.h"
#include "ui/pages/browsers/PresetInfoComponent.h"

namespace Korvel
{
using Tavrin::juce_ext::toJuce;

namespace
{
using View = KorvelProfilerAudioProcessor::EditorView;

KorvelLookAndFeel& look() { return KorvelLookAndFeel::getInstance(); }

const BrowserRows::ColumnTable& columns()
{
    static const BrowserRows::ColumnTable table (traceBrowserColumnNames(), { 2, 3, 5, 4, 10, 9, 6, 7, 8 });
    return table;
}

const juce::String& attributeOf (int id) { return columns().attributeOf (id); }

// Not a column: it tells apart rows whose folder and name are the same.
const juce::String uuidAttribute { "TraceUuid" };
const juce::String stompType { "Stomp" };

bool containsAmp (const juce::String& type)
{
    return type == "Amp" || type == "Amp + Cab" || type == "Stomp + Amp" || type == "Stomp + Amp + Cab";
}

juce::Random& randomRows()
{
    static juce::Random random = []
    {
        juce::Random r;
        r.setSeedRandomly();
        return r;
    }();
    return random;
}

EditorPageHost* hostOf (KorvelProfilerAudioProcessor& processor)
{
    return dynamic_cast<EditorPageHost*> (processor.getActiveEditor());
}

const char* const cabinetExclusions[] = { "1x12",
                                          "2x12",
                                          "2x12 Class A",
                                          "4x10",
                                          "4x12",
                                          "4x12 Celestion Blackback",
                                          "4x12 Celestion Greenback",
                                          "4x12 Classic 30",
                                          "8x10" };
// The trace metadata shown in columns 3 to 11.
const char* const metadataKeys[] = { "User",       "TraceType", "InstrumentType", "Amplifier", "Cabinet",
                                     "Microphone", "Stomp",     "GainType",       "Notes" };
} // namespace

NeuralTraceBrowserComponent::TableHeader::TableHeader (NeuralTraceBrowserComponent& owner)
    : BrowserTableHeader (owner, dynamic_cast<TableSettings*> (PluginGlobalSettings::getInstance().getSubSettings (
                                     PluginGlobalSettings::traceTableSettings)))
{
}

juce::String NeuralTraceBrowserComponent::getColumnAttributeName (int columnId)
{
    return columnAttributeName (traceBrowserColumnNames(), columnId);
}

int NeuralTraceBrowserComponent::playerFor (int mode, const juce::String& traceType) noexcept
{
    if (mode != 0)
        return mode;
    return traceType == stompType ? 1 : 4;
}

bool NeuralTraceBrowserComponent::offeredIn (int mode, const juce::String& traceType) noexcept
{
    if (mode >= 1 && mode <= 3)
        return traceType == stompType;
    if (mode == 4)
        return traceType != stompType;
    return true;
}

NeuralTraceBrowserComponent::NeuralTraceBrowserComponent (KorvelProfilerAudioProcessor& p)
    : AudioApplicationEditor (p, "NeuralTraceBrowser")
    , processor (p)
    , table ({}, this)
    , traceBanks (p.getNeuralTraceManager().traceBanks)
    , searchText (p.traceSearchText.toString())
    , stashedSearchText (p.traceStashedSearchText.toString())
    , filterPanel (columns().filterColumns(), this,
                   dynamic_cast<BrowserFilterComponentSettings*> (
                       PluginGlobalSettings::getInstance().getSubSettings (PluginGlobalSettings::traceFilterSettings)),
                   &p.traceFilterSettings)
{
    filterPanelShown = (bool)p.traceFilterPanelShown;

    header = BrowserPageParts::setUpTableAndPanel (*this);

    BrowserBar::addControls (
        controls(), "Load random Trace",
        [this]
        {
            if (auto* host = hostOf (processor))
                host->toggleTraceBrowser (0);
        },
        [this] { loadRandomTrace(); }, [this] { toggleFilterPanel(); }, [this] { resetFilters(); }, searchText,
        stashedSearchText, [this] { applyFilters (BrowserFilterComponent::includeLastEditedList); });
    for (auto* button : { &closeButton, &randomButton, &filterToggleButton, &resetFiltersButton })
        button->setEdgeIndent (0);
    searchBox.setSelectAllWhenFocused (true);

    BrowserPageParts::addMessageLabelAndTable (*this);

    if (auto* list = filterPanel.findList (7))
        for (const char* word : cabinetExclusions)
            list->excludedValues.add (word);

    setSize (designWidth, designHeight);
    enableResizeHelper (designWidth, designHeight);
    refreshTheme();

    BrowserPageParts::restoreColumns (
        *this, *header, traceBrowserColumnNames(), &processor.traceTableSettings,
        [this] (const juce::String& name, int id, int width)
        { header->addColumn (name, id, width, 30, -1, BrowserTableHeader::resizableColumn); });
    rebuildTableData();
}

NeuralTraceBrowserComponent::~NeuralTraceBrowserComponent()
{
    table.removeKeyListener (this);
    header->storeLayout (processor.traceTableSettings);
    processor.traceFilterPanelShown = filterPanelShown;
    processor.traceSearchText = searchText;
    processor.traceStashedSearchText = stashedSearchText;
    processor.editorViewValues[View::traceBrowserFilterMode] = filterMode;
}

void NeuralTraceBrowserComponent::restoreFactoryColumns()
{
    header->removeAllColumns();
    const float base = (float)getWidth() * 0.125f;
    for (int id : { 1, 2, 3, 5, 4, 10, 9, 6, 7, 8, 11 })
        header->addColumn (traceBrowserColumnNames()[id - 1], id, (int)(id == notesColumn ? base * 3.0f : base), 30, -1,
                           BrowserTableHeader::resizableColumn);
}

BrowserBar::Controls NeuralTraceBrowserComponent::controls()
{
    return { *this,          closeButton, randomButton, filterToggleButton, resetFiltersButton, searchBox,
             filterViewport, filterPanel, table };
}

void NeuralTraceBrowserComponent::refreshTheme()
{
    BrowserPageParts::refreshTheme (*this, controls(), look().getTextColour (false));
}

void NeuralTraceBrowserComponent::paint (juce::Graphics& g) { g.fillAll (look().getBackgroundColour (false)); }

void NeuralTraceBrowserComponent::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    BrowserBar::layOut (controls(), *helper, filterPanelShown);
    helper->setDesignBounds (messageLabel, 0, 800, 280);
    helper->placeCentred (messageLabel, designWidth / 2, designHeight / 2);
}

void NeuralTraceBrowserComponent::onVisibilityChanged() { BrowserPageParts::refreshFilterListsIfShown (*this); }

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
    bool offered = tableData != nullptr && tableData->getNumChildElements() > 0;
    if (filterMode == 4)
        offered = offered && hasAmpTraces;
    else if (filterMode >= 1 && filterMode <= 3)
        offered = offered && hasStompTraces;

    if (offered)
    {
        messageLabel.setVisible (false);
        for (juce::Component* c :
             std::initializer_list<juce::Component*> { &table, &randomButton, &filterToggleButton, &searchBox })
            c->setVisible (true);
        resetFiltersButton.setVisible (filterPanel.hasSelection());
        filterViewport.setVisible (filterPanelShown);
        return;
    }
    messageLabel.setText (emptyLibraryText(), juce::dontSendNotification);
    messageLabel.setVisible (true);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &table, &randomButton, &filterToggleButton, &searchBox, &resetFiltersButton, &filterViewport })
        c->setVisible (false);
}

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
        n[numColumns] = uuidAttribute;
        return n;
    }();
    static const auto keys = []
    {
        std::array<Tavrin::String, std::size (metadataKeys) + 1> k;
        for (size_t i = 0; i < std::size (metadataKeys); ++i)
            k[i] = Tavrin::String (metadataKeys[i]);
        k.back() = Tavrin::String ("TraceUuid");
        return k;
    }();
    constexpr size_t cells = numColumns + 1;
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
    if (tableData == nullptr)
        tableData = std::make_unique<juce::XmlElement> ("data");
    spare.reserve ((size_t)tableData->getNumChildElements());
    while (auto* first = tableData->getFirstChildElement())
    {
        tableData->removeChildElement (first, false);
        spare.emplace_back (first);
    }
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
                    juce::String value = shared (c, raw, c != numColumns);
                    // A trace of no sharing-service user is the user's own.
                    if (c + 1 == (size_t)userColumn && value.isEmpty())
                        value = me;
                    row->setAttribute (names[c], value);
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
    cellSources.resize (rows.size() * cells);
    spare.clear();
    BrowserRows::adoptRows (*tableData, rows);
    applyFilters (BrowserFilterComponent::includeLastEditedList | BrowserFilterComponent::discardSelections);
}

void NeuralTraceBrowserComponent::applyFilters (int flags)
{
    if (tableData == nullptr)
        return;
    const auto& typeAttribute = attributeOf (traceTypeColumn);
    // Only the modes of one kind of player look at a row's type.
    std::function<bool (const juce::XmlElement&)> offered;
    if (filterMode >= 1 && filterMode <= 4)
        offered = [this, &typeAttribute] (const juce::XmlElement& row)
        { return offeredIn (filterMode, row.getStringAttribute (typeAttribute)); };
    shownData = BrowserRows::filterRows (*tableData, columns().attributes(), searchText,
                                         columns().selectedFilters (filterPanel.lists), offered);
    if (header->getSortColumnId() != 0)
        BrowserRows::sortRows (*shownData, attributeOf (header->getSortColumnId()), header->isSortedForwards());
    table.updateContent();
    selectRow (selectedFolderName, selectedTraceName, false, selectedTraceUuid);
    repaint();

    BrowserPageParts::refreshFilterListsAfterFiltering (*this, flags);
}

void NeuralTraceBrowserComponent::rebuildFilterLists (int flags)
{
    if (! shownData)
        return;
    filterPanel.beginValueUpdate (flags);
    for (const auto* row : *shownData)
        for (int id : { 3, 2, 4, 5, 6, 7, 8, 9, 10 })
            filterPanel.addValue (id, row->getStringAttribute (attributeOf (id)), flags);
    filterPanel.endValueUpdate (flags);
}

void NeuralTraceBrowserComponent::clearSearchAndFilters()
{
    if (searchText.isNotEmpty())
    {
        stashedSearchText = searchText;
        searchText.clear();
        searchBox.setText ({}, false);
    }
    filterPanel.clearSelections();
}

void NeuralTraceBrowserComponent::selectRow (const juce::String& folderName, const juce::String& traceName, bool clear,
                                             const juce::String& traceUuid)
{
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
    table.deselectAllRows();
    const auto& folderAttribute = attributeOf (folderColumn);
    const auto& nameAttribute = attributeOf (traceNameColumn);
    int r = 0;
    for (const auto* row : *shownData)
    {
        if (row->getStringAttribute (folderAttribute) == selectedFolderName
            && row->getStringAttribute (nameAttribute) == selectedTraceName
            && (selectedTraceUuid.isEmpty() || row->getStringAttribute (uuidAttribute) == selectedTraceUuid))
        {
            BrowserPageParts::selectRowAlone (table, r);
            return;
        }
        ++r;
    }
}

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
                    selectRow (toJuce (bank.getName()).unquoted(), toJuce (program.getName()).unquoted(), true,
                               traceId);
                    return;
                }
            }
        }
    }
    clearSearchAndFilters();
    applyFilters (0);
    table.deselectAllRows();
}

void NeuralTraceBrowserComponent::loadSelectedTrace (int row)
{
    const auto* item = shownData ? BrowserRows::rowAt (*shownData, row) : nullptr;
    if (item == nullptr)
        return;
    const int player = playerFor (filterMode, item->getStringAttribute (attributeOf (traceTypeColumn)));
    if (auto* host = hostOf (processor))
        host->loadNeuralTrace (item->getStringAttribute (attributeOf (folderColumn)),
                               item->getStringAttribute (attributeOf (traceNameColumn)), player);
}

void NeuralTraceBrowserComponent::loadAndSelect (int row)
{
    loadSelectedTrace (row);
    BrowserPageParts::selectRowAlone (table, row);
}

void NeuralTraceBrowserComponent::loadRandomTrace()
{
    const int n = getNumRows();
    if (n > 0)
        loadAndSelect (randomRows().nextInt (n));
}

void NeuralTraceBrowserComponent::toggleFilterPanel() { BrowserPageParts::toggleFilterPanel (*this); }

void NeuralTraceBrowserComponent::resetFilters() { BrowserPageParts::resetFilters (*this); }

int NeuralTraceBrowserComponent::getNumRows() { return shownData ? (int)shownData->size() : 0; }

void NeuralTraceBrowserComponent::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    BrowserBar::paintRowBackground (g, row, selected, rowColours);
}

void NeuralTraceBrowserComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const auto* item = shownData ? BrowserRows::rowAt (*shownData, row) : nullptr;
    const juce::String text = item != nullptr ? item->getStringAttribute (attributeOf (columnId)) : juce::String();
    BrowserBar::paintTextCell (g, item != nullptr ? &text : nullptr, width, height, rowColours);
}

void NeuralTraceBrowserComponent::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    if (getNumRows() <= 0)
        return;
    if (newSortColumnId == 0)
    {
        applyFilters (0);
        return;
    }
    BrowserRows::sortRows (*shownData, attributeOf (newSortColumnId), isForwards);
    table.updateContent();
    selectRow (selectedFolderName, selectedTraceName, false, selectedTraceUuid);
    repaint();
}

void NeuralTraceBrowserComponent::cellDoubleClicked (int row, int, const juce::MouseEvent&) { loadSelectedTrace (row); }

void NeuralTraceBrowserComponent::returnKeyPressed (int lastRowSelected) { loadSelectedTrace (lastRowSelected); }

bool NeuralTraceBrowserComponent::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (originatingComponent != &table)
        return false;
    if (key == juce::KeyPress::spaceKey)
        return false;
    const int n = getNumRows();
    if (key == juce::KeyPress::downKey || key == juce::KeyPress::upKey)
    {
        if (n > 0)
        {
            const int from = table.getNumSelectedRows() > 0 ? table.getSelectedRow (0) : -1;
            const bool down = key == juce::KeyPress::downKey;
            // With nothing selected (-1) Down starts at the first row and Up at the last.
            loadAndSelect (BrowserRows::stepRow (from, n, down));
        }
        return true;
    }
    return BrowserPageParts::typeAhead (*this, key, shownData, folderColumn, attributeOf);
}

void NeuralTraceBrowserComponent::actionListenerCallback (const juce::String& message)
{
    const bool next = message == PresetInfoComponent::nextNeuralAmpTraceMessage;
    if (! next && message != PresetInfoComponent::previousNeuralAmpTraceMessage)
        return;
    if (filterMode != 4)
    {
        filterMode = 4;
        applyFilters (BrowserFilterComponent::includeLastEditedList | BrowserFilterComponent::discardSelections);
    }
    const int n = getNumRows();
    if (n <= 0)
        return;
    const int from = table.getNumSelectedRows() > 0 ? table.getSelectedRow (0) : -1;
    loadAndSelect (BrowserRows::stepRow (from, n, next));
}

void NeuralTraceBrowserComponent::filterSelectionChanged (int, juce::StringArray)
{
    resetFiltersButton.setVisible (filterPanel.hasSelection() && table.isVisible());
}

void NeuralTraceBrowserComponent::filterListEdited (int listId) { BrowserPageParts::filterListEdited (*this, listId); }

} // namespace Korvel
