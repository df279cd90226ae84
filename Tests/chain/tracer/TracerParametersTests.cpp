/*
 * Pins the public parameter slots: their number, names, defaults and ranges, and the stage inside
 * the chain that a tested slot drives. A test sets slots on a fresh tracer and reads the values
 * back from the cores, equalisers and pedals of both channels, since one slot has to reach the two
 * of them alike. No block is processed, so the values must arrive by the set call itself.
 */
#include "chain/KorvelTracer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Tavrin;

TEST (TracerParameters, TableOfSlots)
{
    KorvelTracer tracer;
    // Slots are addressed by index, so the count and the positions below matter to callers;
    // inserting a slot would shift the ones after it.
    ASSERT_EQ (tracer.getNumParameters(), 142);
    const struct
    {
        int index;
        const char* name;
        float defaultValue;
    } cases[] = { { 0, "Status", 1.0f },
                  { 1, "Stomps Status", 1.0f },
                  { 10, "Octaver Status", 0.0f },
                  { 22, "Compressor Ratio", 1.0f },
                  { 31, "NeuralTracerStomp1Tone3", 0.5f },
                  { 44, "Od1 Status", 0.0f },
                  { 75, "Boost2 Band6 Level", 0.5f },
                  { 76, "Pre Eq Hp Freq", 0.0f },
                  { 87, "Pre Eq Lp Freq", 1.0f },
                  { 98, "Poweramp Sag", 0.0f },
                  { 101, "AmpStatus", 1.0f },
                  { 112, "Cab2MicXPosition", 0.5f },
                  { 123, "Post Eq Hp Freq", 0.0f },
                  { 137, "Matching Region End", 1.0f },
                  { 141, "NoiseGateThreshold", 0.0f } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (tracer.getParameter (c.index).name, String (c.name)) << c.index;
        EXPECT_EQ (tracer.getParameterDefaultValue (c.index), c.defaultValue) << c.index;
    }
    // Indices 9 and 94 carry a generated name, yet keep their place in the numbering.
    EXPECT_EQ (tracer.getParameter (9).name, String ("Parameter 9"));
    EXPECT_EQ (tracer.getParameter (94).name, String ("Parameter 94"));
    EXPECT_EQ (tracer.getParameterRange (138).minimum, -18.0f);
    EXPECT_EQ (tracer.getParameterRange (140).maximum, 18.0f);
}

TEST (TracerParameters, SlotsReachBothChannelsStages)
{
    KorvelTracer tracer;
    tracer.setParameterValue (45, 0.3f);  // "Od1 Gain": core 8, the DS-1's drive
    tracer.setParameterValue (89, 0.7f);  // "Preamp Gain": core 52
    tracer.setParameterValue (100, 0.5f); // "Direct Dry Level": core 63
    tracer.setParameterValue (124, 0.2f); // "Post Eq Ls Freq"
    tracer.setParameterValue (8, 0.0f);   // "PostEq Status"
    tracer.setParameterValue (10, 1.0f);  // "Octaver Status"
    tracer.setParameterValue (23, 0.9f);  // "Compressor Attack"
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (tracer.getCore (c).getStomp (KorvelCore::DS1).getParameterValue (1), 0.3f) << c;
        EXPECT_EQ (tracer.getCore (c).getParameterValue (52), 0.7f) << c;
        // The slot's 0.5 arrives as a gain of 2.0, so this value is converted, unlike the ones
        // passed on unchanged.
        EXPECT_EQ (tracer.getCore (c).getDryGain(), 2.0) << c;
        EXPECT_EQ (tracer.getPostEq (c).getParameterValue (KorvelEq::LowShelfFrequencyParameter), 0.2f) << c;
        EXPECT_EQ (tracer.getPostEq (c).getProcessingMode(), ProcessingMode::Bypass) << c;
        EXPECT_EQ (tracer.getPedal (0, c).getParameterValue (0), 1.0f) << c;
        EXPECT_EQ (tracer.getPedal (3, c).getParameterValue (3), 0.9f) << c;
    }
}

TEST (TracerParameters, SwitchesOfTheModelledAmp)
{
    KorvelTracer tracer;
    tracer.setParameterValue (2, 0.0f); // "PreEq Status"
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (tracer.getCore (c).getPreEq().getProcessingMode(), ProcessingMode::Bypass);
        EXPECT_EQ (tracer.getPedal (1, c).getProcessingState(), ProcessingMode::Active); // pedals untouched
    }
    tracer.setParameterValue (101, 0.0f); // "AmpStatus" switches only a neural amp
    tracer.setParameterValue (6, 0.0f);
    tracer.setParameterValue (101, 1.0f);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_TRUE (tracer.getCore (c).isAmplifierOn());
        // Switching the amp off and on again must not bring back the EQ that its own switch has
        // bypassed.
        EXPECT_EQ (tracer.getCore (c).getPreEq().getProcessingMode(), ProcessingMode::Bypass);
    }

    // 0.4 counts as off, so this switch does not take everything above 0 as on.
    tracer.setParameterValue (1, 0.4f); // "Stomps Status"
    for (int c = 0; c < 2; ++c)
    {
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ (tracer.getPedal (p, c).getProcessingState(), ProcessingMode::Bypass) << p;
        EXPECT_EQ (tracer.getCore (c).getStomp (KorvelCore::HM2).getProcessingState(), ProcessingMode::Bypass);
    }
}

TEST (TracerParameters, LoopGains)
{
    KorvelTracer tracer;
    EXPECT_EQ (tracer.getReferenceGain(), 1.0);
    EXPECT_EQ (tracer.getDirectInputGain(), 1.0);
    tracer.setParameterValue (138, 0.0f);
    tracer.setParameterValue (139, 1.0f);
    tracer.setParameterValue (140, 1.0f);
    // Slot 138 at 0 is -18 dB: 10^(-18 / 20) = 0.12589. Slot 139 gives a plain factor of 2.0 at
    // full instead.
    EXPECT_NEAR (tracer.getReferenceGain(), 0.12589, 1e-5);
    EXPECT_EQ (tracer.getDirectInputGain(), 2.0);
    // Full scale is +18 dB, a factor of about 7.943. The expected value is computed in float and
    // then widened, as equality could fail against a calculation done in double.
    EXPECT_EQ (tracer.getDirectOutputGain(), static_cast<double> (std::pow (10.0f, 18.0f * 0.05f)));
}
