#pragma once

// The user's trace folders ("User Traces"): the trace aggregator of the processor's trace
// manager shown and edited as folders of ".zelvtrc" files, written encrypted. The sharing
// service saves downloaded traces through it.

#include <functional>

#include "sharing/KorvelSwapnelImpl.h"
#include "ui/pages/manager/ProgramManagerComponent.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

class TracesManagerComponent final : public ProgramManagerComponent, public SwapnelTracesPage
{
public:
    enum MenuItems
    {
        editItem = 1,
        uploadItem = 2
    };

    explicit TracesManagerComponent (KorvelProfilerAudioProcessor& processor);

    // The window shows the chosen trace in the trace browser (its player loads it there).
    std::function<void (const juce::String& bankName, const juce::String& programName)> onTraceRequested;
    // Loads the trace into a player: 1 (a stomp's) or 4 (the amp's), as playerTypeFor. Unset,
    // the window's loadNeuralTrace does.
    std::function<void (const juce::String& bankName, const juce::String& programName, int playerType)>
        onTraceLoadRequested;
    // After the trace became the tracer's: the window opens the tracer in Trace Editor mode.
    std::function<void (int bank, int program)> onEditRequested;
    // When set, takes the upload in place of the processor's sharing manager.
    std::function<void (int bank, int program)> onUploadRequested;

    // 1 for a trace whose "TraceType" is exactly "Stomp", else 4.
    static int playerTypeFor (const Tavrin::Program& trace);

    // Edit (asking first while the tracer holds a trace) and Upload (always asking), through
    // asynchronous boxes whose answers are dropped once the page is gone.
    void editTrace (int bank, int program);
    void uploadTrace (int bank, int program);

    void loadProgram (int bank, int program) override;
    void prepareNewProgram (Tavrin::Program& program) override;
    void stampProgramMetadata (Tavrin::Program& program) override;
    void addItemMenuItems (juce::PopupMenu& menu) override;
    void handleExtraMenuItem (int result, int bank, int program) override;
    void onLibraryChanged() override;
    juce::String emptyLibraryHint() const override { return emptyHint; }

    bool isExportEncryptionOn() const override { return encryptExports; }
    juce::Result addBank (const Tavrin::String& name) override;
    void removeBank (const Tavrin::String& name) override;
    juce::Result addProgram (const Tavrin::Program& program, int folderIndex, const Tavrin::String& name) override;
    // An edited trace over the stored one at (bank, program): the library changes only once
    // the file is written, and its name must still be the stored trace's.
    juce::Result replaceTrace (int bank, int program, const Tavrin::Program& trace);

    // Shown over the empty tree.
    static constexpr const char* emptyHint = "No user traces yet.\nTraces you create or download appear here.";
    bool isLibraryEmpty() const;

    // A fresh "TraceUuid": 32 lower-case hexadecimal digits in the 8-4-4-4-12 pattern.
    static juce::String makeTraceUuid();

private:
    bool isTrace (int bank, int program) const;
    void openInTracer (int bank, int program);

    KorvelProfilerAudioProcessor& processor;
};

} // namespace Korvel
