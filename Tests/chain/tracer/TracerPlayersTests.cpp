/*
 * Exercises the chain with trace models and cabinets: parameter slots and metadata properties go
 * in at the tracer, and the tests read what arrives at the players, cores and cabinet stages. The
 * choice of amp and trace type decides which of them run, so tests set those properties before the
 * slots whose effect they check. Input that cannot be used is refused with the earlier value left
 * in place, or replaced by a default, depending on the property. The last two tests process audio,
 * one for channel separation, one with a setting thread beside the audio thread.
 */
#include "chain/KorvelTracer.h"

#include "chain/tracer/TraceModels.h"
#include "support/HostileFiles.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TemporaryFolder.h"
#include "support/WavWriter.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

using namespace Tavrin;
namespace Signals = KorvelTest::Signals;

namespace
{

constexpr int amp = ChainPlayers::ampPlayer;

Variant text (const std::string& s) { return Variant (String (s)); }

struct PlayersFixture : ::testing::Test
{
    KorvelTracer tracer;
    static constexpr int block = 128;

    void SetUp() override
    {
        tracer.setSampleRate (48000.0f);
        tracer.setMaximumBlockSize (block);
    }

    float playerValue (int player, int index) { return tracer.getPlayer (player).getParameterValue (index); }
    String playerText (int player, const char* key)
    {
        return tracer.getPlayer (player).getMetadataValue (key).getString();
    }
    // Two properties are needed: the amp type switches over to the amp player, and the trace type
    // says what the trace contains, which also decides on the cabinets. An ASSERT failing here
    // ends this helper, not the test.
    void selectNeuralAmp (const char* traceType)
    {
        ASSERT_TRUE (tracer.setMetadataValue ("PlayerAmpType", text ("PlayerAmpTypeNeuralTracer")).wasOk());
        ASSERT_TRUE (tracer.setMetadataValue ("NeuralTracerAmpTraceType", text (traceType)).wasOk());
    }
};

} // namespace

TEST_F (PlayersFixture, SlotsReachThePlayersAndTheAmpSwitch)
{
    // Modelled amp: the amp player stays off whatever "AmpStatus" says.
    EXPECT_EQ (playerValue (amp, 0), 0.0f);
    EXPECT_EQ (tracer.getCore (0).getParameterValue (KorvelCore::AmplifierStatusIndex), 1.0f);
    selectNeuralAmp ("AmpCab");
    EXPECT_EQ (playerValue (amp, 0), 1.0f);
    // Just one amp is on at a time: selecting the neural one hands the status to the player and
    // turns the core's amplifier off.
    EXPECT_EQ (tracer.getCore (1).getParameterValue (KorvelCore::AmplifierStatusIndex), 0.0f);
    tracer.setParameterValue (101, 0.0f);
    EXPECT_EQ (playerValue (amp, 0), 0.0f);

    // The preamp and power amp knobs drive both amps.
    const struct
    {
        // One slot, two destinations with unlike numbering: slot 93 is parameter 56 of the core
        // but parameter 2 of the player.
        int slot, core, player;
    } knobs[] = { { 89, 52, 1 }, { 93, 56, 2 }, { 90, 53, 3 }, { 91, 54, 4 },
                  { 92, 55, 5 }, { 95, 58, 6 }, { 96, 59, 7 }, { 99, 62, 8 } };
    for (const auto& k : knobs)
    {
        tracer.setParameterValue (k.slot, 0.75f);
        EXPECT_EQ (tracer.getCore (0).getParameterValue (k.core), 0.75f) << k.slot;
        EXPECT_EQ (playerValue (amp, k.player), 0.75f) << k.slot;
    }
    tracer.setParameterValue (97, 0.2f); // bias: the modelled amp only
    // Still the 0.75 that slot 95 set above; 0.2 would mean that bias had reached the player.
    EXPECT_EQ (playerValue (amp, 6), 0.75f);

    // Stomp player 2: Status, Gain, Volume, then Tone1 to Tone3 on treble, bass, middle.
    const float values[] = { 1.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.6f };
    for (int i = 0; i < 6; ++i)
        tracer.setParameterValue (32 + i, values[i]);
    // The tone slots do not follow the player's order: the fourth value, from slot 35, lands in
    // player parameter 5, the next two in 3 and 4. Six different values make any swap visible.
    const int targets[] = { 0, 1, 2, 5, 3, 4 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (playerValue (1, targets[i]), values[i]) << i;
    // The first stomp player keeps its default, so the slots did not spill over to their
    // neighbour.
    EXPECT_EQ (playerValue (0, 1), 0.5f);

    tracer.setParameterValue (141, 0.4f);
    // One threshold slot serves every player, stomps and amp alike.
    for (int p = 0; p < ChainPlayers::numPlayers; ++p)
        EXPECT_EQ (playerValue (p, 16), 0.4f) << p;

    tracer.setParameterValue (1, 0.0f);
    for (int p = 0; p < ChainPlayers::numStompPlayers; ++p)
        EXPECT_EQ (tracer.getPlayer (p).getProcessingState(), ProcessingMode::Bypass) << p;
    EXPECT_EQ (tracer.getPlayer (amp).getProcessingState(), ProcessingMode::Active);
}

TEST_F (PlayersFixture, TraceDataLoadsOrIsRefusedWithTheOldModelKept)
{
    // Seeded weights make the text repeatable, and it is kept here to compare with what the tracer
    // returns later.
    const std::string model = ChainFixtures::standardModelText (1);
    ASSERT_TRUE (tracer.setMetadataValue ("NeuralTracerAmpNamModelData", text (model)).wasOk());
    ASSERT_TRUE (tracer.setMetadataValue ("NeuralTracerStomp2NamModelData", text (model)).wasOk());
    EXPECT_TRUE (tracer.getPlayers().hasModel (amp));
    EXPECT_TRUE (tracer.getPlayers().hasModel (1));
    EXPECT_FALSE (tracer.getPlayers().hasModel (0));

    // Broken JSON: the closing brace is missing and the architecture is not a string. The call has
    // to fail without replacing the property or the model.
    const Result bad = tracer.setMetadataValue ("NeuralTracerAmpNamModelData", text ("{\"architecture\": 3"));
    EXPECT_TRUE (bad.failed());
    EXPECT_TRUE (bad.getMessage().startsWith ("The trace's model cannot be loaded")) << bad.getMessage().toRawUTF8();
    EXPECT_EQ (tracer.getMetadataValue ("NeuralTracerAmpNamModelData").getString(), String (model));
    EXPECT_TRUE (tracer.getPlayers().hasModel (amp));
    // The same text in a program applied without the checks: the player keeps its model.
    Program program (tracer.getWorkingProgram());
    // The program starts from the working program, so just this one property differs.
    program.setMetadataValue ("NeuralTracerAmpNamModelData", text ("{\"architecture\": 3"));
    tracer.loadProgram (program, false);
    // With false, loadProgram lets the bad text through, and it is the player that has to turn it
    // down.
    EXPECT_TRUE (tracer.getPlayers().hasModel (amp));
    EXPECT_EQ (playerText (amp, "NamModelData"), String (model));

    EXPECT_TRUE (tracer.setMetadataValue ("NeuralTracerStomp1CompensationSpectrum", text ("@@")).failed());
    EXPECT_TRUE (
        tracer.setMetadataValue ("NeuralTracerAmpCompensationSpectrum", Variant (ChainFixtures::unitCompensation()))
            .wasOk());
    EXPECT_EQ (playerText (amp, "CompensationSpectrum"), ChainFixtures::unitCompensation());

    const struct
    {
        const char* key;
        int player;
        const char* value;
        const char* expected;
    } tonestacks[] = {
        { "NeuralTracerStomp2TonestackModel", 1, "NeuralTracerTonestackModelJCM800", "MarshallJCM800" },
        { "NeuralTracerStomp2TonestackModel", 1, "", "VoxAC30" },
        { "NeuralTracerAmpTonestackModel", amp, "NeuralTracerTonestackModelMesaTripleCrown", "MesaBoogieTripleCrown" },
        { "NeuralTracerStomp3TonestackModel", 2, "neuraltracertonestackmodeljcm800", "VoxAC30" },
    };
    // The order of the rows counts: the empty name follows a successful JCM800 on the same player,
    // so VoxAC30 shows that the fallback is written and not left over.
    for (const auto& t : tonestacks)
    {
        ASSERT_TRUE (tracer.setMetadataValue (t.key, text (t.value)).wasOk());
        EXPECT_EQ (playerText (t.player, "TonestackModel"), String (t.expected)) << t.key << " " << t.value;
    }

    ASSERT_TRUE (tracer.setMetadataValue ("NeuralTracerInputLevelScalingFactor", Variant (2.0)).wasOk());
    for (int p = 0; p < ChainPlayers::numPlayers; ++p)
        EXPECT_EQ (tracer.getPlayer (p).getMetadataValue ("InputLevelScalingFactor").getDouble(), 2.0) << p;
    // A factor out of range is refused and the stored 2.0 stays.
    EXPECT_TRUE (tracer.setMetadataValue ("NeuralTracerInputLevelScalingFactor", Variant (1e9)).failed());
    EXPECT_EQ (tracer.getMetadataValue ("NeuralTracerInputLevelScalingFactor").getDouble(), 2.0);

    // A trace type outside the list reaches no player.
    ASSERT_TRUE (tracer.setMetadataValue ("NeuralTracerAmpTraceType", text ("StompAmp")).wasOk());
    // The property itself accepts the unknown name, hence wasOk; it is just not passed on, and the
    // player keeps StompAmp.
    ASSERT_TRUE (tracer.setMetadataValue ("NeuralTracerAmpTraceType", text ("Rig")).wasOk());
    EXPECT_EQ (playerText (amp, "TraceType"), String ("StompAmp"));
    EXPECT_EQ (playerText (0, "TraceType"), String ("Stomp"));
}

TEST_F (PlayersFixture, CabinetPathsFollowTheAmpAndTheTrace)
{
    auto& cabinets = tracer.getCabinets();
    // Order of the result: grid channels 0 and 1, then dual channels 0 and 1. The stages are read
    // again on each call.
    auto modes = [&]
    {
        return std::vector<int> { cabinets.getGridStage (0).getProcessingMode(),
                                  cabinets.getGridStage (1).getProcessingMode(),
                                  cabinets.getDualStage (0).getProcessingMode(),
                                  cabinets.getDualStage (1).getProcessingMode() };
    };
    const int on = ProcessingMode::Active, off = ProcessingMode::Bypass;
    // With the modelled amp the grid cabinets run and the dual ones rest.
    EXPECT_EQ (modes(), (std::vector<int> { on, on, off, off }));
    tracer.setParameterValue (7, 0.0f);
    EXPECT_EQ (modes(), (std::vector<int> { off, off, off, off }));
    tracer.setParameterValue (7, 1.0f);

    selectNeuralAmp ("AmpCab"); // a trace with its cabinet needs none of ours
    EXPECT_EQ (modes(), (std::vector<int> { off, off, off, off }));
    ASSERT_TRUE (tracer.setMetadataValue ("NeuralTracerAmpTraceType", text ("Amp")).wasOk());
    // An amp trace without a cabinet needs one from the chain, and the dual stages supply it; the
    // grid stays with the modelled amp.
    EXPECT_EQ (modes(), (std::vector<int> { off, off, on, on }));
    tracer.setParameterValue (111, 0.0f);
    // Slot 111 switches off one of the two dual cabinets; the stage goes on for the other and
    // bypasses only when slot 121 is off as well.
    EXPECT_EQ (modes(), (std::vector<int> { off, off, on, on }));
    tracer.setParameterValue (121, 0.0f);
    EXPECT_EQ (modes(), (std::vector<int> { off, off, off, off }));
    EXPECT_FALSE (cabinets.isSlotEnabled (0));
    EXPECT_FALSE (cabinets.isSlotEnabled (1));
    tracer.setParameterValue (7, 0.0f); // the cabinet switch leaves the dual cabinets alone
    tracer.setParameterValue (121, 1.0f);
    EXPECT_EQ (modes(), (std::vector<int> { off, off, on, on }));

    // A Y move sends the current X first, to the grid cabinets, the amp player and slot 1.
    tracer.setParameterValue (102, 0.3f);
    tracer.setParameterValue (103, 0.7f);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (cabinets.getGridCabinet (c).getParameterValue (1), 0.3f);
        EXPECT_EQ (cabinets.getGridCabinet (c).getParameterValue (2), 0.7f);
        EXPECT_EQ (cabinets.getInternalCabinet (c, 0).getParameterValue (1), 0.3f);
        EXPECT_EQ (cabinets.getInternalCabinet (c, 0).getParameterValue (2), 0.7f);
    }
    EXPECT_EQ (tracer.getPlayer (amp).getParameterValue (10), 0.7f);
    tracer.setParameterValue (105, 0.8f);
    EXPECT_EQ (cabinets.getGridAngleBlend (1), 0.8f);
    EXPECT_EQ (cabinets.getInternalCabinet (1, 0).getParameterValue (4), 0.8f);
    // Noted first, as slot 119 belongs to the second dual cabinet and must leave the grid level
    // alone.
    const float gridLevel = cabinets.getGridCabinet (0).getParameterValue (9);
    tracer.setParameterValue (119, 0.25f); // "Cab2Level": slot 2 level and IR input level
    EXPECT_EQ (cabinets.getInternalCabinet (0, 1).getParameterValue (19), 0.25f);
    EXPECT_EQ (cabinets.getExternalImpulseResponse (1, 1).getParameterValue (1), 0.25f);
    EXPECT_EQ (cabinets.getGridCabinet (0).getParameterValue (9), gridLevel);
    tracer.setParameterValue (122, 0.9f);
    EXPECT_EQ (cabinets.getBalance(), 0.9f);

    ASSERT_TRUE (
        tracer.setMetadataValue ("NeuralTracerAmpCabIRMode2", text ("NeuralTracerAmpCabIRModeExternal")).wasOk());
    EXPECT_EQ (cabinets.getSlotMode (1), 1);
    ASSERT_TRUE (
        tracer.setMetadataValue ("NeuralTracerAmpCabIRMode2", text ("neuraltraceramp cabirmodeexternal")).wasOk());
    // An unknown mode name is accepted as a property but sets the mode back from 1 to 0.
    EXPECT_EQ (cabinets.getSlotMode (1), 0);
}

// IR paths travel in programs: only real WAV or AIFF files below an allowed folder are read.
TEST_F (PlayersFixture, ExternalImpulseResponsePathsAreChecked)
{
    KorvelTest::TemporaryFolder allowed, elsewhere;
    std::vector<double> ir (256, 0.0);
    ir[0] = 1.0;
    ir[9] = -0.5;
    ASSERT_TRUE (KorvelTest::writeFloatWav (allowed.path ("cab.wav").string(), ir, 48000));
    ASSERT_TRUE (KorvelTest::writeFloatWav (elsewhere.path ("cab.wav").string(), ir, 48000));
    // A proper WAV under another extension: the same content is accepted as cab.wav, so the
    // refusal comes from the name.
    ASSERT_TRUE (KorvelTest::writeFloatWav (allowed.path ("notes.txt").string(), ir, 48000));
    std::filesystem::create_directories (allowed.path ("sub"));
    // The link lies inside the allowed folder and its target outside, so the check has to follow
    // the link rather than compare the written path.
    std::filesystem::create_symlink (elsewhere.path ("cab.wav"), allowed.path ("sub/link.wav"));
    // Opening a pipe without a writer blocks, and a device such as /dev/zero never ends, so both
    // must be told apart by file type before any read.
    ASSERT_TRUE (KorvelTest::makeHostile (KorvelTest::Hostile::fifo, allowed.path ("pipe.wav")));
    ASSERT_TRUE (KorvelTest::makeHostile (KorvelTest::Hostile::deviceLink, allowed.path ("zero.wav")));
    ASSERT_TRUE (KorvelTest::makeHostile (KorvelTest::Hostile::oversized, allowed.path ("huge.wav")));
    tracer.allowImpulseResponseFolder (allowed.folder());

    const std::string inside = allowed.path ("cab.wav").string();
    // Besides plain paths the rows cover one that climbs out: sub/../../ leads to the parent of
    // the allowed folder, where no cab.wav is expected.
    const struct
    {
        std::string path;
        const char* message; // null: accepted
    } cases[] = {
        { inside, nullptr },
        { "", nullptr },
        { elsewhere.path ("cab.wav").string(), "is not in a folder the plug-in may read impulse responses from" },
        { allowed.path ("sub/../../").string() + elsewhere.path ("cab.wav").filename().string(), "does not exist" },
        { allowed.path ("sub/link.wav").string(), "is not in a folder the plug-in may read impulse responses from" },
        { allowed.path ("missing.wav").string(), "does not exist" },
        { allowed.path ("notes.txt").string(), "is not a WAV or AIFF file" },
        { allowed.path ("pipe.wav").string(), "is not a regular file" },
        { allowed.path ("zero.wav").string(), "is not a regular file" },
        { "/dev/zero", "is not a regular file" },
        { allowed.folder().getFullPathName().toStdString(), "is not a regular file" },
        { allowed.path ("huge.wav").string(), "is too large for an impulse response" },
    };
    for (const auto& c : cases)
    {
        // Each row starts from a file that loads, so a refusal can be told by that file still
        // being there, whatever the row before did.
        ASSERT_TRUE (tracer.setMetadataValue ("NeuralTracerAmpExternalCabIR1", text (inside)).wasOk());
        const Result r = tracer.setMetadataValue ("NeuralTracerAmpExternalCabIR1", text (c.path));
        if (c.message == nullptr)
        {
            EXPECT_TRUE (r.wasOk()) << c.path << ": " << r.getMessage().toRawUTF8();
            // The empty path is a valid value as well and reaches the stage as an empty IRPath0.
            EXPECT_EQ (tracer.getCabinets().getExternalImpulseResponse (1, 0).getMetadataValue ("IRPath0").toString(),
                       String (c.path));
            continue;
        }
        EXPECT_TRUE (r.failed()) << c.path;
        EXPECT_TRUE (r.getMessage().contains (c.message)) << r.getMessage().toRawUTF8();
        // Refused: the property and both channels keep the file that plays.
        EXPECT_EQ (tracer.getMetadataValue ("NeuralTracerAmpExternalCabIR1").getString(), String (inside));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (tracer.getCabinets().getExternalImpulseResponse (ch, 0).getMetadataValue ("IRPath0").toString(),
                       String (inside));
    }
    // A program applied without the checks (its values copied in): a path outside the
    // folders reaches no file, the slot plays the unit impulse.
    Program program (tracer.getWorkingProgram());
    // The same path is refused in the table above; here it goes in through the program, so the
    // stage must end up without it by another way.
    program.setMetadataValue ("NeuralTracerAmpExternalCabIR1", text (elsewhere.path ("cab.wav").string()));
    tracer.loadProgram (program, false);
    EXPECT_TRUE (
        tracer.getCabinets().getExternalImpulseResponse (0, 0).getMetadataValue ("IRPath0").toString().isEmpty());
}

// The neural rig: three stomp traces and the amp trace in stereo. The players play, and the
// left output of two like rigs is the same whatever reaches the right input.
KORVEL_SLOW ("TracerPlayers.NeuralRigPlaysAndKeepsTheChannelsApart");
TEST (TracerPlayers, NeuralRigPlaysAndKeepsTheChannelsApart)
{
    // 188 blocks of 128 are 24064 samples, about half a second at 48000 Hz.
    constexpr int block = 128, length = 188 * block;
    const std::string model = ChainFixtures::standardModelText (7);
    // Both rigs come from this one recipe with the same model text, so they differ in nothing but
    // the input fed later.
    auto makeRig = [&] (KorvelTracer& tracer)
    {
        tracer.setSampleRate (48000.0f);
        tracer.setMaximumBlockSize (block);
        ASSERT_TRUE (tracer.setMetadataValue ("PlayerAmpType", text ("PlayerAmpTypeNeuralTracer")).wasOk());
        ASSERT_TRUE (tracer.setMetadataValue ("NeuralTracerAmpTraceType", text ("Amp")).wasOk());
        for (const char* key : { "NeuralTracerAmpNamModelData", "NeuralTracerStomp1NamModelData",
                                 "NeuralTracerStomp2NamModelData", "NeuralTracerStomp3NamModelData" })
            ASSERT_TRUE (tracer.setMetadataValue (key, text (model)).wasOk());
        ASSERT_TRUE (
            tracer.setMetadataValue ("NeuralTracerAmpCompensationSpectrum", Variant (ChainFixtures::unitCompensation()))
                .wasOk());
        // The status slots of the three stomp players, six apart because each player takes six
        // slots in a row.
        for (int slot : { 26, 32, 38 })
            tracer.setParameterValue (slot, 1.0f);
        EXPECT_EQ (tracer.getPlayer (amp).getProcessingMode(), ProcessingMode::Active);
    };
    KorvelTracer quiet, playing;
    makeRig (quiet);
    makeRig (playing);

    const std::vector<double> silent (length, 0.0);
    const auto guitar = Signals::sine (220.0, 48000.0, length, 0.3);
    std::vector<double> l0 (length), r0 (length), l1 (length), r1 (length);
    // Both rigs advance by the same blocks, so their outputs stay comparable sample by sample.
    for (int i = 0; i < length; i += block)
    {
        quiet.processDoubleStereo (silent.data() + i, silent.data() + i, l0.data() + i, r0.data() + i, block);
        playing.processDoubleStereo (silent.data() + i, guitar.data() + i, l1.data() + i, r1.data() + i, block);
    }
    // Exact equality: even a small leak of the right input into a left-hand stage would change
    // some sample.
    EXPECT_EQ (l0, l1);
    // Rules out that both rigs ignore their input, which would make the line above hold for
    // nothing.
    EXPECT_NE (r0, r1);
    for (double v : r1)
        ASSERT_TRUE (std::isfinite (v));
}

// The audio thread runs the neural rig while a setting thread moves knobs, swaps the models
// of the amp and a stomp trace, changes the cabinets and their IR file and loads loop takes: the audio thread
// allocates nothing and never waits (also run under ThreadSanitizer).
TEST (TracerPlayers, AudioThreadStaysFreeDuringAutomationSwapsAndLoopLoads)
{
    constexpr int block = 128;
    KorvelTracer tracer;
    tracer.setSampleRate (48000.0f);
    tracer.setMaximumBlockSize (block);
    // Two seeds give two different models of one size to swap between.
    const std::string models[2] = { ChainFixtures::standardModelText (1), ChainFixtures::standardModelText (2) };
    ASSERT_TRUE (tracer.setMetadataValue ("PlayerAmpType", text ("PlayerAmpTypeNeuralTracer")).wasOk());
    ASSERT_TRUE (tracer.setMetadataValue ("NeuralTracerAmpTraceType", text ("Amp")).wasOk());
    ASSERT_TRUE (tracer.setMetadataValue ("NeuralTracerAmpNamModelData", text (models[0])).wasOk());
    ASSERT_TRUE (tracer.setMetadataValue ("NeuralTracerStomp1NamModelData", text (models[0])).wasOk());
    ASSERT_TRUE (
        tracer.setMetadataValue ("NeuralTracerAmpCompensationSpectrum", Variant (ChainFixtures::unitCompensation()))
            .wasOk());
    tracer.setParameterValue (26, 1.0f);
    for (int status : { 10, 17, 20, 44, 59 }) // octaver, wah, compressor and two modelled stomps
        tracer.setParameterValue (status, 1.0f);

    KorvelTest::TemporaryFolder folder;
    ASSERT_TRUE (KorvelTest::writeFloatWav (folder.path ("take.wav").string(),
                                            Signals::sine (110.0, 48000.0, 4800, 0.5), 48000));
    std::vector<double> ir (512, 0.0);
    ir[0] = 0.8;
    ir[30] = 0.3;
    // Written at 44100 Hz while the tracer runs at 48000, so the file's rate differs from the
    // chain's.
    ASSERT_TRUE (KorvelTest::writeFloatWav (folder.path ("cab.wav").string(), ir, 44100));
    tracer.allowImpulseResponseFolder (folder.folder());
    ASSERT_TRUE (
        tracer.setMetadataValue ("NeuralTracerAmpCabIRMode1", text ("NeuralTracerAmpCabIRModeExternal")).wasOk());

    const auto x = Signals::sine (110.0, 48000.0, block, 0.5);
    std::vector<double> l (block), r (block);
    // Run before the guard exists, so this takeover is not counted.
    for (int i = 0; i < 8; ++i) // first blocks: the players take over their models
        tracer.processDoubleStereo (x.data(), x.data(), l.data(), r.data(), block);

    std::atomic<bool> settingDone { false };
    std::atomic<int64_t> allocations { 0 }, locks { 0 };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            std::vector<double> outL (block), outR (block);
            // Made on the audio thread after the output buffers, whose allocation thus stays
            // outside the count. The setting thread builds strings all the while, and those must
            // not count either.
            KorvelTest::AudioThreadGuard guard;
            while (! settingDone.load() || blocks.load() < 50)
            {
                tracer.processDoubleStereo (x.data(), x.data(), outL.data(), outR.data(), block);
                blocks.fetch_add (1);
            }
            allocations.store (guard.allocations());
            locks.store (guard.locks());
        });

    for (int round = 0; round < 6; ++round)
    {
        // The values change each round: round 1, slot 27 gives (7 + 27) % 10 = 4, so 0.4.
        for (int slot : { 27, 89, 90, 99, 102, 103, 108, 125, 126, 141 })
            tracer.setParameterValue (slot, static_cast<float> ((round * 7 + slot) % 10) / 10.0f);
        // Amp and stomp take opposite models in a round. The amp starts with the first model and
        // gets the second in round 0, so it changes every round; the stomp changes from round 1
        // on.
        EXPECT_TRUE (tracer.setMetadataValue ("NeuralTracerAmpNamModelData", text (models[(round + 1) % 2])).wasOk());
        EXPECT_TRUE (tracer.setMetadataValue ("NeuralTracerStomp1NamModelData", text (models[round % 2])).wasOk());
        EXPECT_TRUE (tracer.setMetadataValue ("TonestackModel", text (round % 2 ? "Peavey5150" : "JCM800")).wasOk());
        if (round % 2 == 0)
        {
            EXPECT_TRUE (tracer.setMetadataValue ("AudioReference", text (folder.path ("take.wav").string())).wasOk());
        }
        // Odd rounds switch the second cabinet off and clear the IR path, even rounds bring both
        // back.
        tracer.setParameterValue (121, round % 2 ? 0.0f : 1.0f);
        EXPECT_TRUE (tracer
                         .setMetadataValue ("NeuralTracerAmpExternalCabIR1",
                                            text (round % 2 ? "" : folder.path ("cab.wav").string()))
                         .wasOk());
    }
    settingDone.store (true);
    // The counts are stored as the thread ends, so they can be read only after the join.
    audio.join();
    EXPECT_GT (blocks.load(), 50);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
}
