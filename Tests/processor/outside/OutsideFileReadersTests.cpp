/*
 * Feeds files from outside the program to its readers and checks what each one takes, what it
 * refuses and how much memory that costs. A table of readers hides their different interfaces
 * behind one call that returns an Outcome, and the first test runs it against four kinds of
 * hostile file. The second test appends text to valid JSON, the third fills files to exactly their
 * byte cap, and the last reads costly trees in child processes with bounded memory and time. Each
 * case works in a temporary folder of its own, except that UI archives go to the shared resources
 * folder, which locations() must set up before the loader is first used.
 */
#include "processor/KorvelProfilerAudioProcessor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "dsp/audiofile/AudioFile.h"
#include "framework/midi/MidiLearnHandler.h"
#include "framework/programs/Program.h"
#include "framework/programs/ProgramBankFiles.h"
#include "library/KorvelProfilesManager.h"
#include "library/KorvelResourceLoader.h"
#include "library/PluginGlobalSettings.h"
#include "library/ProfileRatingsStore.h"
#include "neural_tracer/training/TracingAudio.h"
#include "core/text/JSON.h"
#include "processor/TracePayload.h"
#include "support/HostileFiles.h"
#include "support/LimitedProcess.h"
#include "support/TemporaryFolder.h"
#include "support/TestMarks.h"

using KorvelTest::Hostile;
using Tavrin::ProgramBankFiles;
using Tavrin::String;

// In a file of its own: the cabinet headers and the processor's cannot share one.
bool cabinetPackRefused (const Tavrin::File& folder, const char* name);

namespace
{
// What a reader made of the file: refused or not, and the text it gave (empty for readers that
// only skip what they cannot read).
struct Outcome
{
    bool refused = false;
    std::string text;
};

// One row for each way into the program. The int passed to run is the number of the hostile kind,
// which only the UI archive row needs, to tell its files apart.
struct Reader
{
    const char* name;
    const char* fileName; // where the reader looks, inside the case's folder
    std::function<Outcome (const KorvelTest::TemporaryFolder&, int)> run;
    const char* damaged = "{\"TracePayloadKey\" : \"x"; // a JSON text cut short
};

// Reads with the limit on the tree's size as well as the file's own checks, so a file that parses
// but grows too large in memory also counts as refused.
bool programFileRefused (const Tavrin::File& file)
{
    Tavrin::Variant json;
    return ! Tavrin::ProgramBankFiles::readJSON (file, json, Tavrin::ProgramBankFiles::maxProgramTreeBytes);
}

// Banks go through their own entry point, which takes no tree limit from the caller.
bool bankFileRefused (const Tavrin::File& file)
{
    Tavrin::Variant json;
    return ! Tavrin::ProgramBankFiles::readBankJSON (file, json);
}

std::string str (const String& s) { return s.toStdString(); }

// The resource loader's folder is fixed at its first use: one tree for the whole binary.
const KorvelTest::TemporarySpecialLocations& locations()
{
    // A function-local static, so the tree is made at the first call and stays until the program
    // ends. The first test calls this before any reader runs.
    static const KorvelTest::TemporarySpecialLocations tree;
    return tree;
}

std::filesystem::path resourcesFolder()
{
    return std::filesystem::path (Korvel::KorvelResourceLoader::getResourcesFolder().getFullPathName().toRawUTF8());
}

// Puts the pack's other files beside the one under test. `except` names the file the test has
// already placed there; writing it again would replace the hostile file with a harmless one.
void writePackCompanions (const KorvelTest::TemporaryFolder& folder, const char* except)
{
    for (const char* extension : { "kvt", "kvp", "kvi" })
        if (std::string ("pack.") + extension != except)
            folder.write (std::string ("pack.") + extension, extension == std::string ("kvt") ? "{}" : "x");
}

// Returns the library once its scan has got far enough, or after 5000 waits of at least 1 ms each,
// so about five seconds or more. A timeout is not reported here: the caller sees it only through
// the states it checks next.
std::unique_ptr<Korvel::KorvelProfilesManager> scannedLibrary (const KorvelTest::TemporaryFolder& folder)
{
    auto library = std::make_unique<Korvel::KorvelProfilesManager> (folder.file(), 20001);
    for (int i = 0; i < 5000 && library->getIndexesState() < 2; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return library;
}

const Reader readers[] = {
    { "settings", "Settings.json",
      [] (const KorvelTest::TemporaryFolder& f, int)
      {
          Korvel::PluginGlobalSettings settings (f.file ("Settings.json"));
          // The store is usable even after a failed load, so the refusal is read from its load
          // result, together with the message that the test compares.
          return Outcome { settings.getLoadResult().failed(), str (settings.getLoadResult().getMessage()) };
      } },
    { "ratings", "pack.kvps",
      [] (const KorvelTest::TemporaryFolder& f, int) {
          // loadAll returns what it could read and reports no error, so a refused file shows only
          // as a missing entry for its pack.
          return Outcome { Korvel::ProfileRatingsStore::loadAll (f.folder()).count ("pack") == 0, {} };
      } },
    { "pack bank", "pack.kvt",
      [] (const KorvelTest::TemporaryFolder& f, int)
      {
          writePackCompanions (f, "pack.kvt");
          auto library = scannedLibrary (f);
          // Leaving the pack out of the library is one valid way to refuse it. Otherwise the pack
          // must be listed and fail when it is loaded.
          if (library->getNumPacks() != 1)
              return Outcome { true, {} };
          (void)library->loadPack (0);
          // The result of loadPack is ignored because the record's state tells the outcome:
          // packUnreadable and the states ordered after it count as refusals.
          return Outcome {
              library->getReference (0).loadingState.load() >= Korvel::KorvelProfilesManager::packUnreadable, {}
          };
      } },
    { "pack picture", "pack.kvp",
      [] (const KorvelTest::TemporaryFolder& f, int)
      {
          writePackCompanions (f, "pack.kvp");
          auto library = scannedLibrary (f);
          if (library->getNumPacks() == 0)
              return Outcome { true, {} };
          const auto& record = library->getReference (0);
          // The picture is read in the background, so the request is repeated each millisecond
          // until the state reaches pictureRead or a later one. If the tries run out first, the
          // state is not pictureFailed and the case fails.
          for (int i = 0; i < 5000 && record.pictureState.load() < Korvel::KorvelProfilesManager::pictureRead; ++i)
          {
              library->requestPicture (0);
              std::this_thread::sleep_for (std::chrono::milliseconds (1));
          }
          // Both are required: a failed state with a picture still set would mean that part of the
          // file had been taken.
          return Outcome {
              record.pictureState.load() == Korvel::KorvelProfilesManager::pictureFailed && record.picture.isNull(), {}
          };
      } },
    { "pack index", "pack.kvidx",
      [] (const KorvelTest::TemporaryFolder& f, int)
      {
          writePackCompanions (f, "");
          auto library = scannedLibrary (f);
          // Stricter than the bank case: the pack must still be listed and only its index marked
          // as failed, so a bad index may not cost the user the whole pack.
          return Outcome { library->getNumPacks() == 1
                               && library->getReference (0).indexState.load()
                                      == Korvel::KorvelProfilesManager::indexFailed,
                           {} };
      },
      "Name;Rating\nonly one cell\n" },
    { "UI archive", "",
      [] (const KorvelTest::TemporaryFolder&, int kind)
      {
          // Each case under its own archive name: the loader keeps what it read.
          const String name = String ("Case") + String::formatSigned (kind, "%i");
          // The name must match the file the test makes in the resources folder: Case, the kind's
          // number, then the extension.
          Korvel::KorvelResourceLoader::loadArchive (name);
          const auto* archive = Korvel::KorvelResourceLoader::findArchive (name);
          // An archive that is missing and one that is present without entries both count as
          // refused.
          return Outcome { archive == nullptr || archive->getNumEntries() == 0, {} };
      } },
    { "cabinet pack", "cabinet.kvc",
      [] (const KorvelTest::TemporaryFolder& f, int) {
          return Outcome { cabinetPackRefused (f.folder(), "cabinet"), {} };
      } },
    { "user preset", "preset.kvup",
      [] (const KorvelTest::TemporaryFolder& f, int) {
          return Outcome { programFileRefused (f.file ("preset.kvup")), {} };
      } },
    { "legacy bank", "old.bank",
      [] (const KorvelTest::TemporaryFolder& f, int) {
          return Outcome { bankFileRefused (f.file ("old.bank")), {} };
      } },
    { "MIDI bindings", "GlobalMidiBindings.kvmb",
      [] (const KorvelTest::TemporaryFolder& f, int)
      {
          Tavrin::Program model ("Model", 1, "Test");
          model.addParameter (0, "Gain", Tavrin::ParameterRange(), "", false, 0.5f, 1);
          // The handler is given a different path of its own, so the file under test is the one
          // passed to loadBindings, whose result is checked.
          Tavrin::MidiLearnHandler handler (model, f.file ("elsewhere.kvmb"), "MIDI Bindings");
          const Tavrin::Result loaded = handler.loadBindings (f.file ("GlobalMidiBindings.kvmb"));
          return Outcome { loaded.failed(), str (loaded.getMessage()) };
      } },
    { "tracing audio", "take.wav",
      [] (const KorvelTest::TemporaryFolder& f, int)
      {
          Tavrin::AudioFile file;
          // Two readers open the same take, the plain audio reader and the preparation for
          // tracing. Both must refuse it, and only the second supplies a message.
          const bool refused = Tavrin::readAudioFile (file, (f / "take.wav").c_str(), 0, false) != Tavrin::audioFileOk;
          Tavrin::TracingAudioData data;
          const auto analysis = Tavrin::prepareTracingAudio (f / "take.wav", f / "take.wav", 48000, data);
          return Outcome { refused && ! analysis.ok, analysis.message };
      } },
    { "payload key", "Settings.json",
      [] (const KorvelTest::TemporaryFolder& f, int)
      {
          const String key = Korvel::KorvelProfilerAudioProcessor::readPayloadKey (f.file ("Settings.json"));
          // This reader has no error result: a file it cannot use shows as the default key coming
          // back.
          return Outcome { key == String (Korvel::defaultPayloadKey), {} };
      } },
};

// Pairs a hostile kind with the message expected from the settings store, the one reader whose
// text is checked separately for every kind.
struct Kind
{
    Hostile kind;
    const char* settingsText; // what the settings store says
};
} // namespace

// Runs 12 readers against 4 kinds, 48 cases in all. A reader that simply opened a FIFO would wait
// for a writer that never comes, so a hang here is a failure too.
TEST (OutsideFileReaders, RefuseFifosDeviceLinksDamagedAndOversizedFiles)
{
    (void)locations();
    const Kind kinds[] = {
        { Hostile::fifo, "is not a regular file" },
        { Hostile::deviceLink, "is not a regular file" },
        { Hostile::damaged, "Error parsing global settings file" },
        { Hostile::oversized, "is larger than" },
    };
    for (const Reader& reader : readers)
        for (const Kind& k : kinds)
        {
            SCOPED_TRACE (std::string (reader.name) + " / " + KorvelTest::nameOf (k.kind));
            KorvelTest::TemporaryFolder folder ("korvel-outside");
            // A reader without a file name looks in the resources folder instead of the case's
            // own, so its file is placed there under the name that its run function builds from
            // the same number.
            const auto path = reader.fileName[0] != 0
                                  ? folder.path (reader.fileName)
                                  : resourcesFolder() / ("Case" + std::to_string (static_cast<int> (k.kind)) + ".rsc");
            // A file that could not be made would leave the reader nothing to refuse, and a
            // missing file could pass for a refusal. The test therefore stops here.
            ASSERT_TRUE (KorvelTest::makeHostile (k.kind, path, reader.damaged));
            const int64_t before = KorvelTest::peakResidentMegabytes();
            const Outcome outcome = reader.run (folder, static_cast<int> (k.kind));
            EXPECT_TRUE (outcome.refused) << outcome.text;
            // Compares the growth of the process's peak, not its total, so memory used by earlier
            // cases does not count against this one. Reading an oversized file whole would show
            // here.
            EXPECT_LT (KorvelTest::peakResidentMegabytes() - before, 256);
            const std::string name = reader.name;
            // Settings must name the exact cause. The tracing and MIDI readers need only a phrase
            // common to all four kinds.
            const char* wanted = name == "settings"        ? k.settingsText
                                 : name == "tracing audio" ? "could not be read"
                                 : name == "MIDI bindings" ? "MIDI"
                                                           : "";
            EXPECT_NE (outcome.text.find (wanted), std::string::npos) << outcome.text;
            std::error_code ignored;
            // The temporary folder cleans up after itself, but this file lies outside it, and the
            // next case of the same number would find it. A failed removal is ignored.
            if (reader.fileName[0] == 0)
            {
                std::filesystem::remove (path, ignored);
            }
        }
}

TEST (OutsideFileReaders, TakeAWholeJsonFileAndRefuseTextAfterIt)
{
    // Each reader takes the valid text and refuses the same text with more after it.
    const struct
    {
        const char* name;
        const char* fileName;
        const char* valid;
        std::function<bool (const KorvelTest::TemporaryFolder&)> accepted;
    } cases[] = {
        { "settings", "Settings.json", "{ }",
          [] (const KorvelTest::TemporaryFolder& f)
          { return Korvel::PluginGlobalSettings (f.file ("Settings.json")).getLoadResult().wasOk(); } },
        { "payload key", "Settings.json", "{\"TracePayloadKey\" : \"0123456789abcdef\"}",
          [] (const KorvelTest::TemporaryFolder& f)
          {
              // Compared with the key written in the file, not merely with the default, so falling
              // back to the default counts as a refusal.
              return Korvel::KorvelProfilerAudioProcessor::readPayloadKey (f.file ("Settings.json"))
                     == String ("0123456789abcdef");
          } },
        { "ratings", "pack.kvps", "{\"Profile Ratings\" : [{\"profile\" : \"a\", \"rating\" : 3}]}",
          [] (const KorvelTest::TemporaryFolder& f)
          { return Korvel::ProfileRatingsStore::loadAll (f.folder()).count ("pack") == 1; } },
        { "user preset", "preset.kvup", "{\"Name\" : \"a\"}",
          [] (const KorvelTest::TemporaryFolder& f) { return ! programFileRefused (f.file ("preset.kvup")); } },
    };
    // Four readers with five endings make 20 files, and only the first ending, which adds nothing,
    // may be accepted. The others are stray closing brackets, a second JSON value, and a NUL byte
    // with and without text after it.
    for (const auto& c : cases)
        for (const std::string& after : { std::string(), std::string ("}}]]xyz"), std::string (" {}"),
                                          std::string ("\0garbage", 8), std::string ("\0", 1) })
        {
            SCOPED_TRACE (std::string (c.name) + " + \"" + after + "\"");
            KorvelTest::TemporaryFolder folder ("korvel-outside");
            folder.write (c.fileName, std::string (c.valid) + after);
            EXPECT_EQ (c.accepted (folder), after.empty());
        }
}

KORVEL_ONE_THREAD ("OutsideFileReaders.TakeTheirDearestHonestTextsUpToTheirByteCap");
KORVEL_SLOW ("OutsideFileReaders.TakeTheirDearestHonestTextsUpToTheirByteCap");
TEST (OutsideFileReaders, TakeTheirDearestHonestTextsUpToTheirByteCap)
{
    // The reader's own members, then the dearest honest text per byte up to exactly the
    // reader's cap: small objects and arrays for the small files; long texts (trace payloads,
    // names) for presets and bindings, whose trees are bounded well below what small
    // containers at their byte cap would cost.
    const std::string containers = "{\"a\":0},[0],[],{},";
    const std::string texts = "\"" + std::string (65536, 'A') + "\",";
    // Repeats item inside a last member until one more would not fit, then pads with spaces, which
    // JSON ignores. The final 3 bytes are kept for the closing text. With an item of 18 bytes the
    // padding is 1 to 18 spaces. The head must be shorter than the cap less 3, or the padding
    // length would wrap round.
    auto filled = [] (const std::string& head, int64_t cap, const std::string& item)
    {
        std::string text = head + "\"Filler\":[";
        while (static_cast<int64_t> (text.size() + item.size()) < cap - 3)
            text += item;
        text.append (static_cast<size_t> (cap - 3 - static_cast<int64_t> (text.size())), ' ');
        return text + "0]}";
    };
    std::string bindings = "{\"CC\":[";
    // Each entry is 29 bytes, so 10,000 of them with their commas take 299,999 bytes, a small part
    // of the 16 MiB file. They all bind the one parameter that the test's model has.
    for (int i = 0; i < 10000; ++i)
        bindings += (i > 0 ? "," : "") + std::string (R"({"20":"Gain","Min":0,"Max":1})");
    // The array is closed but the object stays open, because filled adds its own member after this
    // text.
    bindings += "],";
    const struct
    {
        const char* name;
        const char* fileName;
        int64_t cap;
        std::string head;
        // A reference to one of the two strings above, which saves copying them into each row;
        // they must outlive this table.
        const std::string& item;
        std::function<bool (const KorvelTest::TemporaryFolder&)> accepted;
    } cases[] = {
        // Every section present, so that the load has nothing to write back: rewritten, a
        // compact text at the cap would pass it, which the store refuses to write.
        { "settings", "Settings.json", Korvel::PluginGlobalSettings::maxFileBytes,
          "{\"Favorite Packs\":[],\"Preset Table Settings\":[],\"Preset Filter Component Settings\":[],"
          "\"Trace Table Settings\":[],\"Trace Filter Component Settings\":[],"
          "\"Loading Amp Trace Alert Bypass\":0,\"Tracer Close Alert Bypass\":0,",
          containers,
          [] (const KorvelTest::TemporaryFolder& f)
          { return Korvel::PluginGlobalSettings (f.file ("Settings.json")).getLoadResult().wasOk(); } },
        { "payload key", "Settings.json", 1 << 20, "{\"TracePayloadKey\" : \"0123456789abcdef\",", containers,
          [] (const KorvelTest::TemporaryFolder& f)
          {
              return Korvel::KorvelProfilerAudioProcessor::readPayloadKey (f.file ("Settings.json"))
                     == String ("0123456789abcdef");
          } },
        { "ratings", "pack.kvps", Korvel::ProfileRatingsStore::maxFileBytes,
          "{\"Profile Ratings\" : [{\"profile\" : \"a\", \"rating\" : 3}],", containers,
          [] (const KorvelTest::TemporaryFolder& f)
          { return Korvel::ProfileRatingsStore::loadAll (f.folder()).count ("pack") == 1; } },
        { "MIDI bindings", "GlobalMidiBindings.kvmb", int64_t (16) << 20, bindings, texts,
          [] (const KorvelTest::TemporaryFolder& f)
          {
              Tavrin::Program model ("Model", 1, "Test");
              model.addParameter (0, "Gain", Tavrin::ParameterRange(), "", false, 0.5f, 1);
              Tavrin::MidiLearnHandler handler (model, f.file ("elsewhere.kvmb"), "MIDI Bindings");
              return handler.loadBindings (f.file ("GlobalMidiBindings.kvmb")).wasOk();
          } },
        { "user preset", "preset.kvup", Tavrin::ProgramBankFiles::maxFileBytes, "{\"Name\" : \"a\",", texts,
          [] (const KorvelTest::TemporaryFolder& f) { return ! programFileRefused (f.file ("preset.kvup")); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KorvelTest::TemporaryFolder folder ("korvel-outside");
        const std::string text = filled (c.head, c.cap, c.item);
        // Exactly at the cap is the point of the test: a reader that refused the last permitted
        // byte would fail below, and a shorter text would not show it.
        ASSERT_EQ (static_cast<int64_t> (text.size()), c.cap);
        folder.write (c.fileName, text);
        EXPECT_TRUE (c.accepted (folder));
    }
}

// A file of any shape costs what its kind's honest contents need at most. Each hostile file is
// read in a child whose address space and time are bounded, so a reader that swells or stalls
// fails its case; there it must be refused, having held little.
KORVEL_SLOW ("OutsideFileReaders.RefuseFilesWhoseTreesPassTheirKindsBoundWithinTheirMemory");
TEST (OutsideFileReaders, RefuseFilesWhoseTreesPassTheirKindsBoundWithinTheirMemory)
{
    // What it measures is memory, which the sanitizers' shadow leaves unmeasurable; their
    // slower reading would only meet the time limit.
    if (KorvelTest::sanitized)
        GTEST_SKIP() << "memory bounds are measured without the sanitizers";
    // A valid object of the given head and one member of numbers or short texts, size bytes in
    // all: among the dearest trees per byte. They vary, so that they compress no better than a
    // preset does.
    auto pieces = [] (bool texts)
    {
        const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string chunk;
        uint32_t seed = 1;
        // Keeps the top eight bits, 0 to 255, since the low bits of such a generator repeat after
        // short cycles. The 64 letters divide 256 evenly, so each is equally likely. The fixed
        // seed gives the same file each time it is built.
        auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
        // 262,144 elements: 524,288 bytes of digits at 2 bytes each, or 1,310,720 bytes of texts
        // at 5 bytes each.
        for (int i = 0; i < (1 << 18); ++i)
            chunk += texts ? std::string ({ '"', letters[next() % 64], letters[next() % 64], '"', ',' })
                           : std::string ({ static_cast<char> ('0' + next() % 10), ',' });
        return chunk;
    };
    const std::string digits = pieces (false), texts = pieces (true);
    // Unlike the filler in the test above, it ends with part of a chunk, so that the file is full
    // of elements almost to its last byte and little of it is padding.
    auto filled = [] (const std::string& head, int64_t size, const std::string& chunk)
    {
        std::string text = head + "\"x\":[";
        text.reserve (static_cast<size_t> (size));
        while (static_cast<int64_t> (text.size() + chunk.size()) <= size - 3)
            text += chunk;
        // The part taken must end on a whole element or the JSON would break. With 13 bytes left
        // and elements of 5 bytes, two elements fill 10 and three spaces fill the rest.
        const size_t piece = chunk.find (',') + 1, left = static_cast<size_t> (size - 3) - text.size();
        text.append (chunk, 0, left / piece * piece);
        text.append (left % piece, ' ');
        return text + "0]}";
    };
    auto numbers = [&] (const std::string& head, int64_t size) { return filled (head, size, digits); };
    // Builds a valid bank with many tiny programs, to test the limit on their number and not on
    // the size of the file.
    auto shortPrograms = [] (int count)
    {
        std::string text = R"({"Name":"B","Programs":[)";
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? "," : "") + std::string (R"({"Name":"a","Parameters":[]})");
        return text + "]}";
    };
    auto loadBindings = [] (const Tavrin::File& file)
    {
        Tavrin::Program model ("Model", 1, "Test");
        model.addParameter (0, "Gain", Tavrin::ParameterRange(), "", false, 0.5f, 1);
        Tavrin::MidiLearnHandler handler (model, file.getParentDirectory().getChildFile ("elsewhere.kvmb"),
                                          "MIDI Bindings");
        const Tavrin::Result loaded = handler.loadBindings (file);
        // The message is checked as well, so that the failure has to be one the handler reports
        // itself.
        return loaded.failed() && loaded.getMessage().toStdString().find ("MIDI") != std::string::npos;
    };
    // Exported programs and trace payloads read their program text alike.
    auto programTextRefused = [] (const Tavrin::File& file)
    {
        String bytes, text;
        // The file must be read successfully and only then refused as program text. A failure in
        // readText gives false, so the case cannot pass for the wrong reason.
        return ProgramBankFiles::readText (file, bytes)
               && Korvel::ProgramFileCipher::read (reinterpret_cast<const unsigned char*> (bytes.toRawUTF8()),
                                                   bytes.getNumBytesAsUTF8(), Korvel::defaultPayloadKey, text)
                      .failed();
    };
    const struct
    {
        const char* name;
        // A function, not a finished string, so each large text is built only when its case runs
        // and is released once it has been written.
        std::function<std::string()> text;
        std::function<bool (const Tavrin::File&)> refused;
    } cases[] = {
        { "user preset of numbers up to the file cap",
          [&] { return numbers ("{\"Name\":\"a\",", ProgramBankFiles::maxFileBytes); }, programFileRefused },
        { "legacy bank of numbers up to the file cap",
          [&] { return numbers (R"({"Name":"B","Programs":[],)", ProgramBankFiles::maxFileBytes); }, bankFileRefused },
        { "legacy bank of one program past the count",
          [&] { return shortPrograms (ProgramBankFiles::maxBankPrograms + 1); }, bankFileRefused },
        { "MIDI bindings of numbers up to the file cap", [&] { return numbers ("{\"CC\":[],", int64_t (16) << 20); },
          loadBindings },
        { "program text of short texts up to its cap",
          [&] { return filled ("{", Korvel::maximumProgramTextBytes, texts); }, programTextRefused },
    };
    // In this style the child starts the test binary afresh and runs this test up to the statement
    // under test, instead of continuing from a fork of a process that may have other threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KorvelTest::TemporaryFolder folder ("korvel-outside");
        folder.write ("file", c.text());
        // Runs only inside the child that EXPECT_EXIT starts. Called directly, it would put the
        // limits on the test process itself and then end it.
        const auto load = [&]
        {
            // Set before the read, so that a reader asking for more than 384 MiB of address space
            // fails at the allocation instead of burdening the machine.
            KorvelTest::limitThisProcess (size_t (384) << 20, 60);
            const int64_t before = KorvelTest::peakResidentMegabytes();
            const bool refused = c.refused (folder.file ("file"));
            const int64_t held = KorvelTest::peakResidentMegabytes() - before;
            // Googletest captures the child's stderr and shows it when the expectation fails, so
            // these numbers tell a wrong acceptance from too much memory.
            std::fprintf (stderr, "refused %d, held %lld MB\n", refused ? 1 : 0, static_cast<long long> (held));
            // Leaves with 0 only if the file was refused and the peak grew by less than 256 MB;
            // the parent learns the outcome from this code alone. A child killed by a limit has no
            // exit code of 0 and fails too.
            KorvelTest::TemporaryFolder::exitChild (refused && (KorvelTest::sanitized || held < 256) ? 0 : 1);
        };
        EXPECT_EXIT (load(), ::testing::ExitedWithCode (0), "");
    }
}
