/*
 * Fills a table with the presets of one pack or of every installed pack and loads the chosen one
 * into the processor. The slow timer tick drives it: while viewReady is false it polls the
 * manager's loading state, starts a load or shows the animation, and ends with either a table or a
 * message. rebuildTableData turns index rows or bank programs into XML rows with the same
 * attribute names, so the code that paints and loads rows needs no second version. Later ticks
 * keep the selection on the processor's current program until the user navigates, and
 * resetFilterState starts the cycle again.
 */
#include "ui/pages/browsers/PresetBrowserComponent.h"

#include "framework/juce_ext/JuceConversions.h"
#include "framework/properties/PluginProperties.h"
#include "library/KorvelProfilesManager.h"
#include "library/KorvelResourceLoader.h"
#include "library/ProfileRatingsStore.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "processor/SharedNames.h"
#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/browsers/PresetInfoComponent.h"
#include "ui/pages/browsers/RatingColumnComponent.h"

namespace Korvel
{
using Tavrin::juce_ext::fromJuce;
using Tavrin::juce_ext::toJuce;

namespace
{
KorvelLookAndFeel& look() { return KorvelLookAndFeel::getInstance(); }

// Built on the first call and then shared by both browser modes. It is static because attributeOf
// hands out references obtained from it.
const BrowserRows::ColumnTable& columns()
{
    static const BrowserRows::ColumnTable table (presetBrowserColumnNames(), { 2, 3, 10, 11, 4, 5, 6, 13, 7, 8, 14 });
    return table;
}

const juce::String& attributeOf (int id) { return columns().attributeOf (id); }

// Both names must match, so a real preset called "Preset" is still treated as data unless its pack
// is called "Pack". The size test comes first because a row may have fewer than two cells.
bool isIndexHeader (const Tavrin::Array<Tavrin::String>& cells)
{
    return cells.size() > 1 && cells[0] == Tavrin::String ("Preset") && cells[1] == Tavrin::String ("Pack");
}

// The constructor passes the address of this list to finishBuilding, so it must be a static object
// and not a temporary.
const juce::StringArray& pickupWords()
{
    static const juce::StringArray words { "Active",
                                           "Passive",
                                           "Bridge",
                                           "Middle",
                                           "Neck",
                                           "Humbucker",
                                           "Humbucker Bridge",
                                           "Humbucker Middle",
                                           "Humbucker Neck",
                                           "P90",
                                           "P90 Bridge",
                                           "P90 Middle",
                                           "P90 Neck",
                                           "Single Coil",
                                           "Single Coil Bridge",
                                           "Single Coil Middle",
                                           "Single Coil Neck",
                                           "Stock",
                                           "Stock Bridge",
                                           "Stock Middle",
                                           "Stock Neck",
                                           "Alnico 2 humbuckers" };
    return words;
}

// The texts shown in place of the table: what went wrong, what to do, and the support.
juce::String messageText (const juce::String& what, const juce::String& advice)
{
    return what + "\n" + advice + "\nIf the problem persists, contact the support.";
}

juce::String productName() { return toJuce (PluginProperties::getProductFolderName()); }

juce::String updateAdvice() { return "Please update to the latest version and reload your project."; }
} // namespace

juce::String PresetBrowserComponent::getColumnAttributeName (int columnId)
{
    return columnAttributeName (presetBrowserColumnNames(), columnId);
}

juce::String PresetBrowserComponent::indexesErrorText()
{
    return messageText ("An error has occurred when trying to fetch the Presets list.",
                        "Please try to reinstall your Profile Packs and reload your project.");
}

juce::String PresetBrowserComponent::indexesVersionText()
{
    return messageText ("This operation requires an updated " + productName() + " version.", updateAdvice());
}

juce::String PresetBrowserComponent::packErrorText()
{
    return messageText ("An error has occurred when trying to load the selected Preset Pack.",
                        "Please try to reinstall it and reload your project.");
}

juce::String PresetBrowserComponent::packVersionText()
{
    return messageText ("This Preset Pack needs an updated " + productName() + " version to be loaded.",
                        updateAdvice());
}

// The base is constructed before browserMode and loadingAnimation exist, so it receives plain
// settings and no work that needs this class. That work waits for finishBuilding in the body.
PresetBrowserComponent::PresetBrowserComponent (KorvelProfilerAudioProcessor& p, BrowserMode mode)
    : BrowserPage (p, { "PresetBrowser",
                        presetBrowserColumnNames(),
                        columns(),
                        { { 1, 2, 3, 4, 5, 6, 13, 7, 8, 11, 12, 10, 14, 9 },
                          { { notesColumn, 3.0f } },
                          packColumn,
                          { { gainLevelColumn, 110 }, { ratingColumn, 80 } } },
                        PluginGlobalSettings::presetTableSettings,
                        PluginGlobalSettings::presetFilterSettings,
                        { p.presetSearchText, p.presetStashedSearchText, p.presetFilterPanelShown,
                          p.presetTableSettings, p.presetFilterSettings },
                        "Load random preset" })
    , browserMode (mode)
    , loadingAnimation (KorvelResourceLoader::getImage ("AnimationLoading.png"), "loadingAnimation")
{
    waitLabel.setText ("Fetching the presets of every installed pack.\nThis may take a moment, please be patient.",
                       juce::dontSendNotification);
    waitLabel.setSize (800, 72);
    waitLabel.setJustificationType (juce::Justification::centredTop);
    loadingAnimation.setSize (loadingAnimation.getWidth(), loadingAnimation.getHeight());
    // The transform halves the drawn size and leaves the component's own width and height as they
    // are.
    loadingAnimation.setTransform (juce::AffineTransform::scale (0.5f));
    addAndMakeVisible (loadingAnimation);
    addAndMakeVisible (waitLabel);
    // Called last, when the members and overrides of this class are in place. Column 8 is the
    // pickup and column 5 the cabinet, as the key order in rowFromProgram shows, and each gets its
    // own word list.
    finishBuilding ({ { 8, &pickupWords() }, { 5, &cabinetSizeWords() } });
}

PresetBrowserComponent::~PresetBrowserComponent() = default;

// Works as a toggle on the page's own visibility, and does nothing when there is no host.
void PresetBrowserComponent::closeClicked()
{
    if (auto* h = host())
        h->showPresetBrowser (! isVisible());
}

void PresetBrowserComponent::refreshTheme()
{
    waitLabel.setColour (juce::Label::textColourId, look().getTextColour (false));
    BrowserPage::refreshTheme();
}

void PresetBrowserComponent::onResize()
{
    BrowserPage::onResize();
    if (auto* helper = getResizeHelper())
    {
        // The animation and the wait text share the page's centre line, with the text 72 design
        // units lower so that it sits beneath the animation.
        helper->placeCentred (loadingAnimation, designWidth / 2, designHeight / 2);
        helper->setDesignBounds (waitLabel, 0, 800, 72);
        helper->placeCentred (waitLabel, designWidth / 2, designHeight / 2 + 72);
    }
}


Tavrin::String PresetBrowserComponent::currentMetadata (const char* key)
{
    return processor.getMetadataValue (Tavrin::String (key)).toString();
}

// Called again on each tick that finds the load still running, and each call advances the
// animation. The film strip therefore moves at the pace of the ticks and needs no timer here.
void PresetBrowserComponent::showLoadingView (bool withWaitText)
{
    hideTableAndBar();
    messageLabel.setVisible (false);
    loadingAnimation.setVisible (true);
    loadingAnimation.advance();
    waitLabel.setVisible (withWaitText);
}

void PresetBrowserComponent::showListView()
{
    loadingAnimation.setVisible (false);
    waitLabel.setVisible (false);
    showTableView();
}

void PresetBrowserComponent::showMessage (const juce::String& text)
{
    showMessageView (text);
    loadingAnimation.setVisible (false);
    waitLabel.setVisible (false);
}

// Runs the loading cycle until viewReady is set, then just follows the current program. A state
// that leaves viewReady false is looked at again on the next tick, so nothing here blocks while a
// pack or an index loads.
void PresetBrowserComponent::onSlowTimerTick()
{
    filterToggleButton.setToggleState (filterPanelShown, juce::dontSendNotification);
    // Inside a window still being built nothing starts: the window decides what to show from
    // the packs' states as they are, and its first tick starts the view.
    if (getParentComponent() != nullptr && processor.getActiveEditor() == nullptr)
        return;
    const Tavrin::String currentPack = currentMetadata ("ProfilePack");
    auto& manager = processor.getProfilesManager();
    if (! viewReady)
    {
        waitLabel.setVisible (false);
        // A pack name remembered from an earlier view goes before the processor's current pack;
        // the latter is used when nothing has been remembered yet.
        const Tavrin::String packToShow = trackedPackName.length() > 0 ? trackedPackName : currentPack;
        int packIndex = -1;
        // Stops at the first pack with the name, so of two packs named alike the one with the
        // lower index is shown. An index of -1 means that no pack matched, which matters in
        // single-pack mode alone.
        for (int i = 0; i < manager.getNumPacks() && packIndex < 0; ++i)
            if (manager.getReference (i).name == packToShow)
                packIndex = i;
        if (browserMode == allPacks)
        {
            // States 0 and 1 leave viewReady false and are polled again, as is an unlisted value.
            // States 2 to 5 end the polling, with the table for 2 and a message for the others.
            switch (manager.getIndexesState())
            {
                // Nothing is shown for this tick; the loading view follows once a later tick reads
                // state 1.
                case 0: manager.startIndexesLoading(); break;
                case 1: showLoadingView (true); break;
                case 2:
                    showListView();
                    trackedPackName = currentPack;
                    rebuildTableData();
                    viewReady = true;
                    break;
                case 3:
                case 4:
                    showMessage (indexesErrorText());
                    viewReady = true;
                    break;
                case 5:
                    showMessage (indexesVersionText());
                    viewReady = true;
                    break;
                default: break;
            }
        }
        else if (packIndex < 0)
        {
            // An unknown pack cannot become loaded by waiting, so the message ends the polling at
            // once.
            showMessage (packErrorText());
            viewReady = true;
        }
        else
        {
            // The acquire load comes before the bank is used, so that whatever a releasing store
            // published together with the state can be seen by this thread.
            switch (manager.getReference (packIndex).loadingState.load (std::memory_order_acquire))
            {
                case KorvelProfilesManager::notLoaded: manager.startPackLoading (packIndex); break;
                case KorvelProfilesManager::loading: showLoadingView (false); break;
                case KorvelProfilesManager::loaded:
                    showListView();
                    // A borrowed pointer into the manager's bank. It has to be set before
                    // rebuildTableData, which reads the programs through it and makes an empty
                    // table when it is null.
                    packBank = &manager.getPackBank (packIndex);
                    trackedPackName = currentPack;
                    rebuildTableData();
                    viewReady = true;
                    break;
                case KorvelProfilesManager::packUnreadable:
                case KorvelProfilesManager::packInvalid:
                    showMessage (packErrorText());
                    viewReady = true;
                    break;
                case KorvelProfilesManager::needsNewerVersion:
                    showMessage (packVersionText());
                    viewReady = true;
                    break;
                default: break;
            }
        }
    }
    // Also reached while the view is still loading. That is harmless to the table, since
    // selectCurrentProgramRow returns when there are no shown rows.
    trackCurrentProgram();
}

// Moves the selection when the processor's program changes from elsewhere, and remembers the names
// so that an unchanged program costs no new selection. Once userNavigated is set the ticks leave
// the selection alone, until resetFilterState clears the flag.
void PresetBrowserComponent::trackCurrentProgram()
{
    if (userNavigated)
        return;
    const Tavrin::String pack = currentMetadata ("ProfilePack");
    const Tavrin::String preset = currentMetadata ("ProfileName");
    if (browserMode == allPacks)
    {
        // Either name changing is another program.
        if (trackedPackName.length() > 0 && trackedPackName == pack && trackedPresetName.length() > 0
            && trackedPresetName == preset)
            return;
        selectCurrentProgramRow();
        trackedPresetName = preset;
        trackedPackName = pack;
        return;
    }
    // With one pack in the table the preset name is enough to notice a change. An empty remembered
    // name counts as nothing tracked yet.
    if (trackedPresetName.length() > 0 && trackedPresetName == preset)
        return;
    // A program of another pack has no row here. The remembered preset stays untouched, so with
    // pack A tracked, a switch to B's "Lead" is ignored and a later switch to A's "Lead" is still
    // noticed, unless "Lead" was already the remembered name.
    if (pack.length() == 0 || trackedPackName.length() == 0 || ! (pack == trackedPackName))
        return;
    selectCurrentProgramRow();
    trackedPresetName = preset;
}

// Clearing viewReady makes the next tick go through the pack or index state again and rebuild the
// rows. Clearing userNavigated lets the selection follow the processor again.
void PresetBrowserComponent::resetFilterState()
{
    userNavigated = false;
    viewReady = false;
    filterPanel.clearSelections();
    // The first call leaves the search text as it is; later calls stash it.
    if (! firstResetDone)
    {
        firstResetDone = true;
        return;
    }
    stashSearchText();
}

// The index cells stand in column order, each one place below its column id: column 4 takes cell 3
// and column 13 takes cell 12. The rating is not part of the index and is looked up by pack and
// preset name.
std::unique_ptr<juce::XmlElement> PresetBrowserComponent::rowFromIndex (const Tavrin::Array<Tavrin::String>& cells)
{
    auto row = std::make_unique<juce::XmlElement> ("item");
    // A row with too few cells yields empty text for the missing ones instead of reading past the
    // end.
    auto value = [&cells] (int i) { return i < cells.size() ? toJuce (cells[i]).unquoted() : juce::String(); };
    row->setAttribute (attributeOf (presetColumn), value (0));
    row->setAttribute (attributeOf (packColumn), value (1));
    // The index names the artist as the one-pack view reads it from each program.
    row->setAttribute (attributeOf (artistColumn), value (2));
    for (int id = 4; id <= stompColumn; ++id)
        row->setAttribute (attributeOf (id), value (id - 1));
    row->setAttribute (attributeOf (ratingColumn),
                       ProfileRatingsStore::getRating (fromJuce (value (1)), fromJuce (value (0))));
    return row;
}

// Gives a bank program the same attributes as rowFromIndex gives an index row. Name and pack are
// unquoted first, since these texts also form the key for the rating lookup.
std::unique_ptr<juce::XmlElement> PresetBrowserComponent::rowFromProgram (const Tavrin::Program& program)
{
    auto row = std::make_unique<juce::XmlElement> ("item");
    auto meta = [&program] (const char* key)
    { return toJuce (program.getMetadataEntry (Tavrin::String (key)).value.toString()).unquoted(); };
    const juce::String name = toJuce (program.getName()).unquoted();
    const juce::String pack = toJuce (program.getBank()).unquoted();
    row->setAttribute (attributeOf (presetColumn), name);
    row->setAttribute (attributeOf (packColumn), pack);
    // The order follows the column ids, starting at artistColumn: id 3 takes entry 0,
    // "TraceArtist", and id 9 takes entry 6, "TraceNotes". A key inserted in the middle would
    // shift the columns after it.
    const char* const keys[] = { "TraceArtist", "TraceAmplifier", "TraceCabinet", "TraceMicrophone",
                                 "TraceGuitar", "TracePickup",    "TraceNotes" };
    for (int id = artistColumn; id <= 9; ++id)
        row->setAttribute (attributeOf (id), meta (keys[id - artistColumn]));
    // Every profile declares the key; one left empty counts as absent.
    if (program.hasMetadata (Tavrin::String ("TraceInstrumentType")) && meta ("TraceInstrumentType").isNotEmpty())
    {
        // These four attributes are written together or not at all. Without an instrument they
        // stay absent from the row, and reading them gives empty text.
        row->setAttribute (attributeOf (instrumentColumn), meta ("TraceInstrumentType"));
        row->setAttribute (attributeOf (gainTypeColumn), meta ("TraceGainType"));
        row->setAttribute (attributeOf (gainLevelColumn), meta ("TraceGainLevel"));
        row->setAttribute (attributeOf (stompColumn), meta ("TracePedals"));
    }
    row->setAttribute (attributeOf (ratingColumn), ProfileRatingsStore::getRating (fromJuce (pack), fromJuce (name)));
    return row;
}

// Produces the full, unfiltered rows for the current mode, points tableData at them and passes
// them through the filters. With no packs known it returns early and leaves what is shown
// unchanged.
void PresetBrowserComponent::rebuildTableData()
{
    auto& manager = processor.getProfilesManager();
    if (manager.getNumPacks() == 0)
        return;
    // The shown rows point into the rows about to go.
    shownData.reset();
    if (browserMode == allPacks)
    {
        int count = 0;
        for (int i = 0; i < manager.getNumPacks(); ++i)
            count +=
                manager.getReference (i).indexState.load (std::memory_order_acquire) == KorvelProfilesManager::indexRead
                    ? 1
                    : 0;
        // The rows of every pack are kept between calls and built anew when the number of readable
        // indexes differs. With 9 indexes read before and 9 now the old rows serve again; with 10
        // they are rebuilt. forceRowsRebuild gets fresh rows when the count alone would not show a
        // change.
        if (count != loadedIndexCount || forceRowsRebuild || allPacksData == nullptr)
        {
            loadedIndexCount = count;
            allPacksData = std::make_unique<juce::XmlElement> ("data");
            std::vector<std::unique_ptr<juce::XmlElement>> rowsRead;
            for (int i = 0; i < manager.getNumPacks(); ++i)
            {
                const auto& reference = manager.getReference (i);
                // The state is read a second time here. An index that became readable after the
                // count is taken in now, and as the stored count is then too low, the next call
                // builds the rows again.
                if (reference.indexState.load (std::memory_order_acquire) != KorvelProfilesManager::indexRead)
                    continue;
                const auto& rows = reference.index.getRows();
                for (int r = 0; r < rows.size(); ++r)
                {
                    // The index tables begin with their column names.
                    if (r == 0 && isIndexHeader (rows[r].cells))
                        continue;
                    rowsRead.push_back (rowFromIndex (rows[r].cells));
                }
            }
            BrowserRows::adoptRows (*allPacksData, rowsRead);
            forceRowsRebuild = false;
        }
        // tableData does not own the rows; allPacksData does, and keeps them for the next call.
        tableData = allPacksData.get();
    }
    else
    {
        // The one-pack rows are rebuilt on every call. This assignment frees the previous ones, so
        // tableData must be pointed at the new element before the filters run.
        packData = std::make_unique<juce::XmlElement> ("data");
        std::vector<std::unique_ptr<juce::XmlElement>> programRows;
        if (packBank != nullptr)
            for (int i = 0; i < packBank->getNumPrograms(); ++i)
                programRows.push_back (rowFromProgram (packBank->getProgram (i)));
        BrowserRows::adoptRows (*packData, programRows);
        tableData = packData.get();
    }
    applyFilters (BrowserFilterComponent::includeLastEditedList | BrowserFilterComponent::discardSelections);
    ratingsChanged = false;
}

void PresetBrowserComponent::applyFilters (int flags) { showFilteredRows (flags); }

void PresetBrowserComponent::rebuildFilterLists (int flags)
{
    // A program without an instrument has none of the trace's columns.
    feedFilterLists (flags, { 2, 3, 4, 5, 6, 7, 8, 14 }, instrumentColumn, { 10, 13, 11 });
}

// Selects the row of the processor's current program, and does nothing before the first rows have
// been shown.
void PresetBrowserComponent::selectCurrentProgramRow()
{
    if (! shownData)
        return;
    const juce::String pack = toJuce (currentMetadata ("ProfilePack"));
    const juce::String name = toJuce (currentMetadata ("ProfileName"));
    // One pack's presets are told apart by their names alone.
    selectNamedRow (name, browserMode == allPacks ? &pack : nullptr);
}

// Without a bank the single-pack table reports no rows, whatever the base page still holds.
int PresetBrowserComponent::getNumRows()
{
    if (browserMode == singlePack && packBank == nullptr)
        return 0;
    return BrowserPage::getNumRows();
}

// Draws the gain level as a segmented ramp and leaves the rating cell to its component. Other
// cells, and a gain level of "Unknown", are painted as text by the base.
void PresetBrowserComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected)
{
    const auto* item = shownRow (row);
    const juce::String text = item != nullptr ? item->getStringAttribute (attributeOf (columnId)) : juce::String();
    if (item != nullptr && columnId == gainLevelColumn && ! text.equalsIgnoreCase ("Unknown"))
    {
        // The cell's own background colour is needed later, because the ramp and its gaps are made
        // by painting background over a plain bar.
        const auto cell = selected ? look().getHighlightColour (false) : rowColours[row & 1];
        const float x0 = 0.07f * (float)width, y0 = 0.1f * (float)height;
        const float barWidth = (float)width - 2.0f * x0, barHeight = (float)height - 2.0f * y0;
        const auto textColour = look().getTextColour (false);
        // An alpha of 0x33 is 51 of 255, a fifth, so the unfilled part of the bar shows faintly
        // behind the level.
        g.setColour (textColour.withAlpha ((juce::uint8)0x33));
        g.fillRect (x0, y0, barWidth, barHeight);
        // A level outside 0 to 10 fills no more than the whole bar.
        const double level = juce::jlimit (0.0, 1.0, juce::roundToIntAccurate (text.getDoubleValue() + 1.5e-8) * 0.1);
        if (level > 0.0)
        {
            g.setColour (textColour);
            g.fillRect (x0, y0, (float)level * barWidth, barHeight);
        }
        g.setColour (cell);
        juce::Path wedge;
        // Covers the upper left half of the bar with background, which leaves a ramp rising from
        // the lower left corner to the upper right one.
        wedge.addTriangle (x0, y0, x0, y0 + barHeight - 1.0f, x0 + barWidth, y0);
        g.fillPath (wedge);
        g.drawLine (x0, y0, x0, y0 + barHeight, 1.0f);
        g.drawLine (x0, y0, x0 + barWidth, y0, 1.0f);
        // Nine background lines split the ramp into ten segments, one for each level, so level 7
        // ends exactly at the seventh line.
        for (int k = 1; k <= 9; ++k)
        {
            const float x = x0 + (float)k * barWidth * 0.1f;
            g.drawLine (x, 0.0f, x, (float)height - 1.0f, 2.0f);
        }
        // This path does not reach the base's painting, so the separator is drawn here.
        paintCellSeparator (g, width, height);
        return;
    }
    // The rating cell's stars cover its number.
    if (columnId == ratingColumn)
    {
        paintCellSeparator (g, width, height);
        return;
    }
    BrowserPage::paintCell (g, row, columnId, width, height, selected);
}

// The table hands over ownership of the existing component: it must be returned for further use or
// deleted. Cells outside the rating column need none, and deleting a null pointer is allowed.
juce::Component* PresetBrowserComponent::refreshComponentForCell (int row, int columnId, bool,
                                                                  juce::Component* existing)
{
    if (columnId != ratingColumn)
    {
        delete existing;
        return nullptr;
    }
    auto* cell = dynamic_cast<RatingColumnComponent*> (existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new RatingColumnComponent (*this);
    }
    // The table reuses cell components for other rows as it scrolls, so the row number and the
    // stars are set again on each call, for new and reused cells alike.
    cell->rowNumber = row;
    cell->columnId = ratingColumn;
    // Set without a notification: showing a rating writes nothing.
    cell->starSlider.setValue (shownData ? RatingColumnComponent::getRatingForRow (*shownData, row) : 0,
                               juce::dontSendNotification);
    cell->refreshTheme();
    return cell;
}

// The rebuild clears ratingsChanged when it finishes, so the next change of order goes to the base
// again. Column id 0 stands for no sorting in the table header and goes straight to the base.
void PresetBrowserComponent::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    // A changed rating is in the rows before they are sorted by it.
    if (ratingsChanged && newSortColumnId != 0 && getNumRows() > 0)
    {
        rebuildTableData();
        return;
    }
    BrowserPage::sortOrderChanged (newSortColumnId, isForwards);
}

// The flag is set before the load, so the next tick does not treat the newly loaded program as a
// change to follow. loadShownRow activates a row without setting it.
void PresetBrowserComponent::chooseRow (int row)
{
    userNavigated = true;
    onRowActivated (row);
}

void PresetBrowserComponent::arrowKeyPressed (bool down)
{
    userNavigated = true;
    handleLoadRequest (down);
}

// Receives the arrow messages of the info strip. The flag is set for whatever message arrives,
// while a text that matches neither name loads nothing.
void PresetBrowserComponent::actionListenerCallback (const juce::String& message)
{
    userNavigated = true;
    if (message == PresetInfoComponent::nextProfileMessage)
        handleLoadRequest (true);
    else if (message == PresetInfoComponent::previousProfileMessage)
        handleLoadRequest (false);
}

// Pack and preset are taken from the row itself, so an all-packs row can load from a pack other
// than the current one.
void PresetBrowserComponent::loadRow (const juce::XmlElement& row)
{
    (void)processor.loadPackPreset (fromJuce (row.getStringAttribute (attributeOf (packColumn))),
                                    fromJuce (row.getStringAttribute (attributeOf (presetColumn))), false, true);
}

void PresetBrowserComponent::onRowActivated (int row)
{
    if (const auto* item = shownRow (row))
        loadRow (*item);
}

// Steps to the next or previous preset. With a selected row the step follows the table as it is
// filtered and sorted; without one it follows the program order of the current pack's bank.
void PresetBrowserComponent::handleLoadRequest (bool next)
{
    if (table.getNumSelectedRows() > 0 && getNumRows() > 0)
    {
        loadAndSelectStep (table.getSelectedRow (0), next);
        return;
    }
    // No row selected: the step is taken in the current program's pack, with the row's rule.
    const Tavrin::String pack = currentMetadata ("ProfilePack");
    const Tavrin::String name = currentMetadata ("ProfileName");
    auto& manager = processor.getProfilesManager();
    int packIndex = -1;
    for (int i = 0; i < manager.getNumPacks() && packIndex < 0; ++i)
        if (manager.getReference (i).name == pack)
            packIndex = i;
    if (packIndex >= 0)
    {
        // A pack that is not loaded yet has no bank to step through, so this request just starts
        // the loading. No preset is loaded until a later request finds the pack ready.
        if (manager.getReference (packIndex).loadingState.load (std::memory_order_acquire)
            != KorvelProfilesManager::loaded)
            manager.startPackLoading (packIndex);
        else
        {
            const auto& bank = manager.getPackBank (packIndex);
            const int count = bank.getNumPrograms();
            // An empty bank has nothing to step to.
            if (count > 0)
            {
                int u = -1;
                for (int i = 0; i < count && u < 0; ++i)
                    if (bank.getProgram (i).getName().equalsIgnoreCase (name))
                        u = i;
                // If the current name is not in the bank, stepping starts from an end: with 5
                // programs, next takes index 0 and previous takes index 4.
                const int target = u < 0 ? (next ? 0 : count - 1) : BrowserRows::stepRow (u, count, next);
                (void)processor.loadPackPreset (pack, bank.getProgram (target).getName(), false, true);
            }
        }
    }
    // Reached on the path without a selected row alone, as the other path has already returned.
    if (auto* h = host())
        h->onProgramLoaded();
}

} // namespace Korvel
