#pragma once

#include <functional>

#include "ui/editor/widgets/EditorPageHost.h"
#include "ui/pages/tracer/MatchJob.h"
#include "ui/pages/tracer/NeuralTracerPageBase.h"
#include "ui/pages/tracer/NeuralTracerPageSaveComponent.h"
#include "ui/pages/tracer/NeuralTracerPageSettingsComponent.h"
#include "ui/pages/tracer/NeuralTracerPageSetupComponent.h"
#include "ui/pages/tracer/NeuralTracerPageTracingComponent.h"
#include "ui/pages/tracer/NeuralTracerPageWelcomeComponent.h"

namespace Korvel
{

// The tracer view: the wizard's pages one at a time between a painted step bar and a row of
// Start Again, Back and Next with the Preview Trace toggle, and a close button. Tracer mode
// makes a new trace on five pages, Trace Editor mode edits a stored one on three. The trace
// itself is the processor's trace manager's; the view's open state and page are kept in the
// processor across windows. Modal while a run trains and for a whole Trace Editor session.
class NeuralTracerComponent : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    using DisplayMode = NeuralTracerComponentCommons::DisplayMode;
    static constexpr int designWidth = 980;
    static constexpr int designHeight = 637;

    explicit NeuralTracerComponent (KorvelProfilerAudioProcessor& processor);
    ~NeuralTracerComponent() override;

    void paint (juce::Graphics& g) override;
    void onSlowTimerTick() override;
    void onResize() override;
    // A hidden view previews nothing.
    void onVisibilityChanged() override;

    void setDisplayMode (DisplayMode::Value mode, bool force);
    void resetSession();
    // The tone-matching job behind a progress alert titled `message`; returns at once, a
    // failure ends in "Error" with the match's own text.
    void launchMatchJob (const juce::String& message);

    void onCloseClicked();
    void onBackClicked();
    void onNextClicked();
    void onStartAgainClicked();
    void onPreviewTraceToggled();

    // Save in Tracer mode: the checks, then the model's text and the files' checksums on a
    // worker behind a progress alert, then the trace built for its folder (made when new), its
    // file written whole on the worker, and the trace listed and loaded and the wizard reset.
    // A refused Save keeps the session as it was and leaves no folder and no file behind.
    void saveTrace();
    // Save in Trace Editor mode: the edited trace over the stored one, its file first; a failed
    // write keeps the session and the stored trace as they were.
    void saveEditedTrace();
    // saveTrace's message-thread steps: once the worker has hashed, the trace checked and built
    // into store for the worker to write; once it has written, the trace listed.
    void storeTrace (const Tavrin::Result& prepared, const Tavrin::NeuralTraceManager::TraceSavingData& data,
                     EditorPageHost::TraceStore& store);
    void listTrace (const juce::Result& written, EditorPageHost::TraceStore& store);
    // Tests: runs on the Save worker just before the trace's file is written.
    std::function<void()> beforeTraceWrite;
    static constexpr const char* savingTitle = "Saving Trace - please wait...";

    NeuralTracerPageBase* getCurrentPage() const noexcept { return pages[currentPage]; }
    NeuralTracerPageTracingComponent* getTracingPage() const noexcept;
    // Step i's centre in the shell's pixels, as the bar paints it.
    static juce::Point<float> stepCentre (int step, int numSteps, float width, float height) noexcept;

    KorvelProfilerAudioProcessor& processor;
    Tavrin::NeuralTraceManager& traceManager;
    int numSteps = 5;
    juce::OwnedArray<NeuralTracerPageBase> pages;
    juce::DrawableButton closeButton { "buttonClose", juce::DrawableButton::ImageFitted };
    juce::TextButton backButton, nextButton, startAgainButton;
    juce::ToggleButton previewTraceToggle { "Preview Trace" };
    int currentPage = 0;
    DisplayMode::Value displayMode = DisplayMode::Tracer;
    int editedBankIndex = -1;
    int editedProgramIndex = -1;
    // The titles of the matches launched, latest last.
    juce::StringArray matchRequests;
    // A Save's worker is hashing or writing: a second click starts nothing.
    bool saving = false;

private:
    struct SaveHandoff;
    // The session as it was before the Save now writing, and the folder it made ("" none).
    Tavrin::Program savedBefore;
    bool savedWasModified = false;
    juce::String madeFolder;

    void showOnly (int page);
    bool traceMetadataIsEmpty (const char* key) const;
    void enterModal();
    void leaveModal();
    void setPreviewPlayer();
    void wirePages();
    // Every field of the Save page committed, as the user sees them.
    void commitSavePage();
    // Shows the failure and puts the trace program back as it was before this Save.
    void refuseSave (const Tavrin::Program& before, bool wasModified, const juce::String& message);
};

} // namespace Korvel
