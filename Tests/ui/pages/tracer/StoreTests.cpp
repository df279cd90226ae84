// Save stores the trace: the refusals with their texts (nothing written, nothing lost), the
// stored file's model, checksums and stamps, the commit of a field typed just before Save, the
// Trace Editor's write-back in place and its failed write, and a whole trace made in the window.

#include <atomic>
#include <regex>

#include <openssl/evp.h>

#include "TracerTestSupport.h"
#include "chain/tracer/TraceModels.h"
#include "core/text/JSON.h"
#include "neural_tracer/training/TraceMetadata.h"
#include "ui/pages/tracer/MatchJob.h"
#include "support/TestMarks.h"

namespace
{
using namespace TracerTesting;
using Korvel::NeuralTracerPageSaveComponent;
using Mode = Korvel::NeuralTracerComponentCommons::DisplayMode;
using Tavrin::Variant;
using F = NeuralTracerPageSaveComponent;

const char* const noModel = "There is no traced model to save. Please complete the tracing first.";

// The smallest model the trainer makes, with a text that is not UTF-8 as a model from outside
// may hold.
nlohmann::json fixtureModel()
{
    auto model = nlohmann::json::parse (ChainFixtures::modelText (0, 7));
    model["metadata"] = { { "name", "Tr\xff"
                                    "ce" } };
    return model;
}

// An MD5 of the file's bytes by another implementation than the plug-in's.
juce::String md5Of (const std::string& path)
{
    juce::MemoryBlock bytes;
    juce::File (path).loadFileAsData (bytes);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest (bytes.getData(), bytes.getSize(), digest, &size, EVP_md5(), nullptr);
    return juce::String::toHexString (digest, (int)size, 0);
}

class StoreTest : public TracerTest
{
public:
    void TearDown() override
    {
        close();
        juce::File (manager().userTracesFolder).deleteRecursively();
    }
    juce::File tracesFolder() { return juce::File (manager().userTracesFolder); }
    Korvel::TracesManagerComponent& traces() { return editor->getSidebar().tracesManager; }
    NeuralTracerPageSaveComponent& savePage()
    {
        return *dynamic_cast<NeuralTracerPageSaveComponent*> (tracer().pages.getLast());
    }
    Tavrin::Program& session() { return manager().traceProgram; }
    juce::String meta (const Tavrin::Program& p, const char* key)
    {
        return juce::String::fromUTF8 (p.getMetadataEntry (key).value.toString().toRawUTF8());
    }

    // A trace ready to store, a new window open on its Save page.
    void readyTrace (const char* name = "My Trace", const char* folder = "Amps")
    {
        close();
        processor.editorViewValues[View::tracerPageIndex] = 4;
        session().setMetadataValue ("TraceType", Variant ("Amp"));
        session().setMetadataValue ("InstrumentType", Variant ("Guitar"));
        session().setMetadataValue ("GainType", Variant ("Clean"));
        session().setMetadataValue ("Amplifier", Variant ("Vox AC30"));
        session().setMetadataValue ("Cabinet", Variant ("dropped for an amp"));
        session().setName (name);
        manager().processedAudioFile = recordings().good;
        manager().setTrainedModel (fixtureModel());
        // as the Save page's new-folder field left it (a listed folder is chosen in its list)
        manager().traceFolderName = manager().newTraceFolderName = folder;
        open();
        Korvel::Testing::pumpPendingMessages();
        tick();
        ASSERT_EQ (tracer().currentPage, tracer().numSteps - 1);
    }
    // Next on the Save page, and the hashing worker's end. A stored amp trace loads into the
    // amp, over the modelled amp's preset after the "Loading Amp Trace" question: answered Ok.
    void save()
    {
        click (tracer().nextButton);
        settle();
    }
    void settle()
    {
        const auto settled = [&]
        {
            return ! tracer().saving
                   && juce::ModalComponentManager::getInstance()->getNumModalComponents()
                          == (tracer().isCurrentlyModal (false) ? 1 : 0);
        };
        const auto askedToLoad = [&] {
            return ! tracer().saving && editor->getTraceLoadAlert() != nullptr
                   && editor->getTraceLoadAlert()->isVisible();
        };
        ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil ([&] { return settled() || askedToLoad(); }, 60000));
        if (askedToLoad())
        {
            loadQuestions++;
            editor->getTraceLoadAlert()->triggerButtonClick ("Ok");
            ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil (settled, 10000));
        }
        Korvel::Testing::pumpPendingMessages();
    }
    int loadQuestions = 0;
    // The stored program of a trace file, read back through the library's key.
    std::optional<Tavrin::Program> readTraceFile (const juce::File& file)
    {
        juce::MemoryBlock block;
        if (! file.loadFileAsData (block))
            return std::nullopt;
        const auto text =
            manager().decryptProgramText (std::string (static_cast<const char*> (block.getData()), block.getSize()));
        Tavrin::Variant json;
        if (! text || Tavrin::JSON::parseDocument (Tavrin::String (*text), json).failed())
            return std::nullopt;
        return Tavrin::Program (json);
    }
    int filesUnder (const juce::File& folder)
    {
        return folder.isDirectory() ? folder.getNumberOfChildFiles (juce::File::findFiles, "*") : 0;
    }
};

KORVEL_SLOW ("StoreTest.RefusalsSayWhyAndLoseNothing");
TEST_F (StoreTest, RefusalsSayWhyAndLoseNothing)
{
    struct Case
    {
        const char* what;
        std::function<void (StoreTest&)> change;
        std::string message;
    };
    const std::string missing = (tracesFolder().getParentDirectory().getFullPathName() + "/gone.wav").toStdString();
    const Case cases[] = {
        { "no instrument", [] (StoreTest& t) { t.session().setMetadataValue ("InstrumentType", Variant ("")); },
          "Please select a Trace instrument type" },
        { "no gain type", [] (StoreTest& t) { t.session().setMetadataValue ("GainType", Variant ("")); },
          "Please select a Trace gain type" },
        { "no model", [] (StoreTest& t) { t.manager().setTrainedModel (nullptr); }, noModel },
        { "an empty model", [] (StoreTest& t) { t.manager().setTrainedModel (nlohmann::json::object()); }, noModel },
        { "a recording gone", [missing] (StoreTest& t) { t.manager().processedAudioFile = missing; },
          "Cannot read the processed audio file " + missing },
        { "no folder", [] (StoreTest& t) { t.manager().traceFolderName.clear(); }, "Folder name cannot be empty" },
        { "the top folder", [] (StoreTest& t) { t.manager().traceFolderName = "default"; }, "No folder selected" },
        { "no name in a new folder", [] (StoreTest& t) { t.session().setName (""); }, "Trace name cannot be empty" },
    };
    for (const auto& c : cases)
    {
        readyTrace();
        c.change (*this);
        const Tavrin::Program before = session();
        const auto boxes = seams.boxes().size();
        save();
        ASSERT_EQ (seams.boxes().size(), boxes + 1) << c.what;
        EXPECT_EQ (seams.boxes().back().options.getTitle(), "Error");
        EXPECT_EQ (lastBoxMessage().toStdString(), c.message) << c.what;
        // the session as it was, still on the Save page; no folder and no file made
        EXPECT_EQ (meta (session(), "Cabinet"), "dropped for an amp") << c.what;
        EXPECT_EQ (meta (session(), "TraceData"), meta (before, "TraceData")) << c.what;
        EXPECT_TRUE (tracer().isVisible());
        EXPECT_EQ (tracer().currentPage, 4);
        EXPECT_FALSE (tracesFolder().getChildFile ("Amps").exists()) << c.what;
        EXPECT_EQ (manager().traceBanks.findBankIndex ("Amps"), -1) << c.what;
        EXPECT_EQ (filesUnder (tracesFolder()), 0);
    }

    // a name taken in the folder, in any letter case, and a file that cannot be written
    readyTrace();
    save();
    const int amps = manager().traceBanks.findBankIndex ("Amps");
    ASSERT_GE (amps, 0);
    const int held = manager().traceBanks.getBank (amps).getNumPrograms();
    // a folder that is not empty where the file would go: no file can replace it
    ASSERT_TRUE (tracesFolder().getChildFile ("Amps/Blocked.zelvtrc/keep").create());
    for (const auto& [name, message] :
         { std::pair<const char*, std::string> { "MY TRACE", "A Trace named 'MY TRACE' already exists in 'Amps'. "
                                                             "Please remove it and try again or choose another "
                                                             "name or folder." },
           std::pair<const char*, std::string> {
               "Blocked", "Error while saving the Trace.\nPlease check your user permissions for the folder:\n"
                              + tracesFolder().getChildFile ("Amps").getFullPathName().toStdString() } })
    {
        readyTrace (name);
        save();
        EXPECT_EQ (lastBoxMessage().toStdString(), message);
        EXPECT_EQ (manager().traceBanks.getBank (amps).getNumPrograms(), held) << name;
        EXPECT_EQ (juce::String (session().getName().toRawUTF8()), name);
        EXPECT_EQ (meta (session(), "Cabinet"), "dropped for an amp");
        EXPECT_TRUE (tracesFolder().getChildFile ("Amps").isDirectory());
        EXPECT_EQ (filesUnder (tracesFolder().getChildFile ("Amps")), 1) << "no half-written file";
    }
}

// The message thread's steps make the folder and build the trace but write no file: that is
// the worker's, and the trace is listed only once its file is whole.
KORVEL_SLOW ("StoreTest.TheFileIsTheWorkersAndListedOnlyOnceWhole");
TEST_F (StoreTest, TheFileIsTheWorkersAndListedOnlyOnceWhole)
{
    readyTrace ("Held", "Amps");
    juce::WaitableEvent reached, release;
    std::atomic<bool> onMessageThread { true };
    tracer().beforeTraceWrite = [&]
    {
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        reached.signal();
        release.wait (60000);
    };
    click (tracer().nextButton);
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil ([&] { return reached.wait (0); }, 60000));
    Korvel::Testing::pumpPendingMessages();
    EXPECT_FALSE (onMessageThread);
    EXPECT_TRUE (tracer().saving);
    EXPECT_TRUE (tracer().isVisible());
    const auto folder = tracesFolder().getChildFile ("Amps");
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (filesUnder (folder), 0) << "no file, not even a temporary one";
    const int bank = manager().traceBanks.findBankIndex ("Amps");
    ASSERT_GE (bank, 0);
    EXPECT_EQ (manager().traceBanks.getBank (bank).findProgramIndex ("Held"), -1);

    release.signal();
    settle();
    EXPECT_TRUE (seams.boxes().empty()) << lastBoxMessage();
    EXPECT_TRUE (folder.getChildFile ("Held.zelvtrc").existsAsFile());
    EXPECT_EQ (filesUnder (folder), 1);
    const int listed = manager().traceBanks.findBankIndex ("Amps");
    ASSERT_GE (listed, 0);
    EXPECT_GE (manager().traceBanks.getBank (listed).findProgramIndex ("Held"), 0);
    EXPECT_FALSE (tracer().isVisible());
}

KORVEL_SLOW ("StoreTest.AStoredTraceHoldsItsModelChecksumsAndStamps");
TEST_F (StoreTest, AStoredTraceHoldsItsModelChecksumsAndStamps)
{
    readyTrace ("Clean AC30", "amps"); // a folder the library does not hold yet
    const auto model = fixtureModel();
    save();
    EXPECT_TRUE (seams.boxes().empty()) << lastBoxMessage();

    const auto file = tracesFolder().getChildFile ("amps/Clean AC30.zelvtrc");
    ASSERT_TRUE (file.existsAsFile());
    const auto stored = readTraceFile (file);
    ASSERT_TRUE (stored.has_value());
    const auto decoded =
        Tavrin::TraceMetadata::decodeTraceData (stored->getMetadataEntry ("TraceData").value.toString());
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ ((*decoded)["weights"], model["weights"]);
    EXPECT_EQ ((*decoded)["config"], model["config"]);
    EXPECT_EQ ((*decoded)["metadata"]["name"], "Tr\xef\xbf\xbd"
                                               "ce"); // replaced, not thrown over
    EXPECT_EQ (meta (*stored, "UnprocessedTracerAudioFileChecksum"), md5Of (recordings().tone));
    EXPECT_EQ (meta (*stored, "ProcessedTracerAudioFileChecksum"), md5Of (recordings().good));
    EXPECT_EQ (meta (*stored, "ProcessedTracerAudioFilePath"), juce::String (recordings().good));
    EXPECT_EQ (meta (*stored, "PluginSavedWith"), "Zelv Korvel Pell");
    EXPECT_TRUE (std::regex_match (meta (*stored, "TraceUuid").toStdString(), std::regex ("[0-9a-f]{32}")));
    EXPECT_EQ (meta (*stored, "Amplifier"), "Vox AC30");
    EXPECT_EQ (meta (*stored, "Cabinet"), "");
    EXPECT_EQ (meta (*stored, "InstrumentType"), "Guitar");
    EXPECT_EQ (juce::String (stored->getName().toRawUTF8()), "Clean AC30");

    // listed in the library and its tree, the browser rebuilt, the wizard hidden and new
    const int bank = manager().traceBanks.findBankIndex ("amps");
    ASSERT_GE (bank, 0);
    EXPECT_GE (manager().traceBanks.getBank (bank).findProgramIndex ("Clean AC30"), 0);
    EXPECT_TRUE (traces().treeView.getShownBanks().contains (bank));
    EXPECT_EQ (traces().treeView.getShownPrograms (bank).size(), 1);
    // The trace browser's rows were rebuilt with it.
    bool listed = false;
    if (const auto* rows = editor->getTraceBrowser().getTableData())
        for (const auto* row : rows->getChildIterator())
            listed = listed
                     || (row->getStringAttribute (Korvel::NeuralTraceBrowserComponent::getColumnAttributeName (1))
                             == "Clean AC30"
                         && row->getStringAttribute (Korvel::NeuralTraceBrowserComponent::getColumnAttributeName (2))
                                == "amps");
    EXPECT_TRUE (listed);
    // and loaded into the amp, once asked over the modelled amp's preset
    EXPECT_EQ (loadQuestions, 1);
    EXPECT_EQ (processor.getMetadataValue ("AmpType").toString(), Tavrin::String ("TracerAmp"));
    EXPECT_FALSE (tracer().isVisible());
    EXPECT_EQ (tracer().currentPage, 0);
    EXPECT_TRUE (session().getName().isEmpty());
    EXPECT_TRUE (manager().trainedModel.is_null());
    EXPECT_FALSE (processor.isPreviewPlayerActive());
}

KORVEL_SLOW ("StoreTest.ANameTypedJustBeforeSaveIsTheOneStored");
TEST_F (StoreTest, ANameTypedJustBeforeSaveIsTheOneStored)
{
    readyTrace ("", "Amps");
    click (savePage().field (F::traceNameField));
    window->type ("Typed Name");
    save(); // the field's own commit is still a posted message when the click lands
    EXPECT_TRUE (seams.boxes().empty()) << lastBoxMessage();
    EXPECT_TRUE (tracesFolder().getChildFile ("Amps/Typed Name.zelvtrc").existsAsFile());
}

KORVEL_SLOW ("StoreTest.TheNewFolderTextOutlivesTheSavePage");
TEST_F (StoreTest, TheNewFolderTextOutlivesTheSavePage)
{
    readyTrace ("", "");
    click (savePage().field (F::newFolderField));
    window->type ("Fresh Rigs");
    click (savePage().field (F::notesField));
    EXPECT_EQ (manager().newTraceFolderName, "Fresh Rigs");
    tracer().setDisplayMode (Mode::Tracer, true); // every page built anew
    savePage().setVisible (true);
    EXPECT_EQ (savePage().field (F::newFolderField).getText(), "Fresh Rigs");
    manager().resetTrace();
    EXPECT_TRUE (manager().newTraceFolderName.empty());
}

// Edit from the traces manager, a change on the Info page, Save: the file is written again in
// place. A write that fails, or a trace that is no longer where it was, keeps the session.
KORVEL_SLOW ("StoreTest.TheTraceEditorWritesBackInPlaceOrKeepsTheSession");
TEST_F (StoreTest, TheTraceEditorWritesBackInPlaceOrKeepsTheSession)
{
    readyTrace();
    save();
    const int bank = manager().traceBanks.findBankIndex ("Amps");
    const int trace = manager().traceBanks.getBank (bank).findProgramIndex ("My Trace");
    const int held = manager().traceBanks.getBank (bank).getNumPrograms();
    const auto file = tracesFolder().getChildFile ("Amps/My Trace.zelvtrc");
    const auto uuid = meta (*readTraceFile (file), "TraceUuid");

    auto edit = [&] (const char* notes)
    {
        traces().editTrace (bank, trace);
        Korvel::Testing::pumpPendingMessages();
        ASSERT_EQ (tracer().displayMode, Mode::TraceEditor);
        click (tracer().nextButton);
        click (tracer().nextButton);
        ASSERT_EQ (tracer().currentPage, 2);
        click (savePage().field (F::notesField));
        window->type (notes);
        save();
    };
    edit ("Edited");
    EXPECT_TRUE (seams.boxes().empty()) << lastBoxMessage();
    const auto rewritten = readTraceFile (file);
    ASSERT_TRUE (rewritten.has_value());
    EXPECT_EQ (meta (*rewritten, "Notes"), "Edited");
    EXPECT_EQ (meta (*rewritten, "TraceUuid"), uuid);
    EXPECT_EQ (meta (manager().traceBanks.getBank (bank).getProgram (trace), "Notes"), "Edited");
    EXPECT_EQ (manager().traceBanks.getBank (bank).getNumPrograms(), held);
    EXPECT_EQ (tracer().displayMode, Mode::Tracer);
    EXPECT_FALSE (tracer().isVisible());
    EXPECT_FALSE (tracer().isCurrentlyModal());

    // the file swapped for a folder that holds something: no write, the stored trace and the
    // session kept
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.getChildFile ("keep").create());
    edit ("Kept in the session");
    EXPECT_TRUE (lastBoxMessage().startsWith ("Error while saving the Trace.")) << lastBoxMessage();
    EXPECT_EQ (meta (manager().traceBanks.getBank (bank).getProgram (trace), "Notes"), "Edited");
    EXPECT_EQ (meta (session(), "Notes"), "Kept in the session");
    EXPECT_EQ (tracer().displayMode, Mode::TraceEditor);
    EXPECT_EQ (tracer().currentPage, 2);
    EXPECT_TRUE (tracer().isVisible());

    // a trace no longer where the session found it
    tracer().editedProgramIndex = held;
    save();
    EXPECT_EQ (lastBoxMessage(), "The Trace being edited is no longer in its folder");
    EXPECT_EQ (tracer().displayMode, Mode::TraceEditor);
    tracer().onStartAgainClicked();
}

// A whole trace made in the window with the smallest configuration, from the Welcome page to
// its file in "User Traces/<folder>", listed and loaded; then edited and written back.
KORVEL_SLOW ("StoreTest.AWholeTraceFromWelcomeToTheLibraryAndBack");
TEST_F (StoreTest, AWholeTraceFromWelcomeToTheLibraryAndBack)
{
    processor.prepareToPlay (48000.0, 512);
    auto& view = open();
    auto& welcome = *dynamic_cast<Korvel::NeuralTracerPageWelcomeComponent*> (view.pages[0]);
    click (*welcome.traceTypeButtons[0]);
    tick();
    click (view.nextButton);
    importRecording (recordings().good);
    tick();
    click (view.nextButton);
    ASSERT_EQ (view.currentPage, 2);

    auto& tracing = *dynamic_cast<Korvel::NeuralTracerPageTracingComponent*> (view.pages[2]);
    manager().predefinedConfigIndex = 0;
    manager().sampleRate = 24000;
    manager().trainingOverrides = { { "override_stopping_criteria",
                                      { { "minimum_epochs", 1 }, { "maximum_epochs", 1 } } } };
    tracing.backendComboBox.setSelectedId (1, juce::sendNotificationSync);
    tick();
    click (tracing.tracingButton);
    ASSERT_TRUE (untilTheRunEnds());
    tick();
    // Next takes the model and matches the settings to it behind its progress alert
    click (view.nextButton);
    ASSERT_EQ (view.matchRequests.size(), 1);
    EXPECT_EQ (view.matchRequests[0], "Configuring Settings - please wait...");
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil (
        [&] { return ! meta (session(), "CompensationSpectrum").isEmpty() || ! seams.boxes().empty(); }, 600000));
    ASSERT_TRUE (seams.boxes().empty()) << lastBoxMessage();
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil (
        [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 10000));
    tick();
    click (view.nextButton);
    ASSERT_EQ (view.currentPage, 4);

    auto& page = savePage();
    click (page.field (F::traceNameField));
    window->type ("First Light");
    click (page.field (F::newFolderField));
    window->type ("Made Here");
    page.box (F::instrumentComboBox).setSelectedId (1, juce::sendNotificationSync);
    page.box (F::gainTypeComboBox).setSelectedId (4, juce::sendNotificationSync);
    save();
    ASSERT_TRUE (seams.boxes().empty()) << lastBoxMessage();

    const auto file = tracesFolder().getChildFile ("Made Here/First Light.zelvtrc");
    ASSERT_TRUE (file.existsAsFile());
    const auto stored = readTraceFile (file);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (meta (*stored, "TraceType"), "Amp");
    EXPECT_EQ (meta (*stored, "GainType"), "High Gain");
    EXPECT_FALSE (meta (*stored, "CompensationSpectrum").isEmpty());
    EXPECT_TRUE (Tavrin::TraceMetadata::decodeTraceData (stored->getMetadataEntry ("TraceData").value.toString()));
    const int bank = manager().traceBanks.findBankIndex ("Made Here");
    ASSERT_GE (bank, 0);
    const int trace = manager().traceBanks.getBank (bank).findProgramIndex ("First Light");
    ASSERT_GE (trace, 0);
    EXPECT_TRUE (traces().treeView.getShownPrograms (bank).contains (trace));
    EXPECT_FALSE (view.isVisible());

    // Edit from the manager: the stored trace in the Trace Editor, its recording found again
    traces().editTrace (bank, trace);
    Korvel::Testing::pumpPendingMessages();
    ASSERT_EQ (view.displayMode, Mode::TraceEditor);
    EXPECT_EQ (Korvel::MatchJob::filesFor (processor).processed, recordings().good);
    click (view.nextButton);
    click (view.nextButton);
    click (savePage().field (F::notesField));
    window->type ("Edited in place");
    save();
    ASSERT_TRUE (seams.boxes().empty()) << lastBoxMessage();
    EXPECT_EQ (meta (*readTraceFile (file), "Notes"), "Edited in place");
    EXPECT_EQ (meta (*readTraceFile (file), "TraceUuid"), meta (*stored, "TraceUuid"));
    processor.releaseResources();
}
} // namespace
