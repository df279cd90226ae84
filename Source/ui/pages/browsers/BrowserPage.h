#pragma once

// What the two browser pages are alike in: the bar above the table (close, random, reset
// filters, filter toggle, search), the filter panel in its viewport, the table with its
// header and columns, and the message shown in the table's place; built, themed and laid out
// once. Over the shown rows it filters, sorts, selects, steps and loads; what a row holds and
// where a load goes is each page's own.

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/editor/widgets/AutoResizableLabel.h"
#include "ui/editor/widgets/IconTextEditor.h"
#include "ui/pages/browsers/BrowserFilterComponent.h"
#include "ui/pages/browsers/BrowserRows.h"
#include "ui/pages/browsers/BrowserTableHeader.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;
class EditorPageHost;

class BrowserPage : public Tavrin::juce_ext::AudioApplicationEditor,
                    public juce::TableListBoxModel,
                    public juce::ActionListener,
                    public juce::KeyListener,
                    public BrowserFilterListComponent::Listener,
                    public BrowserTableHeader::Owner
{
public:
    using TableHeader = BrowserTableHeader;

    static constexpr int designWidth = 980;
    static constexpr int designHeight = 318;

    // The page's state that the processor keeps between two openings of the window.
    struct Kept
    {
        juce::var& searchText;
        juce::var& stashedSearchText;
        juce::var& filterPanelShown;
        BrowserTableHeader::Layout& tableLayout;
        BrowserFilterComponent::Layout& filterLayout;
    };

    // The factory columns in order, each an eighth of the page's width but the wide one (three
    // eighths); a fixed column keeps its width whatever was stored and cannot be resized.
    struct ColumnRules
    {
        std::vector<int> factoryOrder;
        // Factory widths as factors of an eighth of the page's width; a column not listed has 1.
        std::vector<std::pair<int, float>> widthFactors;
        int factoryHiddenColumn = 0;
        std::vector<std::pair<int, int>> fixedWidths;
    };

    // What sets one page apart from the other.
    struct Setup
    {
        const char* pageName;
        const juce::StringArray& columnNames;
        const BrowserRows::ColumnTable& columns;
        ColumnRules columnRules;
        // The saved defaults: sub-settings of the global settings.
        int tableDefaultsKey, filterDefaultsKey;
        Kept kept;
        const char* randomTooltip;
    };

    ~BrowserPage() override;

    virtual void refreshTheme();
    virtual void applyFilters (int flags) = 0;
    virtual void rebuildFilterLists (int flags) = 0;
    void toggleFilterPanel();
    void resetFilters();
    void restoreFactoryColumns() override;
    // Loads a random shown row and selects it.
    void loadRandomRow();

    void paint (juce::Graphics&) override;
    void onResize() override;
    void onVisibilityChanged() override;

    int getNumRows() override;
    // A row's text and its right separator.
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void selectedRowsChanged (int) override {}
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    void filterSelectionChanged (int listId, juce::StringArray selectedValues) override;
    void filterListEdited (int listId) override;

    // The shown rows, children of the table data; null before the first rebuild.
    const BrowserRows::Rows* getShownData() const noexcept { return shownData ? &*shownData : nullptr; }
    const juce::XmlElement* getTableData() const noexcept { return tableData; }
    TableHeader& getHeader() noexcept { return *header; }

    KorvelProfilerAudioProcessor& processor;
    AutoResizableLabel messageLabel;
    juce::TableListBox table;
    IconTextEditor searchBox;
    juce::String searchText;
    juce::String stashedSearchText;
    juce::Colour rowColours[2];
    BrowserFilterComponent filterPanel;
    BrowserFilterViewport filterViewport;
    juce::DrawableButton filterToggleButton { "buttonShowFilterComponent", juce::DrawableButton::ImageFitted };
    juce::DrawableButton resetFiltersButton { "buttonResetFilterSelection", juce::DrawableButton::ImageFitted };
    juce::DrawableButton closeButton { "buttonClose", juce::DrawableButton::ImageFitted };
    juce::DrawableButton randomButton { "buttonRandom", juce::DrawableButton::ImageFitted };
    bool filterPanelShown = false;

protected:
    // Builds the bar, the filter panel in its viewport and the table's header. The page adds
    // what it shows besides, then calls finishBuilding.
    BrowserPage (KorvelProfilerAudioProcessor& processor, const Setup& setup);
    // The message and the table, the filter values never offered (list id, words), the design
    // size, the theme and the columns as the user left them.
    void finishBuilding (std::initializer_list<std::pair<int, const juce::StringArray*>> exclusions);
    // The words the Cabinet lists never offer.
    static const juce::StringArray& cabinetSizeWords();

    // The close button's action.
    virtual void closeClicked() = 0;
    // Loads a shown row (no row outside the shown rows).
    virtual void loadShownRow (int row) = 0;
    // A double click or Return on a row.
    virtual void chooseRow (int row);
    // Up or down on the table: loads the row after or before the selected one, wrapping.
    virtual void arrowKeyPressed (bool down);
    // Selects again the row the page follows after the rows were filtered or sorted.
    virtual void selectRememberedRow() = 0;

    EditorPageHost* host() const;
    const juce::XmlElement* shownRow (int row) const
    {
        return shownData ? BrowserRows::rowAt (*shownData, row) : nullptr;
    }
    // The shown rows of the table data (none before it is built): those `offered` accepts
    // (every row without it) that pass the search and the filters, in the header's order; then
    // the table, the remembered row and the filter lists follow.
    void showFilteredRows (int flags, const std::function<bool (const juce::XmlElement&)>& offered = {});
    // Refills the filter lists from the shown rows: each row's texts of the columns `ids` in
    // order, then of `moreIds` when the row has a text for `moreIf`.
    void feedFilterLists (int flags, std::initializer_list<int> ids, int moreIf = 0,
                          std::initializer_list<int> moreIds = {});
    void selectRowAlone (int row);
    // Selects alone the first shown row whose first column's text is `name` and, when `group`
    // is given, whose second column's text is that (the pack, the folder), and that `alsoMatches`
    // accepts when given; none when no row is.
    void selectNamedRow (const juce::String& name, const juce::String* group,
                         const std::function<bool (const juce::XmlElement&)>& alsoMatches = {});
    int firstSelectedRow() const;
    void loadAndSelect (int row);
    // Loads the row a step after or before `from` among the shown rows, wrapping, and selects it.
    void loadAndSelectStep (int from, bool next);
    // The table and its bar shown (the reset button while a list has a selection, the panel
    // when toggled on), the message hidden.
    void showTableView();
    // The message alone in place of the table and its bar.
    void showMessageView (const juce::String& text);
    void hideTableAndBar();
    // Puts the search text aside (the empty box offers it again on its next focus) and empties
    // the box without filtering.
    void stashSearchText();
    // The Gain Level and My Rating cells paint their own; every cell ends with this.
    void paintCellSeparator (juce::Graphics& g, int width, int height);

    const BrowserRows::ColumnTable& columnTable;
    // Every row of the page, children of one "data" element the page owns.
    const juce::XmlElement* tableData = nullptr;
    std::optional<BrowserRows::Rows> shownData;
    TableHeader* header = nullptr; // owned by the table

private:
    void addBar (const char* randomTooltip);
    // The table shows the shown rows as they are now, with the remembered row selected.
    void showRows();
    void refreshFilterListsIfShown();
    void addColumn (int id, int width);

    const juce::StringArray& columnNames;
    ColumnRules columnRules;
    Kept kept;
};

} // namespace Korvel
