// The tone-matching job: behind its progress alert over the window, a success copies the
// player's two results into the trace only where they differ, a failure ends in "Error" with
// the match's own text, and an edited trace matches against its stored recording.

#include <filesystem>

#include "TracerTestSupport.h"
#include "support/TestMarks.h"

namespace
{
using namespace TracerTesting;
using Korvel::MatchJob;
using Tavrin::Variant;

class MatchJobTest : public TracerTest
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 512);
        manager().traceProgram.setMetadataValue ("TraceType", Variant ("Amp"));
        manager().processedAudioFile = recordings().good;
        open();
        tick();
    }
    void TearDown() override { processor.releaseResources(); }
    // Launched from the shell; true once its outcome was handled (or an alert came). A match
    // under ThreadSanitizer on a loaded machine took over two minutes.
    bool matched (const juce::String& title)
    {
        const size_t boxesBefore = seams.boxes().size();
        bool ended = false;
        const juce::String before = text ("CompensationSpectrum");
        tracer().launchMatchJob (title);
        ended = Korvel::Testing::pumpMessagesUntil (
            [&] { return seams.boxes().size() > boxesBefore || text ("CompensationSpectrum") != before; }, 600000);
        Korvel::Testing::pumpMessages (300); // the alert goes on the job's next poll
        return ended;
    }
    juce::String text (const char* key)
    {
        return juce::String::fromUTF8 (manager().traceProgram.getMetadataEntry (key).value.toString().toRawUTF8());
    }
};

KORVEL_SLOW ("MatchJobTest.ASuccessCopiesTheResultsOnlyWhereTheyDiffer");
TEST_F (MatchJobTest, ASuccessCopiesTheResultsOnlyWhereTheyDiffer)
{
    ASSERT_TRUE (text ("CompensationSpectrum").isEmpty());
    ASSERT_TRUE (matched ("Matching - please wait..."));
    EXPECT_TRUE (seams.boxes().empty()) << lastBoxMessage();
    EXPECT_FALSE (text ("CompensationSpectrum").isEmpty());
    EXPECT_FALSE (text ("ProcessedTracerAudioFileSpectrum").isEmpty());
    EXPECT_EQ (text ("CompensationSpectrum"),
               juce::String (processor.previewPlayer.getMetadataValue ("CompensationSpectrum").toString().toRawUTF8()));
    manager().traceProgram.setModified (false);
    EXPECT_EQ (MatchJob::copyResults (processor), 0);
    EXPECT_FALSE (manager().traceProgram.isModified());
    EXPECT_EQ (tracer().matchRequests, juce::StringArray ({ "Matching - please wait..." }));
}

KORVEL_SLOW ("MatchJobTest.AFailureSaysWhyAndKeepsTheTrace");
TEST_F (MatchJobTest, AFailureSaysWhyAndKeepsTheTrace)
{
    // a tone copied where no white noise lies beside it
    KorvelTest::TemporaryFolder folder ("korvel-match");
    const auto tone = folder.path ("TracerTone.wav");
    std::filesystem::copy_file (recordings().tone, tone);
    manager().referenceAudioFile = tone.string();
    manager().traceProgram.setMetadataValue ("CompensationSpectrum", Variant ("kept"));
    ASSERT_TRUE (matched ("Configuring tone stack - please wait..."));
    ASSERT_EQ (seams.boxes().size(), 1u);
    EXPECT_EQ (seams.boxes()[0].options.getTitle(), "Error");
    EXPECT_EQ (lastBoxMessage(), "Can't load audio file for tone stack matching");
    EXPECT_EQ (text ("CompensationSpectrum"), "kept");

    manager().referenceAudioFile = recordings().tone;
    manager().processedAudioFile = recordings().unreadable;
    ASSERT_TRUE (matched ("Matching - please wait..."));
    EXPECT_EQ (lastBoxMessage(), "Can't load audio file for matching");
    EXPECT_EQ (text ("CompensationSpectrum"), "kept");
}

KORVEL_SLOW ("MatchJobTest.AnEditedTraceMatchesAgainstItsStoredRecording");
TEST_F (MatchJobTest, AnEditedTraceMatchesAgainstItsStoredRecording)
{
    manager().processedAudioFile.clear();
    manager().traceProgram.setMetadataValue ("ProcessedTracerAudioFilePath", Variant (recordings().good.c_str()));
    const auto files = MatchJob::filesFor (processor);
    EXPECT_EQ (files.processed, recordings().good);
    EXPECT_EQ (std::filesystem::path (files.whiteNoise).filename(), "WhiteNoise.wav");
    EXPECT_EQ (std::filesystem::path (files.whiteNoise).parent_path(),
               std::filesystem::path (files.unprocessed).parent_path());
    ASSERT_TRUE (matched ("Configuring Settings - please wait..."));
    EXPECT_TRUE (seams.boxes().empty()) << lastBoxMessage();
    EXPECT_FALSE (text ("CompensationSpectrum").isEmpty());
}
} // namespace
