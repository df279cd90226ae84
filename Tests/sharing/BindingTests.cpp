/*
 * Drives KorvelSwapnelImpl against a real NeuralTraceManager with two banks, while FakeTracePages
 * stands in for the trace pages of the window. The tests call the binding and then look at what it
 * returns, at the manager's banks or at what the fake page recorded. Saving a download and
 * serialising a program need the window, which is absent until a test calls openWindow().
 * Downloads and uploads share the one sharing key that the fixture sets. The last test needs no
 * fixture and checks how that key is read from a settings file.
 */
#include "SharingTestDoubles.h"

#include "core/crypto/AES128.h"
#include "core/text/JSON.h"
#include "neural_tracer/training/ModelConfigurations.h"
#include "neural_tracer/training/ModelJson.h"
#include "neural_tracer/training/TraceMetadata.h"

#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

#include <functional>

using namespace KorvelTest;

namespace
{
// A model of the standard configuration with all its weights; a WaveNet one can be changed.
std::string modelText (
    const char* architecture = "WaveNet", const std::function<void (nlohmann::json&)>& change = [] (nlohmann::json&) {})
{
    // The configuration goes in first because checkModelConfiguration() reads it to tell how many
    // weights the model takes.
    nlohmann::json model { { "version", "0.5.0" },
                           { "architecture", architecture },
                           { "config",
                             Tavrin::ModelConfigurations::getConfig (Tavrin::ModelConfigurations::standardIndex) } };
    // Other architectures get the same configuration but no weights, and their change is not
    // called. For "WaveNet" the change runs after the weights are filled in, so it can spoil their
    // values or their number.
    if (std::string (architecture) == "WaveNet")
    {
        model["weights"] = std::vector<double> (Tavrin::checkModelConfiguration (model), 0.01);
        change (model);
    }
    return model.dump();
}

// Holds a binding over a small trace library: bank 0 is "Default" and empty, bank 1 is "My Amps"
// with one program, "Plexi Crunch". Tests rely on these indices and on the count of two banks, so
// a bank added here changes what they expect.
class BindingTest : public ::testing::Test
{
protected:
    BindingTest()
    {
        binding.setSharingKey ("0123456789abcdef");
        traces.traceBanks.addProgramBank (Tavrin::ProgramBank ("Default", traces.getSchemaProgram(), nullptr), false);
        traces.traceBanks.addProgramBank (Tavrin::ProgramBank ("My Amps", traces.getSchemaProgram(), nullptr), false);
        traces.traceBanks.getBank (1).addProgram (trace ("Plexi Crunch", "Amp"), false);
    }

    // Makes a program from the manager's schema with a playable model in "TraceData". The modified
    // flag is cleared last, after the metadata edits, so that a test can tell whether its own
    // later edits set it.
    Tavrin::Program trace (const std::string& name, const std::string& type)
    {
        Tavrin::Program p (Tavrin::String (name), traces.getSchemaProgram());
        p.setMetadataValue ("TraceType", Tavrin::Variant (Tavrin::String (type)));
        p.setMetadataValue ("TraceData", Tavrin::Variant (Tavrin::TraceMetadata::encodeTraceData (
                                             nlohmann::json::parse (modelText()))));
        p.setModified (false);
        return p;
    }

    // Gives the binding its window. One fake serves as both browser and manager, so its counters
    // and recorded names cover calls made through either pointer.
    void openWindow()
    {
        binding.sidebar = &sidebar;
        binding.traceBrowser = &pages;
        binding.tracesManager = &pages;
    }

    // Takes the length from the string and not from a terminator, so text with a zero byte inside
    // arrives whole.
    static juce::MemoryBlock bytesOf (const std::string& s) { return juce::MemoryBlock (s.data(), s.size()); }

    // Gives the JSON text of a program, which is the unencrypted form that
    // createProgramFromDownload() reads and serialiseProgram() is compared with.
    std::string programText (const Tavrin::Program& p)
    {
        Tavrin::Variant object = Tavrin::Variant::newObject();
        p.toJSON (object);
        return Tavrin::JSON::toString (object).toStdString();
    }

    // Encrypts text as an encrypted download would be. Each call draws a new vector, so the same
    // text and key give different bytes each time. At most 16 bytes of the key are used, the
    // length of an AES-128 key; pass one of exactly 16 characters, as the tests do, so that it
    // fills the whole block.
    juce::MemoryBlock sealed (const std::string& plain, const char* key)
    {
        Tavrin::HeapBlock<unsigned char> k (16), out;
        std::memcpy (k.getData(), key, std::min<size_t> (16, std::strlen (key)));
        EXPECT_TRUE (Tavrin::AES128::encryptWithNewVector (reinterpret_cast<const unsigned char*> (plain.data()),
                                                           static_cast<int64_t> (plain.size()), out, k)
                         .wasOk());
        return juce::MemoryBlock (out.getData(), static_cast<size_t> (out.getSize()));
    }

    // Members are built in this order and destroyed in reverse. JUCE therefore starts before the
    // component below and stops after it, and the manager exists before the binding and the pages
    // that are constructed from it.
    juce::ScopedJuceInitialiser_GUI juceInit;
    Tavrin::NeuralTraceManager traces { "", "", "zelvtrc", {}, {}, nullptr };
    Korvel::KorvelSwapnelImpl binding { traces };
    FakeTracePages pages { traces };
    juce::Component sidebar;
};
} // namespace

TEST_F (BindingTest, TraceTypesMapToEntityTypesExactly)
{
    // The match is exact: a different case or a trailing space gives an empty entity type, just as
    // an empty trace type does. The loop also checks that isKnownEntityType() accepts each mapped
    // name and refuses the empty one.
    const std::pair<const char*, const char*> cases[] = {
        { "Amp", "entity_type_0" },
        { "Amp + Cab", "entity_type_1" },
        { "Stomp", "entity_type_2" },
        { "Stomp + Amp", "entity_type_3" },
        { "Stomp + Amp + Cab", "entity_type_4" },
        { "stomp + amp + cab", "" },
        { "Amp ", "" },
        { "", "" },
    };
    for (const auto& [type, entity] : cases)
    {
        Korvel::KorvelSwapnelProgram p (trace ("T", type));
        EXPECT_EQ (binding.getEntityType (p), entity) << type;
        EXPECT_EQ (Korvel::isKnownEntityType (entity), std::string (entity).size() > 0) << entity;
    }
    EXPECT_FALSE (Korvel::isKnownEntityType ("entity_type_5"));
    EXPECT_FALSE (Korvel::isKnownEntityType (" entity_type_0"));

    Tavrin::Program bare ("Bare", 1, "Model"); // no "TraceType" at all
    Korvel::KorvelSwapnelProgram p (bare);
    EXPECT_EQ (binding.getEntityType (p), "");

    // The vectors compare element by element, so the order of the choices is fixed as well, and it
    // is not the numeric one. Labels may differ from trace types: "entity_type_4" is shown as
    // "Rig", while its trace type is "Stomp + Amp + Cab".
    const std::vector<std::pair<std::string, std::string>> choices { { "entity_type_1", "Amp + Cab" },
                                                                     { "entity_type_4", "Rig" },
                                                                     { "entity_type_0", "Amp" },
                                                                     { "entity_type_3", "Stomp + Amp" },
                                                                     { "entity_type_2", "Stomp" } };
    EXPECT_EQ (binding.getEntityTypeChoices(), choices);
}

TEST_F (BindingTest, MetadataHoldsOnlyTheKeysTheProgramHasInOrder)
{
    Tavrin::Program p ("Two", 1, "Model");
    // Added in the opposite order to the one expected below, so the result cannot simply follow
    // insertion.
    p.addMetadata ("Notes", Tavrin::Variant ("n"));
    p.addMetadata ("TraceType", Tavrin::Variant ("Amp"));
    Korvel::KorvelSwapnelProgram wrapped (p);
    // The var holds a reference to the object, which keeps it alive while the properties reference
    // below is in use.
    const juce::var metadata (binding.getEntityMetadata (wrapped));
    auto& properties = metadata.getDynamicObject()->getProperties();
    ASSERT_EQ (properties.size(), 2);
    EXPECT_EQ (properties.getName (0).toString(), "TraceType");
    EXPECT_EQ (properties.getName (1).toString(), "Notes");
    EXPECT_TRUE (properties.getValueAt (1).isString());
}

TEST_F (BindingTest, DescriptionsShowTheLinesOfTheirType)
{
    auto describe = [this] (std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        // The var made in the return statement takes over this reference-counted object, so
        // nothing has to delete it.
        auto* object = new juce::DynamicObject();
        for (const auto& [k, v] : entries)
            object->setProperty (k, v);
        return binding.getEntityDescription (juce::var (object));
    };
    // For "Amp" the cabinet and stomp entries are dropped although they are present. The notes
    // come last and have no line break after them, whereas the other lines each end with one.
    EXPECT_EQ (describe ({ { "TraceType", "Amp" },
                           { "Amplifier", "Plexi" },
                           { "Cabinet", "4x12" },
                           { "Stomp", "TS" },
                           { "Notes", "warm" } }),
               "Type: Amp\nAmplifier: Plexi\nNotes: warm");
    // A type that covers everything still skips what is absent: there is no amplifier entry and so
    // no empty "Amplifier:" line. Without notes the text ends in a line break.
    EXPECT_EQ (describe ({ { "TraceType", "Stomp + Amp + Cab" }, { "Cabinet", "2x12" }, { "Stomp", "Fuzz" } }),
               "Type: Stomp + Amp + Cab\nCabinet: 2x12\nStomp: Fuzz\n");
    // With no trace type there is no "Type" line; the cabinet and microphone are left out, but the
    // amplifier and stomp are shown.
    EXPECT_EQ (describe ({ { "Amplifier", "A" }, { "Cabinet", "C" }, { "Microphone", "M" }, { "Stomp", "S" } }),
               "Amplifier: A\nStomp: S\n");
    EXPECT_EQ (binding.getEntityDescription (juce::var ("not an object")), "");
}

TEST_F (BindingTest, UserIdAndNameAreReadAndWrittenAsText)
{
    Korvel::KorvelSwapnelProgram p (trace ("T", "Amp"));
    EXPECT_EQ (p.getUserId(), "");
    // Writing back the value just read must not mark the program as modified. This relies on
    // trace() having cleared the flag.
    p.setUserId ("");
    EXPECT_FALSE (p.program.isModified()); // the same value changes nothing
    p.setUserId ("user-3");
    p.setUserName ("riff/lab");
    EXPECT_TRUE (p.program.isModified());
    EXPECT_EQ (p.getUserId(), "user-3");
    EXPECT_EQ (p.getUserName(), "riff/lab");

    // A program without the keys gets them.
    Korvel::KorvelSwapnelProgram bare (Tavrin::Program ("Bare", 1, "Model"));
    bare.setUserId ("user-1");
    EXPECT_EQ (bare.getUserId(), "user-1");
}

TEST_F (BindingTest, FoldersAndTargetsCompareIgnoringCase)
{
    // Only "My Amps" is listed; the "Default" bank is left out. The argument has to be an entity
    // type, so the trace type "Amp" on the next line gives no folders.
    EXPECT_EQ (binding.getFolderNames ("entity_type_2"), juce::StringArray ("My Amps"));
    EXPECT_TRUE (binding.getFolderNames ("Amp").isEmpty());

    // The stored names are "My Amps" and "Plexi Crunch". The clash is found despite the different
    // case, and the message repeats the spelling the caller passed in.
    const auto clash = binding.validateDownloadTarget ("my amps", "PLEXI crunch", "entity_type_0");
    EXPECT_EQ (clash.getErrorMessage(), "A Trace named 'PLEXI crunch' already exists in 'my amps'. Please remove it "
                                        "and try again or choose another name or folder.");
    // A folder that does not exist yet cannot hold a clashing name, so the same program name is
    // accepted there.
    EXPECT_TRUE (binding.validateDownloadTarget ("Other Folder", "Plexi Crunch", "entity_type_0").wasOk());
    EXPECT_TRUE (binding.validateDownloadTarget ("My Amps", "", "entity_type_0").wasOk());
    EXPECT_EQ (binding.validateDownloadTarget ("My Amps", "New", "entity_type_9").getErrorMessage(),
               "Invalid entity type");
}

TEST_F (BindingTest, DownloadsArePlainOrEncryptedUnderTheSharingKey)
{
    const std::string plain = programText (trace ("Shared Lead", "Amp"));
    // A failed ASSERT returns from this lambda only, not from the test, but it does keep the null
    // pointer from being dereferenced. The cast relies on the binding making its programs as
    // KorvelSwapnelProgram.
    const auto check = [] (const std::shared_ptr<Korvel::SwapnelPluginInterface::ProgramInterface>& p)
    {
        ASSERT_NE (p, nullptr);
        const auto& program = static_cast<Korvel::KorvelSwapnelProgram&> (*p).program;
        EXPECT_EQ (program.getName().toStdString(), "Shared Lead");
    };
    check (binding.createProgramFromDownload (bytesOf (plain), "entity_type_0"));
    check (binding.createProgramFromDownload (sealed (plain, "0123456789abcdef"), "entity_type_0"));
    // One random vector in 256 starts with '{', as program text does: that ciphertext downloads too.
    juce::MemoryBlock brace;
    // Seals the same text again until the first byte is '{'. At one chance in 256, 20000 tries all
    // but rule out a miss. The size test comes first because the block is empty before the first
    // round and must not be indexed then.
    for (int i = 0; i < 20000 && (brace.getSize() == 0 || brace[0] != '{'); ++i)
        brace = sealed (plain, "0123456789abcdef");
    ASSERT_EQ (brace[0], '{');
    check (binding.createProgramFromDownload (brace, "entity_type_0"));

    // Refused: wrong key (the padding check catches it), damaged or short ciphertext, text that
    // is no program, an unknown type, a model the player could not run.
    juce::MemoryBlock damaged = sealed (plain, "0123456789abcdef");
    // AES works on blocks of 16 bytes, so taking five off leaves an incomplete last block.
    damaged.setSize (damaged.getSize() - 5);
    // Some entries differ from a good download in one detail only. A leading space is refused both
    // in plain text and inside correctly encrypted text. Sixteen bytes are a single block, which
    // leaves no ciphertext after a vector. "Amp" is a trace type and not an entity type. The last
    // entry passes the length 8 explicitly, as the literal's leading zero byte would otherwise end
    // the string at once.
    const std::pair<juce::MemoryBlock, const char*> refused[] = {
        { sealed (plain, "another key 1234"), "entity_type_0" },
        { damaged, "entity_type_0" },
        { bytesOf ("0123456789abcdef"), "entity_type_0" },
        { bytesOf (""), "entity_type_0" },
        { bytesOf (" " + plain), "entity_type_0" },
        { sealed (" " + plain, "0123456789abcdef"), "entity_type_0" },
        { bytesOf ("{\"Name\": "), "entity_type_0" },
        { bytesOf (plain), "Amp" },
        { bytesOf (plain + std::string ("\0garbage", 8)), "entity_type_0" },
    };
    // Models the player could not run: stored, they would never play.
    const std::function<void (nlohmann::json&)> unplayable[] = {
        [] (nlohmann::json& m) { m["weights"][5] = 1e300; },
        [] (nlohmann::json& m) { m["weights"][5] = 1.7e308; },
        [] (nlohmann::json& m) { m["weights"].push_back (0.5); },
        [] (nlohmann::json& m) { m.erase ("weights"); },
    };
    // Copied into a vector so that the programs with unplayable models can join the same list and
    // go through the one loop at the end.
    std::vector<std::pair<juce::MemoryBlock, const char*>> hostile (std::begin (refused), std::end (refused));
    // "LSTM" needs no change to be refused: modelText() gives it the standard configuration
    // without weights.
    for (const std::string& model :
         { modelText ("LSTM"), modelText ("WaveNet", unplayable[0]), modelText ("WaveNet", unplayable[1]),
           modelText ("WaveNet", unplayable[2]), modelText ("WaveNet", unplayable[3]) })
    {
        auto p = trace ("Hostile", "Amp");
        p.setMetadataValue ("TraceData", Tavrin::Variant (Tavrin::String (model)));
        hostile.push_back ({ bytesOf (programText (p)), "entity_type_0" });
    }
    // EXPECT lets the loop go on, so one run reports every case that was wrongly accepted, with
    // its type and the start of its data.
    for (const auto& [data, type] : hostile)
        EXPECT_EQ (binding.createProgramFromDownload (data, type), nullptr)
            << type << " " << data.toString().substring (0, 20);
}

TEST_F (BindingTest, ADownloadWithoutPublisherKeysGetsThem)
{
    Tavrin::Program p ("Outside", 1, "Model"); // no "User" nor "UserId"
    // Accepted although the program has neither a model nor a trace type, so the model check
    // refuses unplayable models but does not demand one. The entity type passed in need not be
    // backed by the program's own metadata.
    const auto download = binding.createProgramFromDownload (bytesOf (programText (p)), "entity_type_1");
    ASSERT_NE (download, nullptr);
    download->setUserName ("Ana Sousa");
    download->setUserId ("user-2");
    EXPECT_EQ (download->getUserName(), "Ana Sousa");
    EXPECT_EQ (download->getUserId(), "user-2");
}

TEST_F (BindingTest, SavingADownloadNeedsTheWindowAndCleansItsNames)
{
    Korvel::KorvelSwapnelProgram p (trace ("Shared", "Amp"));
    // Without a window the message is the literal text "nullptr". The bank count shows that the
    // refusal comes before the folder "New" is made.
    EXPECT_EQ (binding.saveDownloadedProgram (p, "New", "Shared", "entity_type_0").getErrorMessage(), "nullptr");
    EXPECT_EQ (traces.traceBanks.getNumBanks(), 2);

    openWindow();
    EXPECT_EQ (binding.saveDownloadedProgram (p, "New", "Shared", "entity_type_7").getErrorMessage(),
               "Invalid entity type");
    // Slashes, backslashes, the colon and the line break are dropped, leading dots go, and a run
    // of dots inside becomes one. The folder thus shrinks from "....EvilFolder" to "EvilFolder",
    // and the program from "..x..Lead 1" to "x.Lead 1".
    ASSERT_TRUE (
        binding.saveDownloadedProgram (p, "../../Evil\\Folder", "..\\x/../Lead: 1\n", "entity_type_0").wasOk());
    // The folder name is recorded before the program name. Both are already clean when they reach
    // the page, and the banks below hold the same cleaned names.
    EXPECT_EQ (pages.writtenNames, (std::vector<std::string> { "EvilFolder", "x.Lead 1" }));
    const int folder = traces.traceBanks.findBankIndex ("EvilFolder");
    ASSERT_GE (folder, 0);
    EXPECT_GE (traces.traceBanks.getBank (folder).findProgramIndex ("x.Lead 1"), 0);
    EXPECT_EQ (pages.rebuilds, 1);

    // A name made only of dots and spaces cleans to nothing. The folder "///" below ends the same
    // way and is refused instead of becoming a bank without a name.
    EXPECT_EQ (Korvel::KorvelSwapnelImpl::cleanName (" .. "), "");
    EXPECT_EQ (Korvel::KorvelSwapnelImpl::cleanName ("Clean Name"), "Clean Name");
    EXPECT_EQ (binding.saveDownloadedProgram (p, "///", "Shared", "entity_type_0").getErrorMessage(),
               "Cannot create folder. Please try a different folder.");
}

// A failed add is the page's one report; a folder made for it goes again.
TEST_F (BindingTest, AFailedSaveLeavesTheLibraryAsItWas)
{
    openWindow();
    pages.addFailure = "The trace file could not be written.";
    // Counted before the saves, so the check at the end does not depend on how many programs the
    // fixture adds.
    const int programs = traces.traceBanks.getBank (1).getNumPrograms();
    Korvel::KorvelSwapnelProgram p (trace ("Shared", "Amp"));
    EXPECT_EQ (binding.saveDownloadedProgram (p, "Fresh Folder", "Shared", "entity_type_0").getErrorMessage(),
               "The trace file could not be written.");
    EXPECT_LT (traces.traceBanks.findBankIndex ("Fresh Folder"), 0);
    // The same failure with a folder that was there before. Only a folder made by the failed save
    // may be removed: if the clean-up took the target folder in every case, "My Amps" would be
    // lost and one bank would remain.
    EXPECT_EQ (binding.saveDownloadedProgram (p, "My Amps", "Shared", "entity_type_0").getErrorMessage(),
               "The trace file could not be written.");
    EXPECT_EQ (traces.traceBanks.getNumBanks(), 2);
    EXPECT_EQ (traces.traceBanks.getBank (1).getNumPrograms(), programs);
    // The page is not rebuilt after a failed save, as the library it shows has not changed.
    EXPECT_EQ (pages.rebuilds, 0);
}

TEST_F (BindingTest, UploadsCarryNoLocalPaths)
{
    Tavrin::Program p = trace ("Lead", "Amp");
    nlohmann::json model = nlohmann::json::parse (modelText());
    // Paths sit in two places, inside the encoded model and in the program's own metadata, and
    // both have to be cut to the file name. One path uses backslashes, so both separators must be
    // recognised whatever platform the test runs on.
    model["ref_file_path"] = "/home/someone/Tones/TracerTone.wav";
    model["proc_file_path"] = "C:\\Users\\someone\\rec.wav";
    p.setMetadataValue ("TraceData", Tavrin::Variant (Tavrin::TraceMetadata::encodeTraceData (model)));
    p.setMetadataValue ("ProcessedTracerAudioFilePath", Tavrin::Variant ("/home/someone/Recordings/rec.wav"));
    auto original = std::make_shared<Korvel::KorvelSwapnelProgram> (p);

    const auto prepared = binding.prepareProgramForUpload (original);
    ASSERT_NE (prepared, nullptr);
    const auto& sent = static_cast<Korvel::KorvelSwapnelProgram&> (*prepared).program;
    EXPECT_EQ (sent.getMetadataEntry ("ProcessedTracerAudioFilePath").value.getString().toStdString(), "rec.wav");
    // The model is stored encoded, so it has to be decoded before its path fields can be compared.
    const auto sentModel =
        Tavrin::TraceMetadata::decodeTraceData (sent.getMetadataEntry ("TraceData").value.getString());
    ASSERT_TRUE (sentModel);
    EXPECT_EQ ((*sentModel)["ref_file_path"], "TracerTone.wav");
    EXPECT_EQ ((*sentModel)["proc_file_path"], "rec.wav");
    // The wrapped copy it came from is not touched.
    EXPECT_EQ (original->program.getMetadataEntry ("ProcessedTracerAudioFilePath").value.getString().toStdString(),
               "/home/someone/Recordings/rec.wav");
}

// The string spells out the suite and name of the test below, so a rename has to change both.
KORVEL_SLOW ("BindingTest.TheFileIsTheProgramTextOrItsCiphertextUnderTheSharingKey");
TEST_F (BindingTest, TheFileIsTheProgramTextOrItsCiphertextUnderTheSharingKey)
{
    Korvel::KorvelSwapnelProgram p (trace ("Lead", "Amp"));
    // Serialising goes through the page, so without a window there is no result, not even for
    // plain text.
    EXPECT_FALSE (binding.serialiseProgram (p)); // no window
    openWindow();
    const auto plain = binding.serialiseProgram (p);
    ASSERT_TRUE (plain);
    // The metadata's order is the map's; the content is the program's.
    EXPECT_EQ (nlohmann::json::parse (plain->toString().toStdString()),
               nlohmann::json::parse (programText (p.program)));

    // The page's setting decides between plain text and ciphertext; the program and the key stay
    // the same.
    pages.encrypt = true;
    const auto encrypted = binding.serialiseProgram (p);
    // A vector is random, so one file proves little. If '{' were not avoided, 600 files would show
    // it with a chance of about nine in ten.
    ASSERT_TRUE (encrypted);
    // Its vector never starts with '{', which a reader that looks at the first byte takes for text.
    for (int i = 0; i < 600; ++i)
        ASSERT_NE (static_cast<const char*> (binding.serialiseProgram (p)->getData())[0], '{');
    // What is uploaded encrypted downloads again: one key both ways.
    EXPECT_NE (binding.createProgramFromDownload (*encrypted, "entity_type_0"), nullptr);

    binding.setSharingKey ("");
    EXPECT_FALSE (binding.serialiseProgram (p));
}

TEST (SharingKey, IsASettingWithOurDefault)
{
    TemporaryFolder folder ("korvel-sharing-key");
    const Tavrin::File settings = folder.file ("Settings.json");
    // No settings file has been written yet, and a missing one gives the default, not an error.
    EXPECT_EQ (Korvel::KorvelSwapnelImpl::readSharingKey (settings), Korvel::KorvelSwapnelImpl::defaultSharingKey);
    folder.write ("Settings.json", "{\"SwapnelSharingKey\": \"house key 16 by\"}");
    EXPECT_EQ (Korvel::KorvelSwapnelImpl::readSharingKey (settings), "house key 16 by");
    // Valid JSON, but an array has no named entries, so the default applies again and the key read
    // before is not kept.
    folder.write ("Settings.json", "[1, 2]");
    EXPECT_EQ (Korvel::KorvelSwapnelImpl::readSharingKey (settings), Korvel::KorvelSwapnelImpl::defaultSharingKey);
}
