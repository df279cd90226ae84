#pragma once

#include "ui/pages/tracer/NeuralTracerPageBase.h"

namespace Korvel
{

// The third page of a new trace: the training mode and the processor with what each means,
// and the run: one button that starts, cancels and restarts it (what a click means is read
// from the button's text), its progress, its status line, and the busy and finished marks.
// It shows the trace manager's training state, read on every slow tick.
class NeuralTracerPageTracingComponent : public NeuralTracerPageBase
{
public:
    static const juce::String startTracingText, cancelTracingText, restartTracingText, cancelInProgressText;

    NeuralTracerPageTracingComponent (KorvelProfilerAudioProcessor& processor, DisplayMode::Value displayMode);

    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void onSlowTimerTick() override;
    void onResize() override;
    void onVisibilityChanged() override;
    bool canProceed() override;
    void resetPage() override {}

    void buildTrainingModeInfo();
    void onBackendChanged();
    void onBackendInfoClicked();
    void onTracingButtonClicked();

    AutoResizableLabel titleLabel, configureHeadingLabel;
    juce::OwnedArray<juce::DrawableButton> modeButtons;
    juce::OwnedArray<AutoResizableLabel> modeLabels;
    juce::TextEditor modeInfoText;
    juce::ComboBox backendComboBox;
    juce::DrawableButton backendInfoButton { "buttonBackendModeInfo", juce::DrawableButton::ImageFitted };
    AutoResizableLabel runHeadingLabel;
    juce::TextButton tracingButton;
    AutoResizableLabel statusLabel;
    // The run's progress as the last tick read it: the bar never reads what the trainer writes.
    double shownProgress = 0.0;
    double busyValue = 100.0;
    juce::ProgressBar busyIndicator { busyValue };
    juce::ProgressBar progressBar { shownProgress };
    juce::DrawableButton finishedIcon { "iconTracingFinished", juce::DrawableButton::ImageFitted };
    // While the Cancel confirmation is open; the shell then keeps its modal state as it is.
    bool confirmationShowing = false;

private:
    void startRun();
};

} // namespace Korvel
