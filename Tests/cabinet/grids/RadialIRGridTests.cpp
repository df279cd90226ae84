/*
 * Checks how a microphone position becomes a blended impulse response, from pad coordinates to
 * polar form, to grid corners with weights, to the finished response. The processors take a grid
 * of pointers to sample buffers that the tests own, so those buffers must outlive them. Position
 * setters take effect when updateMicPosition is called. Without a worker the result can be read
 * straight afterwards; with an IRRebuildWorker attached, a request number is waited on first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cabinet/grids/RadialIRGrids.h"
#include "support/AudioThreadGuard.h"

using namespace Tavrin;

namespace
{
// A 3-axis grid whose slot (r, a, z) is a 16-sample IR holding 1 + r + 10 a + 100 z at sample 0.
struct Grid3D
{
    // Sizes samples in full before any slot is set, because the slots point into it and a later
    // reallocation would leave them dangling.
    Grid3D (int nR, int nA, int nZ, int L = 16)
        : samples (static_cast<std::size_t> (nR * nA * nZ * L), 0.0f)
        , grid (std::make_shared<RadialIR3DCabinetProcessor::IRHandler> (nR, nA, nZ, L, 44100.0f))
    {
        for (int r = 0; r < nR; ++r)
            for (int a = 0; a < nA; ++a)
                for (int z = 0; z < nZ; ++z)
                {
                    // Z runs fastest, then angle, then radius. With 8 angles and 2 Z steps, slot
                    // (1, 2, 1) is response 1 + 2 * (2 + 8 * 1) = 21 and holds 1 + 1 + 20 + 100 =
                    // 122.
                    float* s = samples.data() + static_cast<std::size_t> ((z + nZ * (a + nA * r)) * L);
                    s[0] = 1.0f + r + 10.0f * a + 100.0f * z;
                    grid->slot (r, a, z) = s;
                }
    }
    // Owns the data behind the grid's pointers. A copy of this struct would have a grid that still
    // points into the original's samples.
    std::vector<float> samples;
    std::shared_ptr<RadialIR3DCabinetProcessor::IRHandler> grid;
};
} // namespace

TEST (RadialIRGrids, PadToPolarForm)
{
    MicPad pad;
    struct Case
    {
        float X, Y, radius, angle;
    };
    // Angles are fractions of a turn from 0 up to 1, so straight down is 0.75, not -0.25. The pad
    // corner (1, 1) lies 1.41 from the centre but still gives radius 1.
    for (const Case c : { Case { 0, 0, 0, 0 }, Case { 1, 0, 1, 0 }, Case { 0, 1, 1, 0.25f }, Case { 0, -1, 1, 0.75f },
                          Case { -1, 0, 1, 0.5f }, Case { 1, 1, 1, 0.125f } })
    {
        float radius, angle;
        pad.toPolar (pad.xFromParameter (c.X), pad.yFromParameter (c.Y), radius, angle);
        EXPECT_NEAR (radius, c.radius, 1e-6f) << c.X << " " << c.Y;
        EXPECT_NEAR (angle, c.angle, 1e-6f) << c.X << " " << c.Y;
    }
}

TEST (RadialIRGrids, AxisCornersAndFractions)
{
    int i0, i1;
    float f;
    // 0.95 * 8 = 7.6, so the cell is 7 with fraction 0.6, and its upper neighbour 8 wraps round to
    // 0.
    gridAxis (0.95f, 8, true, 8, i0, i1, f); // angle wraps
    EXPECT_EQ (i0, 7);
    EXPECT_EQ (i1, 0);
    EXPECT_NEAR (f, 0.6f, 1e-5f);
    // 1.0 * 3 lands on the last point. The cell steps back to 2 with fraction 1, which keeps i1
    // inside the 4 points.
    gridAxis (1.0f, 3, false, 4, i0, i1, f); // the end of an axis
    EXPECT_EQ (i0, 2);
    EXPECT_EQ (i1, 3);
    EXPECT_NEAR (f, 1.0f, 1e-6f);
    gridAxis (0.0f, 3, false, 4, i0, i1, f);
    EXPECT_EQ (i0, 0);
    EXPECT_EQ (i1, 1);
    EXPECT_EQ (f, 0.0f);
}

TEST (RadialIRGrids, ThreeAxisBlendOfCorners)
{
    Grid3D g (4, 8, 2);
    RadialIR3DCabinetProcessor p (g.grid);
    // Centre: radius 0 means corner r0 = 0 with fraction 0 (angle 0, Z 0) -> slot (0, 0, 0).
    EXPECT_NEAR (p.getLastImpulseResponse()[0], 1.0f, 1e-6f);

    // X = 1: radius 1 on the edge ring (r1 = 3, fraction 1), angle 0; Z = 0.5 blends halves.
    p.setMicParameters (1.0f, 0.0f);
    p.setZ (0.5f);
    p.updateMicPosition();
    const GridCorners c = p.getLastCorners();
    EXPECT_EQ (c.r0, 2);
    EXPECT_EQ (c.r1, 3);
    EXPECT_NEAR (c.fr, 1.0f, 1e-6f);
    // Slots (3, 0, 0) and (3, 0, 1) hold 4 and 104, so half of each gives 54.
    EXPECT_NEAR (p.getLastImpulseResponse()[0], 0.5f * (4.0f) + 0.5f * (104.0f), 1e-4f);

    // The blend follows the weights between two angles and two radii.
    p.setMicParameters (0.5f * std::cos (0.3f), 0.5f * std::sin (0.3f));
    p.setZ (0.0f);
    p.updateMicPosition();
    const GridCorners d = p.getLastCorners();
    float expected = 0.0f;
    // Lists the corners in the order of the weights: both radii at the lower angle, then both at
    // the upper one. Z is 0, so the term 100 z drops out.
    const int rs[4] = { d.r0, d.r1, d.r0, d.r1 }, as[4] = { d.a0, d.a0, d.a1, d.a1 };
    for (int q = 0; q < 4; ++q)
        expected += d.weights[q] * (1.0f + rs[q] + 10.0f * as[q]);
    EXPECT_NEAR (p.getLastImpulseResponse()[0], expected, 1e-4f);
    float sum = 0.0f;
    for (float w : d.weights)
        sum += w;
    // Weights that did not add up to 1 would change the level as the microphone moves.
    EXPECT_NEAR (sum, 1.0f, 1e-6f);
}

TEST (RadialIRGrids, RateConversionKeepsTheLevel)
{
    Grid3D g (2, 1, 2, 256);
    // Steps from one response to the next and makes all four alike, so the blend is the same pulse
    // at any position.
    for (std::size_t i = 0; i < g.samples.size(); i += 256)
    {
        g.samples[i + 20] = 1.0f; // a pulse clear of the start, so the converter keeps all of it
        g.samples[i] = 0.0f;
    }
    RadialIR3DCabinetProcessor p (g.grid);
    EXPECT_EQ (p.getLastImpulseResponse().size(), 256u);
    p.setSampleRate (88200.0f);
    const auto ir = p.getLastImpulseResponse();
    // Twice the rate gives 2 * 256 samples, plus one.
    ASSERT_EQ (ir.size(), 513u);
    double sum = 0.0;
    for (float v : ir)
        sum += v;
    EXPECT_NEAR (sum, 1.0, 0.01); // a unit pulse stays a unit sum at twice the rate
}

TEST (RadialIRGrids, FourAxisLevelDelayAndGridSwitch)
{
    std::vector<float> unit (64, 0.0f);
    unit[0] = 1.0f;
    auto grid = std::make_shared<RadialIR4DCabinetProcessor::IRHandler> (2, 2, 2, 2, 64, 44100.0f);
    // All 16 slots share one buffer, so any change in the output comes from the grid's settings
    // and not from its samples.
    for (auto& s : grid->table)
        s = unit.data();
    RadialIR4DCabinetProcessor p (grid);
    EXPECT_NEAR (p.getLastImpulseResponse()[0], 1.0f, 1e-6f);

    // The copy points to the same samples; only the level and distance settings differ.
    auto loud = std::make_shared<RadialIR4DCabinetProcessor::IRHandler> (*grid);
    loud->levelOffset = 6.0f;
    loud->zLevelSlope = 6.0f;
    loud->distanceDelay = true;
    loud->zMin = 0.1f;
    loud->zMax = 0.5f;
    EXPECT_TRUE (p.setIRHandler (loud).wasOk());
    p.setZ (0.5f);
    p.updateMicPosition();
    // The gain at Z = 0.5 is 3 dB, about 1.413. The peak is still at sample 0 with distanceDelay
    // on, so the delay is not part of this response.
    EXPECT_NEAR (p.getLastImpulseResponse()[0], std::pow (10.0f, 3.0f / 20.0f), 1e-5f);
    // Halfway between 0.1 and 0.5 is 0.3, which at 343.1 per second takes about 0.874 ms.
    EXPECT_NEAR (RadialIR4DCabinetProcessor::distanceDelayMs (*loud, 0.5f), 0.3f / 343.1f * 1000.0f, 1e-5f);

    auto broken = std::make_shared<RadialIR4DCabinetProcessor::IRHandler> (1, 2, 2, 2, 64, 44100.0f);
    EXPECT_TRUE (p.setIRHandler (broken).failed());
    // A refused grid leaves the previous one in use.
    EXPECT_EQ (p.getIRHandler(), loud);
}

TEST (RadialIRGrids, RebuildsRunOnTheWorkerNotTheAudioThread)
{
    Grid3D g (4, 8, 2, 2048);
    RadialIR3DCabinetProcessor p (g.grid);
    p.setSampleRate (48000.0f);
    p.setMaximumBlockSize (128);
    IRRebuildWorker worker;
    ASSERT_TRUE (worker.start());
    p.setRebuildWorker (&worker);
    std::vector<float> x (128, 0.1f);
    uint32_t number = 0;
    {
        // Covers the position change as well as the processing, since both are meant to run on the
        // audio thread. The wait comes after the guard has gone.
        KorvelTest::AudioThreadGuard guard;
        p.setMicParameters (0.3f, -0.2f);
        p.setZ (0.7f);
        number = p.updateMicPosition();
        p.processFloatMono (x.data(), x.data(), 128);
        EXPECT_EQ (guard.allocations(), 0);
    }
    p.waitUntilBuilt (number);
    EXPECT_TRUE (p.isBuilt (number));
    // 2048 * 48000 / 44100 = 2229.1, cut to 2229, plus one.
    EXPECT_EQ (p.getLastImpulseResponse().size(), static_cast<std::size_t> (48000.0f / 44100.0f * 2048.0f) + 1);
    // The worker is declared after p and so destroyed before it. Detaching it first keeps p from
    // holding a pointer to a dead worker.
    p.setRebuildWorker (nullptr);
    worker.stop();
}

TEST (RadialIRGrids, GridPostsKeepOnlyTheLatestAndTheSameGridDoesNotRebuild)
{
    std::vector<float> one (64, 0.0f), two (64, 0.0f);
    one[0] = 1.0f;
    two[0] = 2.0f;
    RadialIR4DCabinetProcessor::IRHandler first (2, 2, 2, 2, 64, 44100.0f), second (2, 2, 2, 2, 64, 44100.0f);
    for (auto& s : first.table)
        s = one.data();
    for (auto& s : second.table)
        s = two.data();
    // Both grids are locals that a and b only borrow; declared before p, they outlive it.
    const auto a = RadialIR4DCabinetProcessor::borrow (&first), b = RadialIR4DCabinetProcessor::borrow (&second);
    RadialIR4DCabinetProcessor p (a);
    IRRebuildWorker worker;
    worker.start();
    p.setRebuildWorker (&worker);
    // Three posts follow without a wait, and only the last request is waited for. If the middle
    // one won, sample 0 would read 1 instead of 2.
    EXPECT_TRUE (p.setIRHandler (b).wasOk());
    EXPECT_TRUE (p.setIRHandler (a).wasOk());
    EXPECT_TRUE (p.setIRHandler (b).wasOk());
    p.waitUntilBuilt (p.getLastRequest());
    EXPECT_EQ (p.getIRHandler(), b);
    EXPECT_NEAR (p.getLastImpulseResponse()[0], 2.0f, 1e-6f);
    const uint32_t before = p.getLastRequest();
    EXPECT_TRUE (p.setIRHandler (b).wasOk());
    // Setting the grid already in use succeeds without issuing a new request number.
    EXPECT_EQ (p.getLastRequest(), before);
    p.setRebuildWorker (nullptr);
}
