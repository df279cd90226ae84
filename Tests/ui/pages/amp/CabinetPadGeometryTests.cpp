// The pad's mapping, the cone rule, the drawn limit and the two pictures chosen by name.

#include <cmath>

#include <gtest/gtest.h>

#include "ui/pages/amp/CabinetPadGeometry.h"

namespace
{
using namespace Korvel::CabinetPad;

const float rimCorner = (float)((std::cos (1.25 * juce::MathConstants<double>::pi) + 1.0) / 2.0); // 0.1464

TEST (CabinetPadGeometry, ModelledPadMapsTheMouseOntoTheCone)
{
    struct Case
    {
        double x, y;
        float expectedX, expectedY;
    };
    const Case cases[] = {
        { 109, 424, rimCorner, rimCorner },              // the pad's corner, pulled onto the rim
        { 275, 590, 0.5f, 0.5f },                        // the cone's centre
        { 275, 5000, 0.5f, (637.0f - 424.0f) / 332.0f }, // far below: the view's bottom edge
        { 0, 590, 0.0f, 0.5f },                          // left of the pad, on the rim already
        { 441 + 50, 590, 1.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        const auto p = modelledPadFromMouse (c.x, c.y);
        EXPECT_NEAR (p.x, c.expectedX, 1e-4) << c.x << ", " << c.y;
        EXPECT_NEAR (p.y, c.expectedY, 1e-4) << c.x << ", " << c.y;
    }
    EXPECT_NEAR ((637.0f - 424.0f) / 332.0f, 0.6416f, 1e-4);
}

TEST (CabinetPadGeometry, PointerIsDrawnAboveTheLimitAndOnTheCone)
{
    // Y 0.6416 (the lowest a drag reaches) and 1.0 (automation) are both drawn at 0.62.
    for (float y : { 0.6416f, 1.0f })
        EXPECT_FLOAT_EQ (drawnPoint (0.5f, y).y, 0.62f) << y;
    EXPECT_EQ (tracedPointerCentre (0, drawnPoint (0.5f, 1.0f)), juce::Point<int> (225, 620));
    // On the rim at the right: shown at the pad's right edge.
    EXPECT_EQ (tracedPointerCentre (1, drawnPoint (1.0f, 0.5f)), juce::Point<int> (879, 590));
    // A corner point moves onto the rim in its direction.
    const auto corner = drawnPoint (0.0f, 0.0f);
    EXPECT_NEAR (corner.x, rimCorner, 1e-5);
    EXPECT_NEAR (corner.y, rimCorner, 1e-5);
    EXPECT_EQ (modelledPointerCentre (drawnPoint (0.5f, 0.5f)), juce::Point<int> (275, 590));
    EXPECT_EQ (modelledMicrophoneCentre (drawnPoint (0.5f, 0.5f), 1.0f), juce::Point<int> (762, 608));
}

TEST (CabinetPadGeometry, TracedPadsEachMapTheirOwnSquare)
{
    struct Case
    {
        int cabinet;
        double x, y;
        float expectedX, expectedY;
    };
    const Case cases[] = {
        { 0, 100, 590, 0.0f, 0.5f }, // the far left at mid height: on the rim, kept
        { 1, 629, 590, 0.0f, 0.5f },
        { 0, 225, 465 + 125, 0.5f, 0.5f },
        { 1, 2000, -50, 1.0f - rimCorner, rimCorner },     // beyond the top-right corner: onto the rim
        { 0, 225, 900, 0.5f, (637.0f - 465.0f) / 250.0f }, // never below the view: Y at most 0.688
    };
    for (const auto& c : cases)
    {
        const auto p = tracedPadFromMouse (c.cabinet, c.x, c.y);
        EXPECT_NEAR (p.x, c.expectedX, 1e-4) << c.cabinet << ": " << c.x << ", " << c.y;
        EXPECT_NEAR (p.y, c.expectedY, 1e-4) << c.cabinet << ": " << c.x << ", " << c.y;
    }
}

TEST (CabinetPadGeometry, MicrophonePictureFollowsTheFirstModelNumberInTheName)
{
    struct Case
    {
        const char* name;
        const char* strip;
    };
    const Case cases[] = {
        { "4x12 Cali V30 - Dyn 57", "KnobMicrophonePointerSM57Tilted.png" },
        { "2x12 Ribbon 121 and 57", "KnobMicrophonePointerSM57Tilted.png" }, // "57" is tested first
        { "1x12 Blue - Condenser 87", "KnobMicrophonePointerU87.png" },
        { "4x12 Ribbon 121", "KnobMicrophonePointerR121.png" },
        { "4x10 Bass 421", "KnobMicrophonePointerMD421Tilted.png" },
        { "Small condenser 184", "KnobMicrophonePointerKM184Tilted.png" },
        { "Kick 112 on 8x10", "KnobMicrophonePointerD112.png" },
        { "No model here", "KnobMicrophonePointerSM57Tilted.png" },
        { "", "KnobMicrophonePointerSM57Tilted.png" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (microphonePointerStrip (c.name), c.strip) << c.name;
}

} // namespace
