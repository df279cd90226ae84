#include "ui/pages/tracer/NeuralTracerPageTracingComponent.h"

#include <filesystem>

#include "ui/look/PanelComponentsLookAndFeel.h"
#include "ui/pages/tracer/CallOutBoxLabelComponent.h"

namespace Korvel
{

namespace Commons = NeuralTracerComponentCommons;
using Tavrin::TrainingBackend;

const juce::String NeuralTracerPageTracingComponent::startTracingText ("Start Tracing");
const juce::String NeuralTracerPageTracingComponent::cancelTracingText ("Cancel Tracing");
const juce::String NeuralTracerPageTracingComponent::restartTracingText ("Restart Tracing");
const juce::String NeuralTracerPageTracingComponent::cancelInProgressText ("Cancel In Progress...");

namespace
{
const juce::Colour errorColour { 0xffff0000 };
const char* const numericalError = "Numerical error occurred during tracing";

void setUpBar (juce::ProgressBar& bar)
{
    bar.setColour (juce::ProgressBar::backgroundColourId, Commons::backgroundColour());
    bar.setColour (juce::ProgressBar::foregroundColourId, Commons::accentColour());
}
} // namespace

NeuralTracerPageTracingComponent::NeuralTracerPageTracingComponent (KorvelProfilerAudioProcessor& p,
                                                                    DisplayMode::Value displayMode)
    : NeuralTracerPageBase (p, displayMode)
{
    const auto centred = juce::Justification::centred;
    Commons::setUpLabel (*this, titleLabel, "Tracing", 400, 30, true, 0.8f, centred);
    Commons::setUpLabel (*this, configureHeadingLabel, "1. Configure the Tracer:", 400, 30, true, 0.6f, centred);

    const char* const names[] = { "buttonsTracingModeDefault", "buttonsTracingModeAdvanced" };
    const char* const icons[] = { "IconTraceModeDefault.svg", "IconTraceModeAdvanced.svg" };
    const char* const captions[] = { "Default", "Advanced" };
    for (int i = 0; i < 2; ++i)
    {
        auto* button = modeButtons.add (new juce::DrawableButton (names[i], juce::DrawableButton::ImageFitted));
        button->setEdgeIndent (0);
        button->setClickingTogglesState (true);
        button->setRadioGroupId (1);
        button->setColour (juce::DrawableButton::backgroundOnColourId, Commons::transparentColour());
        auto normal = Commons::drawingIn (icons[i], Commons::textColour());
        auto on = Commons::drawingIn (icons[i], Commons::accentColour());
        if (normal != nullptr && on != nullptr)
            button->setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
        addMakeVisibleAndListen (*button, -1);
        button->setSize (65, 65);
    }
    for (const char* caption : captions)
        Commons::setUpLabel (*this, *modeLabels.add (new AutoResizableLabel()), caption, 200, 25, true, 0.6f, centred);

    Commons::setUpExplanation (*this, modeInfoText, 580, 120);

    backendComboBox.addItem ("CPU", 1);
    backendComboBox.addItem ("GPU", 2);
    backendComboBox.setSize (270, 25);
    backendComboBox.setColour (juce::ComboBox::backgroundColourId, Commons::backgroundColour());
    backendComboBox.setColour (juce::ComboBox::textColourId, Commons::textColour());
    backendComboBox.setColour (juce::ComboBox::arrowColourId, Commons::textColour());
    backendComboBox.setColour (juce::ComboBox::outlineColourId, Commons::transparentColour());
    backendComboBox.setColour (juce::ComboBox::focusedOutlineColourId, Commons::textColour());
    backendComboBox.onChange = [this] { onBackendChanged(); };

    addAndMakeVisible (backendInfoButton);
    backendInfoButton.setEdgeIndent (0);
    backendInfoButton.setSize (20, 20);
    {
        auto normal = Commons::drawingIn ("IconInfo.svg", Commons::textColour());
        auto over = Commons::drawingIn ("IconInfo.svg", Commons::textColour().withAlpha ((juce::uint8)0xb2));
        if (normal != nullptr && over != nullptr)
            backendInfoButton.setImages (normal.get(), over.get());
    }
    backendInfoButton.onClick = [this] { onBackendInfoClicked(); };

    Commons::setUpLabel (*this, runHeadingLabel, "2. Run the Tracer:", 400, 30, true, 0.6f, centred);

    Commons::setUpButton (*this, tracingButton, {}, 270, 36, [this] { onTracingButtonClicked(); });
    tracingButton.setName ("buttonStartTracing");

    Commons::setUpLabel (*this, statusLabel, {}, 500, 50, false, 0.28f, juce::Justification::centredTop);

    addChildComponent (busyIndicator);
    busyIndicator.setSize (16, 16);
    busyIndicator.setPercentageDisplay (false);
    // the panel look draws the turning circle at rest while snapshots freeze motion
    busyIndicator.setLookAndFeel (&PanelComponentsLookAndFeel::getInstance());
    setUpBar (busyIndicator);
    addAndMakeVisible (progressBar);
    progressBar.setSize (550, 20);
    progressBar.setPercentageDisplay (true);
    setUpBar (progressBar);

    addAndMakeVisible (backendComboBox);

    addChildComponent (finishedIcon);
    finishedIcon.setEdgeIndent (0);
    finishedIcon.setSize (16, 16);
    if (auto icon = Commons::drawingIn ("checked.svg", Commons::accentColour()))
        finishedIcon.setImages (icon.get());

    setOpaque (true);
    enableResizeHelper (980, 517);
}

void NeuralTracerPageTracingComponent::paint (juce::Graphics& g)
{
    Commons::paintPanels (g, *this, { { 0.0f, 0.075f }, { 0.1f, 0.525f }, { 0.65f, 0.35f } });
}

void NeuralTracerPageTracingComponent::onResize()
{
    auto* helper = getResizeHelper();
    const int cx = 490;
    helper->placeCentred (titleLabel, cx, 17);
    helper->placeCentred (configureHeadingLabel, cx, 70);
    helper->placeCentred (*modeButtons[0], cx - 55, 135);
    helper->placeCentred (*modeButtons[1], cx + 55, 135);
    helper->placeCentred (*modeLabels[0], cx - 55, 180);
    helper->placeCentred (*modeLabels[1], cx + 55, 180);
    helper->placeCentred (modeInfoText, cx, 255);
    buildTrainingModeInfo();
    helper->placeCentred (backendComboBox, cx, 280);
    helper->placeCentred (backendInfoButton, cx + 135 + 20, 280);
    helper->placeCentred (runHeadingLabel, cx, 355);
    helper->placeCentred (tracingButton, cx, 410);
    helper->placeCentred (progressBar, cx, 455);
    helper->placeCentred (statusLabel, cx, 510);
    helper->placeCentred (busyIndicator, cx - 70, 493);
    helper->placeCentred (finishedIcon, cx - 70, 493);
}

void NeuralTracerPageTracingComponent::buttonClicked (juce::Button* button)
{
    for (int i = 0; i < modeButtons.size(); ++i)
    {
        if (button != modeButtons[i] || ! button->getToggleState())
            continue;
        traceManager.tracingMode = i;
        for (auto* label : modeLabels)
            label->setColour (juce::Label::textColourId, Commons::textColour());
        modeLabels[i]->setColour (juce::Label::textColourId, Commons::accentColour());
        buildTrainingModeInfo();
    }
}

void NeuralTracerPageTracingComponent::onVisibilityChanged()
{
    if (! isVisible())
        return;
    const int backend = (int)traceManager.trainingBackend;
    if (backend >= 0 && backend < backendComboBox.getNumItems())
        backendComboBox.setSelectedItemIndex (backend, juce::dontSendNotification);
    else
        backendComboBox.setSelectedId (0, juce::dontSendNotification);
    const int m = traceManager.tracingMode;
    for (int i = 0; i < modeButtons.size(); ++i)
        modeButtons[i]->setToggleState (i == m, juce::dontSendNotification);
    for (int i = 0; i < modeLabels.size(); ++i)
        modeLabels[i]->setColour (juce::Label::textColourId, i == m ? Commons::accentColour() : Commons::textColour());
    buildTrainingModeInfo();
}

void NeuralTracerPageTracingComponent::buildTrainingModeInfo()
{
    const float h = 0.028f * (float)getHeight();
    modeInfoText.clear();
    std::vector<std::pair<bool, const char*>> runs;
    if (modeButtons[0]->getToggleState())
        runs = { { false, "The " },
                 { true, "Default" },
                 { false, " Training Mode is suitable for Tracing " },
                 { true, "Clean, Low & Mid Gain" },
                 { false, " tones." } };
    else if (modeButtons[1]->getToggleState())
        runs = { { false, "The " },
                 { true, "Advanced" },
                 { false, " Training Mode is suitable for Tracing " },
                 { true, "High Gain and Fuzz" },
                 { false, " tones.\n\n This mode has a " },
                 { true, "longer" },
                 { false, " Training time." } };
    for (const auto& [bold, text] : runs)
    {
        modeInfoText.moveCaretToEnd();
        modeInfoText.setFont (bold ? Commons::boldFont (h) : Commons::regularFont (h));
        modeInfoText.setColour (juce::TextEditor::textColourId, Commons::textColour());
        modeInfoText.insertTextAtCaret (text);
    }
}

void NeuralTracerPageTracingComponent::onBackendChanged()
{
    const int index = backendComboBox.getSelectedItemIndex();
    if (index == 0 || index == 1)
        traceManager.trainingBackend = index == 0 ? TrainingBackend::CPU : TrainingBackend::GPU;
}

void NeuralTracerPageTracingComponent::onBackendInfoClicked()
{
    auto content = std::make_unique<CallOutBoxLabelComponent> (
        "In most cases, utilizing your computer's GPU will typically lead to faster Training times.\nHowever, if your "
        "computer has a low-spec GPU, then using your computer's CPU may be faster.\n\nPlease be aware: this choice "
        "does not impact the Trace quality.",
        0.15);
    content->setSize ((int)(0.6 * getWidth()), (int)(0.2 * getHeight()));
    juce::CallOutBox::launchAsynchronously (std::move (content), backendInfoButton.getBounds(), this);
}

bool NeuralTracerPageTracingComponent::canProceed()
{
    return traceManager.trainingWrapper.getState().succeeded || ! Commons::isEmptyModel (traceManager.trainedModel);
}

void NeuralTracerPageTracingComponent::startRun()
{
    const std::string error = traceManager.startTraining();
    if (! error.empty())
        Commons::showError (*this, juce::String::fromUTF8 (error.c_str()));
}

void NeuralTracerPageTracingComponent::onTracingButtonClicked()
{
    const juce::String text = tracingButton.getButtonText();
    juce::Component::SafePointer<NeuralTracerPageTracingComponent> page (this);
    if (text == startTracingText)
    {
        std::error_code ec;
        const std::string& tone = traceManager.referenceAudioFile;
        if (! tone.empty() && std::filesystem::is_regular_file (tone, ec))
            startRun();
        else
            Commons::showError (*this, "TracerTone.wav does not exist. Please reinstall Korvel.");
    }
    else if (text == restartTracingText)
    {
        Commons::askOkCancel (*this, "This will reset the current Trace. Do you wish to continue?",
                              [page] (bool ok)
                              {
                                  if (ok && page != nullptr)
                                      page->startRun();
                              });
    }
    else if (text == cancelTracingText)
    {
        confirmationShowing = true;
        Commons::askOkCancel (*this, "This will reset the current Tracing session. Do you wish to continue?",
                              [page] (bool ok)
                              {
                                  if (page == nullptr)
                                      return;
                                  page->confirmationShowing = false;
                                  // The run may have ended while the box was open; the wrapper
                                  // checks again under its own lock.
                                  if (ok && page->traceManager.trainingWrapper.getState().inProgress)
                                      page->traceManager.trainingWrapper.cancel();
                              });
    }
}

void NeuralTracerPageTracingComponent::onSlowTimerTick()
{
    const auto state = traceManager.trainingWrapper.getState();
    const bool valid = traceManager.levelsOk;
    const bool cloud = traceManager.trainingBackend == TrainingBackend::Cloud;
    const bool running = state.inProgress, finished = state.succeeded, cancelling = state.cancelInProgress;

    tracingButton.setEnabled (! cancelling && valid);
    for (juce::Component* c : { (juce::Component*)&backendComboBox, (juce::Component*)&backendInfoButton,
                                (juce::Component*)modeButtons[0], (juce::Component*)modeButtons[1] })
        c->setEnabled (! running);
    for (int i = 0; i < modeButtons.size(); ++i)
    {
        const float alpha = modeButtons[i]->isEnabled() ? 1.0f : 0.2f;
        if (modeButtons[i]->getAlpha() != alpha)
            modeButtons[i]->setAlpha (alpha);
        if (modeLabels[i]->getAlpha() != alpha)
            modeLabels[i]->setAlpha (alpha);
    }

    juce::String buttonText = startTracingText, status;
    juce::Colour colour = Commons::textColour();
    const juce::String runStatus = juce::String::fromUTF8 (state.statusText.c_str());
    if (cancelling)
    {
        buttonText = cancelInProgressText;
        status = "Cancel in progress...";
    }
    else if (running)
    {
        buttonText = cancelTracingText;
        status = cloud ? runStatus : juce::String ("Tracing in progress...");
    }
    else if (finished)
    {
        buttonText = restartTracingText;
        status = "Tracing is complete";
    }
    else if (state.statusText == numericalError)
    {
        status = "A Tracing error has occurred - please try again or check the processed audio file";
        colour = errorColour;
    }
    else if (cloud)
    {
        status = runStatus;
        colour = errorColour;
    }
    if (tracingButton.getButtonText() != buttonText)
        tracingButton.setButtonText (buttonText);
    statusLabel.setColour (juce::Label::textColourId, colour);
    statusLabel.setText (status, juce::dontSendNotification);
    finishedIcon.setVisible (! cancelling && ! running && finished);
    busyIndicator.setVisible (running);

    if (shownProgress != state.progress)
    {
        shownProgress = state.progress;
        progressBar.repaint();
    }
}

} // namespace Korvel
