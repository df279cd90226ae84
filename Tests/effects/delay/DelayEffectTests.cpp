/*
 * Checks a filtered ping-pong delay from its parameters to its samples: delay and tail lengths,
 * echo positions and levels, tempo sync, switching off with and without a ringing tail, and
 * real-time behaviour. Most tests build a fresh effect, set parameters, feed an impulse, a
 * constant or noise in blocks, and read the two output sides. Expected positions are taken from
 * the delay length the effect reports, so it has to be read after the time parameter is set. State
 * stays in the effect between runs, which the switching tests rely on: one run fills the lines,
 * the next shows what is left in them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/delay/FilteredPingPongDelayEffect.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
namespace Sig = KorvelTest::Signals;

namespace
{

using Delay = FilteredPingPongDelayEffect<double>;

// Each test gets its own effect with a time range of 0.01 to 1000 ms at 44100 Hz; the sample
// counts expected below hold for that rate unless a test changes it.
std::unique_ptr<Delay> makeDelay()
{
    return std::make_unique<Delay> ("Filtered Ping Pong Delay", 0.01, 1000.0, 44100.0f);
}

// Sums squares over a window that is cut off at the end of x. The start is not checked, so it must
// not be negative.
double energy (const std::vector<double>& x, int start, int length)
{
    double e = 0.0;
    for (int i = start; i < start + length && i < (int)x.size(); ++i)
        e += x[i] * x[i];
    return e;
}

// "Delay Time" normalised value that gives about ms milliseconds (range 0.01 to 1000).
float delayTimeFor (double ms) { return (float)((ms - 0.01) / 999.99); }

// Replaces l and r with outputs as long as the input. The effect is not reset, so a second run
// goes on from the state the first one left.
void runMonoToStereo (Delay& d, const std::vector<double>& in, std::vector<double>& l, std::vector<double>& r,
                      int block = 256)
{
    l.assign (in.size(), 0.0);
    r.assign (in.size(), 0.0);
    for (size_t i = 0; i < in.size(); i += block)
    {
        // The last block is shorter when the input is not a multiple of the block size.
        const int n = (int)std::min<size_t> (block, in.size() - i);
        d.processDoubleMonoToStereo (in.data() + i, l.data() + i, r.data() + i, n);
    }
}

} // namespace

TEST (FilteredPingPongDelay, DefaultsGiveTheDocumentedDelayAndTail)
{
    auto d = makeDelay();
    EXPECT_EQ (d->getDelaySamples(), 22051);
    // 80 times the delay of 22051 samples.
    EXPECT_EQ (d->getTailLength(), 1764080);
    EXPECT_EQ (d->getMaximumModulationDepth(), 9);
    EXPECT_EQ (d->getProcessingMode(), ProcessingMode::Active);
}

TEST (FilteredPingPongDelay, DualEchoesFallAtDMinusOneAndHalveEachTime)
{
    auto d = makeDelay();
    d->setParameterValue (Delay::PingPong, 0.0f);
    d->setParameterValue (Delay::DelayTime, delayTimeFor (10.0));
    // Read back instead of computed, because the float parameter may land a sample beside 441 and
    // the windows below are placed relative to D.
    const int D = d->getDelaySamples();
    ASSERT_NEAR (D, 441, 1);

    const auto in = Sig::impulse (8 * D);
    std::vector<double> l, r;
    runMonoToStereo (*d, in, l, r);
    EXPECT_NEAR (l[0], 1.0, 1e-3); // dry
    // Each echo is the same filtered pulse, half the previous one.
    const double e1 = energy (l, D - 1 - 20, D);
    // The windows are D long and start 20 samples ahead of each echo, so they join without
    // overlap: with D = 441 the first covers 420 to 860 and the second starts at 861.
    const double e2 = energy (l, 2 * D - 1 - 20, D);
    const double e3 = energy (l, 3 * D - 1 - 20, D);
    // Half the amplitude is a quarter of the energy.
    EXPECT_NEAR (e2 / e1, 0.25, 1e-3);
    EXPECT_NEAR (e3 / e2, 0.25, 1e-3);
    // The echo peaks one sample before D, and two samples earlier there is next to nothing.
    EXPECT_GT (std::abs (l[D - 1]), 0.4);
    EXPECT_LT (std::abs (l[D - 3]), 0.02);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (l[i], r[i], 1e-12);
}

TEST (FilteredPingPongDelay, PingPongAlternatesSidesStartingLeft)
{
    auto d = makeDelay();
    d->setParameterValue (Delay::DelayTime, delayTimeFor (10.0));
    const int D = d->getDelaySamples();
    const auto in = Sig::impulse (5 * D);
    std::vector<double> l, r;
    runMonoToStereo (*d, in, l, r);
    // Around each echo, one side holds the pulse and the other at most a high-pass tail.
    for (int k = 1; k <= 4; ++k)
    {
        // Odd echoes belong to the left side, even ones to the right.
        const auto& on = k % 2 == 1 ? l : r;
        const auto& off = k % 2 == 1 ? r : l;
        // The window runs from k * D - 4 to k * D + 1, narrow enough to hold the pulse and little
        // of the filter's tail. The energies are compared as a ratio because each echo is weaker
        // than the one before.
        EXPECT_GT (energy (on, k * D - 4, 6), 100.0 * energy (off, k * D - 4, 6)) << "echo " << k;
    }
}

TEST (FilteredPingPongDelay, SyncedLengthsFollowTheTempoAndStayReserved)
{
    auto d = makeDelay();
    d->setParameterValue (Delay::BpmSync, 1.0f);
    // A quarter note at 120 lasts half a second, 22050 samples.
    EXPECT_EQ (d->getDelaySamples(), 22050); // "1/4" at 120
    struct Case
    {
        float tempoValue;
        float bpm;
        int samples;
    };
    // At 120 a 1/32 triplet lasts 0.0625 s * 2/3, or 1837.5 samples, expected as 1838. "2 D" is
    // twelve quarter notes: 6 s, or 264600 samples. At 30 it would need 24 s, so it stays at
    // 264600. The last row must remain last, since the checks after the loop start from its 44100
    // samples.
    const Case cases[] = {
        { 0.0f, 120.0f, 1838 },   // "1/32 T"
        { 1.0f, 120.0f, 264600 }, // "2 D", beyond the time range
        { 1.0f, 30.0f, 264600 },  // a slow tempo is clamped to the reserved maximum
        { 0.5f, 0.0f, 0 },        // no tempo, no delay
        { 10.5f / 21.0f, 60.0f, 44100 },
    };
    for (const auto& c : cases)
    {
        d->setTempo (c.bpm);
        d->setParameterValue (Delay::DelayTempo, c.tempoValue);
        EXPECT_EQ (d->getDelaySamples(), c.samples) << c.tempoValue << " at " << c.bpm;
    }
    // "Delay Time" is ignored while synced, and taken again when sync goes off.
    d->setParameterValue (Delay::DelayTime, 0.0f);
    EXPECT_EQ (d->getDelaySamples(), 44100);
    d->setParameterValue (Delay::BpmSync, 0.0f);
    // The shortest time, 0.01 ms, is 0.441 samples and comes out as one whole sample.
    EXPECT_EQ (d->getDelaySamples(), 1);
}

TEST (FilteredPingPongDelay, TailLengthRules)
{
    auto d = makeDelay();
    d->setParameterValue (Delay::DelayTime, delayTimeFor (100.0));
    const int D = d->getDelaySamples();
    d->setParameterValue (Delay::Feedback, 0.0f);
    // Eight delays long without feedback. The expected value goes through milliseconds and back in
    // float, since rounding on the way can lift the result over a whole number before the ceil.
    EXPECT_EQ (d->getTailLength(), (int)std::ceil ((float)D / 44100.0f * 1000.0f * 8.0f * 44100.0f / 1000.0f));
    d->setParameterValue (Delay::WetLevel, 0.0f);
    // Without wet signal the tail is half as long, four delays.
    EXPECT_EQ (d->getTailLength(), (int)std::ceil ((float)D / 44100.0f * 1000.0f * 4.0f * 44100.0f / 1000.0f));
    d->setParameterValue (Delay::WetLevel, 1.0f);
    d->setParameterValue (Delay::Feedback, 1.0f);
    d->setParameterValue (Delay::DelayTime, 1.0f);
    // The longest delay with the highest feedback setting still reports a finite tail: 120000 ms
    // at 44.1 samples each, or 5292000 samples.
    EXPECT_EQ (d->getTailLength(), 120000 * 441 / 10);
}

TEST (FilteredPingPongDelay, SpilloverLetsEchoesRingThenBypasses)
{
    auto d = makeDelay();
    d->setParameterValue (Delay::DelayTime, delayTimeFor (5.0));
    d->setParameterValue (Delay::Feedback, 0.2f);
    d->setParameterValue (Delay::TailSpillover, 1.0f);
    const int tail = d->getTailLength();
    ASSERT_GT (tail, 0);

    std::vector<double> l, r;
    // Only 64 samples are played, fewer than the delay of about 221, so the first echo is still in
    // the line when the effect is switched off.
    runMonoToStereo (*d, Sig::impulse (64), l, r);
    d->setParameterValue (Delay::Status, 0.0f);
    EXPECT_EQ (d->getProcessingMode(), ProcessingMode::TailSpillover);

    // The dry input passes at unity while the echoes die away.
    const auto in = Sig::step (tail + 512, 0, 0.25);
    runMonoToStereo (*d, in, l, r, 100);
    EXPECT_EQ (d->getProcessingMode(), ProcessingMode::Bypass);
    double echoes = 0.0;
    // The dry step puts 0.25 on each side, so what differs from 0.5 in the sum is echo. The first
    // one is due about 156 samples into this run, inside the 300 summed.
    for (int i = 0; i < 300; ++i)
        echoes += std::abs (l[i] + r[i] - 0.5);
    EXPECT_GT (echoes, 1e-3);
    // The 100 samples of slack are one block of this run, as the tail may end inside a block.
    // After that the input must pass exactly.
    for (size_t i = tail + 100; i < in.size(); ++i)
        ASSERT_EQ (l[i], 0.25);

    // On again: active, lines as they were.
    d->setParameterValue (Delay::Status, 1.0f);
    EXPECT_EQ (d->getProcessingMode(), ProcessingMode::Active);
}

TEST (FilteredPingPongDelay, StatusOffWithoutSpilloverClearsTheLines)
{
    auto d = makeDelay();
    d->setParameterValue (Delay::DelayTime, delayTimeFor (5.0));
    std::vector<double> l, r;
    runMonoToStereo (*d, Sig::impulse (64), l, r);
    d->setParameterValue (Delay::Status, 0.0f);
    EXPECT_EQ (d->getProcessingMode(), ProcessingMode::Bypass);
    d->setParameterValue (Delay::Status, 1.0f);
    // 2000 samples span about nine delays, so an echo left in the lines would show. The peaks must
    // be exactly zero.
    runMonoToStereo (*d, std::vector<double> (2000, 0.0), l, r);
    EXPECT_EQ (Sig::peak (l), 0.0);
    EXPECT_EQ (Sig::peak (r), 0.0);
}

TEST (FilteredPingPongDelay, AnEffectThatIsOnReturnsWithTheOuterState)
{
    auto d = makeDelay();
    d->setParameterValue (Delay::DelayTime, delayTimeFor (2.0));
    d->setParameterValue (Delay::Feedback, 0.0f);
    d->setParameterValue (Delay::TailSpillover, 1.0f);
    std::vector<double> l, r;

    // The switch goes off and the tail plays out; on again, the effect is active.
    d->setProcessingState (ProcessingMode::Bypass, false);
    EXPECT_EQ (d->getProcessingMode(), ProcessingMode::TailSpillover);
    runMonoToStereo (*d, std::vector<double> (d->getTailLength() + 256, 0.0), l, r);
    EXPECT_EQ (d->getEffectiveMode(), ProcessingMode::Bypass);
    d->setProcessingState (ProcessingMode::Active, false);
    EXPECT_EQ (d->getEffectiveMode(), ProcessingMode::Active);

    // On again in the middle of the tail: active at once.
    d->setProcessingState (ProcessingMode::Bypass, false);
    // With feedback 0 the tail is eight delays of 2 ms, roughly 700 samples, so 16 samples end
    // well inside it.
    runMonoToStereo (*d, std::vector<double> (16, 0.0), l, r);
    d->setProcessingState (ProcessingMode::Active, false);
    EXPECT_EQ (d->getEffectiveMode(), ProcessingMode::Active);
    EXPECT_EQ (d->getDispatchedMode(), ProcessingMode::Active);

    // Forced off: no tail, lines cleared.
    d->setProcessingState (ProcessingMode::Bypass, true);
    EXPECT_EQ (d->getDispatchedMode(), ProcessingMode::Bypass);
}

TEST (FilteredPingPongDelay, FullFeedbackStaysFinite)
{
    auto d = makeDelay();
    d->setParameterValue (Delay::DelayTime, 0.0f);
    d->setParameterValue (Delay::Feedback, 1.0f);
    d->setParameterValue (Delay::WetLevel, 1.0f);
    std::vector<double> l, r;
    // Ten seconds of a constant through the shortest delay send the signal round the loop as often
    // as possible, which is where a loop gain that is too high would build up.
    runMonoToStereo (*d, std::vector<double> (441000, 1.0), l, r, 512);
    EXPECT_TRUE (std::isfinite (l.back()));
    EXPECT_LT (Sig::peak (l), 60.0);
}

TEST (FilteredPingPongDelay, SweepsAndTempoChangesNeverAllocate)
{
    auto d = makeDelay();
    d->setSampleRate (192000.0f); // the reservation follows the rate
    d->setParameterValue (Delay::ModulationDepth, 1.0f);
    d->setParameterValue (Delay::ModulationRate, 1.0f);
    std::vector<double> in = Sig::noise (256), l (256), r (256);
    // The guard comes after the effect, its rate change and the buffers, which may allocate; from
    // here on the count must stay at zero.
    KorvelTest::AudioThreadGuard guard;
    for (int k = 0; k <= 40; ++k)
    {
        const float v = k / 40.0f;
        d->setParameterValue (Delay::DelayTime, v);
        d->setParameterValue (Delay::Feedback, v);
        d->setParameterValue (Delay::PingPong, v);
        // The first half of the sweep runs on free time, the second on tempo, which climbs from 10
        // to 210 over the whole sweep.
        d->setParameterValue (Delay::BpmSync, k > 20 ? 1.0f : 0.0f);
        d->setParameterValue (Delay::DelayTempo, v);
        d->setTempo (10.0f + 5.0f * k);
        d->setParameterValue (Delay::HpfFrequency, v);
        d->setParameterValue (Delay::ModulationType, v);
        d->processDoubleMonoToStereo (in.data(), l.data(), r.data(), 256);
        d->processDoubleStereo (in.data(), in.data(), l.data(), r.data(), 256);
        d->processDoubleMono (in.data(), l.data(), 256);
    }
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}

TEST (FilteredPingPongDelay, RateChangeKeepsTheDelayTime)
{
    auto d = makeDelay();
    d->setParameterValue (Delay::DelayTime, delayTimeFor (100.0));
    d->setSampleRate (96000.0f);
    EXPECT_NEAR (d->getDelaySamples(), 9600, 2);
    // The depth is counted in samples, so it grows with the rate, from 9 at 44100 Hz.
    EXPECT_EQ (d->getMaximumModulationDepth(), 19);
    d->setParameterValue (Delay::BpmSync, 1.0f);
    d->setParameterValue (Delay::DelayTempo, 1.0f);
    // The reservation has grown with the rate too: the same 6 s as "2 D" at 120 are now 576000
    // samples.
    EXPECT_EQ (d->getDelaySamples(), 576000);
}

// The kernels work a piece at a time; the host's block size changes nothing of the sound, to
// the bit: every layout and routing, modulated, filtered, with a delay change fading half way.
TEST (FilteredPingPongDelay, BlockSizeChangesNothingOfTheSound)
{
    const auto left = Sig::noise (30000, 21), right = Sig::noise (30000, 22);
    // Layouts 0 and 1 run mono to stereo, 2 and 3 stereo, 4 mono; the even ones use ping-pong.
    for (int layout = 0; layout < 5; ++layout)
    {
        SCOPED_TRACE (layout);
        std::vector<double> outs[2][2];
        for (int run = 0; run < 2; ++run)
        {
            auto d = makeDelay();
            d->setSampleRate (96000.0f);
            d->setParameterValue (Delay::PingPong, layout % 2 == 0 ? 1.0f : 0.0f);
            d->setParameterValue (Delay::ModulationDepth, 0.7f);
            d->setParameterValue (Delay::ModulationRate, 0.6f);
            d->setParameterValue (Delay::HpfFrequency, 0.3f);
            d->setParameterValue (Delay::LpfFrequency, 0.4f);
            d->setParameterValue (Delay::DelayTime, delayTimeFor (40.0));
            auto& l = outs[run][0];
            auto& r = outs[run][1];
            // The outputs start as copies of the input because the stereo and mono layouts work in
            // place. In layout 4 the right vector is not processed and stays equal in both runs.
            l = left;
            r = right;
            const int block = run == 0 ? 1 : 300;
            for (int i = 0; i < (int)left.size(); i += block)
            {
                // Both runs must change the delay at the same sample. 15000 is a multiple of 1 and
                // of 300, so each hits i = 15000; a block of 256 would change it at 14848 instead.
                if (i / block == 15000 / block)
                    d->setParameterValue (Delay::DelayTime, delayTimeFor (25.0));
                const int n = std::min (block, (int)left.size() - i);
                if (layout == 4)
                    d->processDoubleMono (l.data() + i, l.data() + i, n);
                else if (layout < 2)
                    d->processDoubleMonoToStereo (left.data() + i, l.data() + i, r.data() + i, n);
                else
                    d->processDoubleStereo (l.data() + i, r.data() + i, l.data() + i, r.data() + i, n);
            }
        }
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (outs[0][0][i], outs[1][0][i]) << "sample " << i;
            ASSERT_EQ (outs[0][1][i], outs[1][1][i]) << "sample " << i;
        }
    }
}
