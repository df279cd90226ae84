#include "ui/pages/tracer/NeuralTracerPageSetupComponent.h"

#include <filesystem>

#include "framework/juce_ext/FileManagerName.h"
#include "ui/look/BackgroundJobs.h"
#include "ui/look/DesktopSeams.h"

namespace Korvel
{

namespace Commons = NeuralTracerComponentCommons;

namespace
{
bool isFile (const std::string& path)
{
    std::error_code ec;
    return ! path.empty() && std::filesystem::is_regular_file (path, ec);
}

juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.data(), (int)text.size()); }

const juce::Colour warningColour { 0xffffff00 };
const juce::Colour errorColour { 0xffff0000 };
} // namespace

NeuralTracerPageSetupComponent::NeuralTracerPageSetupComponent (KorvelProfilerAudioProcessor& p,
                                                                DisplayMode::Value displayMode)
    : NeuralTracerPageBase (p, displayMode)
{
    const auto centred = juce::Justification::centred, top = juce::Justification::centredTop;
    const juce::String tone = juce::File (fromUtf8 (traceManager.referenceAudioFile)).getFileName();
    const juce::String browser = Tavrin::juce_ext::fileManagerName();

    Commons::setUpLabel (*this, titleLabel, "Setup", 400, 30, true, 24.0f / 30.0f, centred);
    Commons::setUpLabel (*this, locateHeadingLabel, "1. Locate the Tracer Tone", 400, 30, true, 18.0f / 30.0f, centred);
    Commons::setUpLabel (*this, locateTextLabel,
                         "Locate the '" + tone
                             + "' audio file by clicking on the 'Locate' button below which will show the file "
                               "selected in a new "
                             + browser + " window. Import this file into your DAW.",
                         580, 120, false, 14.0f / 120.0f, top);
    Commons::setUpButton (*this, locateButton, "Locate", 90, 36, [this] { onLocateClicked(); });

    Commons::setUpLabel (*this, createHeadingLabel, "2. Create the processed audio file", 400, 30, true, 18.0f / 30.0f,
                         centred);
    Commons::setUpLabel (
        *this, createTextLabel,
        "Run the '" + tone
            + "' audio file from your DAW through the signal chain that you want to Trace, recording the result to a "
              "48kHz (or above) WAV audio file. Avoid digital clipping - do not exceed 0 dBFS, aiming for a target "
              "level of around -5 dBFS at the loudest peaks. WARNING: If tracing hardware equipment, you may need to "
              "use a reamp box and a load box to prevent potential damage to your equipment and to produce the best "
              "results. Please consult your hardware's documentation.",
        580, 120, false, 14.0f / 120.0f, top);
    Commons::setUpLabel (*this, importHeadingLabel, "3. Import the processed audio file", 400, 30, true, 18.0f / 30.0f,
                         centred);
    Commons::setUpLabel (*this, importTextLabel,
                         "1. Import the processed Tracer audio file by clicking on the 'Import' button below.\n2. "
                         "Click on the 'Proceed' button below to begin the Tracing process.",
                         580, 60, false, 14.0f / 60.0f, top);
    Commons::setUpButton (*this, importButton, "Import", 90, 36, [this] { onImportClicked(); });

    Commons::setUpLabel (*this, selectedFileLabel, {}, 580, 60, false, 14.0f / 60.0f, top);
    Commons::setUpLabel (*this, analysisMessageLabel, {}, 580, 60, false, 14.0f / 60.0f, top);

    addChildComponent (iconFileStatus);
    iconFileStatus.setSize (16, 16);
    iconFileStatus.setEdgeIndent (0);

    setOpaque (true);
    enableResizeHelper (980, 517);
}

void NeuralTracerPageSetupComponent::paint (juce::Graphics& g)
{
    Commons::paintPanels (g, *this, { { 0.0f, 0.06f }, { 0.085f, 0.235f }, { 0.345f, 0.205f }, { 0.575f, 0.425f } });
}

int NeuralTracerPageSetupComponent::iconDesignX (int levelStatus) noexcept
{
    return 490 + (levelStatus == 0 ? -77 : levelStatus == 1 ? -280 : -100);
}

void NeuralTracerPageSetupComponent::onResize()
{
    auto* helper = getResizeHelper();
    const std::pair<juce::Component*, int> column[] = {
        { &titleLabel, 13 },          { &locateHeadingLabel, 60 },    { &locateTextLabel, 135 },
        { &locateButton, 135 },       { &createHeadingLabel, 192 },   { &createTextLabel, 265 },
        { &importHeadingLabel, 311 }, { &importTextLabel, 363 },      { &importButton, 395 },
        { &selectedFileLabel, 455 },  { &analysisMessageLabel, 495 },
    };
    for (const auto& [child, y] : column)
        helper->placeCentred (*child, 490, y);
    helper->placeCentred (iconFileStatus, iconDesignX (traceManager.levelStatus), 473);
}

void NeuralTracerPageSetupComponent::onVisibilityChanged()
{
    if (isVisible())
        updateFileStatus();
}

bool NeuralTracerPageSetupComponent::canProceed() { return traceManager.levelsOk; }

void NeuralTracerPageSetupComponent::resetPage() { refusedMessage.clear(); }

void NeuralTracerPageSetupComponent::updateFileStatus()
{
    const std::string& recording = traceManager.processedAudioFile;
    std::error_code ec;
    const bool exists = ! recording.empty() && std::filesystem::exists (recording, ec);
    selectedFileLabel.setText ("Selected file: " + (exists ? fromUtf8 (recording) : juce::String ("None")),
                               juce::dontSendNotification);

    juce::Colour colour = Commons::textColour();
    const bool valid = traceManager.levelsOk && refusedMessage.isEmpty();
    if (valid)
    {
        const bool good = traceManager.levelStatus == 0;
        if (auto icon = Commons::drawingIn (good ? "checked.svg" : "IconWarning.svg",
                                            good ? Commons::accentColour() : warningColour))
            iconFileStatus.setImages (icon.get());
        onResize();
        analysisMessageLabel.setText (fromUtf8 (traceManager.levelsMessage), juce::dontSendNotification);
    }
    else
    {
        const juce::String message =
            refusedMessage.isNotEmpty() ? refusedMessage : fromUtf8 (traceManager.levelsMessage);
        analysisMessageLabel.setText (message.isEmpty() ? juce::String() : "Error: " + message,
                                      juce::dontSendNotification);
        colour = errorColour;
    }
    analysisMessageLabel.setColour (juce::Label::textColourId, colour);
    iconFileStatus.setVisible (valid);
}

void NeuralTracerPageSetupComponent::onLocateClicked()
{
    desktopSeams().showInFileManager (juce::File (fromUtf8 (traceManager.referenceAudioFile)), this);
}

void NeuralTracerPageSetupComponent::onImportClicked()
{
    if (importRunning)
        return;
    if (! isFile (traceManager.referenceAudioFile))
    {
        Commons::showError (*this, "TracerTone.wav does not exist. Please reinstall Korvel.");
        return;
    }
    // A model, or a run that brought one, would not belong to the new recording.
    const auto state = traceManager.trainingWrapper.getState();
    if (! Commons::isEmptyModel (traceManager.trainedModel) || state.succeeded
        || ! Commons::isEmptyModel (state.modelJson))
    {
        juce::Component::SafePointer<NeuralTracerPageSetupComponent> page (this);
        Commons::askOkCancel (*this,
                              "Importing a new file will reset the current Tracing progress. Do you wish to continue?",
                              [page] (bool ok)
                              {
                                  if (ok && page != nullptr)
                                      page->chooseRecording();
                              });
        return;
    }
    chooseRecording();
}

void NeuralTracerPageSetupComponent::chooseRecording()
{
    FileChooserRequest request;
    request.title = "Open the processed Tracer WAV audio file...";
    request.patterns = "*.wav";
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    juce::Component::SafePointer<NeuralTracerPageSetupComponent> page (this);
    desktopSeams().chooseFiles (request,
                                [page] (const juce::Array<juce::File>& files)
                                {
                                    if (page != nullptr && ! files.isEmpty())
                                        page->analyse (files.getFirst());
                                });
}

void NeuralTracerPageSetupComponent::analyse (const juce::File& recording)
{
    if (importRunning)
        return;
    importRunning = true;
    const std::string tone = traceManager.referenceAudioFile;
    const std::string path = recording.getFullPathName().toStdString();
    const int rate = traceManager.sampleRate;
    juce::Component::SafePointer<NeuralTracerPageSetupComponent> page (this);
    auto* parent = getTopLevelComponent();
    auto* job = new MyThreadWithProgressWindowSelfDestruct (
        "Checking the processed audio file - please wait...",
        [page, tone, path, rate]
        {
            const auto analysis = Tavrin::NeuralTraceManager::analyseRecording (tone, path, rate);
            juce::MessageManager::callAsync (
                [page, path, analysis]
                {
                    if (page != nullptr)
                        page->finishImport (path, analysis);
                });
        },
        parent, &processor.getBackgroundJobs());
    job->launch();
}

void NeuralTracerPageSetupComponent::finishImport (const std::string& recording,
                                                   const Tavrin::TracingAudioAnalysis& analysis)
{
    importRunning = false;
    if (analysis.ok)
    {
        traceManager.setTrainedModel (nullptr);
        (void)traceManager.takeAnalysis (recording, analysis);
        refusedMessage.clear();
    }
    else
    {
        refusedMessage =
            fromUtf8 (analysis.message.empty() ? std::string ("The file cannot be used") : analysis.message);
    }
    updateFileStatus();
}

} // namespace Korvel
