#include <gtest/gtest.h>

#include <cmath>

#include "cabinet/model/CabinetModel.h"
#include "cabinet/stages/KorvelIRPostProcessor.h"
#include "support/AudioThreadGuard.h"

using namespace Tavrin;

TEST (KorvelIRPostProcessor, AngleBlendMixesTheAngleFilterIn)
{
    KorvelIRPostProcessor<float> plain, filtered, half;
    std::vector<float> x (512, 0.0f), a (512), b (512), c (512);
    x[0] = 1.0f;
    for (auto* s : { &plain, &filtered, &half })
    {
        s->setSampleRate (44100.0f);
        s->setMaximumBlockSize (512);
    }
    filtered.setAngleBlend (1.0f);
    half.setAngleBlend (0.5f);
    plain.processFloatMono (x.data(), a.data(), 512);
    filtered.processFloatMono (x.data(), b.data(), 512);
    half.processFloatMono (x.data(), c.data(), 512);
    // The filtered path is the cabinet convolved with the angle filter.
    const auto& taps = angleFilterTaps();
    for (int t : { 0, 10, 200 })
    {
        double expected = 0.0;
        for (int k = 0; k <= t && k < 138; ++k)
            expected += taps[k] * a[t - k];
        EXPECT_NEAR (b[t], expected, 1e-4) << t;
        EXPECT_NEAR (c[t], 0.5 * (a[t] + b[t]), 1e-4) << t;
    }
}

TEST (KorvelIRPostProcessor, AngleFilterFollowsTheRate)
{
    KorvelIRPostProcessor<float> stage;
    EXPECT_EQ (stage.getAngleFilter().getLoadedImpulseResponse().size(), 138u);
    stage.setSampleRate (96000.0f);
    const auto ir = stage.getAngleFilter().getLoadedImpulseResponse();
    EXPECT_LE (ir.size(), 301u);
    EXPECT_GT (ir.size(), 200u);
}

TEST (KorvelIRPostProcessor, MicMovesWithTheWorkerDoNotAllocate)
{
    KorvelIRPostProcessor<float> stage;
    stage.setSampleRate (48000.0f);
    stage.setMaximumBlockSize (128);
    std::vector<float> x (128, 0.01f);
    stage.processFloatMono (x.data(), x.data(), 128);
    KorvelTest::AudioThreadGuard guard;
    for (int i = 0; i < 100; ++i)
    {
        if (i % 25 == 0)
            stage.getCabinet().getCrossfade().publishMic (2, static_cast<float> (i) / 100.0f);
        stage.processFloatMono (x.data(), x.data(), 128);
    }
    EXPECT_EQ (guard.allocations(), 0);
}
