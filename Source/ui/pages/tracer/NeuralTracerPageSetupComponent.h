#pragma once

#include "neural_tracer/training/TracingAudio.h"
#include "ui/pages/tracer/NeuralTracerPageBase.h"

namespace Korvel
{

// The second page of a new trace: how to record the test tone through the gear, "Locate" to
// find the tone, "Import" to pick the recording, which is checked on a worker behind a progress
// alert; the recording and the verdict are the trace manager's, shown here.
class NeuralTracerPageSetupComponent : public NeuralTracerPageBase
{
public:
    NeuralTracerPageSetupComponent (KorvelProfilerAudioProcessor& processor, DisplayMode::Value displayMode);

    void paint (juce::Graphics& g) override;
    void onResize() override;
    void onVisibilityChanged() override;
    bool canProceed() override;
    // Forgets the last refused recording's verdict.
    void resetPage() override;

    void updateFileStatus();
    void onLocateClicked();
    void onImportClicked();
    // Message thread, once the check of `recording` has run: an accepted recording becomes the
    // trace's (its model and training start over), a refused one is shown and changes nothing.
    void finishImport (const std::string& recording, const Tavrin::TracingAudioAnalysis& analysis);

    // The design x of the level icon for a verdict.
    static int iconDesignX (int levelStatus) noexcept;

    AutoResizableLabel titleLabel, locateHeadingLabel, locateTextLabel;
    juce::TextButton locateButton;
    AutoResizableLabel createHeadingLabel, createTextLabel, importHeadingLabel, importTextLabel;
    juce::TextButton importButton;
    AutoResizableLabel selectedFileLabel, analysisMessageLabel;
    juce::DrawableButton iconFileStatus { "iconFileStatus", juce::DrawableButton::ImageFitted };

    // The reason the last recording was refused, until one is accepted or the session resets.
    juce::String refusedMessage;
    bool importRunning = false;

private:
    void chooseRecording();
    void analyse (const juce::File& recording);
};

} // namespace Korvel
