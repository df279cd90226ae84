// The Tracing page: the stored choices and their explanation, canProceed, the run-state table,
// and a whole local run driven through the window, then one cancelled mid-way.

#include "TracerTestSupport.h"
#include "ui/pages/tracer/CallOutBoxLabelComponent.h"
#include "support/TestMarks.h"

namespace
{
using namespace TracerTesting;
using Korvel::NeuralTracerPageTracingComponent;
using Tavrin::TrainingBackend;

class TracingTest : public TracerTest
{
protected:
    NeuralTracerPageTracingComponent& page()
    {
        return *dynamic_cast<NeuralTracerPageTracingComponent*> (tracer().pages[2]);
    }
    void openTracing()
    {
        processor.editorViewValues[View::tracerPageIndex] = 2;
        ASSERT_EQ (open().currentPage, 2);
        tick();
    }
    Tavrin::TrainingState& state() { return manager().trainingWrapper.getTrainingState(); }
};

TEST_F (TracingTest, ShowsTheStoredChoicesAndExplainsTheMode)
{
    openTracing();
    EXPECT_TRUE (page().modeButtons[0]->getToggleState());
    EXPECT_FALSE (page().modeButtons[1]->getToggleState());
    EXPECT_EQ (page().modeLabels[0]->findColour (juce::Label::textColourId), juce::Colour (0xff43fe65));
    EXPECT_EQ (page().backendComboBox.getText(), "GPU");
    EXPECT_EQ (page().modeInfoText.getText(),
               "The Default Training Mode is suitable for Tracing Clean, Low & Mid Gain tones.");

    click (*page().modeButtons[1]);
    EXPECT_EQ (manager().tracingMode, 1);
    EXPECT_FALSE (page().modeButtons[0]->getToggleState());
    EXPECT_EQ (page().modeLabels[1]->findColour (juce::Label::textColourId), juce::Colour (0xff43fe65));
    EXPECT_EQ (page().modeLabels[0]->findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (page().modeInfoText.getText(), "The Advanced Training Mode is suitable for Tracing High Gain and Fuzz "
                                              "tones.\n\n This mode has a longer Training time.");
    click (*page().modeButtons[1]);
    EXPECT_TRUE (page().modeButtons[1]->getToggleState());

    page().backendComboBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (manager().trainingBackend, TrainingBackend::CPU);
    page().setVisible (false);
    page().setVisible (true);
    EXPECT_EQ (page().backendComboBox.getText(), "CPU");
}

TEST_F (TracingTest, ProceedsOnAFinishedRunOrAModel)
{
    openTracing();
    const std::pair<nlohmann::json, bool> models[] = {
        { nullptr, false },       { nlohmann::json::object(), false },     { nlohmann::json::array(), false },
        { { { "a", 1 } }, true }, { nlohmann::json::array ({ 1 }), true }, { 0, true },
    };
    for (const auto& [model, proceeds] : models)
    {
        manager().trainedModel = model;
        EXPECT_EQ (page().canProceed(), proceeds) << model.dump();
    }
    manager().trainedModel = nullptr;
    ASSERT_TRUE (state().begin (TrainingBackend::CPU, "x"));
    state().endRun ("done", true);
    EXPECT_TRUE (page().canProceed());
}

TEST_F (TracingTest, TheRunAreaFollowsTheTrainingState)
{
    openTracing();
    manager().levelsOk = true;
    struct Row
    {
        std::function<void()> enter;
        TrainingBackend backend;
        const char* button;
        const char* status;
        juce::uint32 colour;
        bool finished, busy, enabled, choices;
    };
    const Row rows[] = {
        { [&] { state().reset(); }, TrainingBackend::CPU, "Start Tracing", "", 0xffffffff, false, false, true, true },
        { [&] { ASSERT_TRUE (state().begin (TrainingBackend::CPU, "Local Tracing in progress...")); },
          TrainingBackend::CPU, "Cancel Tracing", "Tracing in progress...", 0xffffffff, false, true, true, false },
        { [&] { state().requestCancel(); }, TrainingBackend::CPU, "Cancel In Progress...", "Cancel in progress...",
          0xffffffff, false, true, false, false },
        { [&] { state().endRun ("done", true); }, TrainingBackend::CPU, "Restart Tracing", "Tracing is complete",
          0xffffffff, true, false, true, true },
        { [&] {
             state().onStatus ("Numerical error occurred during tracing",
                               Tavrin::TrainingState::RunEnd::numericalError);
         },
          TrainingBackend::CPU, "Start Tracing",
          "A Tracing error has occurred - please try again or check the processed audio file", 0xffff0000, false, false,
          true, true },
        { [&] { ASSERT_TRUE (state().begin (TrainingBackend::Cloud, "Cloud job 40%")); }, TrainingBackend::Cloud,
          "Cancel Tracing", "Cloud job 40%", 0xffffffff, false, true, true, false },
        { [&] { state().endRun ("The cloud trace job failed.", false); }, TrainingBackend::Cloud, "Start Tracing",
          "The cloud trace job failed.", 0xffff0000, false, false, true, true },
    };
    for (const auto& row : rows)
    {
        row.enter();
        manager().trainingBackend = row.backend;
        tick();
        EXPECT_EQ (page().tracingButton.getButtonText(), row.button);
        EXPECT_EQ (page().statusLabel.getText(), row.status) << row.button;
        EXPECT_EQ (page().statusLabel.findColour (juce::Label::textColourId), juce::Colour (row.colour)) << row.status;
        EXPECT_EQ (page().finishedIcon.isVisible(), row.finished) << row.status;
        EXPECT_EQ (page().busyIndicator.isVisible(), row.busy) << row.status;
        EXPECT_EQ (page().tracingButton.isEnabled(), row.enabled) << row.status;
        EXPECT_EQ (page().backendComboBox.isEnabled(), row.choices) << row.status;
        EXPECT_EQ (page().modeButtons[0]->getAlpha(), row.choices ? 1.0f : 0.2f) << row.status;
        EXPECT_EQ (page().modeLabels[1]->getAlpha(), row.choices ? 1.0f : 0.2f) << row.status;
    }
    // a recording that did not pass disables the button whatever it says
    state().reset();
    manager().levelsOk = false;
    tick();
    EXPECT_FALSE (page().tracingButton.isEnabled());
}

TEST_F (TracingTest, StartWithoutTheToneSaysSo)
{
    openTracing();
    manager().levelsOk = true;
    manager().referenceAudioFile = "/nonexistent/TracerTone.wav";
    tick();
    click (page().tracingButton);
    EXPECT_EQ (lastBoxMessage(), "TracerTone.wav does not exist. Please reinstall Korvel.");
    tick();
    EXPECT_EQ (page().tracingButton.getButtonText(), "Start Tracing");
    EXPECT_FALSE (manager().trainingWrapper.getState().inProgress);
}

TEST_F (TracingTest, TheProcessorInfoOpensACallOut)
{
    openTracing();
    click (page().backendInfoButton);
    Korvel::Testing::pumpPendingMessages();
    juce::CallOutBox* box = nullptr;
    for (auto* child : page().getChildren())
        if (auto* b = dynamic_cast<juce::CallOutBox*> (child))
            box = b;
    ASSERT_NE (box, nullptr);
    auto* bubble = dynamic_cast<Korvel::CallOutBoxLabelComponent*> (box->getChildComponent (0));
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getWidth(), (int)(0.6 * 980));
    EXPECT_EQ (bubble->getHeight(), (int)(0.2 * 517));
    EXPECT_TRUE (bubble->textLabel.getText().startsWith ("In most cases, utilizing your computer's GPU"));
    box->dismiss();
    Korvel::Testing::pumpPendingMessages();
}

// A click elsewhere closes the bubble and still reaches what it was aimed at: the close
// button hides the wizard at the first click, with the bubble open or after it closed.
TEST_F (TracingTest, OneClickClosesTheWizardAfterTheCallOut)
{
    for (bool dismissFirst : { false, true })
    {
        SCOPED_TRACE (dismissFirst ? "bubble closed first" : "bubble open");
        openTracing();
        click (page().backendInfoButton);
        tick (3); // the window ticks on while the bubble shows
        if (dismissFirst)
        {
            click (page().modeInfoText);
            tick (3);
        }
        ASSERT_TRUE (tracer().isVisible());
        // Pressed and released as a hand does, the window's messages handled in between.
        auto& closeButton = tracer().closeButton;
        const auto at = window->root().getLocalPoint (&closeButton, closeButton.getLocalBounds().getCentre().toFloat());
        window->move (at);
        Korvel::Testing::pumpPendingMessages();
        window->down (at);
        Korvel::Testing::pumpPendingMessages();
        window->up (at);
        Korvel::Testing::pumpPendingMessages();
        tick();
        EXPECT_FALSE (tracer().isVisible());
        close();
    }
}

// From the first page to the end of a run, as a user clicks through it, then a second run
// cancelled while it trains.
KORVEL_SLOW ("TracingTest.ALocalRunFromWelcomeToTheEndThenACancelledOne");
TEST_F (TracingTest, ALocalRunFromWelcomeToTheEndThenACancelledOne)
{
    auto& view = open();
    auto& welcome = *dynamic_cast<Korvel::NeuralTracerPageWelcomeComponent*> (view.pages[0]);
    click (*welcome.traceTypeButtons[0]);
    tick();
    click (view.nextButton);
    ASSERT_EQ (view.currentPage, 1);
    importRecording (recordings().good);
    tick();
    click (view.nextButton);
    ASSERT_EQ (view.currentPage, 2);

    // the smallest network, a short rate and one epoch keep the run short
    manager().predefinedConfigIndex = 0;
    manager().sampleRate = 24000;
    manager().trainingOverrides = { { "override_stopping_criteria",
                                      { { "minimum_epochs", 1 }, { "maximum_epochs", 1 } } } };
    page().backendComboBox.setSelectedId (1, juce::sendNotificationSync);
    tick();
    ASSERT_TRUE (page().tracingButton.isEnabled());
    click (page().tracingButton);
    tick();
    EXPECT_EQ (page().tracingButton.getButtonText(), "Cancel Tracing");
    EXPECT_TRUE (view.isCurrentlyModal());
    EXPECT_FALSE (view.nextButton.isEnabled());
    ASSERT_TRUE (untilTheRunEnds());
    tick();
    EXPECT_EQ (page().tracingButton.getButtonText(), "Restart Tracing")
        << manager().trainingWrapper.getState().statusText;
    EXPECT_EQ (page().statusLabel.getText(), "Tracing is complete");
    EXPECT_EQ (page().shownProgress, 1.0);
    EXPECT_FALSE (view.isCurrentlyModal());
    EXPECT_TRUE (view.nextButton.isEnabled());

    // Restart, then Cancel while it runs: the run ends after the epoch it is in (at once if it
    // had not begun one), idle again.
    manager().trainingOverrides = { { "override_stopping_criteria",
                                      { { "minimum_epochs", 1000 }, { "maximum_epochs", 1000 } } } };
    seams.answerOkCancelWith (true);
    click (page().tracingButton);
    EXPECT_EQ (lastBoxMessage(), "This will reset the current Trace. Do you wish to continue?");
    tick();
    ASSERT_EQ (page().tracingButton.getButtonText(), "Cancel Tracing");
    // Cancel answered Cancel: the run goes on.
    seams.answerOkCancelWith (false);
    click (page().tracingButton);
    EXPECT_EQ (lastBoxMessage(), "This will reset the current Tracing session. Do you wish to continue?");
    EXPECT_FALSE (page().confirmationShowing);
    tick();
    EXPECT_EQ (page().tracingButton.getButtonText(), "Cancel Tracing");
    seams.answerOkCancelWith (true);
    click (page().tracingButton);
    tick();
    // A cancel that comes before the first epoch begins ends the run at once, maybe before the
    // tick (a loaded sanitizer run); a run still going now was going at the tick, its cancel
    // already asked for.
    if (manager().trainingWrapper.getState().inProgress)
    {
        EXPECT_EQ (page().tracingButton.getButtonText(), "Cancel In Progress...");
        EXPECT_FALSE (page().tracingButton.isEnabled());
    }
    ASSERT_TRUE (untilTheRunEnds());
    tick();
    EXPECT_EQ (page().tracingButton.getButtonText(), "Start Tracing");
    EXPECT_EQ (page().statusLabel.getText(), "");
    EXPECT_FALSE (view.isCurrentlyModal());
    EXPECT_FALSE (page().canProceed());
}
} // namespace
