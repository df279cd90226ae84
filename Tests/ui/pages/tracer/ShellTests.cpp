// The wizard shell: the page it reopens on, its buttons by page and mode, the step bar, Start
// Again, the modal state of a run and of the Trace Editor, and the preview it allows.

#include "TracerTestSupport.h"
#include "support/TestMarks.h"

namespace
{
using namespace TracerTesting;
using Korvel::NeuralTracerComponent;
using Mode = Korvel::NeuralTracerComponentCommons::DisplayMode;

TEST_F (TracerTest, AStoredPageIndexOpensItsPageClamped)
{
    // The Tracer has five pages, so valid indices are 0 to 4: 9 is clamped to 4 and -2 to 0.
    for (const auto& [stored, page] : { std::pair { 3, 3 }, std::pair { 9, 4 }, std::pair { -2, 0 } })
    {
        processor.editorViewValues[View::tracerPageIndex] = stored;
        auto& view = open();
        EXPECT_EQ (view.currentPage, page) << stored;
        EXPECT_TRUE (view.pages[page]->isVisible());
        // Exactly one page may be visible; the loop catches a page left showing under the current
        // one.
        for (int i = 0; i < view.pages.size(); ++i)
            EXPECT_EQ (view.pages[i]->isVisible(), i == page) << i;
        close();
    }
}

TEST_F (TracerTest, ClosingTheWindowKeepsTheViewAndItsPage)
{
    auto& view = open();
    // The page is set directly, without moving through the wizard, so the stored index must be
    // taken from currentPage when the window closes.
    view.currentPage = 2;
    close();
    EXPECT_TRUE ((bool)processor.editorViewValues[View::tracerViewShown]);
    EXPECT_EQ ((int)processor.editorViewValues[View::tracerPageIndex], 2);
    {
        // A new reference is taken because the earlier one belongs to the window that was closed.
        auto& again = open();
        EXPECT_TRUE (again.isVisible());
        EXPECT_EQ (again.currentPage, 2);
        // Hiding the view before closing stores it as not shown, while the page index 2 is kept
        // separately.
        again.setVisible (false);
        close();
    }
    EXPECT_FALSE ((bool)processor.editorViewValues[View::tracerViewShown]);
    EXPECT_EQ ((int)processor.editorViewValues[View::tracerPageIndex], 2);
}

TEST_F (TracerTest, ButtonsFollowThePageAndTheMode)
{
    auto& view = open();
    // Button states are refreshed by the tick, so each change of page or metadata below needs one
    // before the buttons are checked.
    tick();
    EXPECT_FALSE (view.backButton.isEnabled());
    EXPECT_FALSE (view.startAgainButton.isEnabled());
    EXPECT_FALSE (view.nextButton.isEnabled()); // no type yet
    EXPECT_EQ (view.nextButton.getButtonText(), "Proceed");
    EXPECT_EQ (view.startAgainButton.getButtonText(), "Start Again");
    EXPECT_TRUE (view.closeButton.isVisible());

    manager().traceProgram.setMetadataValue ("TraceType", Tavrin::Variant ("Amp"));
    tick();
    EXPECT_TRUE (view.nextButton.isEnabled());
    click (view.nextButton);
    tick();
    EXPECT_EQ (view.currentPage, 1);
    EXPECT_TRUE (view.backButton.isEnabled());
    EXPECT_TRUE (view.startAgainButton.isEnabled());
    EXPECT_FALSE (view.nextButton.isEnabled()); // no recording yet

    // Jumps past the pages that would block Next, to reach the last page where the button becomes
    // Save.
    view.currentPage = 4;
    tick();
    EXPECT_EQ (view.nextButton.getButtonText(), "Save");
    // Back walks down and stops at the first page.
    for (int expected : { 3, 2, 1, 0, 0 })
    {
        // The handler is called directly, so the last round runs it on page 0, where the button
        // itself would be disabled, and the index must not drop below 0.
        view.onBackClicked();
        EXPECT_EQ (view.currentPage, expected);
    }

    // The Trace Editor: three pages, modal throughout, Next always on.
    view.setDisplayMode (Mode::TraceEditor, false);
    // Switching the mode replaces the set of pages, so a page pointer taken in Tracer mode must
    // not be used afterwards.
    EXPECT_EQ (view.pages.size(), 3);
    EXPECT_EQ (view.numSteps, 3);
    EXPECT_TRUE (view.isCurrentlyModal());
    for (const auto& [page, next] : { std::pair { 0, "Next" }, std::pair { 1, "Next" }, std::pair { 2, "Save" } })
    {
        view.currentPage = page;
        tick();
        EXPECT_EQ (view.nextButton.getButtonText(), next) << page;
        // Next stays enabled without a recording here, unlike in the Tracer.
        EXPECT_TRUE (view.nextButton.isEnabled());
        EXPECT_EQ (view.backButton.isEnabled(), page != 0);
    }
    EXPECT_EQ (view.startAgainButton.getButtonText(), "Cancel");
    EXPECT_FALSE (view.closeButton.isVisible());
    // Asked again in that mode: back to its first page, still modal.
    view.setDisplayMode (Mode::TraceEditor, false);
    // The loop above ended on page 2, so this shows that asking for the same mode again still
    // restarts it.
    EXPECT_EQ (view.currentPage, 0);
    EXPECT_TRUE (view.isCurrentlyModal());

    // Its Cancel asks nothing: a new Tracer session, hidden, not modal.
    const auto boxes = seams.boxes().size();
    // The same button handler serves both modes: in the Tracer it asks before discarding, while
    // here the box count must not change.
    view.onStartAgainClicked();
    EXPECT_EQ (seams.boxes().size(), boxes);
    EXPECT_EQ (view.displayMode, Mode::Tracer);
    EXPECT_EQ (view.pages.size(), 5);
    EXPECT_FALSE (view.isVisible());
    EXPECT_FALSE (view.isCurrentlyModal());
    EXPECT_FALSE (processor.isPreviewPlayerActive());
}

KORVEL_ONE_THREAD ("TracerTest.TheStepBarSpansTheMiddleHalf");
TEST_F (TracerTest, TheStepBarSpansTheMiddleHalf)
{
    for (int i = 0; i < 5; ++i)
    {
        // The steps span the middle half of the width: they start at 980 / 4 = 245 and share 490
        // units over four gaps of 122.5. The height is 5 percent of 637, which is 31.85.
        const auto c = NeuralTracerComponent::stepCentre (i, 5, 980.0f, 637.0f);
        EXPECT_FLOAT_EQ (c.x, 245.0f + 122.5f * (float)i);
        EXPECT_FLOAT_EQ (c.y, 31.85f);
    }
    // With three steps the same 490 units make two gaps of 245, giving centres at 245, 490 and
    // 735.
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ (NeuralTracerComponent::stepCentre (i, 3, 980.0f, 637.0f).x, 245.0f + 245.0f * (float)i);
    auto& view = open();
    EXPECT_EQ (view.getWidth(), 980);
    EXPECT_EQ (view.getHeight(), 637);
    // The page fills what is left between two strips of 60 units: 637 - 60 - 60 = 517. The buttons
    // are centred in the lower strip, at 637 - 30 = 607.
    EXPECT_EQ (view.pages[0]->getBounds(), juce::Rectangle<int> (0, 60, 980, 517));
    EXPECT_EQ (view.nextButton.getBounds().getCentre(), juce::Point<int> (590, 607));
    EXPECT_EQ (view.closeButton.getBounds(), juce::Rectangle<int> (955, 0, 24, 24));
}

TEST_F (TracerTest, StartAgainAsksThenResetsEverything)
{
    auto& view = open();
    manager().traceProgram.setMetadataValue ("TraceType", Tavrin::Variant ("Stomp"));
    manager().previewTrace = false;
    view.currentPage = 1;
    // The tick enables Start Again, which is off on page 0, so that the clicks below take effect.
    tick();

    seams.answerOkCancelWith (false);
    click (view.startAgainButton);
    EXPECT_EQ (seams.boxes().back().options.getTitle(), "Warning");
    EXPECT_EQ (lastBoxMessage(), "The current Trace is not saved and will be discarded, do you wish to continue?");
    // After Cancel the page and the type must be as they were.
    EXPECT_EQ (view.currentPage, 1);
    EXPECT_EQ (manager().traceProgram.getMetadataEntry ("TraceType").value.toString(), Tavrin::String ("Stomp"));

    seams.answerOkCancelWith (true);
    click (view.startAgainButton);
    EXPECT_EQ (view.currentPage, 0);
    EXPECT_TRUE (manager().traceProgram.getMetadataEntry ("TraceType").value.toString().isEmpty());
    // The preview was switched off above, so this shows that the reset restores its default of on.
    EXPECT_TRUE (manager().previewTrace);
    EXPECT_TRUE (processor.isPreviewPlayerActive()); // shown, so it previews
    EXPECT_TRUE (view.pages[0]->isVisible());
}

TEST_F (TracerTest, OnlyAShownViewPreviews)
{
    auto& view = open();
    tick();
    EXPECT_TRUE (view.previewTraceToggle.getToggleState());
    // The toggle drives two things: the stored wish to preview and the player itself.
    click (view.previewTraceToggle);
    EXPECT_FALSE (manager().previewTrace);
    EXPECT_FALSE (processor.isPreviewPlayerActive());
    click (view.previewTraceToggle);
    EXPECT_TRUE (processor.isPreviewPlayerActive());

    // Hiding ends it at once; showing again does not bring it back.
    click (view.closeButton);
    EXPECT_FALSE (view.isVisible());
    EXPECT_FALSE (processor.isPreviewPlayerActive());
    // A reset turns the preview wish back on, but a hidden view must not start the player.
    view.resetSession();
    EXPECT_FALSE (processor.isPreviewPlayerActive());
    editor->showTracerView();
    tick();
    // The toggle shows the stored wish and not whether the player is active, so it can be on while
    // nothing previews.
    EXPECT_TRUE (view.previewTraceToggle.getToggleState());
    EXPECT_FALSE (processor.isPreviewPlayerActive());

    // Closing the window while previewing leaves nothing playing in its place.
    click (view.previewTraceToggle);
    // The toggle is already on without an active player, so the first click switches it off and
    // this one on again, which starts the preview.
    click (view.previewTraceToggle);
    // Without an active player here, the check after closing would pass for no reason.
    ASSERT_TRUE (processor.isPreviewPlayerActive());
    close();
    EXPECT_FALSE (processor.isPreviewPlayerActive());
}

TEST_F (TracerTest, ARunKeepsTheShellModalUntilItEnds)
{
    auto& view = open();
    view.currentPage = 2;
    auto& state = manager().trainingWrapper.getTrainingState();
    // Starts a run in the training state alone, with no training behind it; the shell learns of it
    // at the next tick.
    ASSERT_TRUE (state.begin (Tavrin::TrainingBackend::CPU, "Local Tracing in progress..."));
    tick();
    EXPECT_TRUE (view.isCurrentlyModal());
    // Each way out of the page is closed during a run, so the user cannot navigate off or hide the
    // view.
    for (juce::Component* c : { (juce::Component*)&view.backButton, (juce::Component*)&view.nextButton,
                                (juce::Component*)&view.startAgainButton, (juce::Component*)&view.closeButton })
        EXPECT_FALSE (c->isEnabled()) << c->getName();

    // While the page's own confirmation is open the shell leaves its state alone.
    auto* tracing = view.getTracingPage();
    ASSERT_NE (tracing, nullptr);
    // Set before the run ends, so the next tick meets a finished run with the confirmation still
    // open. Leaving the modal state then would disturb the page's own box.
    tracing->confirmationShowing = true;
    state.endRun ("done", true);
    tick();
    EXPECT_TRUE (view.isCurrentlyModal());
    tracing->confirmationShowing = false;
    tick();
    // Once the flag is down a single tick ends the modal state and gives the buttons back; no
    // further event from the run is needed.
    EXPECT_FALSE (view.isCurrentlyModal());
    EXPECT_TRUE (view.backButton.isEnabled());
    EXPECT_TRUE (view.nextButton.isEnabled());
}
} // namespace
