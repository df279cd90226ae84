// A cloud run started from code against the stand-in service, followed by the Tracing page
// and cancelled from it: one DELETE of the escaped job id, and none when there is no job.

#include "TracerTestSupport.h"
#include "sharing/SwapnelCloudTraining.h"
#include "sharing/service/SharingClientFixture.h"
#include "support/TestMarks.h"

namespace
{
using namespace TracerTesting;
using Tavrin::TrainingBackend;

class TracerCloudTest : public KorvelTest::SharingClientFixture, public TracerWindow
{
protected:
    std::unique_ptr<Korvel::SwapnelCloudTraining> jobs;

    void SetUp() override
    {
        SharingClientFixture::SetUp();
        signInAs ("tone_hunter");
        service->setJobIdPrefix ("job with blank ");
        jobs = std::make_unique<Korvel::SwapnelCloudTraining> (*client);
        manager().trainingWrapper.getCloudTraining().jobs = jobs.get();

        // Set before open(), so that the window comes up on the page with index 2, the one page()
        // returns.
        processor.editorViewValues[View::tracerPageIndex] = 2;
        open();
    }
    void TearDown() override
    {
        // Taken down in reverse of SetUp: the window closes first, then the cloud run loses its
        // raw pointer, and only then does the jobs object go, while the client it was built on
        // still exists.
        close();
        manager().trainingWrapper.getCloudTraining().jobs = nullptr;
        jobs.reset();
        SharingClientFixture::TearDown();
    }

    Korvel::NeuralTracerPageTracingComponent& page()
    {
        return *dynamic_cast<Korvel::NeuralTracerPageTracingComponent*> (tracer().pages[2]);
    }
    // The cloud run's own tick, once its worker is idle, then the window's.
    void tick()
    {
        // The worker must be idle first, so that the callback below finds its result instead of
        // racing with it.
        ASSERT_TRUE (manager().trainingWrapper.getCloudTraining().waitUntilIdle (20000));
        manager().trainingWrapper.timerCallback();
        TracerWindow::tick();
    }
    int deletes() const
    {
        int n = 0;
        for (const auto& r : service->requests())
            n += r.method == "DELETE" ? 1 : 0;
        return n;
    }
};

KORVEL_SLOW ("TracerCloudTest.ARunStartedFromCodeShowsItsStatusAndCancelsItsJob");
TEST_F (TracerCloudTest, ARunStartedFromCodeShowsItsStatusAndCancelsItsJob)
{
    const auto& r = recordings();
    manager().processedAudioFile = r.good;
    manager().levelsOk = true;
    manager().trainingBackend = TrainingBackend::Cloud;
    // An empty string means the run has started; otherwise the text would show in the failure.
    ASSERT_EQ (manager().startTraining(), "");
    tick();
    tick();
    const auto job = manager().trainingWrapper.getCloudTraining().getJob();
    ASSERT_TRUE (job.has_value());
    EXPECT_EQ (job->id, "job with blank 1");
    ASSERT_TRUE (service->setJobState (job->id, "inprogress", 40));
    manager().trainingWrapper.getCloudTraining().clock = [] { return 1.0e12; };
    tick();
    tick();
    EXPECT_EQ (page().tracingButton.getButtonText(), "Cancel Tracing");
    EXPECT_EQ (page().statusLabel.getText(), juce::String (manager().trainingWrapper.getState().statusText.c_str()));
    EXPECT_TRUE (editor->getTracerView().isCurrentlyModal());

    seams.answerOkCancelWith (true);
    click (page().tracingButton);
    // Calls the window's callback alone, not tick(), so the cloud run does not advance and the
    // page can be seen between the confirmed cancel and its completion.
    editor->timerCallback();
    EXPECT_EQ (page().tracingButton.getButtonText(), "Cancel In Progress...");
    EXPECT_FALSE (page().tracingButton.isEnabled());
    // Allows up to three ticks for the cancel to complete and stops as soon as the run has ended.
    for (int i = 0; i < 3 && manager().trainingWrapper.getState().inProgress; ++i)
        tick();
    EXPECT_FALSE (manager().trainingWrapper.getState().inProgress);
    tick();
    EXPECT_EQ (page().tracingButton.getButtonText(), "Start Tracing");
    EXPECT_EQ (page().statusLabel.findColour (juce::Label::textColourId), juce::Colour (0xffff0000));

    // Comparing the whole list checks the count as well as the target: a second DELETE would fail,
    // and so would blanks not sent as %20.
    std::vector<std::string> deleted;
    for (const auto& request : service->requests())
        if (request.method == "DELETE")
            deleted.push_back (request.target);
    EXPECT_EQ (deleted, (std::vector<std::string> { "/v1/trace_jobs/job%20with%20blank%201" }));
}

TEST_F (TracerCloudTest, ACancelWithoutAJobSendsNothing)
{
    auto& state = manager().trainingWrapper.getTrainingState();
    manager().levelsOk = true;
    manager().trainingBackend = TrainingBackend::Cloud;
    // Marks a run as in progress directly, without startTraining(), which gives a cancellable run
    // that has no job id.
    ASSERT_TRUE (state.begin (TrainingBackend::Cloud, "Cloud Tracing in progress..."));
    editor->timerCallback();
    seams.answerOkCancelWith (true);
    click (page().tracingButton);
    editor->timerCallback();
    EXPECT_EQ (page().tracingButton.getButtonText(), "Cancel In Progress...");
    tick();
    tick();
    EXPECT_FALSE (manager().trainingWrapper.getState().inProgress);
    // The cancel was confirmed and the run has ended, yet with no job to name no DELETE may reach
    // the service.
    EXPECT_EQ (deletes(), 0);
}
} // namespace
