#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "stomps/dynamics/NoiseGate.h"
#include "stomps/dynamics/SimpleCompressor.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"

using namespace Tavrin;
namespace S = KorvelTest::Signals;

namespace
{

std::vector<double> run (AudioProcessor& p, const std::vector<double>& x, int block = 256)
{
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); i += (size_t)block)
    {
        const int n = (int)std::min<size_t> ((size_t)block, x.size() - i);
        p.processDoubleMono (x.data() + i, y.data() + i, n);
    }
    return y;
}

void prepare (AudioProcessor& p, float rate, int block)
{
    p.setSampleRate (rate);
    p.setMaximumBlockSize (block);
}

} // namespace

TEST (NoiseGate, DefaultsApplyAtConstruction)
{
    NoiseGate gate;
    prepare (gate, 48000.0f, 256);
    EXPECT_NEAR (gate.getGate().getThreshold(), -54.0, 1e-4);
    EXPECT_NEAR (gate.getGate().getAttackTime(), 5.009, 1e-4);
    EXPECT_NEAR (gate.getGate().getReleaseTime(), 50.75, 1e-4);
    // A -20 dBFS guitar note passes once the gate has opened (it only dips at zero crossings).
    const auto x = S::sine (220.0, 48000.0, 48000, S::fromDecibels (-20.0));
    const auto y = run (gate, x);
    EXPECT_NEAR (S::rms (y, 24000, 24000) / S::rms (x, 24000, 24000), 1.0, 0.005);
    // Far below the threshold it stays shut.
    NoiseGate quiet;
    const auto hiss = S::noise (20000, 3, S::fromDecibels (-70.0));
    EXPECT_EQ (S::peak (run (quiet, hiss)), 0.0);
}

TEST (NoiseGate, ParametersReachTheGateAtTheNextBlock)
{
    NoiseGate gate;
    prepare (gate, 44100.0f, 64);
    ASSERT_TRUE (gate.setParameterRealValue (NoiseGate::Threshold, -30.0f));
    ASSERT_TRUE (gate.setParameterRealValue (NoiseGate::Attack, 1.0f));
    ASSERT_TRUE (gate.setParameterRealValue (NoiseGate::Decay, 200.0f));
    std::vector<double> block (64, 0.0);
    {
        KorvelTest::AudioThreadGuard guard;
        gate.processDoubleMono (block.data(), block.data(), 64);
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.locks(), 0);
    }
    EXPECT_NEAR (gate.getGate().getThreshold(), -30.0, 1e-5);
    EXPECT_NEAR (gate.getGate().getAttackTime(), 1.0, 1e-6);
    EXPECT_NEAR (gate.getGate().getReleaseTime(), 200.0, 1e-6);
    EXPECT_NEAR (gate.getGate().getAttackCoefficient(), 1.0 - std::exp (-1000.0 / 44100.0), 1e-12);
}

TEST (NoiseGate, StatusSwitchesBypassAtOneHalf)
{
    NoiseGate gate;
    prepare (gate, 44100.0f, 128);
    gate.setParameterValue (NoiseGate::Status, 0.49f);
    EXPECT_EQ (gate.getProcessingMode(), ProcessingMode::Bypass);
    const auto hiss = S::noise (128, 9, 1e-4);
    EXPECT_EQ (run (gate, hiss), hiss);
    gate.setParameterValue (NoiseGate::Status, 0.5f);
    EXPECT_EQ (gate.getProcessingMode(), ProcessingMode::Active);
}

TEST (NoiseGate, ChangesFromAnotherThreadWhileProcessing)
{
    NoiseGate gate;
    prepare (gate, 48000.0f, 64);
    std::atomic<bool> stop { false };
    std::thread setter (
        [&]
        {
            for (int i = 0; ! stop.load(); ++i)
                gate.setParameterValue (NoiseGate::Threshold, (float)(i % 100) / 100.0f);
        });
    const auto x = S::sine (100.0, 48000.0, 64 * 200, 0.1);
    const auto y = run (gate, x, 64);
    stop = true;
    setter.join();
    for (double v : y)
        ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 0.1 + 1e-12);
}

TEST (SimpleCompressor, DefaultsAndStaticCurve)
{
    SimpleCompressor comp;
    prepare (comp, 44100.0f, 256);
    EXPECT_EQ (comp.getName(), String ("Compressor Left"));
    EXPECT_NEAR (comp.getCompressor().getThreshold(), 6.0, 1e-6);
    EXPECT_NEAR (comp.getCompressor().getSlope(), 1.0 / 2.5, 1e-7);
    EXPECT_NEAR (comp.getCompressor().getAttackTime(), 20.0, 1e-6);
    EXPECT_NEAR (comp.getCompressor().getReleaseTime(), 500.0, 1e-6);
    EXPECT_NEAR (comp.getMakeupGain(), 1.0, 1e-7);

    comp.setParameterRealValue (SimpleCompressor::Threshold, -24.0f);
    comp.setParameterRealValue (SimpleCompressor::Ratio, 4.0f);
    comp.setParameterRealValue (SimpleCompressor::MakeupGain, 6.0f);
    // A steady level 12 dB over the threshold comes out 9 dB lower, plus 6 dB make-up.
    const std::vector<double> x (44100 * 4, S::fromDecibels (-12.0));
    const auto y = run (comp, x);
    EXPECT_NEAR (S::toDecibels (y.back()), -12.0 - 9.0 + 6.0, 1e-3);
}

TEST (SimpleCompressor, RatioOneLeavesOnlyTheMakeupGain)
{
    SimpleCompressor comp ("Compressor Right");
    prepare (comp, 48000.0f, 100);
    comp.setParameterRealValue (SimpleCompressor::Threshold, -24.0f);
    comp.setParameterRealValue (SimpleCompressor::Ratio, 1.0f);
    comp.setParameterRealValue (SimpleCompressor::MakeupGain, -6.0f);
    const auto x = S::noise (4800, 5, 1.0);
    const auto y = run (comp, x, 100);
    const double makeup = (double)std::pow (10.0f, -6.0f * 0.05f);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i] * makeup, 1e-15);
}

TEST (SimpleCompressor, ResetRestoresUnityGainAndSteadyStateAllocatesNothing)
{
    SimpleCompressor comp;
    prepare (comp, 48000.0f, 64);
    comp.setParameterRealValue (SimpleCompressor::Threshold, -24.0f);
    std::vector<double> block (64, 1.0);
    {
        KorvelTest::AudioThreadGuard guard;
        for (int i = 0; i < 100; ++i)
            comp.processDoubleMono (block.data(), block.data(), 64);
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.locks(), 0);
    }
    EXPECT_LT (comp.getCompressor().getGain(), 1.0);
    comp.reset();
    EXPECT_EQ (comp.getCompressor().getGain(), 1.0);
    EXPECT_EQ (comp.getCompressor().getEnvelope(), 0.0);
}
