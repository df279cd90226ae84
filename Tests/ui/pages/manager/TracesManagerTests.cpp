// The user's trace library: registration from the folders on disk, the traces manager's
// files, Edit opening the Trace Editor in the real window.

#include <regex>

#include "ManagerTestSupport.h"
#include "core/crypto/AES128.h"
#include "core/text/JSON.h"
#include "support/ui/HeadlessWindow.h"
#include "ui/editor/KorvelProfilerAudioProcessorEditor.h"
#include "ui/pages/manager/RegisterUserTracesJob.h"

namespace ManagerTesting
{
namespace
{
using Korvel::RegisterUserTracesJob;

// Encrypts text with AES-128 under the first 16 bytes of keyText, giving the bytes the tests write
// as trace files. A failed encryption is reported with EXPECT, because the ASSERT macros return
// without a value and cannot be used in a function that returns a string; the test then goes on
// with whatever the block holds.
std::string encrypted (const std::string& text, const std::string& keyText)
{
    Tavrin::HeapBlock<unsigned char> key (16), out;
    std::memcpy (key.getData(), keyText.data(), std::min<size_t> (16, keyText.size()));
    EXPECT_TRUE (Tavrin::AES128::encryptWithNewVector (reinterpret_cast<const unsigned char*> (text.data()),
                                                       (int64_t)text.size(), out, key)
                     .wasOk());
    // The cipher text may hold zero bytes anywhere, so the string takes the explicit length
    // instead of stopping at the first zero.
    return std::string (reinterpret_cast<const char*> (out.getData()), (size_t)out.getSize());
}

class TracesTest : public ManagerTest
{
protected:
    Tavrin::NeuralTraceManager& manager() { return processor.getNeuralTraceManager(); }
    std::string key() { return manager().programTextKey; }

    // Builds a program on the manager's own schema and returns it as JSON text, not yet encrypted.
    // The name given here is the one inside the file; the tests often pair it with a different
    // file name to see which of the two registration uses.
    std::string traceText (const char* name, bool readOnly = false, int version = 0)
    {
        Tavrin::Program program (name, manager().getSchemaProgram());
        program.setReadOnly (readOnly);
        program.setVersion (version);
        Tavrin::Variant json;
        program.toJSON (json);
        return Tavrin::JSON::toString (json).toStdString();
    }
    // Writes below the test's root folder. The parent folders are made first, so a path such as
    // "Alpha/sub/C.zelvtrc" works on an empty root.
    void write (const juce::String& relative, const std::string& bytes)
    {
        auto file = root.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.data(), bytes.size());
    }
    // Keeps the order of the banks, so a comparison with a list checks the sorting as well as the
    // names.
    static juce::StringArray bankNames (const Tavrin::ProgramBankAggregator& banks)
    {
        juce::StringArray names;
        for (int b = 0; b < banks.getNumBanks(); ++b)
            names.add (Tavrin::juce_ext::toJuce (banks.getBank (b).getName()));
        return names;
    }
    static juce::StringArray programNames (const Tavrin::ProgramBank& bank)
    {
        juce::StringArray names;
        for (int p = 0; p < bank.getNumPrograms(); ++p)
            names.add (Tavrin::juce_ext::toJuce (bank.getProgram (p).getName()));
        return names;
    }
};
} // namespace

// One folder tree holds the accepted cases and the rejected ones together, and a single
// registration reads it all. The outcome falls into three kinds: files that become programs, files
// reported as skipped, and files or folders passed over without a word.
TEST_F (TracesTest, RegistrationReadsTheFolderTableAndSkipsWhatIsNoTrace)
{
    // Fatal, because the files that should be accepted are all encrypted with this key.
    ASSERT_FALSE (key().empty());
    // Lies directly in the root and so belongs to no folder: it gives no bank, no program and no
    // line in the report.
    write ("loose.zelvtrc", encrypted (traceText ("Loose"), key()));
    // The program inside is called "Crunch", but the bank is expected to list "One": the file name
    // wins over the stored name.
    write ("beta/One.zelvtrc", encrypted (traceText ("Crunch"), key()));
    // Has the same inner name as beta/One, which does no harm since file names decide. Its version
    // 3 is looked for after registration.
    write ("Alpha/A.zelvtrc", encrypted (traceText ("Crunch", false, 3), key()));
    // The upper-case extension is not matched. The file is neither registered nor counted among
    // the skipped ones.
    write ("Alpha/B.ZELVTRC", encrypted (traceText ("B"), key()));
    // A read-only trace is the exception to the naming rule: it keeps its inner name and is listed
    // as "Factory", not "RO".
    write ("Alpha/RO.zelvtrc", encrypted (traceText ("Factory", true), key()));
    // Only the last extension is cut off, so the listed name is "Lead.alt" and not "Lead".
    write ("Alpha/Lead.alt.zelvtrc", encrypted (traceText ("x"), key()));
    // Folders are read one level deep; a trace in a subfolder appears nowhere in the result.
    write ("Alpha/sub/C.zelvtrc", encrypted (traceText ("C"), key()));
    // Each of these must be reported and left as it is on disk. The lengths 15, 16 and 17 lie just
    // below, on and just above one AES block. "badjson" decrypts to a document that breaks off,
    // and "blank" has a space before otherwise good JSON. "plain" is unencrypted but padded to
    // whole blocks, so its length alone does not give it away: a text of 100 bytes has a remainder
    // of 4 and gets 12 spaces, making 112.
    const std::pair<const char*, std::string> bad[] = {
        { "Alpha/fifteen.zelvtrc", std::string (15, 'x') },
        { "Alpha/sixteen.zelvtrc", std::string (16, 'x') },
        { "Alpha/seventeen.zelvtrc", std::string (17, 'x') },
        { "Alpha/wrongkey.zelvtrc", encrypted (traceText ("W"), "another key....") },
        { "Alpha/badjson.zelvtrc", encrypted ("{\"Name\": ", key()) },
        { "Alpha/blank.zelvtrc", encrypted (" " + traceText ("Blank"), key()) },
        { "Alpha/plain.zelvtrc", traceText ("Plain") + std::string (16 - traceText ("Plain").size() % 16, ' ') },
    };
    for (const auto& [path, bytes] : bad)
        write (path, bytes);
    write ("Gamma/Default.zelvtrc", encrypted (traceText ("Mine"), key()));
    // A folder whose name starts with a dot is ignored altogether, without a bank or a report
    // line.
    write (".hidden/H.zelvtrc", encrypted (traceText ("H"), key()));
    // A dot further inside the folder name is harmless, and the bank keeps the full name
    // "My.Traces".
    write ("My.Traces/M.zelvtrc", encrypted (traceText ("M"), key()));

    Tavrin::ProgramBankAggregator banks;
    RegisterUserTracesJob::Report report;
    RegisterUserTracesJob::readUserTraces (manager(), root, banks, report);

    // The folders sort without regard to case: by plain character codes "beta" would come after
    // "My.Traces". The added "Default" bank stands last instead of taking its alphabetical place
    // before "Gamma".
    EXPECT_EQ (bankNames (banks), juce::StringArray ({ "Alpha", "beta", "Gamma", "My.Traces", "Default" }));
    // Index 4 is that added "Default" bank.
    EXPECT_EQ (banks.getCurrentBankIndex(), 4);
    const auto& alpha = banks.getBank (0);
    // Besides the three accepted files, the bank holds a "Default" program that has no file in the
    // folder. None of the seven bad files left an entry behind.
    EXPECT_EQ (programNames (alpha), juce::StringArray ({ "A", "Default", "Factory", "Lead.alt" }));
    EXPECT_EQ (alpha.getProgram (alpha.findProgramIndex ("A")).getVersion(), 3);
    EXPECT_EQ (programNames (banks.getBank (1)), juce::StringArray ({ "Default", "One" }));
    // A file named "Default" replaces the template copy and is current.
    const auto& gamma = banks.getBank (2);
    EXPECT_EQ (programNames (gamma), juce::StringArray ({ "Default" }));
    // The six are A, RO and Lead.alt in Alpha, One in beta, Default in Gamma and M in My.Traces.
    // The "Default" programs added without a file are not counted.
    EXPECT_EQ (report.registered, 6);
    // Exactly the bad files are reported, so the loose, nested, hidden and upper-case ones must
    // not show up here.
    ASSERT_EQ (report.skipped.size(), std::size (bad));
    // Checks only that a line has a separator in it; the wording and the order of the lines are
    // left open.
    for (const auto& line : report.skipped)
        EXPECT_NE (line.find (": "), std::string::npos) << line;
    // Nothing unreadable was rewritten or removed.
    for (const auto& [path, bytes] : bad)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (root.getChildFile (path).loadFileAsData (block)) << path;
        EXPECT_EQ (std::string (static_cast<const char*> (block.getData()), block.getSize()), bytes) << path;
    }
}

// Covers both ways the "Default" bank comes about: from a folder of that name in any case, or
// added when no such folder exists.
TEST_F (TracesTest, AFolderNamedDefaultIsTheCurrentBankAndAMissingFolderGivesDefaultAlone)
{
    write ("default/T.zelvtrc", encrypted (traceText ("T"), key()));
    Tavrin::ProgramBankAggregator banks;
    RegisterUserTracesJob::Report report;
    RegisterUserTracesJob::readUserTraces (manager(), root, banks, report);
    // The folder keeps its own spelling and no second "Default" is added beside it.
    EXPECT_EQ (bankNames (banks), juce::StringArray ({ "default" }));
    EXPECT_EQ (banks.getCurrentBankIndex(), 0);

    // The same aggregator is passed in again on purpose: reading must replace its banks, so
    // "default" from the first call may not survive.
    RegisterUserTracesJob::readUserTraces (manager(), root.getChildFile ("missing"), banks, report);
    EXPECT_EQ (bankNames (banks), juce::StringArray ({ "Default" }));
    EXPECT_EQ (programNames (banks.getBank (0)), juce::StringArray ({ "Default" }));
}

TEST_F (TracesTest, TheJobSwapsTheBanksInOnceBehindItsAlert)
{
    // The job is given no folder, so the trace has to be in the one the manager names instead of
    // the test's root.
    const juce::File folder (juce::String (manager().userTracesFolder));
    folder.getChildFile ("Mine").createDirectory();
    const auto bytes = encrypted (traceText ("T"), key());
    folder.getChildFile ("Mine/T.zelvtrc").replaceWithData (bytes.data(), bytes.size());
    juce::Component parent;
    parent.setSize (400, 300);
    bool done = false;
    processor.userTracesPending = true;
    // The callback writes to the local done, so the test has to wait for it before leaving.
    ASSERT_TRUE (
        RegisterUserTracesJob::start (processor, parent, [&] (const RegisterUserTracesJob::Report&) { done = true; }));
    // No messages are pumped between the two calls, so the first job has not reported its end yet
    // and the second start is refused.
    EXPECT_FALSE (RegisterUserTracesJob::start (processor, parent, {}));
    ASSERT_TRUE (Korvel::Testing::pumpMessagesUntil ([&] { return done; }, 10000));
    // Looked up only after the callback, when the new banks are in place; before the swap the
    // index would be negative or out of date.
    const int mine = manager().traceBanks.findBankIndex ("Mine");
    ASSERT_GE (mine, 0);
    EXPECT_GE (manager().traceBanks.getBank (mine).findProgramIndex ("T"), 0);
    folder.getChildFile ("Mine").deleteRecursively();
}

// Follows one trace along the whole path: saved through the manager component, decrypted by hand
// to look at its metadata, then read back by registration as on a fresh start.
TEST_F (TracesTest, SavedTracesCarryTheirStampsAndRoundTripThroughRegistration)
{
    Korvel::TracesManagerComponent traces (processor);
    // The block-size check and the decryption below hold only while saving encrypts.
    ASSERT_TRUE (traces.isExportEncryptionOn());
    ASSERT_TRUE (traces.addBank ("Downloads").wasOk());
    const int downloads = manager().traceBanks.findBankIndex ("Downloads");
    Tavrin::Program trace ("Any", manager().getSchemaProgram());
    // The name is cleaned before use: the outer spaces and the slash go, and the two spaces that
    // stood around the slash stay. " Dual / Rect " therefore becomes "Dual  Rect" with a double
    // space, which the lookups below must spell the same way.
    ASSERT_TRUE (traces.addProgram (trace, downloads, " Dual / Rect ").wasOk());
    const auto file =
        traces.getItemFile (downloads, manager().traceBanks.getBank (downloads).findProgramIndex ("Dual  Rect"));
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    // Encrypted files consist of whole 16-byte blocks.
    EXPECT_EQ (file.getSize() % 16, 0);

    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto text =
        manager().decryptProgramText (std::string (static_cast<const char*> (block.getData()), block.getSize()));
    ASSERT_TRUE (text.has_value());
    Tavrin::Variant json;
    ASSERT_TRUE (Tavrin::JSON::parseDocument (Tavrin::String (*text), json).wasOk());
    const Tavrin::Program stored (json);
    const auto uuid = stored.getMetadataEntry ("TraceUuid").value.toString().toStdString();
    // regex_match compares the whole string, so the id must be exactly 32 lower-case hex digits
    // without dashes or braces.
    EXPECT_TRUE (std::regex_match (uuid, std::regex ("[0-9a-f]{32}"))) << uuid;
    EXPECT_EQ (stored.getMetadataEntry ("PluginSavedWith").value.toString(), Tavrin::String ("Zelv Korvel Pell"));

    Tavrin::ProgramBankAggregator banks;
    RegisterUserTracesJob::Report report;
    // Reads into a separate aggregator, so the trace found below comes from the disk and not from
    // the manager's banks in memory.
    RegisterUserTracesJob::readUserTraces (manager(), juce::File (juce::String (manager().userTracesFolder)), banks,
                                           report);
    const int again = banks.findBankIndex ("Downloads");
    ASSERT_GE (again, 0);
    EXPECT_GE (banks.getBank (again).findProgramIndex ("Dual  Rect"), 0);
    traces.removeBank ("Downloads"); // not empty: the folder and its trace stay
    EXPECT_TRUE (file.existsAsFile());
    // The folder outlives removeBank() and has to be deleted by hand, or later tests would
    // register it.
    file.getParentDirectory().deleteRecursively();
}

// Only the exact word "Stomp" gives player type 1. Another case, a combined type and an empty one
// all give 4, so the comparison is neither case-insensitive nor a search for a part of the text.
TEST (TracesManager, OnlyAStompTraceLoadsIntoAStompPlayer)
{
    const std::pair<const char*, int> types[] = {
        { "Stomp", 1 }, { "stomp", 4 }, { "Amp", 4 }, { "Stomp + Amp", 4 }, { "", 4 }
    };
    for (const auto& [type, player] : types)
    {
        Tavrin::Program trace ("T", 1, "KorvelTest");
        trace.addMetadata ("TraceType", Tavrin::Variant (type));
        EXPECT_EQ (Korvel::TracesManagerComponent::playerTypeFor (trace), player) << type;
    }
}

TEST_F (TracesTest, EditOpensTheTraceEditorOnTheChosenTraceAfterTheBox)
{
    // Has to come before createEditorIfNeeded(), whose result is cast to this editor class and
    // must not be null.
    Korvel::KorvelProfilerAudioProcessorEditor::installAsProcessorEditor();
    // JUCE hands the editor over to the caller, so the test owns it and has to delete it.
    std::unique_ptr<Korvel::KorvelProfilerAudioProcessorEditor> editor (
        dynamic_cast<Korvel::KorvelProfilerAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    Korvel::Testing::HeadlessWindow window (*editor);
    auto& traces = editor->getSidebar().tracesManager;
    ASSERT_TRUE (traces.addBank ("Edits").wasOk());
    const int bank = manager().traceBanks.findBankIndex ("Edits");
    ASSERT_TRUE (traces.addProgram (Tavrin::Program ("x", manager().getSchemaProgram()), bank, "Crunch").wasOk());
    const int program = manager().traceBanks.getBank (bank).findProgramIndex ("Crunch");

    // The tracer holds a trace: Edit asks first, and a refusal keeps it.
    manager().traceProgram.setMetadataValue ("TraceType", Tavrin::Variant ("Amp"));
    // A marker value: if it is still there after the refusal, the edit did not touch the tracer's
    // trace.
    manager().traceFolderName = "Before";
    // The answer is set before the box opens; the box is then answered while messages are pumped,
    // not inside editTrace().
    seams.answerOkCancelWith (false);
    traces.editTrace (bank, program);
    Korvel::Testing::pumpPendingMessages();
    ASSERT_EQ (seams.boxes().size(), 1u);
    EXPECT_EQ (seams.boxes()[0].options.getTitle(), "Warning");
    EXPECT_FALSE (editor->getTracerView().isVisible());
    EXPECT_EQ (manager().traceFolderName, "Before");

    // Two answers are laid out in advance, one for the menu and one for the warning that the
    // chosen item brings up. A single pump then runs through both.
    seams.answerMenuWith (Korvel::TracesManagerComponent::editItem);
    seams.answerOkCancelWith (true);
    traces.showPopupMenuForItem (bank, program, false);
    Korvel::Testing::pumpPendingMessages();
    ASSERT_FALSE (seams.menus().empty());
    EXPECT_TRUE (seams.menus().back().itemTexts().contains ("Edit Trace"));
    EXPECT_TRUE (seams.menus().back().itemTexts().contains ("Upload to Swapnel"));
    // The recorder keeps adding up: the refused box from before and the accepted one now make two.
    ASSERT_EQ (seams.boxes().size(), 2u);
    auto& tracer = editor->getTracerView();
    EXPECT_TRUE (tracer.isVisible());
    EXPECT_EQ (tracer.displayMode, Korvel::NeuralTracerComponent::DisplayMode::TraceEditor);
    EXPECT_EQ (tracer.editedBankIndex, bank);
    EXPECT_EQ (tracer.editedProgramIndex, program);
    // The marker "Before" has given way to the name of the bank that the trace came from.
    EXPECT_EQ (manager().traceFolderName, "Edits");
    EXPECT_EQ (manager().traceProgram.getName(), Tavrin::String ("Crunch"));

    // Upload asks in its own words; Cancel sends nothing.
    int uploads = 0;
    // Counts requests in place of a real upload; the indices are not needed.
    traces.onUploadRequested = [&] (int, int) { ++uploads; };
    seams.answerOkCancelWith (false);
    traces.uploadTrace (bank, program);
    Korvel::Testing::pumpPendingMessages();
    ASSERT_EQ (seams.boxes().size(), 3u);
    EXPECT_EQ (seams.boxes()[2].options.getMessage(), "Are you sure you want to upload 'Crunch' to the Swapnel?");
    EXPECT_EQ (uploads, 0);

    // JUCE wants the processor told before its editor is deleted, so that it drops its pointer to
    // the active editor.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    juce::File (juce::String (manager().userTracesFolder)).getChildFile ("Edits").deleteRecursively();
}

// The window ticks its pages while the worker reads (run under ThreadSanitizer too): the trace
// banks change only when the message thread swaps them in.
TEST_F (TracesTest, RegistrationRunsWhileTheWindowTicks)
{
    const juce::File folder (juce::String (manager().userTracesFolder));
    folder.getChildFile ("Ticks").createDirectory();
    // All forty files hold a program named "T". They become forty separate entries because the
    // file names T0 to T39 decide.
    for (int i = 0; i < 40; ++i)
    {
        const auto bytes = encrypted (traceText ("T"), key());
        folder.getChildFile ("Ticks/T" + juce::String (i) + ".zelvtrc").replaceWithData (bytes.data(), bytes.size());
    }
    Korvel::KorvelProfilerAudioProcessorEditor::installAsProcessorEditor();
    std::unique_ptr<Korvel::KorvelProfilerAudioProcessorEditor> editor (
        dynamic_cast<Korvel::KorvelProfilerAudioProcessorEditor*> (processor.createEditorIfNeeded()));
    Korvel::Testing::HeadlessWindow window (*editor);
    processor.userTracesPending = true;
    editor->getSidebar().registerUserTraces();
    // The flag is cleared by the call itself, not when the worker is done, so it can be checked
    // before any message is pumped.
    EXPECT_FALSE (processor.userTracesPending);
    // Gives up after 20 seconds, so a job that never delivers ends in the failed assertion below
    // and not in an endless loop.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (manager().traceBanks.findBankIndex ("Ticks") < 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        // Timer and painting are driven by hand here to use the banks while the worker reads. The
        // pump at the end of each pass is what lets the finished banks be swapped in.
        editor->timerCallback();
        window.paintDirtyRegions();
        Korvel::Testing::pumpPendingMessages();
    }
    const int ticks = manager().traceBanks.findBankIndex ("Ticks");
    ASSERT_GE (ticks, 0);
    EXPECT_EQ (manager().traceBanks.getBank (ticks).getNumPrograms(), 41); // and its "Default"
    // The tree has to show the new bank as well, not just the manager hold it.
    EXPECT_NE (editor->getSidebar().tracesManager.treeView.findItem (ticks, -1), nullptr);
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    folder.getChildFile ("Ticks").deleteRecursively();
}

} // namespace ManagerTesting
