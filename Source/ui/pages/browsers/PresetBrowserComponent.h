#pragma once

// The preset browser: the presets of one pack (from its loaded bank) or of every pack (from
// the packs' index tables, no pack loaded), searched, filtered by the filter panel, sorted by
// the header and loaded into the processor.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/text/String.h"
#include "framework/programs/ProgramBank.h"
#include "ui/editor/widgets/FilmStripAnimation.h"
#include "ui/pages/browsers/BrowserPage.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

class PresetBrowserComponent : public BrowserPage
{
public:
    enum BrowserMode
    {
        singlePack = 0,
        allPacks = 1
    };

    enum Columns
    {
        presetColumn = 1,
        packColumn = 2,
        artistColumn = 3,
        notesColumn = 9,
        instrumentColumn = 10,
        gainTypeColumn = 11,
        gainLevelColumn = 12,
        stompColumn = 13,
        ratingColumn = 14,
        numColumns = 14
    };

    PresetBrowserComponent (KorvelProfilerAudioProcessor& processor, BrowserMode mode);
    ~PresetBrowserComponent() override;

    static juce::String getColumnAttributeName (int columnId);
    // The texts the page shows in place of the table.
    static juce::String indexesErrorText();
    static juce::String indexesVersionText();
    static juce::String packErrorText();
    static juce::String packVersionText();

    void refreshTheme() override;
    void resetFilterState();
    void rebuildTableData();
    void applyFilters (int flags) override;
    void rebuildFilterLists (int flags) override;
    void selectCurrentProgramRow();
    void onRowActivated (int row);
    void handleLoadRequest (bool next);

    // One all-packs row from a pack's index row.
    static std::unique_ptr<juce::XmlElement> rowFromIndex (const Tavrin::Array<Tavrin::String>& cells);
    // One single-pack row from a program of the pack's bank.
    static std::unique_ptr<juce::XmlElement> rowFromProgram (const Tavrin::Program& program);

    void onSlowTimerTick() override;
    void onResize() override;

    int getNumRows() override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    // The "My Rating" cells are star strips; other cells are painted.
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void actionListenerCallback (const juce::String& message) override;

    bool isViewReady() const noexcept { return viewReady; }

    int browserMode;
    FilmStripAnimation loadingAnimation;
    juce::Label waitLabel;
    Tavrin::String trackedPackName;
    Tavrin::String trackedPresetName;
    bool viewReady = false;
    bool firstResetDone = false;
    bool userNavigated = false;
    bool ratingsChanged = false;
    bool forceRowsRebuild = false;
    int loadedIndexCount = 0;
    const Tavrin::ProgramBank* packBank = nullptr;

private:
    void closeClicked() override;
    void loadShownRow (int row) override { onRowActivated (row); }
    void chooseRow (int row) override;
    void arrowKeyPressed (bool down) override;
    void selectRememberedRow() override { selectCurrentProgramRow(); }

    void showLoadingView (bool withWaitText);
    void showListView();
    void showMessage (const juce::String& text);
    void trackCurrentProgram();
    void loadRow (const juce::XmlElement& row);
    Tavrin::String currentMetadata (const char* key);

    // The rows of every pack, or of the one pack; the table data is one of them.
    std::unique_ptr<juce::XmlElement> allPacksData, packData;
};

} // namespace Korvel
