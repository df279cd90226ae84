#pragma once

// The trace browser: the user's traces (the trace banks of the processor's trace manager, less
// the root bank "Default" and traces named "Default"), offered by the slot that opened it,
// searched, filtered by its filter panel, sorted by its header and loaded through the window
// into one of the four trace players.

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/programs/ProgramBankAggregator.h"
#include "sharing/KorvelSwapnelImpl.h"
#include "ui/pages/browsers/BrowserPage.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

class NeuralTraceBrowserComponent : public BrowserPage, public SwapnelTraceBrowserPage
{
public:
    enum Columns
    {
        traceNameColumn = 1,
        folderColumn = 2,
        userColumn = 3,
        traceTypeColumn = 4,
        instrumentColumn = 5,
        gainTypeColumn = 10,
        notesColumn = 11,
        numColumns = 11
    };

    explicit NeuralTraceBrowserComponent (KorvelProfilerAudioProcessor& processor);
    ~NeuralTraceBrowserComponent() override;

    static juce::String getColumnAttributeName (int columnId);
    static juce::String emptyLibraryText() { return "Add Traces here using the Tracer or the Swapnel..."; }
    // The player a row loads into in a filter mode: the mode itself, or in mode 0 1 for a
    // "Stomp" trace and 4 for any other.
    static int playerFor (int filterMode, const juce::String& traceType) noexcept;
    // Whether a trace of the type is offered in the mode.
    static bool offeredIn (int filterMode, const juce::String& traceType) noexcept;

    void rebuildTableData() override;
    void applyFilters (int flags) override;
    void rebuildFilterLists (int flags) override;
    // Remembers the trace (folder, name and, when known, its "TraceUuid") and selects its row.
    void selectRow (const juce::String& folderName, const juce::String& traceName, bool clearSearchAndFilters,
                    const juce::String& traceUuid = {});
    void showTrace (const juce::String& traceId);
    void loadSelectedTrace (int row);
    void loadRandomTrace() { loadRandomRow(); }

    void onSlowTimerTick() override;
    void actionListenerCallback (const juce::String& message) override;

    bool isTableViewShown() const noexcept { return table.isVisible(); }

    const Tavrin::ProgramBankAggregator& traceBanks;
    int filterMode = 0;
    bool hasAmpTraces = false, hasStompTraces = false;
    juce::String selectedFolderName, selectedTraceName, selectedTraceUuid;
    // The id the last showTrace asked for (empty: none), whether or not a row has it.
    juce::String requestedTraceId;

private:
    void closeClicked() override;
    void loadShownRow (int row) override { loadSelectedTrace (row); }
    void selectRememberedRow() override;
    void clearSearchAndFilters();

    // Folders and traces in the banks at the last rebuild: the registration of the user's
    // traces, which ends after the page is built, shows without a call.
    int64_t libraryShape = -1;
    int64_t currentLibraryShape() const;

    // The table data, filled again in place by each rebuild.
    std::unique_ptr<juce::XmlElement> traceRows;
    // The program texts each row's cells were made from, row by row.
    std::vector<Tavrin::String> cellSources;
};

} // namespace Korvel
