// The Setup page: the verdict each recording gets, what a refused one leaves in place, the
// missing tone, and the confirmation before a new recording replaces a trained one.

#include "TracerTestSupport.h"
#include "framework/juce_ext/FileManagerName.h"
#include "support/TestMarks.h"

namespace
{
using namespace TracerTesting;
using Korvel::NeuralTracerPageSetupComponent;

// Fixture that reaches the Setup page through the wizard and reads the verdict as the page shows
// it.
class SetupTest : public TracerTest
{
protected:
    NeuralTracerPageSetupComponent& page()
    {
        return *dynamic_cast<NeuralTracerPageSetupComponent*> (tracer().pages[1]);
    }
    // Goes through the Next handler from the first page. The trace type is set first because that
    // page does not let the user proceed without one.
    void openSetup()
    {
        auto& view = open();
        manager().traceProgram.setMetadataValue ("TraceType", Tavrin::Variant ("Amp"));
        view.onNextClicked();
        ASSERT_EQ (view.currentPage, 1);
    }
    // Reads the label, not the manager's levelsMessage. The two differ after a refused import,
    // when the label shows the error and the manager keeps the last good verdict.
    juce::String message() { return page().analysisMessageLabel.getText(); }
    juce::Colour messageColour() { return page().analysisMessageLabel.findColour (juce::Label::textColourId); }
};

TEST_F (SetupTest, BeforeAnImportNothingIsSelected)
{
    openSetup();
    EXPECT_EQ (page().selectedFileLabel.getText(), "Selected file: None");
    EXPECT_TRUE (message().isEmpty());
    EXPECT_FALSE (page().iconFileStatus.isVisible());
    // With no recording the page blocks Next, which is what keeps the wizard from going on to the
    // later pages.
    EXPECT_FALSE (page().canProceed());
    EXPECT_TRUE (page().locateTextLabel.getText().contains ("'TracerTone.wav'"));
#if JUCE_LINUX
    EXPECT_TRUE (page().locateTextLabel.getText().contains ("in a new file manager window"));
#endif
    // The sentence and the menus name the file manager alike.
    const struct
    {
        // The system is passed in explicitly, so the names for the three platforms are checked
        // whichever one runs the test.
        juce::SystemStats::OperatingSystemType os;
        const char *name, *menuItem;
    } names[] = { { juce::SystemStats::MacOS_13, "Finder", "Show in Finder" },
                  { juce::SystemStats::Windows10, "Explorer", "Show in Explorer" },
                  { juce::SystemStats::Linux, "file manager", "Show in File Manager" } };
    for (const auto& n : names)
    {
        EXPECT_EQ (Tavrin::juce_ext::fileManagerName (n.os), juce::String (n.name));
        EXPECT_EQ (Tavrin::juce_ext::revealInFileManagerText (n.os), juce::String (n.menuItem));
    }

    // Locate shows the test tone in the file manager.
    page().locateButton.triggerClick();
    Korvel::Testing::pumpPendingMessages();
    // Comparing the whole array also proves that one click reveals the file once.
    EXPECT_EQ (seams.revealedFiles(),
               juce::Array<juce::File> { juce::File (juce::String (manager().referenceAudioFile)) });
}

KORVEL_SLOW ("SetupTest.EachRecordingGetsItsVerdict");
TEST_F (SetupTest, EachRecordingGetsItsVerdict)
{
    const auto& r = recordings();
    openSetup();
    struct Case
    {
        std::string file;
        bool accepted;
        int status;
        const char* beginning;
    };
    // Clipping and a low level are advice, not grounds for refusal: those files are accepted with
    // status 2 and 1. Recordings at 44.1 and 96 kHz are accepted with status 0.
    const Case cases[] = {
        { r.good, true, 0, "Tracing levels are good!" },
        { r.clipped, true, 2, "Imported audio file has clipping." },
        { r.quiet, true, 1, "We recommended to INCREASE the level" },
        { r.at44100, true, 0, "Tracing levels are good!" },
        { r.at96000, true, 0, "Tracing levels are good!" },
    };
    for (const auto& c : cases)
    {
        // No model has been trained here, so each import replaces the one before it without a
        // confirmation box.
        importRecording (c.file);
        EXPECT_EQ (manager().processedAudioFile, c.file);
        // levelsOk stays true for the clipped and the quiet file too; levelStatus is what carries
        // the warning.
        EXPECT_TRUE (manager().levelsOk) << c.file << ": " << manager().levelsMessage;
        EXPECT_EQ (manager().levelStatus, c.status) << c.file;
        EXPECT_TRUE (message().startsWith (c.beginning)) << message();
        EXPECT_EQ (messageColour(), juce::Colour (0xffffffff));
        EXPECT_TRUE (page().iconFileStatus.isVisible());
        // The icon moves with the status to sit beside the text. Page pixels and design units are
        // compared directly, which holds while the page is shown at its design width.
        EXPECT_EQ (page().iconFileStatus.getBounds().getCentreX(),
                   NeuralTracerPageSetupComponent::iconDesignX (c.status));
        EXPECT_EQ (page().selectedFileLabel.getText(), "Selected file: " + juce::String (c.file));
        EXPECT_TRUE (page().canProceed());
    }
    // The loop compares the icon with this same function, so the literal positions are pinned
    // here; otherwise a wrong table would agree with itself.
    EXPECT_EQ (NeuralTracerPageSetupComponent::iconDesignX (0), 413);
    EXPECT_EQ (NeuralTracerPageSetupComponent::iconDesignX (1), 210);
    EXPECT_EQ (NeuralTracerPageSetupComponent::iconDesignX (2), 390);

    // Refused: the trainer's reason in red, no icon, and the last good recording stays.
    importRecording (r.good);
    // Held as a copy, so it still has the good verdict to compare with after the refused imports.
    const auto verdict = manager().levelsMessage;
    for (const auto& [file, reason] : { std::pair { r.longer, "Files have significantly different lengths" },
                                        std::pair { r.silent, "" }, std::pair { r.unreadable, "" } })
    {
        importRecording (file);
        EXPECT_TRUE (message().startsWith ("Error: ")) << file;
        EXPECT_TRUE (message().contains (reason)) << message();
        // "Error: " is 7 characters long, so a length above 8 demands at least two characters of
        // actual reason after the prefix.
        EXPECT_GT (message().length(), 8) << file;
        EXPECT_EQ (messageColour(), juce::Colour (0xffff0000));
        EXPECT_FALSE (page().iconFileStatus.isVisible());
        // A refused file must leave the manager's state alone. The path and the verdict still
        // belong to the good recording, although the page is showing an error.
        EXPECT_EQ (manager().processedAudioFile, r.good);
        EXPECT_EQ (manager().levelsMessage, verdict);
    }
    // a good one clears the refusal
    importRecording (r.good);
    EXPECT_TRUE (message().startsWith ("Tracing levels are good!"));
}

TEST_F (SetupTest, AMissingToneIsSaidAndNothingOpens)
{
    openSetup();
    // The path is swapped after the page has opened, so the tone's existence has to be tested when
    // the button is clicked.
    manager().referenceAudioFile = "/nonexistent/TracerTone.wav";
    click (page().importButton);
    // An assertion, since back() on an empty list of boxes would be undefined.
    ASSERT_EQ (seams.boxes().size(), 1u);
    EXPECT_EQ (seams.boxes().back().options.getTitle(), "Error");
    EXPECT_EQ (lastBoxMessage(), "TracerTone.wav does not exist. Please reinstall Korvel.");
    // The tone is checked before the chooser opens, so the user is not asked for a file that could
    // not be compared.
    EXPECT_TRUE (seams.fileChoosers().empty());
    EXPECT_EQ (page().selectedFileLabel.getText(), "Selected file: None");
}

KORVEL_SLOW ("SetupTest.ANewRecordingAsksBeforeItReplacesATrainedOne");
TEST_F (SetupTest, ANewRecordingAsksBeforeItReplacesATrainedOne)
{
    const auto& r = recordings();
    openSetup();
    importRecording (r.good);
    const nlohmann::json model = { { "version", "0.5.0" } };
    // A model holding just a version entry is enough to make the next import ask first.
    manager().setTrainedModel (model);

    // Cancel in the box: the model and the recording stay, no chooser.
    const auto choosers = seams.fileChoosers().size();
    // The answer is set before the click because the box is answered while the click is handled.
    seams.answerOkCancelWith (false);
    click (page().importButton);
    EXPECT_EQ (lastBoxMessage(),
               "Importing a new file will reset the current Tracing progress. Do you wish to continue?");
    // The count is compared with the one taken after the first import, so the check shows that
    // Cancel stops before the chooser.
    EXPECT_EQ (seams.fileChoosers().size(), choosers);
    EXPECT_EQ (manager().trainedModel, model);

    // OK, then the chooser cancelled: still nothing changed.
    seams.answerOkCancelWith (true);
    // Clicking the button directly, without importRecording, leaves the chooser with no file
    // picked.
    click (page().importButton);
    ASSERT_EQ (seams.fileChoosers().size(), choosers + 1);
    EXPECT_EQ (seams.fileChoosers().back().title, "Open the processed Tracer WAV audio file...");
    EXPECT_EQ (seams.fileChoosers().back().patterns, "*.wav");
    // OK in the box does not discard the model by itself; it is still there while no new recording
    // has been chosen.
    EXPECT_EQ (manager().trainedModel, model);

    // A finished run alone is asked about too; OK and a good file start over.
    manager().setTrainedModel (nullptr);
    auto& state = manager().trainingWrapper.getTrainingState();
    // The run is driven by hand through the training state, so nothing is trained. It must begin
    // before endRun can finish it as a success.
    ASSERT_TRUE (state.begin (Tavrin::TrainingBackend::CPU, "Local Tracing in progress..."));
    state.endRun ("done", true, &model);
    seams.answerOkCancelWith (true);
    // The quiet file is accepted despite its warning, so this import goes through and resets the
    // finished run.
    importRecording (r.quiet);
    EXPECT_EQ (lastBoxMessage(),
               "Importing a new file will reset the current Tracing progress. Do you wish to continue?");
    // The state is read again after the import, and both the success flag and the model of the
    // finished run must be gone.
    const auto after = manager().trainingWrapper.getState();
    EXPECT_FALSE (after.succeeded);
    EXPECT_TRUE (after.modelJson.is_null());
    EXPECT_EQ (manager().processedAudioFile, r.quiet);
}
} // namespace
