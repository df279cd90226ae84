#include "chain/KorvelCore.h"

#include "amps/poweramp/DefaultPoweramp.h"

#include <gtest/gtest.h>

using namespace Tavrin;

TEST (KorvelCoreAmp, PrimingRunsTenthOfASecondAndKeepsTheTube)
{
    KorvelCore core;
    EXPECT_EQ (core.getPoweramp().tubeStage(), KorvelCore::defaultTubeStage);
    core.getPoweramp().selectTubeStage (3);
    core.setSampleRate (48000.0f);
    EXPECT_EQ (core.getPrimingLength(), 4800);
    EXPECT_EQ (core.getPoweramp().tubeStage(), 3);
    core.setSampleRate (192000.0f);
    EXPECT_EQ (core.getPrimingLength(), 19200);
}
