// Every page of the wizard in each of its states, at 1.0 in the dark theme; the wizard forces
// its dark look, so the light theme must draw the same pictures. Each page also at 0.75 and
// 1.25 once.

#include "TracerTestSupport.h"
#include "support/ui/Snapshot.h"
#include "support/TestMarks.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace
{
using namespace TracerTesting;
using Korvel::NeuralTracerPageSetupComponent;
using Korvel::NeuralTracerPageTracingComponent;
using Korvel::NeuralTracerPageWelcomeComponent;
using Tavrin::TrainingBackend;
using Tavrin::Variant;

// Each test hands expectState a picture name, a page index and a lambda that builds the state. The
// view is opened and closed inside expectState, so the page accessors below may be used only
// within those lambdas, while a view exists.
class TracerSnapshotTest : public TracerTest
{
protected:
    // One state: built by `enter` on a freshly opened view, drawn, and compared with its
    // reference; in the light theme compared with the same dark reference.
    // `shown` runs after the tick, for a state that nothing may pump away before it is drawn.
    void expectState (const juce::String& name, int page, const std::function<void()>& enter, float scale = 1.0f,
                      const std::function<void()>& shown = {})
    {
        for (const char* theme : { "Dark", "Light" })
        {
            // At 1.0 a state is drawn twice, at 0.75 or 1.25 once. These three values are exact in
            // a float, so the plain comparison holds.
            if (scale != 1.0f && juce::String (theme) == "Light")
                continue;
            ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant (theme)).wasOk());
            // The lambda runs once for each theme, so the second pass must start from a reset
            // manager and not from what the first one left there.
            manager().resetTrace();
            // The page is chosen before the window opens, because a new view takes its first page
            // from this value.
            processor.editorViewValues[View::tracerPageIndex] = page;
            auto& view = open ((double)scale);
            // Proves that the theme really switched. Without it the light pass could draw in dark
            // and agree with the reference while testing nothing.
            ASSERT_EQ (Korvel::KorvelLookAndFeel::getInstance().isDarkMode(), juce::String (theme) == "Dark");
            // Runs after the reset and the opening, so it can set the manager and click on live
            // pages. A failed ASSERT inside it leaves the lambda only, and the picture is still
            // drawn and compared.
            enter();
            tick();
            if (shown)
                shown();
            // the progress bar walks to a new value on its own timer, up to half a second
            if (manager().trainingWrapper.getState().progress > 0.0)
                Korvel::Testing::pumpMessages (800);
            // the recording's folder is a new temporary one each run
            if (auto* setup = dynamic_cast<NeuralTracerPageSetupComponent*> (view.pages[1]))
                if (setup->selectedFileLabel.getText() != "Selected file: None")
                    setup->selectedFileLabel.setText ("Selected file: /Recordings/processed.wav",
                                                      juce::dontSendNotification);
            const Korvel::Testing::SnapshotRequest dark { name, "Dark", scale };
            if (juce::String (theme) == "Dark")
            {
                // EXPECT and not ASSERT, so that a picture that differs still reaches close() and
                // the states after it are drawn too.
                EXPECT_TRUE (Korvel::Testing::matchesReference (view, dark)) << name;
            }
            else
            {
                // The light pass reads the file stored under the "Dark" name itself, so a state
                // has one reference for both themes.
                const auto reference =
                    Korvel::Testing::readPng (Korvel::Testing::referencesFolderFor (__FILE__).getChildFile (
                        Korvel::Testing::snapshotFileName (name, "Dark", scale)));
                const auto comparison =
                    Korvel::Testing::compareImages (Korvel::Testing::renderSnapshot (view, scale), reference);
                // While references are being updated, a difference here does not fail the test.
                EXPECT_TRUE (comparison.matches() || Korvel::Testing::updatingReferences())
                    << name << " differs in the light theme: " << comparison.differingPixels << " pixels";
            }
            // The next pass needs a newly built view. References taken from this one, `view`
            // included, end here.
            close();
        }
        // At 1.0 the loop ends in the light theme, so the setting is put back for whatever runs
        // next.
        ASSERT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant ("Dark")).wasOk());
    }
    NeuralTracerPageWelcomeComponent& welcome()
    {
        return *dynamic_cast<NeuralTracerPageWelcomeComponent*> (tracer().pages[0]);
    }
    NeuralTracerPageTracingComponent& tracing()
    {
        return *dynamic_cast<NeuralTracerPageTracingComponent*> (tracer().pages[2]);
    }
    // Lets a test put the page into any stage of a run by hand, without training a model.
    Tavrin::TrainingState& state() { return manager().trainingWrapper.getTrainingState(); }
    // Stands in for an import through the page. The path is set first because the analysis works
    // on it, and the page is told last because its label and status show the result.
    void imported (const std::string& file)
    {
        manager().processedAudioFile = file;
        manager().analyseProcessedAudio();
        dynamic_cast<NeuralTracerPageSetupComponent*> (tracer().pages[1])->updateFileStatus();
    }
};

// The string spells out the suite and test name of the TEST_F below, so a rename has to change
// both.
KORVEL_ONE_THREAD ("TracerSnapshotTest.WelcomePage");
TEST_F (TracerSnapshotTest, WelcomePage)
{
    expectState ("tracer-welcome", 0, [] {});
    // In the order of traceTypeButtons: index 1 is "ampcab" and index 4 is "rig". The loop's 5
    // must match the length of this list, and the states below use the same indices.
    const char* const names[] = { "amp", "ampcab", "stomp", "stompamp", "rig" };
    for (int type = 0; type < 5; ++type)
        expectState (juce::String ("tracer-welcome-") + names[type], 0,
                     [this, type] { click (*welcome().traceTypeButtons[type]); });
    expectState ("tracer-welcome-diagram", 0,
                 [this]
                 {
                     click (*welcome().traceTypeButtons[1]);
                     click (welcome().hardwareSetupButton);
                 });
    expectState ("tracer-trace-editor", 0,
                 [this]
                 {
                     // Called inside the lambda because every pass has a new view. welcome() is
                     // looked up again after it, so the click goes to the page the view holds now.
                     tracer().setDisplayMode (Korvel::NeuralTracerComponentCommons::DisplayMode::TraceEditor, false);
                     click (*welcome().traceTypeButtons[2]);
                 });
    // These share a name with the full-size picture. The scale is part of what makes the file
    // name, so each size has its own reference.
    for (float scale : { 0.75f, 1.25f })
        expectState (
            "tracer-welcome-rig", 0, [this] { click (*welcome().traceTypeButtons[4]); }, scale);
}

KORVEL_ONE_THREAD ("TracerSnapshotTest.SetupPage");
KORVEL_SLOW ("TracerSnapshotTest.SetupPage");
TEST_F (TracerSnapshotTest, SetupPage)
{
    const auto& r = recordings();
    expectState ("tracer-setup", 1, [] {});
    // Capturing by reference is enough, since expectState has finished calling the lambda when it
    // returns.
    expectState ("tracer-setup-good", 1, [&] { imported (r.good); });
    expectState ("tracer-setup-clipped", 1, [&] { imported (r.clipped); });
    expectState ("tracer-setup-quiet", 1, [&] { imported (r.quiet); });
    expectState ("tracer-setup-refused", 1, [&] { imported (r.longer); });
    for (float scale : { 0.75f, 1.25f })
        expectState (
            "tracer-setup-good", 1, [&] { imported (r.good); }, scale);
}

KORVEL_ONE_THREAD ("TracerSnapshotTest.TracingPage");
KORVEL_SLOW ("TracerSnapshotTest.TracingPage");
TEST_F (TracerSnapshotTest, TracingPage)
{
    // Sets the level result that importing a recording would otherwise give. It has to run inside
    // each state's lambda, as a value set earlier would be there before the manager's reset.
    const auto ready = [this] { manager().levelsOk = true; };
    expectState ("tracer-tracing", 2, [] {});
    expectState ("tracer-tracing-advanced", 2,
                 [this, ready]
                 {
                     ready();
                     click (*tracing().modeButtons[1]);
                 });
    expectState ("tracer-tracing-running", 2,
                 [this, ready]
                 {
                     ready();
                     ASSERT_TRUE (state().begin (TrainingBackend::CPU, "Local Tracing in progress..."));
                     // Any progress above 0.0 makes expectState wait 800 ms, so the bar is drawn
                     // at rest at 0.4 and not on its way there.
                     state().setProgress (0.4);
                 });
    expectState ("tracer-tracing-cancelling", 2,
                 [this, ready]
                 {
                     ready();
                     ASSERT_TRUE (state().begin (TrainingBackend::CPU, "Local Tracing in progress..."));
                     state().setProgress (0.6);
                     // No end status follows, so the run is still waiting to stop when the picture
                     // is drawn.
                     state().requestCancel();
                 });
    // A run must have begun before a status can end it. The error state below takes the same path
    // and differs in its text and its RunEnd value.
    const auto finished = [this, ready]
    {
        ready();
        ASSERT_TRUE (state().begin (TrainingBackend::CPU, "Local Tracing in progress..."));
        state().onStatus ("done", Tavrin::TrainingState::RunEnd::stopRule);
    };
    expectState ("tracer-tracing-finished", 2, finished);
    expectState ("tracer-tracing-error", 2,
                 [this, ready]
                 {
                     ready();
                     ASSERT_TRUE (state().begin (TrainingBackend::CPU, "Local Tracing in progress..."));
                     state().onStatus ("Numerical error occurred during tracing",
                                       Tavrin::TrainingState::RunEnd::numericalError);
                 });
    // One pass of the queue shows the call-out. It closes itself 200 ms later in a process
    // without a foreground window, as a headless test is, so it opens after the tick: on a
    // loaded machine the tick's pumping could reach that check.
    expectState (
        "tracer-tracing-info", 2, [] {}, 1.0f,
        [this]
        {
            // No run is begun in this state, so progress stays at zero and expectState skips its
            // 800 ms wait, which would outlast the call-out.
            click (tracing().backendInfoButton);
            (void)juce::dispatchNextMessageOnSystemQueue (true);
        });
    for (float scale : { 0.75f, 1.25f })
        expectState ("tracer-tracing-finished", 2, finished, scale);
}
} // namespace

namespace
{
KORVEL_ONE_THREAD ("TracerSnapshotTest.SettingsPage");
TEST_F (TracerSnapshotTest, SettingsPage)
{
    // Returns the lambda that expectState calls later. It keeps bare pointers, so pass string
    // literals or other text that outlives the call.
    const auto ofType = [this] (const char* type, const char* model)
    {
        return [this, type, model]
        {
            manager().traceProgram.setMetadataValue ("TraceType", Variant (type));
            manager().traceProgram.setMetadataValue ("TonestackModel", Variant (model));
            manager().traceProgram.setParameterValue (8, 0.7f);
            manager().traceProgram.setParameterValue (10, 0.4f);
            // The page is already showing when the metadata changes. JUCE reports a visibility
            // change only when the flag really changes, so it is hidden first; showing it alone
            // would do nothing and leave the old values on it.
            tracer().pages[3]->setVisible (false);
            tracer().pages[3]->setVisible (true);
        };
    };
    expectState ("tracer-settings-amp", 3, ofType ("Amp", "TonestackModelOrangeRockerverbClean"));
    expectState ("tracer-settings-ampcab", 3, ofType ("Amp + Cab", "TonestackModelJCM800"));
    expectState ("tracer-settings-stomp", 3, ofType ("Stomp", "TonestackModelIbanezTS9"));
    expectState ("tracer-settings-stompamp", 3, ofType ("Stomp + Amp", "TonestackModelGenericStomp"));
    expectState ("tracer-settings-rig", 3, ofType ("Stomp + Amp + Cab", "TonestackModelVoxAC30"));
    for (float scale : { 0.75f, 1.25f })
        expectState ("tracer-settings-rig", 3, ofType ("Stomp + Amp + Cab", "TonestackModelVoxAC30"), scale);
}
} // namespace

namespace
{
KORVEL_ONE_THREAD ("TracerSnapshotTest.SavePage");
TEST_F (TracerSnapshotTest, SavePage)
{
    const auto ofType = [this] (const char* type, bool editor)
    {
        return [this, type, editor]
        {
            manager().traceProgram.setMetadataValue ("TraceType", Variant (type));
            manager().traceProgram.setMetadataValue ("Amplifier", Variant ("Vox AC30"));
            manager().traceProgram.setMetadataValue ("InstrumentType", Variant ("Guitar"));
            manager().traceProgram.setName ("Crunch");
            if (editor)
            {
                // The mode is switched on the open view, and two Next steps then lead through the
                // shorter Trace Editor to its Save page.
                tracer().setDisplayMode (Korvel::NeuralTracerComponentCommons::DisplayMode::TraceEditor, false);
                tracer().onNextClicked();
                tracer().onNextClicked();
            }
            // The Save page is found from the number of steps because its index depends on the
            // mode: 4 in the full wizard, 2 in the Trace Editor.
            auto* page = tracer().pages[tracer().numSteps - 1];
            page->setVisible (false);
            page->setVisible (true);
            // Handles messages posted by showing the page before expectState goes on to its tick.
            Korvel::Testing::pumpPendingMessages();
        };
    };
    expectState ("tracer-save-amp", 4, ofType ("Amp", false));
    expectState ("tracer-save-ampcab", 4, ofType ("Amp + Cab", false));
    expectState ("tracer-save-stomp", 4, ofType ("Stomp", false));
    expectState ("tracer-save-stompamp", 4, ofType ("Stomp + Amp", false));
    expectState ("tracer-save-rig", 4, ofType ("Stomp + Amp + Cab", false));
    // The 4 only opens the wizard; the lambda then changes the mode and walks to the editor's own
    // last page.
    expectState ("tracer-save-trace-editor", 4, ofType ("Amp + Cab", true));
    for (float scale : { 0.75f, 1.25f })
        expectState ("tracer-save-rig", 4, ofType ("Stomp + Amp + Cab", false), scale);
}
} // namespace
