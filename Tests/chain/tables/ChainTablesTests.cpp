/*
 * Checks the chain's constant tables and the lookup functions that read them: oversampling factors
 * and stages, name lists and the diode constants. The tests share no state and need no order.
 * Expected values stand in the tests as literals, so a changed entry or a reordered list fails
 * here even when the code that uses it still agrees with itself.
 */
#include "chain/ChainTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

TEST (ChainTables, OversamplingFactorIsAPowerOfTwoReachingTheCoreRate)
{
    // The factor is the smallest power of two that lifts the rate to at least 176400 Hz, with 8 as
    // the ceiling: 64000 times 2 is 128000, too low, so it gets 4, while 11025 stays at 88200 even
    // with 8. A rate of 0 gives 1.
    const struct
    {
        double rate;
        int factor;
    } cases[] = { { 11025, 8 }, { 22050, 8 }, { 32000, 8 },  { 44100, 4 },  { 48000, 4 },  { 64000, 4 },
                  { 88200, 2 }, { 96000, 2 }, { 176400, 1 }, { 192000, 1 }, { 384000, 1 }, { 0, 1 } };
    for (const auto& c : cases)
    {
        const int f = oversamplingFactorFor (c.rate);
        EXPECT_EQ (f, c.factor) << c.rate;
        // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4.
        EXPECT_EQ (f & (f - 1), 0) << c.rate;
    }
    // NaN compares false with every number, yet it must still end in a defined factor.
    EXPECT_EQ (oversamplingFactorFor (std::nan ("")), 1);
}

TEST (ChainTables, StageTableGivesCoefficientCounts)
{
    const auto& t = oversamplingStageTable();
    ASSERT_EQ (t.size(), 3u);
    const double widths[] = { 0.01, 0.025, 0.05 };
    const int counts[] = { 8, 4, 2 };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (t[i].transitionWidth, widths[i]);
        EXPECT_EQ (t[i].attenuation, 0.0);
        EXPECT_EQ (t[i].coefficientsPerPath, counts[i]);
    }
}

TEST (ChainTables, TonestackTranslation)
{
    // A name that is empty or differs just in case, such as Jcm800 for JCM800, falls back to
    // VoxAC30.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        { "NeuralTracerTonestackModelJCM800", "MarshallJCM800" },
        { "NeuralTracerTonestackModelMesaTripleCrown", "MesaBoogieTripleCrown" },
        { "NeuralTracerTonestackModelAmpegSVT", "AmpegSVT" },
        { "NeuralTracerTonestackModelXoticBBPreamp", "XoticBBPreamp" },
        { "NeuralTracerTonestackModelKlonCentaur", "TonestackModelKlonCentaur" },
        { "NeuralTracerTonestackModelTech21BassDriverDI", "TonestackModelTech21BassDriverDI" },
        { "NeuralTracerTonestackModelVoxAC30", "VoxAC30" },
        { "NeuralTracerTonestackModelJcm800", "VoxAC30" },
        { "", "VoxAC30" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tonestackModelForNeuralTracerModel (c.in), String (c.out)) << c.in;

    // Every trace-program identifier translates to an identifier the players know.
    for (const char* id : ChainTables::neuralTracerTonestackModels)
    {
        // Searching at position 0 only, rfind returns 0 exactly when the identifier starts with
        // the prefix.
        EXPECT_EQ (std::string (id).rfind ("NeuralTracerTonestackModel", 0), 0u) << id;
        EXPECT_GE (ChainTables::indexOf (ChainTables::playerTonestackModels, ChainTables::numPlayerTonestackModels,
                                         tonestackModelForNeuralTracerModel (id)),
                   0)
            << id;
    }
    // A set drops repeats, so a name listed twice would bring the count below the list's length.
    std::set<std::string> unique (std::begin (ChainTables::playerTonestackModels),
                                  std::end (ChainTables::playerTonestackModels));
    EXPECT_EQ (unique.size(), 30u);
}

TEST (ChainTables, PropertyValuesCompareExactly)
{
    using namespace ChainTables;
    EXPECT_EQ (indexOf (preampModels, numPreampModels, "Brevick"), 10);
    EXPECT_EQ (indexOf (preampModels, numPreampModels, "brevick"), -1);
    EXPECT_EQ (indexOf (preampModels, numPreampModels, "Wizard Low"), 3);
    EXPECT_EQ (indexOf (tonestackModels, numTonestackModels, "JCM800"), 0);
    EXPECT_EQ (indexOf (tubes, numTubes, "6L6"), 1);
    EXPECT_EQ (indexOf (outputModes, numOutputModes, "LoopReference"), 2);
    EXPECT_EQ (indexOf (traceTypes, numTraceTypes, "StompAmpCab"), 4);
    EXPECT_EQ (indexOf (traceTypes, numTraceTypes, "Stomp + Amp + Cab"), -1);
}

TEST (ChainTables, HM2DiodeConstants)
{
    // Compared for exact equality, so a constant recomputed with another rounding fails. The
    // pair's exponent, 17.69, is about twice the reverse exponent checked last, 8.846.
    const auto* single = hm2Diode().parameters();
    EXPECT_EQ (single->saturationCurrent, 2.23e-8);
    EXPECT_EQ (single->exponent, 8.846);
    EXPECT_EQ (single->conductance, 0.0);
    const auto* pair = hm2AntiparallelDiodes().parameters();
    EXPECT_EQ (pair->saturationCurrent, 2.0276838399999998e-8);
    EXPECT_EQ (pair->exponent, 17.691988579516337);
    EXPECT_EQ (pair->conductance, 1.92e-7);
    EXPECT_EQ (getSharedAsymmetricAntiparallelDiodes().getReverseExponent(), 8.845994289758169);
}
