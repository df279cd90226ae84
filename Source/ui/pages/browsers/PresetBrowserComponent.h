#pragma once

// The preset browser: the presets of one pack (from its loaded bank) or of every pack (from
// the packs' index tables, no pack loaded), searched, filtered by the filter panel, sorted by
// the header and loaded into the processor.

#include <memory>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/text/String.h"
#include "framework/juce_ext/AudioApplicationEditor.h"
#include "framework/programs/ProgramBank.h"
#include "ui/editor/widgets/AutoResizableLabel.h"
#include "ui/editor/widgets/FilmStripAnimation.h"
#include "ui/editor/widgets/IconTextEditor.h"
#include "ui/pages/browsers/BrowserBar.h"
#include "ui/pages/browsers/BrowserFilterComponent.h"
#include "ui/pages/browsers/BrowserRows.h"
#include "ui/pages/browsers/BrowserTableHeader.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

class PresetBrowserComponent : public Tavrin::juce_ext::AudioApplicationEditor,
                               public juce::TableListBoxModel,
                               public juce::ActionListener,
                               public juce::KeyListener,
                               public BrowserFilterListComponent::Listener,
                               public BrowserTableHeader::Owner
{
public:
    enum BrowserMode
    {
        singlePack = 0,
        allPacks = 1
    };

    class TableHeader : public BrowserTableHeader
    {
    public:
        explicit TableHeader (PresetBrowserComponent& owner);
    };

    enum Columns
    {
        presetColumn = 1,
        packColumn = 2,
        artistColumn = 3,
        instrumentColumn = 10,
        gainTypeColumn = 11,
        gainLevelColumn = 12,
        stompColumn = 13,
        ratingColumn = 14,
        numColumns = 14
    };

    static constexpr int designWidth = 980;
    static constexpr int designHeight = 318;

    PresetBrowserComponent (KorvelProfilerAudioProcessor& processor, BrowserMode mode);
    ~PresetBrowserComponent() override;

    static juce::String getColumnAttributeName (int columnId);
    // The texts the page shows in place of the table.
    static juce::String indexesErrorText();
    static juce::String indexesVersionText();
    static juce::String packErrorText();
    static juce::String packVersionText();

    void refreshTheme();
    void resetFilterState();
    void rebuildTableData();
    void applyFilters (int flags);
    void rebuildFilterLists (int flags);
    void selectCurrentProgramRow();
    void onRowActivated (int row);
    void handleLoadRequest (bool next);
    void restoreFactoryColumns() override;
    void loadRandomPreset();
    void toggleFilterPanel();
    void resetFilters();

    // One all-packs row from a pack's index row.
    static std::unique_ptr<juce::XmlElement> rowFromIndex (const Tavrin::Array<Tavrin::String>& cells);
    // One single-pack row from a program of the pack's bank.
    static std::unique_ptr<juce::XmlElement> rowFromProgram (const Tavrin::Program& program);

    void paint (juce::Graphics&) override;
    void onSlowTimerTick() override;
    void onResize() override;
    void onVisibilityChanged() override;

    int getNumRows() override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    // The "My Rating" cells are star strips; other cells are painted.
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void selectedRowsChanged (int) override {}
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;
    void actionListenerCallback (const juce::String& message) override;
    void filterSelectionChanged (int listId, juce::StringArray selectedValues) override;
    void filterListEdited (int listId) override;

    bool isViewReady() const noexcept { return viewReady; }
    // The shown rows, children of the table data; null before the first rebuild.
    const BrowserRows::Rows* getShownData() const noexcept { return shownData ? &*shownData : nullptr; }
    const juce::XmlElement* getTableData() const noexcept { return tableData; }
    TableHeader& getHeader() noexcept { return *header; }

    KorvelProfilerAudioProcessor& processor;
    int browserMode;
    FilmStripAnimation loadingAnimation;
    juce::Label waitLabel;
    AutoResizableLabel messageLabel;
    juce::TableListBox table;
    IconTextEditor searchBox;
    juce::String searchText;
    juce::String stashedSearchText;
    BrowserFilterComponent filterPanel;
    BrowserFilterViewport filterViewport;
    juce::DrawableButton filterToggleButton { "buttonShowFilterComponent", juce::DrawableButton::ImageFitted };
    juce::DrawableButton resetFiltersButton { "buttonResetFilterSelection", juce::DrawableButton::ImageFitted };
    juce::DrawableButton closeButton { "buttonClose", juce::DrawableButton::ImageFitted };
    juce::DrawableButton randomButton { "buttonRandom", juce::DrawableButton::ImageFitted };
    bool filterPanelShown = false;
    Tavrin::String trackedPackName;
    Tavrin::String trackedPresetName;
    bool viewReady = false;
    bool firstResetDone = false;
    bool userNavigated = false;
    bool ratingsChanged = false;
    bool forceRowsRebuild = false;
    int loadedIndexCount = 0;
    const Tavrin::ProgramBank* packBank = nullptr;
    juce::Colour rowColours[2];

private:
    BrowserBar::Controls controls();
    void showLoadingView (bool withWaitText);
    void showListView();
    void showMessageView (const juce::String& text);
    void trackCurrentProgram();
    void loadRow (const juce::XmlElement& row);
    void updateResetButton();
    Tavrin::String currentMetadata (const char* key);

    // The rows of every pack, or of the one pack; the table data is one of them.
    std::unique_ptr<juce::XmlElement> allPacksData, packData;
    const juce::XmlElement* tableData = nullptr;
    std::optional<BrowserRows::Rows> shownData;
    TableHeader* header = nullptr; // owned by the table
};

} // namespace Korvel
