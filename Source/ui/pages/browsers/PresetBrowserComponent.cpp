#include "ui/pages/browsers/PresetBrowserComponent.h"

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelProfilesManager.h"
#include "library/KorvelResourceLoader.h"
#include "library/ProfileRatingsStore.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "processor/SharedNames.h"
#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"
#include "ui/pages/browsers/BrowserBar.h"
#include "ui/pages/browsers/BrowserPageParts.h"
#include "ui/pages/browsers/PresetInfoComponent.h"
#include "ui/pages/browsers/RatingColumnComponent.h"

namespace Korvel
{
using Tavrin::juce_ext::fromJuce;
using Tavrin::juce_ext::toJuce;

namespace
{
KorvelLookAndFeel& look() { return KorvelLookAndFeel::getInstance(); }

const BrowserRows::ColumnTable& columns()
{
    static const BrowserRows::ColumnTable table (presetBrowserColumnNames(), { 2, 3, 10, 11, 4, 5, 6, 13, 7, 8, 14 });
    return table;
}

const juce::String& attributeOf (int id) { return columns().attributeOf (id); }

juce::Random& randomRows()
{
    static juce::Random random;
    return random;
}

EditorPageHost* hostOf (KorvelProfilerAudioProcessor& processor)
{
    return dynamic_cast<EditorPageHost*> (processor.getActiveEditor());
}

bool isIndexHeader (const Tavrin::Array<Tavrin::String>& cells)
{
    return cells.size() > 1 && cells[0] == Tavrin::String ("Preset") && cells[1] == Tavrin::String ("Pack");
}

const char* const pickupExclusions[] = { "Active",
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
const char* const cabinetExclusions[] = { "1x12",
                                          "2x12",
                                          "2x12 Class A",
                                          "4x10",
                                          "4x12",
                                          "4x12 Celestion Blackback",
                                          "4x12 Celestion Greenback",
                                          "4x12 Classic 30",
                                          "8x10" };
} // namespace

PresetBrowserComponent::TableHeader::TableHeader (PresetBrowserComponent& owner)
    : BrowserTableHeader (owner, dynamic_cast<TableSettings*> (PluginGlobalSettings::getInstance().getSubSettings (
                                     PluginGlobalSettings::presetTableSettings)))
{
}

juce::String PresetBrowserComponent::getColumnAttributeName (int columnId)
{
    return columnAttributeName (presetBrowserColumnNames(), columnId);
}

juce::String PresetBrowserComponent::indexesErrorText()
{
    return "An error has occurred when trying to fetch the Presets list.\nPlease try to reinstall your Profile "
           "Packs and reload your project.\nIf the problem persists, contact the support.";
}

juce::String PresetBrowserComponent::indexesVersionText()
{
    return "This operation requires an updated Korvel Pell version.\nPlease update to the latest version and "
           "reload your project.\nIf the problem persists, contact the support.";
}

juce::String PresetBrowserComponent::packErrorText()
{
    return "An error has occurred when trying to load the selected Preset Pack.\nPlease try to reinstall it and "
           "reload your project.\nIf the problem persists, contact the support.";
}

juce::String PresetBrowserComponent::packVersionText()
{
    return "This Preset Pack needs an updated Korvel Pell version to be loaded.\nPlease update to the latest "
           "version and reload your project.\nIf the problem persists, contact the support.";
}

PresetBrowserComponent::PresetBrowserComponent (KorvelProfilerAudioProcessor& p, BrowserMode mode)
    : AudioApplicationEditor (p, "PresetBrowser")
    , processor (p)
    , browserMode (mode)
    , loadingAnimation (KorvelResourceLoader::getImage ("AnimationLoading.png"), "loadingAnimation")
    , table ({}, this)
    , searchText (p.presetSearchText.toString())
    , stashedSearchText (p.presetStashedSearchText.toString())
    , filterPanel (columns().filterColumns(), this,
                   dynamic_cast<BrowserFilterComponentSettings*> (
                       PluginGlobalSettings::getInstance().getSubSettings (PluginGlobalSettings::presetFilterSettings)),
                   &p.presetFilterSettings)
{
    filterPanelShown = (bool)p.presetFilterPanelShown;

    header = BrowserPageParts::setUpTableAndPanel (*this);

    BrowserBar::addControls (
        controls(), "Load random preset",
        [this]
        {
            if (auto* host = hostOf (processor))
                host->showPresetBrowser (! isVisible());
        },
        [this] { loadRandomPreset(); }, [this] { toggleFilterPanel(); }, [this] { resetFilters(); }, searchText,
        stashedSearchText, [this] { applyFilters (BrowserFilterComponent::includeLastEditedList); });

    waitLabel.setText ("Fetching the presets of every installed pack.\nThis may take a moment, please be patient.",
                       juce::dontSendNotification);
    waitLabel.setSize (800, 72);
    waitLabel.setJustificationType (juce::Justification::centredTop);
    loadingAnimation.setSize (loadingAnimation.getWidth(), loadingAnimation.getHeight());
    loadingAnimation.setTransform (juce::AffineTransform::scale (0.5f));
    addAndMakeVisible (loadingAnimation);
    addAndMakeVisible (waitLabel);
    BrowserPageParts::addMessageLabelAndTable (*this);
    table.updateContent();

    if (auto* list = filterPanel.findList (8))
        for (const char* word : pickupExclusions)
            list->excludedValues.add (word);
    if (auto* list = filterPanel.findList (5))
        for (const char* word : cabinetExclusions)
            list->excludedValues.add (word);

    setSize (designWidth, designHeight);
    enableResizeHelper (designWidth, designHeight);
    refreshTheme();

    BrowserPageParts::restoreColumns (
        *this, *header, presetBrowserColumnNames(), &processor.presetTableSettings,
        [this] (const juce::String& name, int id, int width)
        {
            const bool fixed = id == ratingColumn || id == gainLevelColumn;
            header->addColumn (name, id,
                               id == ratingColumn      ? 80
                               : id == gainLevelColumn ? 110
                                                       : width,
                               30, -1, fixed ? BrowserTableHeader::fixedColumn : BrowserTableHeader::resizableColumn);
        });
}

PresetBrowserComponent::~PresetBrowserComponent()
{
    table.removeKeyListener (this);
    header->storeLayout (processor.presetTableSettings);
    processor.presetFilterPanelShown = filterPanelShown;
    processor.presetSearchText = searchText;
    processor.presetStashedSearchText = stashedSearchText;
}

void PresetBrowserComponent::restoreFactoryColumns()
{
    header->removeAllColumns();
    const float base = (float)getWidth() * 0.125f;
    for (int id : { 1, 2, 3, 4, 5, 6, 13, 7, 8, 11, 12, 10, 14, 9 })
    {
        int width = (int)base;
        int flags = BrowserTableHeader::resizableColumn;
        if (id == 9)
            width = (int)(base * 3.0f);
        else if (id == gainLevelColumn || id == ratingColumn)
        {
            width = id == gainLevelColumn ? 110 : 80;
            flags = BrowserTableHeader::fixedColumn;
        }
        header->addColumn (presetBrowserColumnNames()[id - 1], id, width, 30, -1, flags);
        if (id == packColumn)
            header->setColumnVisible (packColumn, false);
    }
}

BrowserBar::Controls PresetBrowserComponent::controls()
{
    return { *this,          closeButton, randomButton, filterToggleButton, resetFiltersButton, searchBox,
             filterViewport, filterPanel, table };
}

void PresetBrowserComponent::refreshTheme()
{
    waitLabel.setColour (juce::Label::textColourId, look().getTextColour (false));
    BrowserPageParts::refreshTheme (*this, controls(), look().getTextColour (false));
}

void PresetBrowserComponent::paint (juce::Graphics& g) { g.fillAll (look().getBackgroundColour (false)); }

void PresetBrowserComponent::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    constexpr int W = designWidth, H = designHeight;
    BrowserBar::layOut (controls(), *helper, filterPanelShown);
    helper->placeCentred (loadingAnimation, W / 2, H / 2);
    helper->setDesignBounds (waitLabel, 0, 800, 72);
    helper->placeCentred (waitLabel, W / 2, H / 2 + 72);
    helper->setDesignBounds (messageLabel, 0, 800, 280);
    helper->placeCentred (messageLabel, W / 2, H / 2);
}

void PresetBrowserComponent::onVisibilityChanged() { BrowserPageParts::refreshFilterListsIfShown (*this); }

Tavrin::String PresetBrowserComponent::currentMetadata (const char* key)
{
    return processor.getMetadataValue (Tavrin::String (key)).toString();
}

void PresetBrowserComponent::showLoadingView (bool withWaitText)
{
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &randomButton, &filterToggleButton, &searchBox, &resetFiltersButton,
                                                   &filterViewport, &table, &messageLabel })
        c->setVisible (false);
    loadingAnimation.setVisible (true);
    loadingAnimation.advance();
    waitLabel.setVisible (withWaitText);
}

void PresetBrowserComponent::showListView()
{
    loadingAnimation.setVisible (false);
    waitLabel.setVisible (false);
    messageLabel.setVisible (false);
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &table, &randomButton, &filterToggleButton, &searchBox })
        c->setVisible (true);
    filterViewport.setVisible (filterPanelShown);
    updateResetButton();
}

void PresetBrowserComponent::showMessageView (const juce::String& text)
{
    messageLabel.setText (text, juce::dontSendNotification);
    messageLabel.setVisible (true);
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &randomButton, &filterToggleButton, &searchBox, &resetFiltersButton,
                                                   &filterViewport, &table, &loadingAnimation, &waitLabel })
        c->setVisible (false);
}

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
        const Tavrin::String packToShow = trackedPackName.length() > 0 ? trackedPackName : currentPack;
        int packIndex = -1;
        for (int i = 0; i < manager.getNumPacks() && packIndex < 0; ++i)
            if (manager.getReference (i).name == packToShow)
                packIndex = i;
        if (browserMode == allPacks)
        {
            switch (manager.getIndexesState())
            {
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
                    showMessageView (indexesErrorText());
                    viewReady = true;
                    break;
                case 5:
                    showMessageView (indexesVersionText());
                    viewReady = true;
                    break;
                default: break;
            }
        }
        else if (packIndex < 0)
        {
            showMessageView (packErrorText());
            viewReady = true;
        }
        else
        {
            switch (manager.getReference (packIndex).loadingState.load (std::memory_order_acquire))
            {
                case KorvelProfilesManager::notLoaded: manager.startPackLoading (packIndex); break;
                case KorvelProfilesManager::loading: showLoadingView (false); break;
                case KorvelProfilesManager::loaded:
                    showListView();
                    packBank = &manager.getPackBank (packIndex);
                    trackedPackName = currentPack;
                    rebuildTableData();
                    viewReady = true;
                    break;
                case KorvelProfilesManager::packUnreadable:
                case KorvelProfilesManager::packInvalid:
                    showMessageView (packErrorText());
                    viewReady = true;
                    break;
                case KorvelProfilesManager::needsNewerVersion:
                    showMessageView (packVersionText());
                    viewReady = true;
                    break;
                default: break;
            }
        }
    }
    trackCurrentProgram();
}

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
    if (trackedPresetName.length() > 0 && trackedPresetName == preset)
        return;
    if (pack.length() == 0 || trackedPackName.length() == 0 || ! (pack == trackedPackName))
        return;
    selectCurrentProgramRow();
    trackedPresetName = preset;
}

void PresetBrowserComponent::resetFilterState()
{
    userNavigated = false;
    viewReady = false;
    filterPanel.clearSelections();
    if (! firstResetDone)
    {
        firstResetDone = true;
        return;
    }
    if (searchText.isNotEmpty())
    {
        stashedSearchText = searchText;
        searchText.clear();
        searchBox.setText ({}, false);
    }
}

std::unique_ptr<juce::XmlElement> PresetBrowserComponent::rowFromIndex (const Tavrin::Array<Tavrin::String>& cells)
{
    auto row = std::make_unique<juce::XmlElement> ("item");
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

std::unique_ptr<juce::XmlElement> PresetBrowserComponent::rowFromProgram (const Tavrin::Program& program)
{
    auto row = std::make_unique<juce::XmlElement> ("item");
    auto meta = [&program] (const char* key)
    { return toJuce (program.getMetadataEntry (Tavrin::String (key)).value.toString()).unquoted(); };
    const juce::String name = toJuce (program.getName()).unquoted();
    const juce::String pack = toJuce (program.getBank()).unquoted();
    row->setAttribute (attributeOf (presetColumn), name);
    row->setAttribute (attributeOf (packColumn), pack);
    const char* const keys[] = { "TraceArtist", "TraceAmplifier", "TraceCabinet", "TraceMicrophone",
                                 "TraceGuitar", "TracePickup",    "TraceNotes" };
    for (int id = artistColumn; id <= 9; ++id)
        row->setAttribute (attributeOf (id), meta (keys[id - artistColumn]));
    // Every profile declares the key; one left empty counts as absent.
    if (program.hasMetadata (Tavrin::String ("TraceInstrumentType")) && meta ("TraceInstrumentType").isNotEmpty())
    {
        row->setAttribute (attributeOf (instrumentColumn), meta ("TraceInstrumentType"));
        row->setAttribute (attributeOf (gainTypeColumn), meta ("TraceGainType"));
        row->setAttribute (attributeOf (gainLevelColumn), meta ("TraceGainLevel"));
        row->setAttribute (attributeOf (stompColumn), meta ("TracePedals"));
    }
    row->setAttribute (attributeOf (ratingColumn), ProfileRatingsStore::getRating (fromJuce (pack), fromJuce (name)));
    return row;
}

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
        if (count != loadedIndexCount || forceRowsRebuild || allPacksData == nullptr)
        {
            loadedIndexCount = count;
            allPacksData = std::make_unique<juce::XmlElement> ("data");
            std::vector<std::unique_ptr<juce::XmlElement>> rowsRead;
            for (int i = 0; i < manager.getNumPacks(); ++i)
            {
                const auto& reference = manager.getReference (i);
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
        tableData = allPacksData.get();
    }
    else
    {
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

void PresetBrowserComponent::applyFilters (int flags)
{
    if (tableData == nullptr)
        return;
    shownData = BrowserRows::filterRows (*tableData, columns().attributes(), searchText,
                                         columns().selectedFilters (filterPanel.lists));
    if (header->getSortColumnId() != 0)
        BrowserRows::sortRows (*shownData, attributeOf (header->getSortColumnId()), header->isSortedForwards());
    table.updateContent();
    selectCurrentProgramRow();
    repaint();
    BrowserPageParts::refreshFilterListsAfterFiltering (*this, flags);
}

void PresetBrowserComponent::rebuildFilterLists (int flags)
{
    if (! shownData)
        return;
    filterPanel.beginValueUpdate (flags);
    for (const auto* row : *shownData)
    {
        for (int id : { 2, 3, 4, 5, 6, 7, 8, 14 })
            filterPanel.addValue (id, row->getStringAttribute (attributeOf (id)), flags);
        if (row->hasAttribute (attributeOf (instrumentColumn)))
            for (int id : { 10, 13, 11 })
                filterPanel.addValue (id, row->getStringAttribute (attributeOf (id)), flags);
    }
    filterPanel.endValueUpdate (flags);
}

void PresetBrowserComponent::selectCurrentProgramRow()
{
    if (! shownData)
        return;
    table.deselectAllRows();
    const juce::String pack = toJuce (currentMetadata ("ProfilePack"));
    const juce::String name = toJuce (currentMetadata ("ProfileName"));
    const auto& packAttribute = attributeOf (packColumn);
    const auto& presetAttribute = attributeOf (presetColumn);
    int r = 0;
    for (const auto* row : *shownData)
    {
        if (row->getStringAttribute (presetAttribute) == name
            && (browserMode != allPacks || row->getStringAttribute (packAttribute) == pack))
        {
            BrowserPageParts::selectRowAlone (table, r);
            return;
        }
        ++r;
    }
}

int PresetBrowserComponent::getNumRows()
{
    if (browserMode == singlePack && packBank == nullptr)
        return 0;
    return shownData ? (int)shownData->size() : 0;
}

void PresetBrowserComponent::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    BrowserBar::paintRowBackground (g, row, selected, rowColours);
}

void PresetBrowserComponent::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected)
{
    const auto* item = shownData ? BrowserRows::rowAt (*shownData, row) : nullptr;
    if (item != nullptr)
    {
        const juce::String text = item->getStringAttribute (attributeOf (columnId));
        if (columnId == gainLevelColumn && ! text.equalsIgnoreCase ("Unknown"))
        {
            const auto cell = selected ? look().getHighlightColour (false) : rowColours[row & 1];
            const float x0 = 0.07f * (float)width, y0 = 0.1f * (float)height;
            const float barWidth = (float)width - 2.0f * x0, barHeight = (float)height - 2.0f * y0;
            const auto textColour = look().getTextColour (false);
            g.setColour (textColour.withAlpha ((juce::uint8)0x33));
            g.fillRect (x0, y0, barWidth, barHeight);
            // A level outside 0 to 10 fills no more than the whole bar.
            const double level =
                juce::jlimit (0.0, 1.0, juce::roundToIntAccurate (text.getDoubleValue() + 1.5e-8) * 0.1);
            if (level > 0.0)
            {
                g.setColour (textColour);
                g.fillRect (x0, y0, (float)level * barWidth, barHeight);
            }
            g.setColour (cell);
            juce::Path wedge;
            wedge.addTriangle (x0, y0, x0, y0 + barHeight - 1.0f, x0 + barWidth, y0);
            g.fillPath (wedge);
            g.drawLine (x0, y0, x0, y0 + barHeight, 1.0f);
            g.drawLine (x0, y0, x0 + barWidth, y0, 1.0f);
            for (int k = 1; k <= 9; ++k)
            {
                const float x = x0 + (float)k * barWidth * 0.1f;
                g.drawLine (x, 0.0f, x, (float)height - 1.0f, 2.0f);
            }
        }
        else if (columnId != ratingColumn)
        {
            g.setColour (look().getTextColour (false));
            g.setFont (juce::Font (14.0f));
            g.drawText (text, 2, 0, width - 4, height, juce::Justification::centredLeft, true);
        }
    }
    g.setColour (rowColours[0]);
    g.drawLine ((float)width - 0.5f, 0.0f, (float)width - 0.5f, (float)height, 1.0f);
}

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
    cell->rowNumber = row;
    cell->columnId = ratingColumn;
    // Set without a notification: showing a rating writes nothing.
    cell->starSlider.setValue (shownData ? RatingColumnComponent::getRatingForRow (*shownData, row) : 0,
                               juce::dontSendNotification);
    cell->refreshTheme();
    return cell;
}

void PresetBrowserComponent::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    if (getNumRows() <= 0)
        return;
    if (newSortColumnId == 0)
    {
        applyFilters (0);
        return;
    }
    if (ratingsChanged)
    {
        rebuildTableData();
        return;
    }
    BrowserRows::sortRows (*shownData, attributeOf (newSortColumnId), isForwards);
    table.updateContent();
    selectCurrentProgramRow();
    repaint();
}

void PresetBrowserComponent::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    userNavigated = true;
    onRowActivated (row);
}

void PresetBrowserComponent::returnKeyPressed (int lastRowSelected)
{
    userNavigated = true;
    onRowActivated (lastRowSelected);
}

bool PresetBrowserComponent::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (originatingComponent != &table)
        return false;
    if (key == juce::KeyPress::spaceKey)
        return false;
    if (key == juce::KeyPress::downKey || key == juce::KeyPress::upKey)
    {
        userNavigated = true;
        handleLoadRequest (key == juce::KeyPress::downKey);
        return true;
    }
    return BrowserPageParts::typeAhead (*this, key, shownData, packColumn, attributeOf);
}

void PresetBrowserComponent::actionListenerCallback (const juce::String& message)
{
    userNavigated = true;
    if (message == PresetInfoComponent::nextProfileMessage)
        handleLoadRequest (true);
    else if (message == PresetInfoComponent::previousProfileMessage)
        handleLoadRequest (false);
}

void PresetBrowserComponent::updateResetButton()
{
    resetFiltersButton.setVisible (filterPanel.hasSelection() && table.isVisible());
}

void PresetBrowserComponent::filterSelectionChanged (int, juce::StringArray) { updateResetButton(); }

void PresetBrowserComponent::filterListEdited (int listId) { BrowserPageParts::filterListEdited (*this, listId); }

void PresetBrowserComponent::loadRow (const juce::XmlElement& row)
{
    (void)processor.loadPackPreset (fromJuce (row.getStringAttribute (attributeOf (packColumn))),
                                    fromJuce (row.getStringAttribute (attributeOf (presetColumn))), false, true);
}

void PresetBrowserComponent::onRowActivated (int row)
{
    if (! shownData)
        return;
    if (const auto* item = BrowserRows::rowAt (*shownData, row))
        loadRow (*item);
}

void PresetBrowserComponent::handleLoadRequest (bool next)
{
    const int n = getNumRows();
    if (table.getNumSelectedRows() > 0 && n > 0)
    {
        const int target = BrowserRows::stepRow (table.getSelectedRow (0), n, next);
        if (const auto* item = BrowserRows::rowAt (*shownData, target))
            loadRow (*item);
        BrowserPageParts::selectRowAlone (table, target);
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
                const int target = u < 0 ? (next ? 0 : count - 1) : BrowserRows::stepRow (u, count, next);
                (void)processor.loadPackPreset (pack, bank.getProgram (target).getName(), false, true);
            }
        }
    }
    if (auto* host = hostOf (processor))
        host->onProgramLoaded();
}

void PresetBrowserComponent::loadRandomPreset()
{
    const int n = getNumRows();
    if (n <= 0)
        return;
    static const bool seeded = []
    {
        randomRows().setSeedRandomly();
        return true;
    }();
    juce::ignoreUnused (seeded);
    const int row = randomRows().nextInt (n);
    if (const auto* item = BrowserRows::rowAt (*shownData, row))
        loadRow (*item);
    BrowserPageParts::selectRowAlone (table, row);
}

void PresetBrowserComponent::toggleFilterPanel() { BrowserPageParts::toggleFilterPanel (*this); }

void PresetBrowserComponent::resetFilters() { BrowserPageParts::resetFilters (*this); }

} // namespace Korvel
