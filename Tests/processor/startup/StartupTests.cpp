/*
 * Exercises a whole processor from construction to destruction: the embedded program it starts
 * from, the states it saves and restores, its audio path, and the user folders it reads and
 * converts. The constructor reads those folders, so tests that write files there call
 * clearUserData() first, then put their files down, and build a processor last. ProcessorTest does
 * the clearing and building through its member order, and StateEditTest adds a save, edit and
 * restore round trip on top. Tests about shared tables or folders build their own processors
 * instead, because there the moment an instance is made or freed is what is being tested.
 */
#include "amps/tubes/TubeCurveTable.h"
#include "core/text/JSON.h"
#include "dsp/fft/FFTWRealTransform.h"
#include "framework/programs/Program.h"
#include "processor/DefaultProgram.h"
#include "processor/HostParameterTable.h"
#include "processor/KorvelProfilerAudioProcessor.h"

#include "framework/programs/ProgramBank.h"
#include "framework/properties/PluginProperties.h"
#include "library/KorvelProfilesManager.h"
#include "support/AudioThreadGuard.h"
#include "support/HostilePictures.h"
#include "support/MessagePump.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryUserData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>
#include <string>

namespace
{
using Korvel::KorvelProfilerAudioProcessor;
namespace fs = std::filesystem;

// Every instance here reads and writes its user folders inside a temporary tree.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new KorvelTest::TemporaryUserData);

// Goes through the path's text, since the framework's File and std::filesystem share no type. The
// folder helpers and the tests build on this.
fs::path pathOf (const Tavrin::File& f) { return fs::path (f.getFullPathName().toStdString()); }
fs::path banksFolder() { return pathOf (PluginProperties::getInstance().getBanksFolder()); }
fs::path presetsFolder() { return pathOf (PluginProperties::getUserPresetsFolder()); }

// Must run before a processor is built, since the constructor picks up what it finds on disk.
void clearUserData()
{
    // Removes the parent, not just the banks folder, so that neighbours such as "Banks (Legacy)"
    // go too. A folder that does not exist yet is no error for remove_all. The parent is made
    // again because tests write straight into it, while the banks folder itself stays absent.
    fs::remove_all (banksFolder().parent_path());
    fs::create_directories (banksFolder().parent_path());
}
using Tavrin::String;
using Tavrin::Variant;

Variant parsedDefaultProgram()
{
    // A parse failure is recorded here but does not stop the caller, which still gets `json` back.
    // That is why the caller asserts isObject() before reading on.
    Variant json;
    EXPECT_TRUE (Tavrin::JSON::parse (String (Korvel::defaultProgramText), json).wasOk());
    return json;
}

// JSON numbers may arrive as int or double, so both are accepted. The fallback of -1.0 lies
// outside 0 to 1, so a parameter value that is not a number fails the range check instead of
// passing as zero.
double number (const Variant& v) { return v.isInt() ? (double)v.getInt() : v.getDouble (-1.0); }

std::string text (const Variant& v) { return v.getString().toStdString(); }

// Name to value of the embedded program's parameter objects, in their order.
std::vector<std::pair<std::string, double>> embeddedParameters()
{
    std::vector<std::pair<std::string, double>> out;
    const auto json = parsedDefaultProgram();
    const auto* list = json.getProperty ("Parameters").getArray();
    // EXPECT and not ASSERT: gtest's fatal assertions return without a value, so they cannot be
    // used in a function that returns one. The loop condition repeats the null check for that
    // reason.
    EXPECT_NE (list, nullptr);
    for (int i = 0; list != nullptr && i < list->size(); ++i)
    {
        // Each entry is an object with a single property, whose name is the parameter's name, as
        // in { "Input Level": 0.5 }. A list of such objects keeps the order, which the test of the
        // first ten entries depends on.
        const auto* entry = (*list)[i].getObject();
        EXPECT_TRUE (entry != nullptr && entry->size() == 1);
        out.emplace_back ((*entry)[0].name.toStdString(), number ((*entry)[0].value));
    }
    return out;
}

TEST (DefaultProgram, IsTheCorePacksJubileePreset)
{
    const auto json = parsedDefaultProgram();
    ASSERT_TRUE (json.isObject());
    EXPECT_TRUE (json.getProperty ("Model").isNull());
    EXPECT_EQ (text (json.getProperty ("Name")), "01 Jubilee Maxon High Gain C414");
    const auto& attributes = json.getProperty ("Attributes");
    EXPECT_EQ (text (attributes.getProperty ("Bank")), "Korvel Pell Core");
    EXPECT_EQ (number (attributes.getProperty ("Version")), 1000.0);

    const auto parameters = embeddedParameters();
    ASSERT_EQ (parameters.size(), 160u);
    // Compared by position as well as by value, so a reordered list fails even if its contents are
    // right.
    const std::pair<const char*, double> first[] = {
        { "Input Level", 0.5 },   { "Noise Gate Threshold", 0.0 }, { "Stomps Status", 1.0 },   { "PreEq Status", 1.0 },
        { "Preamp Status", 1.0 }, { "Tonestack Status", 1.0 },     { "Poweramp Status", 1.0 }, { "Cab Status", 1.0 },
        { "PostEq Status", 0.0 }, { "Effects Status", 0.0 },
    };
    for (size_t i = 0; i < std::size (first); ++i)
    {
        EXPECT_EQ (parameters[i].first, first[i].first);
        EXPECT_EQ (parameters[i].second, first[i].second) << first[i].first;
    }
    const auto schema = Korvel::makeHostParameterSchema();
    int slots = 0;
    for (const auto& [name, value] : parameters)
    {
        EXPECT_TRUE (value >= 0.0 && value <= 1.0) << name;
        // Counts the entries that name a host parameter. With 160 entries and 145 matches, 15
        // entries belong to no host slot, which is allowed; a renamed slot would shift this count.
        slots += schema.findParameterIndex (String (name)) >= 0 ? 1 : 0;
    }
    EXPECT_EQ (slots, 145);

    const auto& metadata = json.getProperty ("Metadata");
    ASSERT_TRUE (metadata.isObject());
    EXPECT_EQ (metadata.getObject()->size(), 19);
    EXPECT_EQ (text (metadata.getProperty ("PreampModel")), "Wizard");
    EXPECT_EQ (text (metadata.getProperty ("Routing")), "Mono");
}

// Members are built in the order they are declared and destroyed in reverse. JUCE therefore has to
// come first, the clearing second and the processor last; the processor is then gone before JUCE
// shuts down.
class ProcessorTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    // The comma expression runs clearUserData() while the members are being initialised. SetUp()
    // would be too late, because the processor below has already read the folders by then. The
    // stored bool has no other use.
    bool cleared = (clearUserData(), true);
    KorvelProfilerAudioProcessor processor;

    float hostValue (int slot) { return processor.getHostParameter (slot)->getValue(); }
    // Takes the normalised value from 0 to 1, as a host would send it, and notifies the listeners.
    void setHostValue (int slot, float value) { processor.getHostParameter (slot)->setValueNotifyingHost (value); }
};

TEST_F (ProcessorTest, StartsFromTheEmbeddedProgram)
{
    EXPECT_EQ (processor.getMetadataValue ("ProfileName").getString().toStdString(), "01 Jubilee Maxon High Gain C414");
    EXPECT_EQ (processor.getMetadataValue ("ProfilePack").getString().toStdString(), "Korvel Pell Core");
    EXPECT_EQ (processor.getMetadataValue ("ProfileReference").getString().toStdString(),
               "S29ydmVsIFBlbGwgQ29yZQ==|MDEgSnViaWxlZSBNYXhvbiBIaWdoIEdhaW4gQzQxNA==");
    EXPECT_EQ (processor.getMetadataValue ("Routing").getString().toStdString(), "Mono");
    EXPECT_EQ (processor.getCurrentAmpType().toStdString(), "KorvelAmp");

    // The named slots take the embedded values as host defaults; the others keep the table's.
    const auto parameters = embeddedParameters();
    // Turned into a map to look slots up by name; the embedded order does not matter here.
    const std::map<std::string, double> named (parameters.begin(), parameters.end());
    const auto& table = Korvel::hostParameterTable();
    for (int i = 0; i < Korvel::numHostParameters; ++i)
    {
        // The embedded value wins where there is one: "Noise Gate Threshold" expects 0.0 whatever
        // the table says. A slot the program does not name expects the table's default. Default
        // and current value are both checked, since a host resets a control to the default.
        const auto it = named.find (table[(size_t)i].name);
        const float expected = it != named.end() ? (float)it->second : table[(size_t)i].defaultValue;
        EXPECT_FLOAT_EQ (processor.getHostParameter (i)->getDefaultValue(), expected) << table[(size_t)i].name;
        EXPECT_FLOAT_EQ (hostValue (i), expected) << table[(size_t)i].name;
    }

    // This is 0.93 rounded to float and widened to double again, so the exact comparison needs the
    // long form; 0.93 written as a double would not be equal.
    EXPECT_EQ (processor.getSessionMetadataValue ("GUIScalingFactor").getDouble(), 0.9300000071525574);
    EXPECT_EQ (processor.getSessionMetadataValue ("GUITheme").getString().toStdString(), "Dark");
    EXPECT_EQ (processor.getSessionMetadataValue ("TunerFrequency").getDouble(), 440.0);
}

// Pack pictures are the window's: a processor is built without decoding one, even when the core
// pack's picture would take minutes. In a child of its own (a fresh pack library), killed if it hangs.
TEST (ProcessorStartup, DecodesNoPackPicture)
{
    // This style runs the test binary anew for the child instead of only forking, so the child
    // starts without a pack library that an earlier test may have loaded.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto construct = []
    {
        ::alarm (120);
        // The three files share one stem and so make up one pack. They have to be on disk before
        // the processor is built, or the library would have nothing to list.
        const fs::path traces = pathOf (PluginProperties::getTracesFolder());
        fs::create_directories (traces);
        std::ofstream (traces / "Korvel Pell Core.kvt") << "{}";
        std::ofstream (traces / "Korvel Pell Core.kvi") << "Korvel Pell;;artist";
        // A picture with 20000 repeats of its first scan: small work to list, but very long to
        // decode. Decoding it during construction would run into the alarm.
        std::ofstream (traces / "Korvel Pell Core.kvp", std::ios::binary)
            << KorvelTest::withFirstScanRepeated (KorvelTest::progressiveJpeg (8192, 4096, 3, false), 20000, 16);
        KorvelProfilerAudioProcessor processor;
        auto& library = processor.getProfilesManager();
        // The count comes first: a library that found no pack has decoded nothing either, and must
        // not pass for that reason. It also keeps getReference (0) from being called on an empty
        // list.
        const bool untouched =
            library.getNumPacks() == 1
            && library.getReference (0).pictureState.load() == Korvel::KorvelProfilesManager::pictureNotRead;
        KorvelTest::TemporaryFolder::exitChild (untouched ? 0 : 1);
    };
    // An alarm ends the child by a signal and not by an exit code, so a hang fails this check just
    // as exit code 1 does. The empty pattern accepts whatever the child prints.
    EXPECT_EXIT (construct(), ::testing::ExitedWithCode (0), "");
}

TEST_F (ProcessorTest, StateRestoresTheValues)
{
    setHostValue (KorvelProfilerAudioProcessor::outputLevelSlot, 0.75f);
    setHostValue (96, 1.0f);
    EXPECT_TRUE (processor.setSessionMetadataValue ("GUITheme", Variant ("Light")).wasOk());
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // Built while the first one still lives, so it starts from the embedded program and gets the
    // changed values through the state alone.
    KorvelProfilerAudioProcessor other;
    other.setStateInformation (state.getData(), (int)state.getSize());
    for (int i = 0; i < Korvel::numHostParameters; ++i)
        EXPECT_FLOAT_EQ (other.getHostParameter (i)->getValue(), hostValue (i)) << i;
    // The loop above only shows that the two instances agree. This pins the value itself, so a
    // change that never took hold in the first place is noticed.
    EXPECT_FLOAT_EQ (other.getHostParameter (KorvelProfilerAudioProcessor::outputLevelSlot)->getValue(), 0.75f);
    EXPECT_EQ (other.getSessionMetadataValue ("GUITheme").getString().toStdString(), "Light");

    // Damaged state loses nothing.
    const char junk[] = "not a state";
    // sizeof counts the terminating zero as well, so 12 bytes are handed over. The text is not
    // JSON, and the level restored before it has to survive.
    other.setStateInformation (junk, (int)sizeof (junk));
    EXPECT_FLOAT_EQ (other.getHostParameter (KorvelProfilerAudioProcessor::outputLevelSlot)->getValue(), 0.75f);
}

// The processor's own saved state as JSON, changed by `edit`, and restored.
class StateEditTest : public ProcessorTest
{
protected:
    // Returns the state's full length as bytes, so two results can be compared with == to find a
    // change in anything that is saved.
    std::string savedText()
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return std::string (static_cast<const char*> (state.getData()), state.getSize());
    }

    // Saves, edits and restores on the same processor, so a value the edit leaves alone comes back
    // as it was. The Result is passed on, because some tests expect a refusal.
    Tavrin::Result restoreEdited (const std::function<void (Variant&)>& edit)
    {
        Variant json;
        EXPECT_TRUE (Tavrin::JSON::parse (String (savedText().c_str()), json).wasOk());
        edit (json);
        const std::string text = Tavrin::JSON::toString (json).toStdString();
        // The added 1 includes the terminating zero that c_str() guarantees in the size.
        return processor.restoreState (text.c_str(), (int)text.size() + 1);
    }

    // Takes the section out, changes it and puts it back, so the edit reaches `json` even if
    // getProperty() handed out a copy.
    static void setSession (Variant& json, const char* key, const Variant& value)
    {
        Variant session = json.getProperty ("Session Metadata");
        session.setProperty (key, value);
        json.setProperty ("Session Metadata", session);
    }
};

TEST_F (StateEditTest, ARefusedStateLeavesEverySessionValueAsItWas)
{
    // Moves one parameter off its starting value, so that falling back to the embedded program
    // would show up as a difference too.
    setHostValue (KorvelProfilerAudioProcessor::outputLevelSlot, 0.6f);
    const auto before = savedText();
    const auto gain = processor.getInputGain();
    // Each refused for its program; every session value in it differs from the current one.
    const std::function<void (Variant&)> refusals[] = {
        [] (Variant& json) { json.setProperty ("Name", Variant (5)); },
        [] (Variant& json) { json.setProperty ("Parameters", Variant (5)); },
        [] (Variant& json) { json.setProperty ("Metadata", Variant ("none")); },
        [] (Variant& json) { json.setProperty ("Model", Variant ("Another Plug-in")); },
    };
    for (size_t i = 0; i < std::size (refusals); ++i)
    {
        // Each state carries one bad program field together with five good session values. Were
        // the session applied before the program is checked, those values would remain after the
        // refusal. The rounds can share one processor because a refused state must leave nothing
        // behind for the next.
        const auto r = restoreEdited (
            [&] (Variant& json)
            {
                refusals[i](json);
                setSession (json, "InputLevel", Variant (0.9));
                setSession (json, "GUITheme", Variant ("Light"));
                setSession (json, "TunerFrequency", Variant (415.0));
                setSession (json, "SectionLockEq", Variant (true));
                setSession (json, "MiniTunerStatus", Variant (true));
            });
        EXPECT_TRUE (r.failed()) << i;
        EXPECT_EQ (savedText(), before) << i;
        // Checked apart from the text because the gain is worked out from the level: it could have
        // moved even though the saved level did not.
        EXPECT_EQ (processor.getInputGain(), gain) << i;
    }
}

TEST_F (StateEditTest, NumericSessionValuesAreKeptWithinTheirRanges)
{
    struct Case
    {
        const char* key;
        Variant given;
        double stored;
    };
    // Values out of range are pulled to the nearest end and the restore still succeeds: 1.0e30
    // becomes 1.0 and -3 becomes 0.0 for "InputLevel", and 1.0e9 becomes 600.0 for
    // "TunerFrequency". The -3 is an int on purpose, so integers take the same path. Values within
    // range come back unchanged.
    const Case cases[] = {
        { "InputLevel", Variant (1.0e30), 1.0 },      { "InputLevel", Variant (-3), 0.0 },
        { "InputLevel", Variant (0.75), 0.75 },       { "TunerFrequency", Variant (1.0e9), 600.0 },
        { "TunerFrequency", Variant (432.0), 432.0 }, { "TunerSensitivity", Variant (-1.0), 0.0 },
    };
    for (const auto& c : cases)
    {
        // From the defaults each time.
        ASSERT_TRUE (processor.setSessionMetadataValue ("InputLevel", Variant (0.5)).wasOk());
        ASSERT_TRUE (processor.setSessionMetadataValue ("TunerFrequency", Variant (440.0)).wasOk());
        ASSERT_TRUE (processor.setSessionMetadataValue ("TunerSensitivity", Variant (0.5)).wasOk());
        const auto r = restoreEdited ([&] (Variant& json) { setSession (json, c.key, c.given); });
        EXPECT_TRUE (r.wasOk()) << c.key << " " << r.getMessage().toStdString();
        EXPECT_EQ (number (processor.getSessionMetadataValue (c.key)), c.stored) << c.key;
    }
    // The gain follows the stored level: +24 dB at the top, not 1e30.
    ASSERT_TRUE (restoreEdited ([] (Variant& json) { setSession (json, "InputLevel", Variant (1.0e30)); }).wasOk());
    // 10 to the power of 24/20 is about 15.85, so the expected gain is about 31.7.
    EXPECT_NEAR (processor.getInputGain(), 2.0f * std::pow (10.0f, 24.0f / 20.0f), 1.0e-3f);
    // Not a number is refused, keeping the level.
    EXPECT_TRUE (
        processor.setSessionMetadataValue ("InputLevel", Variant (std::numeric_limits<double>::quiet_NaN())).failed());
    // Still the 1.0 from the restore above. NaN compares false with both ends of a range, so it
    // needs a refusal of its own rather than the clamping the other values get.
    EXPECT_EQ (number (processor.getSessionMetadataValue ("InputLevel")), 1.0);
    EXPECT_NEAR (processor.getInputGain(), 2.0f * std::pow (10.0f, 24.0f / 20.0f), 1.0e-3f);
}

TEST_F (StateEditTest, StatesOfOursWithoutAModelStillRestore)
{
    // Saved before the programs carried the plug-in's name.
    setHostValue (KorvelProfilerAudioProcessor::outputLevelSlot, 0.3f);
    const auto r = restoreEdited (
        [] (Variant& json)
        {
            // Shows that a state saved now does carry the name, so that blanking it below really
            // changes something. An empty name is let through, while the refusal test above shows
            // that a different one is not.
            EXPECT_EQ (text (json.getProperty ("Model")), "Zelv Korvel Pell");
            json.setProperty ("Model", Variant (""));
        });
    EXPECT_TRUE (r.wasOk()) << r.getMessage().toStdString();
    EXPECT_EQ (processor.getProgramBankAggregator().getCurrentProgram()->getName().toStdString(), "Default");
    EXPECT_FLOAT_EQ (hostValue (KorvelProfilerAudioProcessor::outputLevelSlot), 0.3f);
}

TEST_F (ProcessorTest, TracesTravelInTheProgramAsPayloads)
{
    Tavrin::Program trace ("My Trace", 2, "WaveNet");
    trace.addMetadata ("TraceArtist", Variant ("Someone"));
    for (const char* key : { "TracerAmpTrace", "TracerStomp1Trace", "TracerStomp2Trace", "TracerStomp3Trace" })
    {
        // Read before this key's own export, so it also shows that the exports of earlier rounds
        // did not spill over: "TracerStomp1Trace" is still empty after "TracerAmpTrace" has been
        // filled.
        EXPECT_TRUE (processor.decodeTracePayload (key).isNull()) << key;
        processor.exportProgramFile (trace, key);
        const String payload = processor.getMetadataValue (key).getString();
        // The name must not be readable in the stored text; it only comes back through
        // decodeTracePayload().
        EXPECT_EQ (payload.toStdString().find ("My Trace"), std::string::npos) << key;
        const auto program = processor.decodeTracePayload (key);
        ASSERT_TRUE (program.isObject()) << key;
        EXPECT_EQ (program.getProperty ("Name").getString().toStdString(), "My Trace");
        EXPECT_EQ (program.getProperty ("Model").getString().toStdString(), "WaveNet");
    }
    // Under another key the same payload is unreadable.
    processor.setPayloadKey ("another key, 16b");
    EXPECT_TRUE (processor.decodeTracePayload ("TracerAmpTrace").isNull());
}

// The constructor leaves the amp's priming to the first preparation, which runs it at every
// rate, the one the chain starts at (44.1 kHz) too.
TEST (ProcessorAmp, PrimesWhenPreparedNotWhenConstructed)
{
    juce::ScopedJuceInitialiser_GUI juce;
    clearUserData();
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // A new processor for each rate, because priming is due only until the first preparation;
        // a reused one would have nothing left to show at the second rate.
        KorvelProfilerAudioProcessor processor;
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE (processor.tracer.getCore (c).isPrimingDue()) << "core " << c;
        processor.setPlayConfigDetails (2, 2, rate, 256);
        processor.prepareToPlay (rate, 256);
        for (int c = 0; c < 2; ++c)
        {
            auto& core = processor.tracer.getCore (c);
            EXPECT_FALSE (core.isPrimingDue()) << rate << " Hz, core " << c;
            // A tenth of a second, rounded up to a whole sample. It is reckoned from the core's
            // own rate and not from `rate`, which the host set.
            EXPECT_EQ (core.getPrimingLength(), static_cast<int> (std::ceil (core.getSampleRate() * 0.1f)))
                << rate << " Hz";
        }
        // Primed once prepared: a restored state settles the amp at once again.
        processor.tracer.resetToRest();
        EXPECT_FALSE (processor.tracer.getCore (0).isPrimingDue()) << rate << " Hz";
        processor.releaseResources();
    }
}

// The tables and the pack library the instances share go with the last of them, made and freed on
// different threads, and the next instance builds them again: it sounds as the first did, to the
// bit, and lists the same packs.
TEST (ProcessorStartup, TheLastInstanceTakesTheSharedTablesWithIt)
{
    juce::ScopedJuceInitialiser_GUI juce;
    clearUserData();
    // The curve tables must start from none, so an instance left over from an earlier test would
    // stop this one here. The FFT plans may already be in use elsewhere, so their counts are only
    // compared with where they began.
    ASSERT_EQ (Tavrin::TubeCurves::heldCount(), 0);
    const int plansAtStart = Tavrin::FFTWRealTransform<float>::sharedPlanSizes();
    const int doublePlansAtStart = Tavrin::FFTWRealTransform<double>::sharedPlanSizes();
    // Prepares, plays eight blocks and releases, so that each call starts alike. The sine's phase
    // runs on across the blocks. The result holds 8 x 2 x 256 = 4096 samples, block by block with
    // channel 0 before channel 1, and is compared exactly, without a tolerance.
    auto render = [] (KorvelProfilerAudioProcessor& processor)
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 256);
        std::vector<float> out;
        for (int block = 0; block < 8; ++block)
        {
            for (int i = 0; i < 256; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.2f * std::sin (0.03f * (float)(i + 256 * block)));
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 256);
        }
        processor.releaseResources();
        return out;
    };

    // As a host may: on a thread of its own while the message thread goes on delivering.
    auto onAnotherThread = [] (const std::function<void()>& work)
    {
        // Atomic because the worker writes it while the pumping thread polls it.
        std::atomic<bool> done { false };
        std::thread thread (
            [&]
            {
                work();
                done = true;
            });
        // The calling thread keeps delivering messages, so work that waits for the message thread
        // can finish; joining straight away could leave both waiting for each other. The join
        // after it is still needed, as `done` is set just before the thread ends.
        Korvel::Testing::pumpMessagesUntil ([&] { return done.load(); }, 120000);
        thread.join();
    };
    // The pack library's records, as a page lists them.
    auto packsOf = [] (KorvelProfilerAudioProcessor& processor)
    {
        auto& library = processor.getProfilesManager();
        // Copies the names, so the list outlives the library it came from and can be compared with
        // that of a later one.
        std::vector<std::string> packs;
        for (int i = 0; i < library.getNumPacks(); ++i)
            packs.push_back (library.getReference (i).name.toStdString());
        return packs;
    };
    // Written before the first instance, whose library is to list this pack.
    const fs::path traces = pathOf (PluginProperties::getTracesFolder());
    fs::create_directories (traces);
    std::ofstream (traces / "Shared Pack.kvt") << "{}";
    std::ofstream (traces / "Shared Pack.kvi") << "Shared Pack;;artist";
    std::ofstream (traces / "Shared Pack.kvp") << "";
    ASSERT_FALSE (Korvel::KorvelProfilesManager::isShared());
    auto first = std::make_unique<KorvelProfilerAudioProcessor>();
    std::unique_ptr<KorvelProfilerAudioProcessor> second;
    const auto packs = packsOf (*first);
    onAnotherThread (
        [&]
        {
            // Made on the other thread and later freed on this one, while `first` goes the
            // opposite way. Reading the packs there also makes that thread use the shared library.
            second = std::make_unique<KorvelProfilerAudioProcessor>();
            (void)packsOf (*second);
        });
    EXPECT_EQ (&second->getProfilesManager(), &first->getProfilesManager());
    // Taken with both instances alive. It must stay the same when one of them goes, and be reached
    // again by the instance built at the end.
    const int held = Tavrin::TubeCurves::heldCount();
    EXPECT_GT (held, 0);
    const auto heard = render (*first);
    onAnotherThread ([&] { first.reset(); });
    EXPECT_EQ (Tavrin::TubeCurves::heldCount(), held) << "the second instance still plays";
    EXPECT_TRUE (Korvel::KorvelProfilesManager::isShared());
    // The second instance must play the very samples the first did, after the thread that freed
    // the first has finished. Tables freed too early or changed in use would show here.
    EXPECT_EQ (render (*second), heard);
    // The last user goes, so the counts below must return to where they started.
    second.reset();
    EXPECT_EQ (Tavrin::TubeCurves::heldCount(), 0);
    EXPECT_EQ (Tavrin::FFTWRealTransform<float>::sharedPlanSizes(), plansAtStart);
    EXPECT_EQ (Tavrin::FFTWRealTransform<double>::sharedPlanSizes(), doublePlansAtStart);
    EXPECT_FALSE (Korvel::KorvelProfilesManager::isShared());

    KorvelProfilerAudioProcessor again;
    EXPECT_EQ (Tavrin::TubeCurves::heldCount(), held);
    EXPECT_EQ (render (again), heard);
    EXPECT_EQ (packsOf (again), packs);
    // Two empty lists would also be equal, so the comparison above counts only if there was a pack
    // to list.
    EXPECT_FALSE (packs.empty());
}

TEST_F (ProcessorTest, TheOutputLevelScalesTheWholePath)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;

    // The same input from rest at two levels: the outputs differ by the level alone.
    auto render = [&] (float level)
    {
        // The level is set before reset(), so both runs begin from rest with their level already
        // in place, and nothing rung on from the first run reaches the second.
        setHostValue (KorvelProfilerAudioProcessor::outputLevelSlot, level);
        processor.reset();
        juce::AudioBuffer<float> buffer (2, 256);
        for (int block = 0; block < 8; ++block)
        {
            for (int i = 0; i < 256; ++i)
            {
                buffer.setSample (0, i, 0.1f * std::sin (0.05f * (float)(i + 256 * block)));
                // Channel 1 gets a much louder constant than channel 0's sine. The input peak
                // checked at the end is 0.1 and not 0.9, so it follows channel 0.
                buffer.setSample (1, i, 0.9f);
            }
            processor.processBlock (buffer, midi);
        }
        // Returns the last of the eight blocks, after the path has had seven blocks to settle.
        return buffer;
    };
    const auto unity = render (0.5f);
    const auto lower = render (0.25f);
    // Silence would satisfy the scaling check at any level, so there has to be a signal first.
    EXPECT_GT (unity.getMagnitude (0, 0, 256), 1e-3f);
    // 0.5 stands for 0 dB here and 0.25 for -12 dB, which is a factor of about 0.251. Steps of 17
    // samples give 16 comparisons per channel.
    const float g = std::pow (10.0f, -12.0f / 20.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; i += 17)
            EXPECT_NEAR (lower.getSample (ch, i), g * unity.getSample (ch, i), 1e-4f) << "channel " << ch;
    EXPECT_NEAR (processor.getInputPeak(), 0.1f, 1e-4f);
    processor.releaseResources();
}

TEST_F (ProcessorTest, ABlockThatIsNotFiniteGoesSilent)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    int blocks = 0;
    for (const float value : bad)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, 0.5f);
        // One bad sample in each channel, at different places, among 0.5s that are fine.
        buffer.setSample (1, 33, value);
        buffer.setSample (0, 10, value);
        processor.processBlock (buffer, midi);
        // The count goes up by one for the block, not by one for each bad sample or channel.
        EXPECT_EQ (processor.getNumNonFiniteBlocks(), ++blocks);
        // The whole block has to be zero, including the samples that come before the bad ones.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << value << " channel " << ch << " sample " << i;

        // The next block plays again.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, 0.5f);
        // No reset or new preparation in between: the processor has to recover by itself, with no
        // bad value left in its filters or delays. The good block must not raise the count.
        processor.processBlock (buffer, midi);
        EXPECT_GT (buffer.getMagnitude (1, 0, 64), 0.1f);
        EXPECT_EQ (processor.getNumNonFiniteBlocks(), blocks);
    }
}

TEST_F (ProcessorTest, TheAudioThreadNeitherAllocatesNorLocks)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 128);
    processor.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 64), 3);
    // One block before the guard exists, so that work done once on the first block is not counted.
    // The controller message is there to take the MIDI path through the guarded blocks too.
    processor.processBlock (buffer, midi);

    KorvelTest::AudioThreadGuard guard;
    for (int block = 0; block < 50; ++block)
    {
        // Block 25 carries a NaN in sample 5, so the path that silences a block is held to the
        // same rule as normal playing.
        for (int i = 0; i < 128; ++i)
            buffer.setSample (0, i, block == 25 && i == 5 ? NAN : 0.01f * (float)(i % 7));
        // Steps the level through 0, 0.25, 0.5, 0.75 and 1, so the parameter changes from block to
        // block. setValue() is used because setValueNotifyingHost() would also run the listeners,
        // whose work is not what is measured.
        processor.getHostParameter (KorvelProfilerAudioProcessor::outputLevelSlot)
            ->setValue ((float)(block % 5) / 4.0f);
        processor.processBlock (buffer, midi);
    }
    EXPECT_EQ (guard.allocations(), 0);
    // Locks can be counted only where the guard supports it; elsewhere the allocations alone are
    // checked.
    if (KorvelTest::AudioThreadGuard::countsLocks())
    {
        EXPECT_EQ (guard.locks(), 0);
    }
}
// Writes an old-style bank with one program, using the framework's own toJSON(), so the format is
// the one the processor reads.
void writeLegacyBank (const fs::path& file, const char* bankName, const char* programName, float outputLevel)
{
    const auto schema = Korvel::makeHostParameterSchema();
    Tavrin::ProgramBank bank (bankName, schema, &PluginProperties::getInstance());
    Tavrin::Program program (programName, schema);
    program.setParameterValue (KorvelProfilerAudioProcessor::outputLevelSlot, outputLevel);
    bank.addProgram (program, true);
    Variant json = Variant::newObject();
    bank.toJSON (json);
    // Needed for the second bank as well, because the first conversion moves the banks folder
    // away.
    fs::create_directories (file.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // processor looks for it.
    std::ofstream (file) << Tavrin::JSON::toString (json).toStdString();
}

TEST (UserData, OldBanksBecomeUserPresetsAndMoveAside)
{
    juce::ScopedJuceInitialiser_GUI juce;
    clearUserData();
    writeLegacyBank (banksFolder() / "rock.bank", "Rock", "Crunch", 0.8f);
    ::testing::internal::CaptureStdout();
    {
        // Construction alone does the conversion. The index checks are ASSERTs because a negative
        // index must not reach getBank() or getProgram().
        KorvelProfilerAudioProcessor processor;
        const auto& banks = processor.getProgramBankAggregator();
        ASSERT_GE (banks.findBankIndex ("Rock"), 0);
        const auto& bank = banks.getBank (banks.findBankIndex ("Rock"));
        ASSERT_GE (bank.findProgramIndex ("Crunch"), 0);
        EXPECT_FLOAT_EQ (bank.getProgram (bank.findProgramIndex ("Crunch"))
                             .getParameter (KorvelProfilerAudioProcessor::outputLevelSlot)
                             .value,
                         0.8f);
        // The fresh state stays the embedded program.
        EXPECT_EQ (processor.getMetadataValue ("ProfileName").getString().toStdString(),
                   "01 Jubilee Maxon High Gain C414");
    }
    // The folder is named after the bank and the file after the program: "Rock", not the "rock" of
    // the old file's name.
    EXPECT_TRUE (fs::exists (presetsFolder() / "Rock" / "Crunch.kvup"));
    EXPECT_FALSE (fs::exists (banksFolder()));
    const auto legacy = banksFolder().parent_path() / "Banks (Legacy)";
    EXPECT_TRUE (fs::exists (legacy / "rock.bank"));

    // A second old folder takes the next free name and leaves the first alone.
    writeLegacyBank (banksFolder() / "jazz.bank", "Jazz", "Clean", 0.3f);
    {
        // Built only for what its constructor does. The banks folder exists again, so the
        // conversion runs a second time, and "Banks (Legacy)" is already taken.
        KorvelProfilerAudioProcessor processor;
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE (fs::exists (legacy / "rock.bank"));
    EXPECT_TRUE (fs::exists (legacy.parent_path() / "Banks (Legacy)(2)" / "jazz.bank"));
    EXPECT_TRUE (fs::exists (presetsFolder() / "Jazz" / "Clean.kvup"));
    // The presets from the first conversion stay beside the new ones.
    EXPECT_TRUE (fs::exists (presetsFolder() / "Rock" / "Crunch.kvup"));
}

TEST (UserData, ABanksPathThatIsAFileIsLeftAlone)
{
    juce::ScopedJuceInitialiser_GUI juce;
    clearUserData();
    // clearUserData() leaves this path free, so a plain file can take the folder's place.
    std::ofstream (banksFolder()) << "not a folder";
    {
        KorvelProfilerAudioProcessor processor;
        // The processor must start as usual, with its "Default" bank, although there is no folder
        // to read.
        EXPECT_GE (processor.getProgramBankAggregator().findBankIndex ("Default"), 0);
    }
    // Neither converted nor moved: the file stays in place and no legacy folder appears.
    EXPECT_TRUE (fs::is_regular_file (banksFolder()));
    EXPECT_FALSE (fs::exists (banksFolder().parent_path() / "Banks (Legacy)"));
}

TEST (UserData, ABrokenBindingsFileLeavesTheGlobalBindingsEmpty)
{
    juce::ScopedJuceInitialiser_GUI juce;
    clearUserData();
    // JSON that breaks off after the opening brace, so parsing it has to fail.
    std::ofstream (pathOf (PluginProperties::getGlobalMidiBindingsFile())) << "{ broken";
    KorvelProfilerAudioProcessor processor;
    // Construction must get past the bad file: the MIDI learn handler exists and the banks are
    // loaded as usual.
    EXPECT_NE (processor.getMidiLearnHandler(), nullptr);
    EXPECT_GE (processor.getProgramBankAggregator().findBankIndex ("Default"), 0);
}
} // namespace
