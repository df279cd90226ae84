#pragma once

// The trace browser: the user's traces (the trace banks of the processor's trace manager, less
// the root bank "Default" and traces named "Default"), offered by the slot that opened it,
// searched, filtered by its filter panel, sorted by its header and loaded through the window
// into one of the four trace players.

#include <memory>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "framework/programs/ProgramBankAggregator.h"
#include "sharing/KorvelSwapnelImpl.h"
#include "ui/editor/widgets/AutoResizableLabel.h"
#include "ui/editor/widgets/IconTextEditor.h"
#include "ui/pages/browsers/BrowserBar.h"
#include "ui/pages/browsers/BrowserFilterComponent.h"
#include "ui/pages/browsers/BrowserRows.h"
#include "ui/pages/browsers/BrowserTableHeader.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

class NeuralTraceBrowserComponent : public Tavrin::juce_ext::AudioApplicationEditor,
                                    public juce::TableListBoxModel,
                                    public juce::ActionListener,
                                    public juce::KeyListener,
                                    public BrowserFilterListComponent::Listener,
                                    public BrowserTableHeader::Owner,
                                    public SwapnelTraceBrowserPage
{
public:
    class TableHeader : public BrowserTableHeader
    {
    public:
        explicit TableHeader (NeuralTraceBrowserComponent& owner);
    };

    enum Columns
    {
        traceNameColumn = 1,
        folderColumn = 2,
        userColumn = 3,
        traceTypeColumn = 4,
        notesColumn = 11,
        numColumns = 11
    };

    static constexpr int designWidth = 980;
    static constexpr int designHeight = 318;

    explicit NeuralTraceBrowserComponent (KorvelProfilerAudioProcessor& processor);
    ~NeuralTraceBrowserComponent() override;

    static juce::String getColumnAttributeName (int columnId);
    static juce::String emptyLibraryText() { return "Add Traces here using the Tracer or the Swapnel..."; }
    // The player a row loads into in a filter mode: the mode itself, or in mode 0 1 for a
    // "Stomp" trace and 4 for any other.
    static int playerFor (int filterMode, const juce::String& traceType) noexcept;
    // Whether a trace of the type is offered in the mode.
    static bool offeredIn (int filterMode, const juce::String& traceType) noexcept;

    void refreshTheme();
    void rebuildTableData() override;
    void applyFilters (int flags);
    void rebuildFilterLists (int flags);
    // Remembers the trace (folder, name and, when known, its "TraceUuid") and selects its row.
    void selectRow (const juce::String& folderName, const juce::String& traceName, bool clearSearchAndFilters,
                    const juce::String& traceUuid = {});
    void showTrace (const juce::String& traceId);
    void loadSelectedTrace (int row);
    void loadRandomTrace();
    void toggleFilterPanel();
    void resetFilters();
    void restoreFactoryColumns() override;

    void paint (juce::Graphics&) override;
    void onSlowTimerTick() override;
    void onResize() override;
    void onVisibilityChanged() override;

    int getNumRows() override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void selectedRowsChanged (int) override {}
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    void actionListenerCallback (const juce::String& message) override;
    void filterSelectionChanged (int listId, juce::StringArray selectedValues) override;
    void filterListEdited (int listId) override;

    // The shown rows, children of the table data; null before the first rebuild.
    const BrowserRows::Rows* getShownData() const noexcept { return shownData ? &*shownData : nullptr; }
    const juce::XmlElement* getTableData() const noexcept { return tableData.get(); }
    TableHeader& getHeader() noexcept { return *header; }
    bool isTableViewShown() const noexcept { return table.isVisible(); }

    KorvelProfilerAudioProcessor& processor;
    AutoResizableLabel messageLabel;
    juce::TableListBox table;
    const Tavrin::ProgramBankAggregator& traceBanks;
    int filterMode = 0;
    bool hasAmpTraces = false, hasStompTraces = false;
    juce::String selectedFolderName, selectedTraceName, selectedTraceUuid;
    // The id the last showTrace asked for (empty: none), whether or not a row has it.
    juce::String requestedTraceId;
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

private:
    BrowserBar::Controls controls();
    void clearSearchAndFilters();
    void loadAndSelect (int row);

    // Folders and traces in the banks at the last rebuild: the registration of the user's
    // traces, which ends after the page is built, shows without a call.
    int64_t libraryShape = -1;
    int64_t currentLibraryShape() const;

    std::unique_ptr<juce::XmlElement> tableData;
    // The program texts each row's cells were made from, row by row.
    std::vector<Tavrin::String> cellSources;
    std::optional<BrowserRows::Rows> shownData;
    TableHeader* header = nullptr; // owned by the table
};

} // namespace Korvel
