/*
 * Drives the whole amplifier core through its numbered parameters and checks where each one lands
 * and what the signal path then gives. CoreFixture builds a new core for each of its tests,
 * prepared at 176.4 kHz with blocks of 512, and its run keeps the core's state from call to call.
 * Tests that compare two runs therefore reset the core before each. The AmpLevels tests need no
 * core: they check the level table and the tone stack's component presets directly.
 */
#include "chain/AmpLevels.h"
#include "chain/KorvelCore.h"

#include "amps/tonestacks/GenericTonestacks.h"

#include "support/AudioThreadGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
namespace Signals = KorvelTest::Signals;

namespace
{

// Four times 44.1 kHz. Sample counts in the tests, such as the 882-sample ramp, depend on it.
constexpr float rate = 176400.0f;

struct CoreFixture : ::testing::Test
{
    KorvelCore core;

    void SetUp() override
    {
        core.setSampleRate (rate);
        core.setMaximumBlockSize (512);
    }

    // Splits x into calls of at most block samples. The block may be larger than the prepared
    // size, which the test of long calls uses.
    std::vector<double> run (const std::vector<double>& x, int block = 512)
    {
        std::vector<double> y (x.size());
        for (size_t i = 0; i < x.size(); i += static_cast<size_t> (block))
        {
            const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (block), x.size() - i));
            core.processDoubleMono (x.data() + i, y.data() + i, n);
        }
        return y;
    }

    // With these three off the core hands its input through bit for bit, which makes any stray
    // change of a parameter visible in the output.
    void allStagesOff()
    {
        core.setParameterValue (KorvelCore::StompsStatusIndex, 0.0f);
        core.setParameterValue (KorvelCore::PreEqStatusIndex, 0.0f);
        core.setParameterValue (KorvelCore::AmplifierStatusIndex, 0.0f);
    }
};

} // namespace

TEST_F (CoreFixture, EverythingOffPassesTheInputAndTheDryMixAddsFourTimesIt)
{
    allStagesOff();
    const auto x = Signals::noise (3000, 11, 0.5);
    EXPECT_EQ (run (x), x);

    core.setParameterValue (KorvelCore::DirectDryLevelIndex, 1.0f);
    EXPECT_EQ (core.getDryGain(), 4.0);
    const auto y = run (x);
    // The dry level ramps in over 5 ms (882 samples here), then adds exactly four times it.
    const size_t ramp = 882;
    // The gain reaches its full value on the ramp's last sample, where (i + 1) / ramp is 1. Ramp
    // samples get a tolerance for rounding, while those after it must match exactly: an input of
    // 0.1 becomes 0.1 + 0.4.
    for (size_t i = 0; i < ramp; ++i)
        ASSERT_NEAR (y[i], x[i] + x[i] * 4.0 * static_cast<double> (i + 1) / static_cast<double> (ramp), 1e-12) << i;
    for (size_t i = ramp; i < x.size(); ++i)
        ASSERT_EQ (y[i], x[i] + x[i] * 4.0) << i;
}

TEST_F (CoreFixture, StompsMasterSwitchLeavesTheirOwnStatus)
{
    // 0.4 counts as off and 0.5 as on, so the two calls lie on either side of the switching point.
    core.setParameterValue (KorvelCore::StompsStatusIndex, 0.4f);
    for (int i = 0; i < KorvelCore::NumStomps; ++i)
    {
        EXPECT_EQ (core.getStomp (i).getProcessingState(), ProcessingMode::Bypass) << i;
        // The master switch bypasses the pedals but leaves each pedal's own switch, parameter 0,
        // at 1. Writing to that instead would lose the user's choice when the master comes back
        // on.
        EXPECT_EQ (core.getStomp (i).getParameterValue (0), 1.0f) << i;
    }
    core.setParameterValue (14, 0.0f); // "OD808" Status, through the core
    core.setParameterValue (KorvelCore::StompsStatusIndex, 0.5f);
    for (int i = 0; i < KorvelCore::NumStomps; ++i)
        EXPECT_EQ (core.getStomp (i).getProcessingState(), ProcessingMode::Active) << i;
    // Index 14 reached parameter 3 of this pedal while the master was off, and the value has to
    // survive switching it on again.
    EXPECT_EQ (core.getStomp (KorvelCore::OD808).getParameterValue (3), 0.0f);
}

TEST_F (CoreFixture, IndicesReachTheirStages)
{
    const struct
    {
        // Within a pedal the order is not always ascending: indices 25 and 26 reach parameters 4
        // and 3, and 28 and 31 reach 10 and 7. An offset from the pedal's first index would not
        // do.
        int index, stomp, parameter;
    } stompCases[] = { { 7, KorvelCore::DS1, 0 },
                       { 10, KorvelCore::DS1, 3 },
                       { 11, KorvelCore::OD808, 0 },
                       { 19, KorvelCore::BBPreamp, 4 },
                       { 21, KorvelCore::Boost33, 1 },
                       { 25, KorvelCore::PrecisionDrive, 4 },
                       { 26, KorvelCore::PrecisionDrive, 3 },
                       { 28, KorvelCore::HM2, 10 },
                       { 31, KorvelCore::HM2, 7 },
                       { 38, KorvelCore::MXR6Bands, 6 } };
    for (const auto& c : stompCases)
    {
        // Starts at -1, which is no pedal or parameter, so an output left unwritten fails the
        // comparisons.
        int stomp = -1, parameter = -1;
        ASSERT_TRUE (KorvelCore::stompParameterFor (c.index, stomp, parameter)) << c.index;
        EXPECT_EQ (stomp, c.stomp) << c.index;
        EXPECT_EQ (parameter, c.parameter) << c.index;
        core.setParameterValue (c.index, 0.25f);
        EXPECT_EQ (core.getStomp (c.stomp).getParameterValue (c.parameter), 0.25f) << c.index;
    }
    // Every stomp the core holds has an index on its switch: a new pedal needs rows of its own.
    for (int s = 0; s < KorvelCore::NumStomps; ++s)
    {
        bool switched = false;
        for (int index = 0; index < KorvelCore::NumIndices; ++index)
        {
            int st = -1, pa = -1;
            // The lookup stands first in the && chain, so st and pa are compared only when it has
            // found a pedal.
            switched = switched || (KorvelCore::stompParameterFor (index, st, pa) && st == s && pa == 0);
        }
        EXPECT_TRUE (switched) << s;
    }
    int stomp = 0, parameter = 0;
    // 6 and 39 are the neighbours of the pedals' range, 7 to 38; 39 already belongs to the
    // equaliser, as the next lines show.
    EXPECT_FALSE (KorvelCore::stompParameterFor (6, stomp, parameter));
    EXPECT_FALSE (KorvelCore::stompParameterFor (39, stomp, parameter));

    core.setParameterValue (39, 0.3f); // "HPF Freq"
    core.setParameterValue (51, 0.7f); // "Level"
    EXPECT_EQ (core.getPreEq().getParameterValue (KorvelEq::HighPassFrequencyParameter), 0.3f);
    EXPECT_EQ (core.getPreEq().getParameterValue (KorvelEq::LevelParameter), 0.7f);

    // A tone control goes to every tone stack, not just the selected one, so changing the stack
    // keeps the setting.
    core.setParameterValue (KorvelCore::TonestackMiddleIndex, 0.8f);
    for (int s = 0; s < KorvelCore::NumTonestacks; ++s)
        EXPECT_EQ (core.getTonestackTarget (s, 1), 0.8f) << s;

    // Indices without a stage and indices outside the table change nothing.
    allStagesOff();
    const auto x = Signals::noise (512, 5, 0.5);
    for (int k : { 0, 3, 4, 5 })
        core.setParameterValue (k, 0.0f);
    // 64 and -1 lie outside the table and must be ignored, not used to index it.
    core.parameterChanged (64, 1.0f);
    core.parameterChanged (-1, 1.0f);
    EXPECT_EQ (run (x), x);
}

TEST (AmpLevels, TableByPreampAndToneStack)
{
    // The table is flat, with nine columns to a row: row 5, column 5 is entry 50, and entry 98 is
    // row 10, column 8.
    EXPECT_EQ (ampLevelTable[5 * 9 + 5], -3.5343000000000004);
    EXPECT_EQ (ampLevelTable[0], -0.5048);
    EXPECT_EQ (ampLevelTable[98], 0.033);
    EXPECT_EQ (ampLevelTable[8 * 9 + 1], -0.002);
    for (int c = 0; c < ampLevelColumns; ++c)
        EXPECT_EQ (ampLevelTable[9 + c], -ampLevelTable[18 + c]) << c; // "Wizard" and "Wizard Low"
    // In each row the entry with the largest magnitude stands in pvModelColumn.
    for (int r = 0; r < ampLevelRows; ++r)
        for (int c = 0; c < ampLevelColumns; ++c)
            EXPECT_LE (std::abs (ampLevelTable[r * 9 + c]), std::abs (ampLevelTable[r * 9 + pvModelColumn]));
    // Fixes the sign of each row through its first column: rows 0, 2 and 4 to 9 are negative, the
    // others are not.
    for (int r = 0; r < ampLevelRows; ++r)
        EXPECT_EQ (ampLevelTable[r * 9] < 0.0, r == 0 || r == 2 || (r >= 4 && r <= 9)) << r;
}

TEST (AmpLevels, FMVPresetComponents)
{
    // Multipliers to ohms and farads: 56 * k is 56000 ohms and 250 * p is 2.5e-10 farads.
    const double k = 1e3, M = 1e6, p = 1e-12, n = 1e-9;
    // Rs, Rx, R1, Rt, Rb, Rm, Rl, Rv, Cx, C1, C2, C3
    const struct
    {
        int preset;
        double values[12];
    } rows[] = {
        { 0, { 0, 10 * M, 56 * k, 250 * k, 1 * M, 25 * k, 1e9, 1 * M, 1e-15, 250 * p, 22 * n, 22 * n } },
        { 1, { 0, 10 * M, 33 * k, 220 * k, 1 * M, 22 * k, 1e9, 1 * M, 1e-15, 470 * p, 22 * n, 22 * n } },
        { 2, { 0, 10 * M, 100 * k, 1 * M, 1 * M, 22 * k, 1e9, 1 * M, 1e-15, 50 * p, 22 * n, 22 * n } },
        { 3, { 0, 10 * M, 33 * k, 500 * k, 1 * M, 25 * k, 270 * k, 500 * k, 1e-15, 270 * p, 44 * n, 22 * n } },
        { 4, { 43 * k, 33 * k, 47 * k, 250 * k, 1 * M, 25 * k, 1e9, 1 * M, 10 * n, 470 * p, 22 * n, 22 * n } },
        { 6, { 0, 10 * M, 33 * k, 220 * k, 1 * M, 25 * k, 1e9, 1 * M, 1e-15, 510 * p, 22 * n, 22 * n } },
        { 7, { 0, 10 * M, 39 * k, 220 * k, 1 * M, 22 * k, 1e9, 1 * M, 1e-15, 560 * p, 22 * n, 22 * n } },
    };
    for (const auto& r : rows)
    {
        double values[12];
        FMVTonestack::presetComponents (r.preset, values);
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR (values[i], r.values[i], std::abs (r.values[i]) * 1e-12) << r.preset << " component " << i;
        EXPECT_EQ (fmvPresetForModel[r.preset], r.preset);
    }
    // Models 5 and 8 have no preset here, and -1 marks that.
    EXPECT_EQ (fmvPresetForModel[5], -1);
    EXPECT_EQ (fmvPresetForModel[8], -1);
}

TEST_F (CoreFixture, FMVPresetSelectsTheStackAndColumn)
{
    core.preampIndex = 3;
    core.applyFMVTonestackPreset (2); // "VoxAC30"
    // Stack and level column change at once, but the components are handed over with the next
    // block, so the settings are read only after a run.
    EXPECT_EQ (core.tonestackIndex.load(), KorvelCore::FMVStack);
    EXPECT_EQ (core.levelColumn.load(), 2);
    run (Signals::noise (256, 1, 0.1)); // the stack takes the new components with a block
    const auto& s = core.getFMVTonestack().getSettings();
    EXPECT_EQ (s.components[FMVTonestack::R1], 100e3);
    EXPECT_EQ (s.components[FMVTonestack::Rt], 1e6);
    EXPECT_EQ (s.components[FMVTonestack::C1], 50e-12);
    EXPECT_EQ (s.mode, 2);

    // Starts from another stack and column so that a wrong change would show. Models 5 and 8 have
    // no preset, 9 and -1 lie outside the table, and all four must leave both values alone.
    core.tonestackIndex = KorvelCore::PVStack;
    core.levelColumn = pvModelColumn;
    for (int model : { 5, 8, 9, -1 })
    {
        core.applyFMVTonestackPreset (model);
        EXPECT_EQ (core.tonestackIndex.load(), KorvelCore::PVStack) << model;
        EXPECT_EQ (core.levelColumn.load(), pvModelColumn) << model;
    }

    core.applyFMVTonestackPreset (0); // back to the components the stack was built with
    run (Signals::noise (256, 1, 0.1));
    double built[12];
    FMVTonestack::presetComponents (0, built);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (core.getFMVTonestack().getSettings().components[i], built[i]) << i;
    EXPECT_EQ (core.getFMVTonestack().getSettings().mode, 0);
}

TEST_F (CoreFixture, DryBufferFollowsTheLargestBlockAndLongCallsRunInPieces)
{
    EXPECT_EQ (core.getDryBufferCapacity(), 512);
    core.setMaximumBlockSize (1024);
    EXPECT_EQ (core.getDryBufferCapacity(), 1024);
    core.setMaximumBlockSize (256);
    // The capacity only grows: preparing for 256 after 1024 keeps the larger buffer, and just the
    // size in use drops to 256.
    EXPECT_EQ (core.getDryBufferCapacity(), 1024);
    EXPECT_EQ (core.getDryBufferSize(), 256);

    // A call longer than the prepared block gives what prepared-size calls give.
    core.setMaximumBlockSize (64);
    core.setParameterValue (KorvelCore::DirectDryLevelIndex, 0.5f);
    const auto x = Signals::sine (440.0, rate, 1000, 0.3);
    core.reset();
    // 1000 samples against a prepared 64 make 15 full pieces and one of 40. Both runs start from a
    // reset, and exact equality requires the core to cut the long call at the same places.
    const auto whole = run (x, 1000);
    core.reset();
    const auto pieces = run (x, 64);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (whole[i], pieces[i]) << i;
}

TEST_F (CoreFixture, FullRigRunsWithoutAllocatingOrLocking)
{
    // 0.6 lies on the "on" side of the pedals' switches, so the pedals take part in the run.
    for (int k = 7; k <= 62; ++k)
        core.setParameterValue (k, 0.6f);
    core.setParameterValue (KorvelCore::DirectDryLevelIndex, 0.1f);
    const auto x = Signals::sine (220.0, rate, 512, 0.5);
    std::vector<double> y (512);
    // One block runs before the guard, so the many changes above are taken up outside the counted
    // part.
    core.processDoubleMono (x.data(), y.data(), 512);
    {
        KorvelTest::AudioThreadGuard guard;
        for (int b = 0; b < 8; ++b)
        {
            // Moves a parameter between blocks, from 0 to 0.7, because taking up a new setting
            // must not allocate either.
            core.setParameterValue (52, 0.1f * static_cast<float> (b));
            core.processDoubleMono (x.data(), y.data(), 512);
        }
        EXPECT_EQ (guard.allocations(), 0);
    }
    for (double v : y)
        ASSERT_TRUE (std::isfinite (v));
    // Finite output alone would also be true of silence, so the last block must carry some signal.
    EXPECT_GT (Signals::rms (y), 1e-6);
}
