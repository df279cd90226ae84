/*
 * Runs a browser page: a sortable table, a search box, a filter panel and a message shown in the
 * table's place. Rows of tableData pass through the search text and the filter selections into
 * shownData, are sorted by the header's column and then shown; row numbers in painting, selection
 * and loading are positions in shownData. The constructor takes the kept state and builds the bar,
 * finishBuilding must follow to add the table, columns and layout, and the destructor writes the
 * state back. User edits in the filter lists lead to applyFilters, while mere selection changes
 * just update the reset button.
 */
#include "ui/pages/browsers/BrowserPage.h"

#include <algorithm>

#include "framework/juce_ext/JuceConversions.h"
#include "library/KorvelResourceLoader.h"
#include "processor/KorvelProfilerAudioProcessor.h"
#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/look/DesktopSeams.h"
#include "ui/look/EmbeddedFonts.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

namespace
{
KorvelLookAndFeel& look() { return KorvelLookAndFeel::getInstance(); }

// The toggled filter icon, the reset icon and the search text: 0xffc78bd5 in the dark theme,
// the look's accent otherwise.
juce::Colour activeColour() { return look().isDarkMode() ? juce::Colour (0xffc78bd5) : look().getAccentColour (false); }

// An archive icon with its black replaced; null when the archive lacks it.
std::unique_ptr<juce::Drawable> icon (const char* name, juce::Colour colour)
{
    // Loaded anew for each colour, since the replacement works on the black of the archive's
    // drawing.
    auto drawable = KorvelResourceLoader::getDrawable (name);
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colours::black, colour);
    return drawable;
}

// The layout on screen stays as it is; the user hears why it was not kept.
void reportSaveFailure (const Tavrin::Result& result)
{
    const auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::NoIcon)
            .withTitle ("Error")
            .withMessage ("The default settings could not be saved: " + Tavrin::juce_ext::toJuce (result.getMessage()))
            .withButton ("OK");
    desktopSeams().showMessageBox (options, [] {});
}

// One process-wide generator for the random buttons, seeded on first use.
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
} // namespace

BrowserPage::BrowserPage (KorvelProfilerAudioProcessor& p, const Setup& setup)
    : AudioApplicationEditor (p, setup.pageName)
    , processor (p)
    , table ({}, this)
    , searchText (setup.kept.searchText.toString())
    , stashedSearchText (setup.kept.stashedSearchText.toString())
    , filterPanel (setup.columns.filterColumns(), this,
                   dynamic_cast<BrowserFilterComponentSettings*> (
                       PluginGlobalSettings::getInstance().getSubSettings (setup.filterDefaultsKey)),
                   &setup.kept.filterLayout)
    , columnTable (setup.columns)
    , columnNames (setup.columnNames)
    , columnRules (setup.columnRules)
    , kept (setup.kept)
{
    // Read before the viewport is set up below, which takes its first visibility from it.
    filterPanelShown = (bool)setup.kept.filterPanelShown;

    // The table owns its header; the page keeps the pointer.
    auto ownedHeader = std::make_unique<TableHeader> (
        *this,
        dynamic_cast<TableSettings*> (PluginGlobalSettings::getInstance().getSubSettings (setup.tableDefaultsKey)));
    // The pointer is taken before the table gets the header, and is used by the destructor, so the
    // table must not be given another header.
    header = ownedHeader.get();
    table.setHeader (std::move (ownedHeader));
    table.addKeyListener (this);

    // The filter panel scrolls sideways.
    filterViewport.setViewedComponent (&filterPanel, false);
    // The false given with the panel leaves its ownership with the page, where it is a member; the
    // viewport must not delete it.
    filterViewport.setScrollBarsShown (false, true);
    addChildComponent (filterViewport);
    filterViewport.setVisible (filterPanelShown);

    addBar (setup.randomTooltip);
}

BrowserPage::~BrowserPage()
{
    table.removeKeyListener (this);
    // The header still exists here because the table, a member, is destroyed after this body.
    // Search text and panel state live in members until now, so changes reach kept just at this
    // point.
    header->storeLayout (kept.tableLayout);
    kept.filterPanelShown = filterPanelShown;
    kept.searchText = searchText;
    kept.stashedSearchText = stashedSearchText;
}

void BrowserPage::addBar (const char* randomTooltip)
{
    auto addButton =
        [this] (juce::DrawableButton& button, const char* tooltip, std::function<void()> action, bool visible)
    {
        addChildComponent (button);
        button.setVisible (visible);
        button.setSize (18, 18);
        button.setTooltip (tooltip);
        button.onClick = std::move (action);
    };
    // The reset button is the one that starts hidden; filterSelectionChanged and showTableView
    // bring it up once a list has a selection.
    addButton (
        closeButton, "Close browser view", [this] { closeClicked(); }, true);
    addButton (
        randomButton, randomTooltip, [this] { loadRandomRow(); }, true);
    addButton (
        filterToggleButton, "Toggle browser filter view", [this] { toggleFilterPanel(); }, true);
    filterToggleButton.setClickingTogglesState (true);
    addButton (
        resetFiltersButton, "Reset filter selection", [this] { resetFilters(); }, false);

    // The lambdas below that capture box by reference refer to the searchBox member, not to this
    // local name, so they stay valid after addBar returns.
    auto& box = searchBox;
    box.setIcon (KorvelResourceLoader::getDrawable ("IconSearch.svg").get(), juce::Colours::black);
    box.setFont (juce::Font (EmbeddedFonts::getInterBold()));
    // Set without notification: the text is already in searchText and must not start a filter run
    // while the page is being built.
    box.setText (searchText, false);
    box.setClearButton (KorvelResourceLoader::getDrawable ("IconReset.svg").get(), juce::Colours::black);
    box.setIconProportion (0.8f);
    box.setFontProportion (0.9f);
    box.setClearButtonProportion (0.65f);
    box.setExtraIndents (2, 0);
    // A changed search text, trimmed, filters the rows again.
    box.onTextChange = [this]
    {
        const auto t = searchBox.getText().trim();
        // Comparing trimmed text spares needless work: going from "amp" to "amp " leaves the rows
        // as they are.
        if (t != searchText)
        {
            searchText = t;
            applyFilters (BrowserFilterComponent::includeLastEditedList);
        }
    };
    box.onReturnKey = [&box] { box.giveAwayKeyboardFocus(); };
    box.onEscapeKey = [&box]
    {
        // Sent with notification, so onTextChange empties searchText and filters the rows again
        // before or after the focus goes.
        box.setText ({}, true);
        box.giveAwayKeyboardFocus();
    };
    box.onFocusLost = [&box] { box.setHighlightedRegion ({ 0, 0 }); };
    // The empty box offers the text put aside again.
    box.onFocusGained = [this] (juce::Component::FocusChangeType)
    {
        if (searchText.isNotEmpty() || stashedSearchText.isEmpty())
            return;
        // searchText is empty here, so this is true unless the stash holds nothing but blanks.
        if (stashedSearchText.trim() != searchText)
        {
            searchText = stashedSearchText.trim();
            applyFilters (BrowserFilterComponent::includeLastEditedList);
        }
        // The stash is used once. Clearing it keeps a later focus on an emptied box from bringing
        // the old text back.
        stashedSearchText.clear();
        searchBox.setText (searchText, false);
        // All of the restored text is selected, so typing replaces it and an arrow key keeps it.
        searchBox.setHighlightedRegion ({ 0, searchText.length() });
    };
    addAndMakeVisible (box);
}

const juce::StringArray& BrowserPage::cabinetSizeWords()
{
    // Static, so the returned reference and its address stay valid; finishBuilding takes its
    // exclusion words by pointer.
    static const juce::StringArray words { "1x12",
                                           "2x12",
                                           "2x12 Class A",
                                           "4x10",
                                           "4x12",
                                           "4x12 Celestion Blackback",
                                           "4x12 Celestion Greenback",
                                           "4x12 Classic 30",
                                           "8x10" };
    return words;
}

void BrowserPage::finishBuilding (std::initializer_list<std::pair<int, const juce::StringArray*>> exclusions)
{
    // The message shown in place of the table (hidden until needed), then the table itself.
    addChildComponent (messageLabel);
    addAndMakeVisible (table);
    messageLabel.setSize (800, 280);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setFont (juce::Font (EmbeddedFonts::getInterRegular()), 16.0f / 280.0f);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    table.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    table.setOutlineThickness (1);
    table.setRowHeight (22);
    table.setHeaderHeight (20);
    table.updateContent();

    // Words must be added before values are offered, as each list remembers its verdict on a
    // string until it is cleared. Ids without a list are passed over; the word pointers are
    // dereferenced unchecked and must not be null.
    for (const auto& [listId, words] : exclusions)
        if (auto* list = filterPanel.findList (listId))
            list->excludedValues.addArray (*words);

    // The size comes before the columns are restored, since their widths are derived from
    // getWidth().
    setSize (designWidth, designHeight);
    enableResizeHelper (designWidth, designHeight);
    refreshTheme();

    // The columns as the user left them (or the factory ones), an alert for a layout that was
    // not saved, then the page's layout.
    const int baseWidth = (int)(getWidth() * 0.125);
    // The base width is an eighth of the page, 100 for a page 800 wide. The two callbacks let the
    // restore step add single columns or fall back to the factory set.
    BrowserTableHeader::restoreLayout (
        *header, columnNames, &kept.tableLayout, header->defaultSettings, baseWidth,
        [this] (const juce::String&, int id, int width) { addColumn (id, width); },
        [this] { restoreFactoryColumns(); });
    filterPanel.onSaveFailed = header->onSaveFailed = [] (const Tavrin::Result& result) { reportSaveFailure (result); };
    onResize();
    setOpaque (true);
}

void BrowserPage::addColumn (int id, int width)
{
    // A fixed width wins over the width passed in, so a saved or computed width cannot alter such
    // a column.
    const auto fixed = std::find_if (columnRules.fixedWidths.begin(), columnRules.fixedWidths.end(),
                                     [id] (const auto& column) { return column.first == id; });
    const bool isFixed = fixed != columnRules.fixedWidths.end();
    // Column ids start at 1 and names at 0: id 3 takes columnNames[2]. An id of 0 would index
    // before the first name. The 30 is the minimum width and -1 sets no maximum.
    header->addColumn (columnNames[id - 1], id, isFixed ? fixed->second : width, 30, -1,
                       isFixed ? BrowserTableHeader::fixedColumn : BrowserTableHeader::resizableColumn);
}

void BrowserPage::restoreFactoryColumns()
{
    // The old columns go first; adding the factory set to them would repeat ids in the header.
    header->removeAllColumns();
    const float base = (float)getWidth() * 0.125f;
    for (int id : columnRules.factoryOrder)
    {
        const auto factor = std::find_if (columnRules.widthFactors.begin(), columnRules.widthFactors.end(),
                                          [id] (const auto& column) { return column.first == id; });
        // A column without a factor gets the base width. On a page 800 wide the base is 100, so a
        // factor of 1.5 gives 150, unless addColumn finds a fixed width for the id.
        addColumn (id, (int)(factor != columnRules.widthFactors.end() ? base * factor->second : base));
        // A column can be hidden once it is in the header, so this follows addColumn; it keeps its
        // place in the order and can be shown again.
        if (id == columnRules.factoryHiddenColumn)
            header->setColumnVisible (id, false);
    }
}

void BrowserPage::refreshTheme()
{
    const auto text = look().getTextColour (false);
    const juce::Colour accent = activeColour();
    if (auto d = icon ("IconClose.svg", text))
        closeButton.setImages (d.get());
    if (auto d = icon ("IconDice.svg", text))
        randomButton.setImages (d.get());
    // The same icon is loaded twice, because each copy is recoloured for one state: text colour
    // when off, accent when on.
    if (auto normal = icon ("IconBrowserFilter.svg", text))
    {
        auto on = icon ("IconBrowserFilter.svg", accent);
        filterToggleButton.setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
    }
    // With a transparent background the toggled state is told by the icon's colour alone.
    filterToggleButton.setColour (juce::DrawableButton::backgroundOnColourId, look().getTransparentColour (false));
    if (auto d = icon ("IconResetArrow.svg", accent))
        resetFiltersButton.setImages (d.get());

    auto& box = searchBox;
    box.setTextToShowWhenEmpty ("Search...", text);
    box.setColour (juce::TextEditor::textColourId, accent);
    // Setting textColourId affects text entered later; what already stands in the box has to be
    // recoloured separately.
    box.applyColourToAllText (accent);
    box.setColour (juce::TextEditor::highlightedTextColourId, accent);
    box.setColour (juce::TextEditor::highlightColourId, look().getOutlineColour (false).contrasting (0.1f));
    box.setColour (juce::CaretComponent::caretColourId, accent.withAlpha ((juce::uint8)0x80));
    box.setColour (juce::TextEditor::backgroundColourId, look().getOutlineColour (false));
    box.setColour (IconTextEditor::iconFocusedColourId, accent);
    box.setColour (IconTextEditor::iconColourId, text);
    box.setColour (IconTextEditor::clearButtonColourId, text);

    table.getHeader().setColour (juce::TableHeaderComponent::outlineColourId, look().getBackgroundColour (false));
    // Even rows use the first colour and odd rows the second. The first also draws the cell
    // separators.
    rowColours[0] = look().getOutlineColour (false).contrasting (0.1f);
    rowColours[1] = look().getOutlineColour (false).contrasting (0.05f);
    messageLabel.setColour (juce::Label::textColourId, text);
    table.updateContent();
    // The lists copy some colours into their list boxes and icons, so a repaint of the page alone
    // would leave them in the old theme.
    for (auto* list : filterPanel.lists)
        list->refreshTheme();
    repaint();
}

void BrowserPage::paint (juce::Graphics& g) { g.fillAll (look().getBackgroundColour (false)); }

void BrowserPage::onResize()
{
    auto* helper = getResizeHelper();
    // Nothing can be placed without a helper; finishBuilding calls enableResizeHelper before it
    // calls this.
    if (helper == nullptr)
        return;
    constexpr int W = designWidth, H = designHeight;
    auto stretched = [helper] (juce::Component& child, int x, int y, int w, int h)
    {
        helper->setDesignBounds (child, 0, w, h);
        helper->placeStretched (child, x, y);
    };
    stretched (closeButton, 2, 3, 18, 18);
    // The right-hand items are measured from the right edge: the search box spans W - 153 to W -
    // 3, with the three buttons to its left.
    stretched (randomButton, W - 225, 3, 18, 18);
    stretched (resetFiltersButton, W - 201, 3, 18, 18);
    stretched (filterToggleButton, W - 180, 3, 18, 18);
    stretched (searchBox, W - 153, 3, 150, 18);
    // The bar takes the top 25 units and the panel half of the rest. With H = 525 the panel covers
    // 25 to 275 and the table 275 to 525; with the panel hidden the table covers 25 to 525.
    const int half = (int)((H - 25) * 0.5);
    stretched (filterViewport, 0, 25, W, half);
    filterPanel.setTopLeftPosition (0, 0);
    if (filterPanelShown)
        stretched (table, 0, half + 25, W, half);
    else
        stretched (table, 0, 25, W, H - 25);
    helper->setDesignBounds (messageLabel, 0, 800, 280);
    helper->placeCentred (messageLabel, W / 2, H / 2);
}

void BrowserPage::refreshFilterListsIfShown()
{
    // Lists are not rebuilt while out of sight, so they may be out of date when the panel or page
    // appears. toggleFilterPanel and onVisibilityChanged both come here to catch up.
    if (desktopSeams().isShowing (*this) && filterPanelShown)
        rebuildFilterLists (BrowserFilterComponent::includeLastEditedList);
}

void BrowserPage::onVisibilityChanged() { refreshFilterListsIfShown(); }

void BrowserPage::toggleFilterPanel()
{
    filterPanelShown = ! filterPanelShown;
    filterViewport.setVisible (filterPanelShown);
    // The layout follows the flag, as the table gives up or takes back the panel's half.
    onResize();
    refreshFilterListsIfShown();
}

void BrowserPage::resetFilters()
{
    // Selections go first, so the filter run that follows reads empty ones.
    filterPanel.clearSelections();
    applyFilters (0);
}

void BrowserPage::filterSelectionChanged (int, juce::StringArray)
{
    // Rows are not filtered here, since selections also change from code, as in clearSelection;
    // filterListEdited does that for user actions. The table test keeps the button hidden while a
    // message is shown.
    resetFiltersButton.setVisible (filterPanel.hasSelection() && table.isVisible());
}

void BrowserPage::filterListEdited (int listId)
{
    for (auto* list : filterPanel.lists)
        list->lastEdited = list->listId == listId;
    applyFilters (0);
}

void BrowserPage::showTableView()
{
    messageLabel.setVisible (false);
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &table, &randomButton, &filterToggleButton, &searchBox })
        c->setVisible (true);
    // These two depend on state, so they are set apart from the items that always return with the
    // table.
    filterViewport.setVisible (filterPanelShown);
    resetFiltersButton.setVisible (filterPanel.hasSelection());
}

void BrowserPage::hideTableAndBar()
{
    // filterPanelShown is left alone, so showTableView can bring the panel back as it was. The
    // close button is not in the list and stays usable beside a message.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &randomButton, &filterToggleButton, &searchBox,
                                                                        &resetFiltersButton, &filterViewport, &table })
        c->setVisible (false);
}

void BrowserPage::showMessageView (const juce::String& text)
{
    messageLabel.setText (text, juce::dontSendNotification);
    messageLabel.setVisible (true);
    hideTableAndBar();
}

void BrowserPage::stashSearchText()
{
    // Leaving early protects the stash: a second call with an empty search would otherwise
    // overwrite the saved text with nothing.
    if (searchText.isEmpty())
        return;
    stashedSearchText = searchText;
    searchText.clear();
    // No notification is sent, so the rows stay as they are until the next filter run. The search
    // box offers the stash again when it gains focus.
    searchBox.setText ({}, false);
}

// Null when there is no active editor or it is not an EditorPageHost, so callers have to check.
EditorPageHost* BrowserPage::host() const { return dynamic_cast<EditorPageHost*> (processor.getActiveEditor()); }

void BrowserPage::showFilteredRows (int flags, const std::function<bool (const juce::XmlElement&)>& offered)
{
    // Without data the rows now shown stay untouched.
    if (tableData == nullptr)
        return;
    shownData = BrowserRows::filterRows (*tableData, columnTable.attributes(), searchText,
                                         columnTable.selectedFilters (filterPanel.lists), offered);
    // Each filter run makes a new row list, so the header's sort has to be applied again. A sort
    // column of 0 leaves the order that filterRows gave.
    if (header->getSortColumnId() != 0)
        BrowserRows::sortRows (*shownData, columnTable.attributeOf (header->getSortColumnId()),
                               header->isSortedForwards());
    showRows();

    // The filter lists follow the shown rows while the panel shows, and after a rebuild that
    // dropped the selections of a panel that had some.
    constexpr int rebuilt = BrowserFilterComponent::includeLastEditedList | BrowserFilterComponent::discardSelections;
    // Both bits are required for the hidden case: 1 | 256 = 257, so flags of 1 or 256 alone do not
    // rebuild a panel that is out of sight.
    if (desktopSeams().isShowing (*this) && filterPanelShown)
        rebuildFilterLists (flags);
    else if ((flags & rebuilt) == rebuilt && filterPanel.hasSelection())
        rebuildFilterLists (flags);
}

void BrowserPage::feedFilterLists (int flags, std::initializer_list<int> ids, int moreIf,
                                   std::initializer_list<int> moreIds)
{
    // Returns before beginValueUpdate, so an update is never opened without the matching
    // endValueUpdate.
    if (! shownData)
        return;
    filterPanel.beginValueUpdate (flags);
    // Values come from the shown rows, not the whole table, so the lists offer what the current
    // filters leave. Repeats are harmless, as a list keeps distinct values.
    for (const auto* row : *shownData)
    {
        for (int id : ids)
            filterPanel.addValue (id, row->getStringAttribute (columnTable.attributeOf (id)), flags);
        // moreIf is a column id, and 0 turns the extra lists off. Otherwise a row feeds moreIds
        // just when it has that column's attribute, even if the attribute is empty.
        if (moreIf != 0 && row->hasAttribute (columnTable.attributeOf (moreIf)))
            for (int id : moreIds)
                filterPanel.addValue (id, row->getStringAttribute (columnTable.attributeOf (id)), flags);
    }
    filterPanel.endValueUpdate (flags);
}

void BrowserPage::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    // Also covers missing data, for which getNumRows gives 0, so shownData can be dereferenced
    // below.
    if (getNumRows() <= 0)
        return;
    // No sort column: the rows in the table's order again.
    if (newSortColumnId == 0)
    {
        // Sorting works in place and loses the earlier order, so the rows have to be filtered
        // afresh to get it back.
        applyFilters (0);
        return;
    }
    BrowserRows::sortRows (*shownData, columnTable.attributeOf (newSortColumnId), isForwards);
    showRows();
}

void BrowserPage::showRows()
{
    // The table has to learn the new row count before a row is selected, or a row beyond the old
    // count could be refused.
    table.updateContent();
    selectRememberedRow();
    repaint();
}

int BrowserPage::getNumRows() { return shownData ? (int)shownData->size() : 0; }

void BrowserPage::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    g.fillAll (selected ? look().getHighlightColour (false) : rowColours[row & 1]);
}

void BrowserPage::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // A null item means there is no such row; the separator is still drawn, so the column lines
    // stay unbroken.
    if (const auto* item = shownRow (row))
    {
        g.setColour (look().getTextColour (false));
        g.setFont (juce::Font (14.0f));
        g.drawText (item->getStringAttribute (columnTable.attributeOf (columnId)), 2, 0, width - 4, height,
                    juce::Justification::centredLeft, true);
    }
    paintCellSeparator (g, width, height);
}

void BrowserPage::paintCellSeparator (juce::Graphics& g, int width, int height)
{
    g.setColour (rowColours[0]);
    // Centred half a pixel inside the edge, the line fills exactly the last pixel column: for a
    // width of 100 it runs from 99 to 100.
    g.drawLine ((float)width - 0.5f, 0.0f, (float)width - 0.5f, (float)height, 1.0f);
}

void BrowserPage::selectRowAlone (int row)
{
    // selectRow drops the other selected rows by default, which is what leaves this one alone.
    table.selectRow (row);
    table.scrollToEnsureRowIsOnscreen (row);
}

void BrowserPage::selectNamedRow (const juce::String& name, const juce::String* group,
                                  const std::function<bool (const juce::XmlElement&)>& alsoMatches)
{
    if (! shownData)
        return;
    // Done before the search, so a name that is not among the shown rows ends with nothing
    // selected.
    table.deselectAllRows();
    const auto& nameAttribute = columnTable.attributeOf (1);
    const auto& groupAttribute = columnTable.attributeOf (2);
    int r = 0;
    for (const auto* row : *shownData)
    {
        // Column 1 holds the name and column 2 the group. A null group accepts every group and an
        // empty alsoMatches adds no test; among several matches the first shown row wins. The row
        // is selected, not loaded.
        if (row->getStringAttribute (nameAttribute) == name
            && (group == nullptr || row->getStringAttribute (groupAttribute) == *group)
            && (! alsoMatches || alsoMatches (*row)))
        {
            selectRowAlone (r);
            return;
        }
        ++r;
    }
}

int BrowserPage::firstSelectedRow() const { return table.getNumSelectedRows() > 0 ? table.getSelectedRow (0) : -1; }

void BrowserPage::loadAndSelect (int row)
{
    loadShownRow (row);
    selectRowAlone (row);
}

void BrowserPage::loadAndSelectStep (int from, bool next)
{
    // From no row (-1) the next is the first and the previous the last.
    const int n = getNumRows();
    if (n > 0)
        loadAndSelect (BrowserRows::stepRow (from, n, next));
}

void BrowserPage::loadRandomRow()
{
    const int n = getNumRows();
    // nextInt (n) gives 0 to n - 1 and needs n above 0, hence the test. The row already selected
    // can come up again.
    if (n > 0)
        loadAndSelect (randomRows().nextInt (n));
}

void BrowserPage::chooseRow (int row) { loadShownRow (row); }

void BrowserPage::cellDoubleClicked (int row, int, const juce::MouseEvent&) { chooseRow (row); }

void BrowserPage::returnKeyPressed (int lastRowSelected) { chooseRow (lastRowSelected); }

// Arrow keys load the row they reach, whereas type-ahead in keyPressed just selects one.
void BrowserPage::arrowKeyPressed (bool down) { loadAndSelectStep (firstSelectedRow(), down); }

bool BrowserPage::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    // Space is left to others, as is Return, which is not printable and reaches returnKeyPressed
    // through the table.
    if (originatingComponent != &table || key == juce::KeyPress::spaceKey)
        return false;
    if (key == juce::KeyPress::downKey || key == juce::KeyPress::upKey)
    {
        arrowKeyPressed (key == juce::KeyPress::downKey);
        // Reported as used, so the table does not move the selection a second time.
        return true;
    }
    // A printable key selects the first row whose sort column (the second column when none)
    // starts with it; the key is the table's either way.
    const juce::juce_wchar typed = key.getTextCharacter();
    if (! juce::CharacterFunctions::isPrintable (typed))
        return false;
    // With no rows a printable key is still consumed, so it has no effect elsewhere.
    if (! shownData || shownData->empty())
        return true;
    const int sorted = header->getSortColumnId();
    const int row =
        BrowserRows::findTypeAheadRow (*shownData, columnTable.attributeOf (sorted != 0 ? sorted : 2), typed);
    if (row >= 0)
        selectRowAlone (row);
    return true;
}

} // namespace Korvel
