#include "ui/pages/tracer/NeuralTracerComponent.h"

#include "framework/juce_ext/JuceConversions.h"
#include "processor/SharedNames.h"
#include "ui/look/BackgroundJobs.h"
#include "ui/look/KorvelButtonLooks.h"

namespace Korvel
{

namespace Commons = NeuralTracerComponentCommons;
using Tavrin::juce_ext::toJuce;

namespace
{
using View = KorvelProfilerAudioProcessor::EditorView;

int readPage (const juce::var& value) { return value.isInt() || value.isInt64() ? (int)value : 0; }

// The trace folder of that name, ignoring letter case; -1 for none or an empty name.
int findTraceFolder (const Tavrin::ProgramBankAggregator& banks, const std::string& name)
{
    if (name.empty())
        return -1;
    const Tavrin::String wanted (name);
    for (int b = 0; b < banks.getNumBanks(); ++b)
        if (banks.getBank (b).getName().equalsIgnoreCase (wanted))
            return b;
    return -1;
}
} // namespace

NeuralTracerComponent::NeuralTracerComponent (KorvelProfilerAudioProcessor& p)
    : AudioApplicationEditor (p, "NeuralTracerComponent")
    , processor (p)
    , traceManager (p.getNeuralTraceManager())
{
    currentPage = readPage (processor.editorViewValues[View::tracerPageIndex]);

    addAndMakeVisible (closeButton);
    closeButton.onClick = [this] { onCloseClicked(); };
    closeButton.setSize (24, 24);
    closeButton.setEdgeIndent (0);
    closeButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    if (auto icon = Commons::drawingIn ("IconReset.svg", Commons::textColour()))
        closeButton.setImages (icon.get());

    backButton.setButtonText ("Back");
    backButton.onClick = [this] { onBackClicked(); };
    nextButton.onClick = [this] { onNextClicked(); };
    startAgainButton.onClick = [this] { onStartAgainClicked(); };
    for (auto* button : { &backButton, &nextButton, &startAgainButton })
    {
        addAndMakeVisible (*button);
        button->setSize (90, 36);
        button->setLookAndFeel (&KorvelBoldTextButtonLookAndFeel::getInstance());
    }

    previewTraceToggle.setSize (150, 15);
    previewTraceToggle.setLookAndFeel (&KorvelAltToggleButtonLookAndFeel::getInstance());
    previewTraceToggle.setColour (juce::ToggleButton::textColourId, Commons::textColour());
    previewTraceToggle.setColour (juce::ToggleButton::tickColourId, Commons::textColour());
    addAndMakeVisible (previewTraceToggle);
    previewTraceToggle.onClick = [this] { onPreviewTraceToggled(); };

    setOpaque (true);
    enableResizeHelper (designWidth, designHeight);
    setDisplayMode (DisplayMode::Tracer, true);

    // A cloud start the service refused reaches the user here.
    juce::Component::SafePointer<NeuralTracerComponent> self (this);
    traceManager.onError = [self] (const std::string& error)
    {
        if (self != nullptr)
            Commons::showError (*self, juce::String::fromUTF8 (error.c_str()));
    };
}

NeuralTracerComponent::~NeuralTracerComponent()
{
    processor.editorViewValues[View::tracerViewShown] = displayMode == DisplayMode::Tracer && isVisible();
    processor.editorViewValues[View::tracerPageIndex] = displayMode == DisplayMode::Tracer ? currentPage : 0;
    if (displayMode == DisplayMode::TraceEditor)
        resetSession();
    // No window is left to stop a preview: it ends with this one.
    processor.setPreviewPlayerActive (false);
    leaveModal();
    traceManager.onError = nullptr;
    for (auto* button : { &backButton, &nextButton, &startAgainButton })
        button->setLookAndFeel (nullptr);
    previewTraceToggle.setLookAndFeel (nullptr);
    // The pages go first, the last first, while the controls they may reach still exist.
    while (! pages.isEmpty())
        pages.removeLast();
}

NeuralTracerPageTracingComponent* NeuralTracerComponent::getTracingPage() const noexcept
{
    return displayMode == DisplayMode::Tracer ? dynamic_cast<NeuralTracerPageTracingComponent*> (pages[2]) : nullptr;
}

void NeuralTracerComponent::wirePages()
{
    auto request = [this] (const juce::String& message) { launchMatchJob (message); };
    if (auto* welcome = dynamic_cast<NeuralTracerPageWelcomeComponent*> (pages[0]))
        welcome->onMatchRequest = request;
    if (auto* settings = dynamic_cast<NeuralTracerPageSettingsComponent*> (pages[numSteps == 5 ? 3 : 1]))
        settings->onMatchRequest = request;
}

void NeuralTracerComponent::setDisplayMode (DisplayMode::Value mode, bool force)
{
    if (mode != displayMode || force)
    {
        displayMode = mode;
        while (! pages.isEmpty())
            pages.removeLast();
        pages.clear();
        if (mode == DisplayMode::TraceEditor)
        {
            pages.add (new NeuralTracerPageWelcomeComponent (processor, mode));
            pages.add (new NeuralTracerPageSettingsComponent (processor, mode));
            pages.add (new NeuralTracerPageSaveComponent (processor, mode));
            numSteps = 3;
            currentPage = 0;
        }
        else
        {
            pages.add (new NeuralTracerPageWelcomeComponent (processor, mode));
            pages.add (new NeuralTracerPageSetupComponent (processor, mode));
            pages.add (new NeuralTracerPageTracingComponent (processor, mode));
            pages.add (new NeuralTracerPageSettingsComponent (processor, mode));
            pages.add (new NeuralTracerPageSaveComponent (processor, mode));
            numSteps = 5;
            currentPage = force ? juce::jlimit (0, 4, currentPage) : 0;
        }
        wirePages();
        for (auto* page : pages)
            page->setVisible (false);
        for (auto* page : pages)
            addChildComponent (page);
        onResize();
        showOnly (currentPage);
    }
    if (displayMode == DisplayMode::TraceEditor)
    {
        showOnly (0);
        enterModal();
    }
}

void NeuralTracerComponent::showOnly (int page)
{
    currentPage = page;
    for (int i = 0; i < pages.size(); ++i)
        if (i != page)
            pages[i]->setVisible (false);
    pages[page]->setVisible (true);
    repaint();
}

void NeuralTracerComponent::enterModal()
{
    if (! isCurrentlyModal (true))
        enterModalState (true, nullptr, false);
}

void NeuralTracerComponent::leaveModal()
{
    if (isCurrentlyModal (true))
        exitModalState (0);
}

void NeuralTracerComponent::setPreviewPlayer()
{
    // Only a view on show previews: a hidden one would replace the chain unheard of.
    processor.setPreviewPlayerActive (traceManager.previewTrace && isVisible());
}

void NeuralTracerComponent::resetSession()
{
    traceManager.resetTrace();
    setDisplayMode (DisplayMode::Tracer, false);
    for (auto* page : pages)
        page->resetPage();
    showOnly (0);
    setPreviewPlayer();
    editedBankIndex = editedProgramIndex = -1;
}

void NeuralTracerComponent::launchMatchJob (const juce::String& message)
{
    matchRequests.add (message);
    juce::Component::SafePointer<NeuralTracerComponent> shell (this);
    MatchJob::launch (processor, message, *this,
                      [shell] (const Tavrin::Result& result)
                      {
                          if (shell != nullptr && result.failed())
                              NeuralTracerComponentCommons::showError (
                                  *shell, juce::String::fromUTF8 (result.getMessage().toRawUTF8()));
                      });
}

juce::Point<float> NeuralTracerComponent::stepCentre (int step, int steps, float width, float height) noexcept
{
    const float x0 = 0.25f * width, x1 = 0.75f * width;
    const float dx = steps > 1 ? (x1 - x0) / (float)(steps - 1) : 0.0f;
    return { x0 + (float)step * dx, 0.05f * height };
}

void NeuralTracerComponent::paint (juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    g.fillAll (juce::Colours::black);
    const juce::StringArray& labels = displayMode == DisplayMode::Tracer ? tracerPageNames() : traceEditorPageNames();
    g.setFont (Commons::regularFont (0.02125f * h));
    const float t = 0.005f * h, d = 5.0f * t;
    for (int i = 0; i < numSteps; ++i)
    {
        const auto centre = stepCentre (i, numSteps, w, h);
        if (i < numSteps - 1)
        {
            g.setColour (i < currentPage ? Commons::accentColour() : Commons::textColour());
            g.drawLine ({ centre, stepCentre (i + 1, numSteps, w, h) }, t);
        }
        g.setColour (i > currentPage ? Commons::textColour() : Commons::accentColour());
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (centre));
        g.drawFittedText (labels[i],
                          juce::Rectangle<int> ((int)(centre.x - 0.05f * w), 0, (int)(0.1f * w), (int)(0.034f * h)),
                          juce::Justification::centred, 1, 1.0f);
    }
}

void NeuralTracerComponent::onSlowTimerTick()
{
    closeButton.setVisible (displayMode == DisplayMode::Tracer);
    juce::String nextText;
    if (displayMode == DisplayMode::TraceEditor)
    {
        backButton.setEnabled (currentPage != 0);
        nextButton.setEnabled (true);
        startAgainButton.setEnabled (true);
        nextText = currentPage == 2 ? "Save" : "Next";
    }
    else
    {
        const bool training = currentPage == 2 && traceManager.trainingWrapper.getState().inProgress;
        backButton.setEnabled (currentPage != 0 && ! training);
        nextButton.setEnabled (pages[currentPage]->canProceed() && ! training);
        closeButton.setEnabled (! training);
        startAgainButton.setEnabled (currentPage != 0 && ! training);
        nextText = currentPage == 4 ? "Save" : "Proceed";
        const auto* tracing = getTracingPage();
        if (tracing == nullptr || ! tracing->confirmationShowing)
        {
            if (training)
                enterModal();
            else
                leaveModal();
        }
    }
    if (nextButton.getButtonText() != nextText)
        nextButton.setButtonText (nextText);
    const juce::String againText = displayMode == DisplayMode::TraceEditor ? "Cancel" : "Start Again";
    if (startAgainButton.getButtonText() != againText)
        startAgainButton.setButtonText (againText);
    previewTraceToggle.setToggleState (traceManager.previewTrace, juce::dontSendNotification);

    for (auto* page : pages)
        if (page->isVisible())
            page->tick();
}

void NeuralTracerComponent::onResize()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    helper->placeStretched (closeButton, designWidth - 25, 0);
    for (auto* page : pages)
        helper->placeStretched (*page, 0, 60);
    helper->placeCentred (startAgainButton, designWidth / 2 - 100, designHeight - 30);
    helper->placeCentred (backButton, designWidth / 2, designHeight - 30);
    helper->placeCentred (nextButton, designWidth / 2 + 100, designHeight - 30);
    helper->placeCentred (previewTraceToggle, designWidth - 50, designHeight - 30);
}

void NeuralTracerComponent::onVisibilityChanged()
{
    if (! isVisible())
        processor.setPreviewPlayerActive (false);
}

void NeuralTracerComponent::onCloseClicked()
{
    // Escape over the welcome page's routing diagram closes the diagram, not the wizard: both
    // close buttons answer it, and the window asks whichever it finds first.
    if (auto* welcome = dynamic_cast<NeuralTracerPageWelcomeComponent*> (getCurrentPage());
        welcome != nullptr && welcome->routingDiagramPopup.isVisible())
    {
        welcome->routingDiagramPopup.setVisible (false);
        return;
    }
    setVisible (false);
}

void NeuralTracerComponent::onBackClicked()
{
    showOnly (currentPage > 0 ? std::min (currentPage - 1, numSteps - 1) : 0);
}

void NeuralTracerComponent::onNextClicked()
{
    if (displayMode == DisplayMode::Tracer && currentPage == 4)
        return saveTrace();
    if (displayMode == DisplayMode::TraceEditor && currentPage == 2)
        return saveEditedTrace();
    if (displayMode == DisplayMode::Tracer)
    {
        if (currentPage >= numSteps - 1 || ! pages[currentPage]->canProceed())
            return;
        if (currentPage == 2 && Commons::isEmptyModel (traceManager.trainedModel))
        {
            const auto state = traceManager.trainingWrapper.getState();
            if (! Commons::isEmptyModel (state.modelJson))
                traceManager.setTrainedModel (state.modelJson);
        }
        // The first match of a new model; its alert covers the Settings page until it ends.
        if (currentPage == 2 && ! Commons::isEmptyModel (traceManager.trainedModel)
            && traceMetadataIsEmpty ("CompensationSpectrum"))
            launchMatchJob ("Configuring Settings - please wait...");
    }
    else if (currentPage >= numSteps - 1)
    {
        return;
    }
    showOnly (currentPage + 1);
}

void NeuralTracerComponent::commitSavePage()
{
    if (auto* save = dynamic_cast<NeuralTracerPageSaveComponent*> (pages.getLast()))
        save->commitPendingFields();
}

void NeuralTracerComponent::refuseSave (const Tavrin::Program& before, bool wasModified, const juce::String& message)
{
    traceManager.traceProgram = before;
    traceManager.traceProgram.setModified (wasModified);
    Commons::showError (*this, message);
}

// The Save worker and the message thread take turns: the worker hashes, the message thread
// checks and builds the trace, the worker writes its file, the message thread lists it.
struct NeuralTracerComponent::SaveHandoff
{
    juce::WaitableEvent built;
    EditorPageHost::TraceStore store; // empty: nothing to write
};

void NeuralTracerComponent::saveTrace()
{
    if (saving)
        return;
    commitSavePage();
    if (const auto checked = traceManager.checkTraceForSaving(); checked.failed())
        return Commons::showError (*this, toJuce (checked.getMessage()));
    if (dynamic_cast<EditorPageHost*> (processor.getActiveEditor()) == nullptr)
        return;

    // A long recording takes a while to hash and a trace a while to encode: the window stays
    // live meanwhile.
    saving = true;
    juce::Component::SafePointer<NeuralTracerComponent> self (this);
    auto handoff = std::make_shared<SaveHandoff>();
    auto work = [self, handoff, hold = beforeTraceWrite, model = traceManager.trainedModel,
                 tone = traceManager.referenceAudioFile, recording = traceManager.processedAudioFile]
    {
        auto data = std::make_shared<Tavrin::NeuralTraceManager::TraceSavingData>();
        const auto prepared = Tavrin::NeuralTraceManager::prepareTraceForSaving (model, tone, recording, *data);
        juce::MessageManager::callAsync (
            [self, data, prepared, handoff]
            {
                if (self != nullptr)
                    self->storeTrace (prepared, *data, handoff->store);
                handoff->built.signal();
            });
        // A job told to stop gives up here, so a message thread that waits for it is not kept;
        // a trace built meanwhile is then refused, which runs after the build (messages keep
        // their order), so the Save ends either way.
        while (! handoff->built.wait (20))
            if (juce::Thread::currentThreadShouldExit())
            {
                juce::MessageManager::callAsync (
                    [self, handoff]
                    {
                        if (self != nullptr && handoff->store.write)
                            self->listTrace (juce::Result::fail ("Error while saving the Trace."), handoff->store);
                    });
                return;
            }
        if (! handoff->store.write)
            return;
        if (hold)
            hold();
        const auto written = handoff->store.write();
        juce::MessageManager::callAsync (
            [self, written, handoff]
            {
                if (self != nullptr)
                    self->listTrace (written, handoff->store);
            });
    };
    (new MyThreadWithProgressWindowSelfDestruct (savingTitle, std::move (work), getTopLevelComponent(),
                                                 &processor.getBackgroundJobs()))
        ->launch();
}

void NeuralTracerComponent::storeTrace (const Tavrin::Result& prepared,
                                        const Tavrin::NeuralTraceManager::TraceSavingData& data,
                                        EditorPageHost::TraceStore& store)
{
    auto* host = dynamic_cast<EditorPageHost*> (processor.getActiveEditor());
    if (prepared.failed() || host == nullptr)
    {
        saving = false;
        if (prepared.failed())
            Commons::showError (*this, toJuce (prepared.getMessage()));
        return;
    }

    savedBefore = traceManager.traceProgram;
    savedWasModified = savedBefore.isModified();
    traceManager.completeTraceForSaving (data);
    auto& banks = traceManager.traceBanks;
    const auto folderName = juce::String::fromUTF8 (traceManager.traceFolderName.c_str());
    int folder = findTraceFolder (banks, traceManager.traceFolderName);
    madeFolder = {};
    if (folder < 0)
    {
        if (const auto made = host->addTraceFolder (folderName); made.failed())
        {
            saving = false;
            return refuseSave (savedBefore, savedWasModified, made.getErrorMessage());
        }
        madeFolder = folderName;
        folder = findTraceFolder (banks, traceManager.traceFolderName);
    }
    const auto name = toJuce (traceManager.traceProgram.getName());
    if (const auto added = host->addTrace (traceManager.traceProgram, folder, name, store); added.failed())
    {
        store = {};
        listTrace (added, store);
    }
}

void NeuralTracerComponent::listTrace (const juce::Result& written, EditorPageHost::TraceStore& store)
{
    saving = false;
    auto* host = dynamic_cast<EditorPageHost*> (processor.getActiveEditor());
    if (host == nullptr)
        return;
    if (const auto listed = written.failed() ? written : store.list(); listed.failed())
    {
        if (madeFolder.isNotEmpty())
            host->removeEmptyTraceFolder (madeFolder);
        return refuseSave (savedBefore, savedWasModified, listed.getErrorMessage());
    }
    host->rebuildTraceBrowserTableData();
    setVisible (false);
    resetSession();
}

void NeuralTracerComponent::saveEditedTrace()
{
    commitSavePage();
    auto* host = dynamic_cast<EditorPageHost*> (processor.getActiveEditor());
    if (host == nullptr)
        return;
    const Tavrin::Program before = traceManager.traceProgram;
    const bool wasModified = before.isModified();
    traceManager.buildTraceProgram();
    if (const auto saved = host->replaceTrace (editedBankIndex, editedProgramIndex, traceManager.traceProgram);
        saved.failed())
        return refuseSave (before, wasModified, saved.getErrorMessage());
    host->rebuildTraceBrowserTableData();
    leaveModal();
    setVisible (false);
    resetSession();
}

bool NeuralTracerComponent::traceMetadataIsEmpty (const char* key) const
{
    return traceManager.traceProgram.getMetadataEntry (key).value.toString().isEmpty();
}

void NeuralTracerComponent::onStartAgainClicked()
{
    if (displayMode == DisplayMode::TraceEditor)
    {
        resetSession();
        leaveModal();
        setVisible (false);
        return;
    }
    juce::Component::SafePointer<NeuralTracerComponent> self (this);
    Commons::askOkCancel (*this, "The current Trace is not saved and will be discarded, do you wish to continue?",
                          [self] (bool ok)
                          {
                              if (ok && self != nullptr)
                                  self->resetSession();
                          });
}

void NeuralTracerComponent::onPreviewTraceToggled()
{
    traceManager.previewTrace = previewTraceToggle.getToggleState();
    setPreviewPlayer();
}

} // namespace Korvel
