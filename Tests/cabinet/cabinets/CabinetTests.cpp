/*
 * Renders synthetic signals block by block through the two cabinet processors and reads the result
 * from the sound's level or from the settings their active core reports. A small impulse grid
 * makes mic position audible as plain gain, so a crossfade shows up as a change of sine amplitude.
 * Parameters go in first, then a block is processed, and then the state is read. The tests with a
 * rebuild worker attach it after preparing the cabinet and detach it while both objects still
 * exist.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "cabinet/cabinets/Quorel.h"
#include "cabinet/cabinets/Quorel4.h"
#include "support/AudioThreadGuard.h"

using namespace Tavrin;

namespace
{
// Every slot is a scaled unit impulse: 1 at Z index 0, 0.25 at Z index 1.
struct LevelGrid
{
    // The slots hold raw pointers into near and far, so this object has to outlive every cabinet
    // that uses its grid, and a copy would still point at the original's vectors. The tests
    // declare it before the cabinet for that reason.
    LevelGrid()
        : near (64, 0.0f)
        , far (64, 0.0f)
        , grid (std::make_shared<RadialIR3DCabinetProcessor::IRHandler> (4, 8, 2, 64, 44100.0f))
    {
        near[0] = 1.0f;
        far[0] = 0.25f;
        for (int r = 0; r < 4; ++r)
            for (int a = 0; a < 8; ++a)
            {
                grid->slot (r, a, 0) = near.data();
                grid->slot (r, a, 1) = far.data();
            }
    }
    std::vector<float> near, far;
    std::shared_ptr<RadialIR3DCabinetProcessor::IRHandler> grid;
};

// A continuous 1 kHz sine fed block by block; the cabinets' 10 Hz and 22 kHz filters leave it alone.
struct Sine
{
    // Phase carries over from call to call, so consecutive blocks join without a jump. The step is
    // fixed for 44.1 kHz: 441 samples then hold exactly ten cycles.
    double phase = 0.0;
    void fill (std::vector<float>& x)
    {
        for (float& v : x)
        {
            v = static_cast<float> (std::sin (phase));
            phase += 2.0 * M_PI * 1000.0 / 44100.0;
        }
    }
};

// Amplitude of a sine stretch from its RMS.
float amplitude (const std::vector<float>& y, int start, int length)
{
    // A sine of amplitude A sums to A * A * length / 2 over whole cycles, so doubling the mean
    // square and taking the root returns A. For 441 samples of amplitude 1 the sum is 220.5 and
    // the result 1. A stretch of broken cycles would give an error that depends on phase.
    double e = 0.0;
    for (int i = start; i < start + length; ++i)
        e += static_cast<double> (y[i]) * y[i];
    return static_cast<float> (std::sqrt (2.0 * e / length));
}

template <class Cabinet>
void prepare (Cabinet& c, float rate, int block)
{
    c.setSampleRate (rate);
    c.setMaximumBlockSize (block);
}

} // namespace

TEST (Quorel, MicMoveCrossfadesLinearlyOver200ms)
{
    // The mic starts at the near impulse, and ten blocks let the filters settle before the level
    // is measured.
    LevelGrid g;
    Quorel q (g.grid);
    prepare (q, 44100.0f, 441);
    Sine sine;
    std::vector<float> x (441), y (441), out;
    for (int i = 0; i < 10; ++i)
    {
        sine.fill (x);
        q.processFloatMono (x.data(), y.data(), 441);
    }
    EXPECT_NEAR (amplitude (y, 0, 441), 1.0f, 0.01f);

    // Moving Z from 0 to 1 goes from gain 1 to gain 0.25. The fade takes 0.2 * 44100 = 8820
    // samples, which is 20 blocks of 441, so the 24 blocks below cover all of it and four blocks
    // more.
    q.setParameterValue (Quorel::Z, 1.0f);
    EXPECT_EQ (q.getCrossfade().getFadeLength(), 8820);
    for (int i = 0; i < 24; ++i)
    {
        sine.fill (x);
        q.processFloatMono (x.data(), y.data(), 441);
        out.insert (out.end(), y.begin(), y.end());
    }
    // Linear from 1 to 0.25 over 8820 samples (amplitudes of 441-sample stretches), then 0.25.
    for (int t : { 0, 2205, 4410, 6615 })
        EXPECT_NEAR (amplitude (out, t, 441), 1.0f - 0.75f * (t + 220.5f) / 8820.0f, 0.02f) << t;
    // Sample 9261 is the start of block 21, one whole block past the end of the fade. During the
    // fade each stretch is compared with the gain at its middle: at 4410 that is 1 - 0.75 * 4630.5
    // / 8820, about 0.606.
    EXPECT_NEAR (amplitude (out, 9261, 441), 0.25f, 0.01f);
    EXPECT_FALSE (q.getCrossfade().isFading());
}

// Parameters other than the mic position must take effect without starting a crossfade, which is
// checked both before and after the block that applies them.
TEST (Quorel, OtherParametersReachBothCoresAtOnce)
{
    LevelGrid g;
    Quorel q (g.grid);
    prepare (q, 44100.0f, 64);
    q.setParameterValue (Quorel::HPF, 1.0f);
    EXPECT_FALSE (q.getCrossfade().isFading());
    std::vector<float> x (64, 0.0f), y (64);
    q.processFloatMono (x.data(), y.data(), 64);
    EXPECT_FLOAT_EQ (q.getCrossfade().getActive().getGridProcessor().getVoice().getAppliedSettings().highPassFrequency,
                     400.0f);
    EXPECT_FALSE (q.getCrossfade().isFading());

    // Phase twice flips once; a delay of proportion 0.5 is 2 ms, 89 samples at 44.1 kHz.
    q.setParameterValue (Quorel::Phase, 1.0f);
    // Setting the same value again must not toggle the polarity back, so the phase is still
    // expected to be inverted.
    q.setParameterValue (Quorel::Phase, 1.0f);
    q.setParameterValue (Quorel::Delay, 0.5f);
    EXPECT_NEAR (q.getParameterRealValue (Quorel::Delay), 2.0f, 1e-5f);
    // Twenty blocks are 1280 samples, far more than the delay itself. At 44.1 kHz 2 ms is 88.2
    // samples and the expected 89 shows that a fraction counts as a whole sample.
    for (int i = 0; i < 20; ++i)
        q.processFloatMono (x.data(), y.data(), 64);
    auto& voice = q.getCrossfade().getActive().getGridProcessor().getVoice();
    EXPECT_TRUE (voice.getAppliedSettings().phaseInverted);
    EXPECT_EQ (voice.getAppliedDelaySamples(), 89);
}

TEST (Quorel, MovesOnTheAudioThreadDoNotAllocateWithAWorker)
{
    LevelGrid g;
    Quorel q (g.grid);
    prepare (q, 48000.0f, 128);
    IRRebuildWorker worker;
    ASSERT_TRUE (worker.start());
    q.setRebuildWorker (&worker);
    std::vector<float> x (128, 0.1f);
    {
        // The guard lives in its own scope so that starting the worker and detaching it stay out
        // of the count.
        KorvelTest::AudioThreadGuard guard;
        // A new position is published every 20 blocks, about 53 ms at 48 kHz, so moves also arrive
        // while an earlier one is still in progress. With i stepping by 20, i % 7 runs 0, 6, 5, 4
        // and so on, so neighbouring moves differ.
        for (int i = 0; i < 200; ++i)
        {
            if (i % 20 == 0)
                q.getCrossfade().publishMic (0, static_cast<float> (i % 7) / 7.0f);
            q.processFloatMono (x.data(), x.data(), 128);
        }
        EXPECT_EQ (guard.allocations(), 0);
        // Locks are asserted only where the guard is able to count them.
        if (KorvelTest::AudioThreadGuard::countsLocks())
        {
            EXPECT_EQ (guard.locks(), 0);
        }
    }
    q.setRebuildWorker (nullptr);
}

TEST (Quorel, OfflineRenderWaitsForTheRebuild)
{
    LevelGrid g;
    Quorel q (g.grid);
    prepare (q, 44100.0f, 441);
    IRRebuildWorker worker;
    ASSERT_TRUE (worker.start());
    q.setRebuildWorker (&worker);
    // In offline mode the first block has to wait for the worker's result. Without that wait the
    // check below would depend on how quickly the worker thread got its turn.
    q.setNonRealtime (true);
    std::vector<float> ones (441, 1.0f), y (441);
    q.setParameterValue (Quorel::Z, 1.0f);
    q.processFloatMono (ones.data(), y.data(), 441);
    EXPECT_TRUE (q.getCrossfade().isFading()); // the fade started in the first block
    q.setRebuildWorker (nullptr);
}

// With no cabinet given, moving the mic must leave the level at 1. The amplitude is taken from the
// last of 30 blocks, 300 ms after the moves.
TEST (Quorel4, TransparentCabinetPassesTheInput)
{
    Quorel4 q (nullptr);
    ASSERT_TRUE (q.setCabinetHandler (nullptr).wasOk());
    prepare (q, 44100.0f, 441);
    q.setParameterValue (Quorel4::X, 0.9f);
    q.setParameterValue (Quorel4::W, 0.3f);
    Sine sine;
    std::vector<float> x (441), y (441);
    for (int b = 0; b < 30; ++b)
    {
        sine.fill (x);
        q.processFloatMono (x.data(), y.data(), 441);
    }
    EXPECT_NEAR (amplitude (y, 0, 441), 1.0f, 0.01f);
    EXPECT_EQ (Quorel4CabinetHandler::getTransparentCabinet().getStatus().getMessage(), String ("Transparent Cabinet"));
}

TEST (Quorel4, PeaksPanningAndLateReflections)
{
    Quorel4 q (Quorel4CabinetHandler::getTransparentCabinet().getGrid());
    prepare (q, 44100.0f, 64);
    auto& core = q.getCrossfade().getActive();
    std::vector<float> x (64, 0.5f), l (64), r (64);
    // A gain of 0.5 is the neutral middle, where the peak stage is expected to drop out; anything
    // off it, as here, must switch the stage on. Each change is followed by a block before the
    // stage is queried.
    q.setParameterValue (Quorel4::Peak1Gain, 0.5f + 3.0f / 36.0f);
    q.processFloatMono (x.data(), l.data(), 64);
    EXPECT_TRUE (core.isPeakStageActive());
    q.setParameterValue (Quorel4::Peak1Gain, 0.5f);
    q.processFloatMono (x.data(), l.data(), 64);
    EXPECT_FALSE (core.isPeakStageActive());

    // At either end of the range the far channel must be exactly zero, not just quiet. Sample 60
    // is late in the block, which leaves a short transition room to finish.
    q.setParameterValue (Quorel4::Panning, 0.0f);
    q.processFloatMonoToStereo (x.data(), l.data(), r.data(), 64);
    EXPECT_NE (l[60], 0.0f);
    EXPECT_EQ (r[60], 0.0f);
    q.setParameterValue (Quorel4::Panning, 1.0f);
    q.processFloatMonoToStereo (x.data(), l.data(), r.data(), 64);
    EXPECT_EQ (l[60], 0.0f);
    EXPECT_NE (r[60], 0.0f);

    // Two fresh cabinets that differ in this one parameter must give equal samples, compared
    // without a tolerance.
    Quorel4 with (nullptr), without (nullptr);
    with.setParameterValue (Quorel4::LateReflections, 1.0f);
    std::vector<float> a (64), b (64);
    with.processFloatMono (x.data(), a.data(), 64);
    without.processFloatMono (x.data(), b.data(), 64);
    EXPECT_EQ (a, b);
}

TEST (Quorel4, LevelRangeChangeIsAppliedAgain)
{
    Quorel4 q (nullptr);
    EXPECT_TRUE (q.setCabinetHandler (nullptr).wasOk());
    // No value is set after the range changes, so the change alone has to reach the voice. The
    // expected -18 dB is the middle of the new range, a gain of about 0.126.
    q.setParameterRange (Quorel4::Level, ParameterRange (-36.0f, 0.0f));
    std::vector<float> x (64, 1.0f), y (64);
    q.processFloatMono (x.data(), y.data(), 64);
    EXPECT_NEAR (q.getCrossfade().getActive().getGridProcessor().getVoice().getAppliedSettings().outputLevel,
                 std::pow (10.0f, -18.0f / 20.0f), 1e-5f);
}

TEST (Quorel4, CabinetChangesAgainstProcessing)
{
    // The table below stores pointers into this vector, so it is declared first and outlives both
    // the handler and the cabinet.
    std::vector<float> half (64, 0.0f);
    half[0] = 0.5f;
    auto other = std::make_shared<RadialIR4DCabinetProcessor::IRHandler> (2, 2, 2, 2, 64, 44100.0f);
    for (auto& s : other->table)
        s = half.data();
    Quorel4 q (nullptr);
    EXPECT_TRUE (q.setCabinetHandler (nullptr).wasOk());
    prepare (q, 48000.0f, 64);
    IRRebuildWorker worker;
    worker.start();
    q.setRebuildWorker (&worker);
    std::atomic<bool> stop { false };
    // This thread swaps cabinets and turns parameters while the main thread keeps processing,
    // until stop is set after the last change.
    std::thread messageThread (
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                EXPECT_TRUE (q.setCabinetHandler (i % 2 ? other : nullptr).wasOk());
                q.setParameterValue (Quorel4::X, static_cast<float> (i % 10) / 10.0f);
                q.setParameterValue (Quorel4::HPF, static_cast<float> (i % 5) / 5.0f);
            }
            stop = true;
        });
    std::vector<float> x (64, 0.25f);
    bool finite = true;
    while (! stop)
    {
        q.processFloatMono (x.data(), x.data(), 64);
        finite = finite && std::isfinite (x[63]);
        // Processing is in place, so the input has to be written again or the next block would be
        // fed the previous output.
        std::fill (x.begin(), x.end(), 0.25f);
    }
    // The thread still uses q until it is joined, so the worker is detached only afterwards.
    messageThread.join();
    q.setRebuildWorker (nullptr);
    EXPECT_TRUE (finite);
}

TEST (Quorel, MovesDuringAFadeWaitForItsEnd)
{
    LevelGrid g;
    Quorel q (g.grid);
    prepare (q, 44100.0f, 441);
    std::vector<float> x (441, 0.0f), y (441);
    auto& crossfade = q.getCrossfade();
    q.setParameterValue (Quorel::X, 0.6f);
    q.processFloatMono (x.data(), y.data(), 441);
    ASSERT_TRUE (crossfade.isFading());
    // Both moves fall inside the running fade. Only the newer one may be played later, and 0.7 is
    // passed over.
    q.setParameterValue (Quorel::X, 0.7f);
    q.setParameterValue (Quorel::X, 0.8f);
    // Counting starts at 1 for the block that began the fade; 8820 samples in blocks of 441 make
    // 20.
    int blocks = 1;
    while (crossfade.isFading())
    {
        q.processFloatMono (x.data(), y.data(), 441);
        ++blocks;
    }
    EXPECT_EQ (blocks, 20);
    EXPECT_FLOAT_EQ (crossfade.getActive().getMicValue (0), 0.6f);
    q.processFloatMono (x.data(), y.data(), 441);
    EXPECT_TRUE (crossfade.isFading()); // one more fade, to the newest value
    while (crossfade.isFading())
        q.processFloatMono (x.data(), y.data(), 441);
    EXPECT_FLOAT_EQ (crossfade.getActive().getMicValue (0), 0.8f);
}

TEST (Quorel4, DelayOf20msAt48kHzIsTheFullDistance)
{
    Quorel4 q (nullptr);
    prepare (q, 48000.0f, 64);
    // The full proportion is 20 ms, and 0.02 * 48000 gives 960 samples; the 20 blocks below run
    // 1280.
    q.setParameterValue (Quorel4::Delay, 1.0f);
    std::vector<float> x (64, 0.0f), y (64);
    for (int i = 0; i < 20; ++i)
        q.processFloatMono (x.data(), y.data(), 64);
    EXPECT_EQ (q.getCrossfade().getActive().getGridProcessor().getVoice().getAppliedDelaySamples(), 960);
}
