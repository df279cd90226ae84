/*
 * Tests pitch analysis in two layers: the buffer that cuts a stream into overlapping windows, and
 * the period search that works on one window. A recording subclass exposes the buffer's windows,
 * so their edges, count and resets can be checked exactly. The search is called directly on
 * synthetic signals under method numbers 0 to 3, and its lags are compared with sums taken the
 * slow way. The last tests join both layers and compare an analysis paid out over time with one
 * done at once. Frequencies come back in cycles per sample, so multiplying by the sample rate
 * gives hertz.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stomps/pitch/PitchDetector.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
namespace S = KorvelTest::Signals;

namespace
{

constexpr double twoPi = 6.283185307179586;

// Signed pitch error: positive when the measured value is sharp. For example, 441 against 440 is
// about 3.9 cents. Both arguments must be positive.
double cents (double measured, double truth) { return 1200.0 * std::log2 (measured / truth); }

// Records every window it is handed.
class RecordingAccumulator : public BufferedAccumulator<double, double>
{
public:
    using BufferedAccumulator::BufferedAccumulator;
    // The newest sample of the newest window, or 0.0 while no window has arrived, since back() on
    // an empty vector is undefined.
    void getResult (double& out) override { out = windows.empty() ? 0.0 : windows.back().back(); }
    std::vector<std::vector<double>> windows;
    int resets = 0;

protected:
    // Copies the values, so the windows can be compared after later calls have moved the stream
    // on.
    void accumulate (const double* values, int size) override { windows.emplace_back (values, values + size); }
    void onReset() override { ++resets; }
};

} // namespace

TEST (BufferedAccumulator, HandsTheLatestWindowEveryHop)
{
    // The block sizes cover single samples, one that does not divide the hop (7), one longer than
    // a window (300) and one that brings the whole input in a single call (5000).
    for (const int block : { 1, 7, 64, 300, 5000 })
    {
        RecordingAccumulator acc (256, 64);
        std::vector<double> ramp (2000);
        // Each value is its own 1-based position, so a window's last value tells how many samples
        // had arrived when it was cut.
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = (double)i + 1.0;
        for (size_t i = 0; i < ramp.size(); i += (size_t)block)
            acc.process (ramp.data() + i, (int)std::min<size_t> ((size_t)block, ramp.size() - i));
        // First window after 256 samples, then one every 64: (2000 - 256) / 64 + 1 windows.
        ASSERT_EQ (acc.windows.size(), (size_t)((2000 - 256) / 64 + 1)) << block;
        for (size_t w = 0; w < acc.windows.size(); ++w)
        {
            const double newest = 256.0 + 64.0 * (double)w;
            EXPECT_EQ (acc.windows[w].back(), newest);
            EXPECT_EQ (acc.windows[w].front(), newest - 255.0);
        }
        // The length counts overlapped samples once: 28 * 64 + 192 = 1984. The count below takes
        // each window in full: 28 * 256 = 7168.
        EXPECT_EQ (acc.getAnalysedLength(), acc.windows.size() * 64 + 256 - 64);
        EXPECT_EQ (acc.getNumSamplesAnalysed(), acc.windows.size() * 256);
    }
}

TEST (BufferedAccumulator, ResetStartsAFreshWindow)
{
    RecordingAccumulator acc (16, 4);
    std::vector<double> ones (40, 1.0);
    acc.process (ones.data(), 40);
    acc.reset();
    EXPECT_EQ (acc.resets, 1);
    EXPECT_EQ (acc.getAnalysedLength(), 0u);
    // The record belongs to the test class and onReset leaves it alone, so it is emptied by hand
    // before counting again.
    acc.windows.clear();
    // One sample short of a window. A buffer that kept anything from the first 40 samples would
    // hand one over here.
    acc.process (ones.data(), 15);
    EXPECT_TRUE (acc.windows.empty());
    std::vector<double> two (1, 2.0);
    acc.process (two.data(), 1);
    ASSERT_EQ (acc.windows.size(), 1u);
    EXPECT_EQ (acc.windows[0][0], 1.0); // nothing of before the reset survives
    EXPECT_EQ (acc.windows[0][15], 2.0);
}

// Methods 0 and 1 maximise the normalised correlation, which every multiple of a steady
// tone's period shares: they may answer with a multiple. Methods 2 and 3 take the first.
TEST (PitchDetector, SinesOfIntegerPeriodForEveryMethod)
{
    PitchDetector<double> detector (4096);
    for (const int method : { 0, 1, 2, 3 })
        for (const int period : { 20, 100, 500 })
        {
            // With a rate of 1.0 the frequency is in cycles per sample, the reciprocal of the
            // period.
            const auto x = S::sine (1.0 / period, 1.0, 4096, 0.7, 0.3);
            PitchDetector<double>::Result result;
            const int P = detector.detect (x.data(), method, result);
            if (method >= 2)
                EXPECT_EQ (P, period) << "method " << method;
            else
                EXPECT_EQ (P % period, 0) << "method " << method << " P " << P;
            // Also rules out a lag of zero, which the remainder test above would accept because 0
            // % period is 0.
            EXPECT_NEAR (result.frequency * P, 1.0, 1e-3) << "method " << method << " period " << period;
            EXPECT_GT (result.clarity, 0.98) << "method " << method << " period " << period;
            EXPECT_TRUE (detector.foundPeriod());
        }
}

TEST (PitchDetector, FractionalPeriodsWithNoise)
{
    PitchDetector<double> detector (4096);
    for (const int method : { 0, 1, 2, 3 })
        for (const double period : { 37.3, 181.6, 1203.4 })
        {
            auto x = S::sine (1.0 / period, 1.0, 4096, 1.0);
            // If the noise is uniform between plus and minus its peak of 0.1225, its rms is
            // 0.0707, a tenth of the unit sine's 0.7071.
            const auto n =
                S::noise (4096, (uint32_t)(7 + method), 0.1 * std::sqrt (3.0) / std::sqrt (2.0)); // 20 dB SNR
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += n[i];
            PitchDetector<double>::Result result;
            const int P = detector.detect (x.data(), method, result);
            // Folds an answer at a multiple back to the true pitch. A lag of 363 for period 181.6
            // gives 1.999, rounded to 2, and the frequency is doubled before it is compared.
            const double multiple = std::round (P / period);
            EXPECT_LT (std::abs (cents (result.frequency * multiple, 1.0 / period)), 3.0)
                << "method " << method << " period " << period;
            if (method >= 2)
            {
                EXPECT_EQ (multiple, 1.0) << "method " << method << " period " << period;
            }
            EXPECT_GT (result.clarity, 0.9);
        }
}

// The lags the search reads, against sums taken directly, for even and odd windows.
TEST (PitchDetector, AutocorrelationMatchesTheDirectSumAtEveryLagTheSearchReads)
{
    // The sizes from 1000 to 1003 cover each remainder modulo 4, and the smallest ones leave just
    // a few products in a sum.
    for (const int N : { 4, 5, 6, 257, 1000, 1001, 1002, 1003, 4096 })
        for (const bool tonal : { false, true })
        {
            auto x = S::noise (N, (uint32_t)N, 0.5);
            if (tonal)
                x = S::sine (1.0 / 9.7, 1.0, N, 0.8, 0.2);
            x.front() = 0.9; // the ends take part in the lags past N/2
            x.back() = -0.7;
            PitchDetector<double> detector (N);
            PitchDetector<double>::Result result;
            // The lags and the power are read from the detector after this call, so detect has to
            // come first for each signal.
            detector.detect (x.data(), 2, result);
            const double* r = detector.getLags();
            double energy = 0.0;
            for (const double v : x)
                energy += v * v;
            // Runs one lag past N / 2. At N = 4 and lag 3 the sum is the single product 0.9 * -0.7
            // = -0.63.
            for (int tau = 0; tau <= N / 2 + 1; ++tau)
            {
                double direct = 0.0;
                for (int j = 0; j + tau < N; ++j)
                    direct += x[(size_t)j] * x[(size_t)(j + tau)];
                // The energy is the value at lag 0 and bounds the size of the other lags, so the
                // tolerance scales with the signal.
                ASSERT_NEAR (r[tau], direct, 1e-12 * energy)
                    << "N " << N << " lag " << tau << (tonal ? " tone" : " noise");
            }
            EXPECT_NEAR (detector.getPower(), energy / N, 1e-12 * energy / N);
        }
}

TEST (PitchDetector, MethodTwoKeepsTheFundamentalOfARichTone)
{
    // A weak fundamental under strong upper harmonics: the octave peak must not win.
    PitchDetector<double> detector (4096);
    const double period = 210.0;
    std::vector<double> x (4096);
    // The fundamental has amplitude 0.3 and the second harmonic 0.5. That harmonic repeats every
    // 105 samples, but all eight together repeat at 210.
    for (int i = 0; i < 4096; ++i)
        for (int k = 1; k <= 8; ++k)
            x[(size_t)i] += (k == 1 ? 0.3 : 1.0 / k) * std::sin (twoPi * k * i / period + 0.7 * k);
    PitchDetector<double>::Result result;
    EXPECT_EQ (detector.detect (x.data(), 2, result), 210);
    EXPECT_NEAR (result.frequency * period, 1.0, 1e-3);
}

TEST (PitchDetector, SilenceAndDirectCurrentFindNoPeriod)
{
    PitchDetector<double> detector (4096);
    const std::vector<double> silence (4096, 0.0), dc (4096, 0.5);
    // With no period found, these methods return half the window, 4096 / 2 = 2048. The lag
    // therefore looks like an ordinary answer, and foundPeriod is what tells the two apart.
    for (const int method : { 0, 1, 2 })
    {
        PitchDetector<double>::Result result;
        EXPECT_EQ (detector.detect (silence.data(), method, result), 2048);
        EXPECT_EQ (result.clarity, 0.0);
        EXPECT_FALSE (detector.foundPeriod());
        EXPECT_EQ (detector.detect (dc.data(), method, result), 2048);
        EXPECT_FALSE (detector.foundPeriod());
        EXPECT_TRUE (std::isfinite (result.frequency));
    }
    // For method 3 the returned lag is left open; the flag, the clarity and a finite frequency are
    // what count.
    PitchDetector<double>::Result result;
    detector.detect (silence.data(), 3, result);
    EXPECT_FALSE (detector.foundPeriod());
    EXPECT_EQ (result.clarity, 0.0);
    EXPECT_TRUE (std::isfinite (result.frequency));
}

TEST (PitchAccumulator, LatestFrequencyAfterTheFirstWindow)
{
    PitchAccumulator<double> acc (4096, 1024, 2);
    const auto x = S::sine (441.0, 44100.0, 8192, 0.5);
    // One sample short of the first window, so the frequency still has its starting value of 0.0.
    // The single sample that follows completes the window.
    acc.process (x.data(), 4095);
    EXPECT_EQ (acc.getLatestFrequency(), 0.0);
    acc.process (x.data() + 4095, 1);
    EXPECT_NEAR (acc.getLatestFrequency() * 44100.0, 441.0, 0.05);
    EXPECT_TRUE (acc.hasPeriod());
    acc.reset();
    // Starts at a value no result would have, which shows that getResult writes 0.0 after a reset
    // instead of leaving the variable alone.
    double f = -1.0;
    acc.getResult (f);
    EXPECT_EQ (f, 0.0);
}

// Spread, a window's analysis waits for the values after it and finishes within one hop,
// with the results the whole analysis gives at once.
TEST (PitchAccumulator, ASpreadAnalysisFinishesWithinTheNextHopWithTheSameResults)
{
    PitchAccumulator<double> whole (4096, 1024, 2), spread (4096, 1024, 2);
    spread.setSpread (true);
    auto x = S::sine (196.0, 48000.0, 20000, 0.4);
    const auto n = S::noise ((int)x.size(), 7, 0.05);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += n[i];
    // One finished analysis of the unspread accumulator; end is the number of samples fed by then.
    struct Window
    {
        double frequency, clarity, power;
        size_t end;
    };
    std::vector<Window> windows;
    // Blocks of 16 divide both window and hop, so a window completes exactly at the end of a block
    // and no block completes two.
    for (size_t i = 0; i + 16 <= x.size(); i += 16)
    {
        whole.process (x.data() + i, 16);
        spread.process (x.data() + i, 16);
        spread.advance (16);
        if (whole.getNumWindowsAnalysed() > windows.size())
        {
            windows.push_back (
                { whole.getLatestFrequency(), whole.getLatestClarity(), whole.getLatestPower(), i + 16 });
            // The newest window must still be pending here, and every earlier one must be done.
            // This holds each analysis to a single hop.
            ASSERT_EQ (spread.getNumResults(), windows.size() - 1) << "finished with its window";
        }
        if (spread.getNumResults() > 0)
        {
            // Results come in window order, so the count of finished ones picks the matching
            // record. Equality is exact: spreading the work may not change the rounding.
            const auto& w = windows[spread.getNumResults() - 1];
            if (spread.getNumResults() == windows.size())
            {
                ASSERT_LE (i + 16 - w.end, 1024u);
            }
            ASSERT_EQ (spread.getLatestFrequency(), w.frequency);
            ASSERT_EQ (spread.getLatestClarity(), w.clarity);
            ASSERT_EQ (spread.getLatestPower(), w.power);
        }
    }
    // (20000 - 4096) / 1024 is 15 in whole numbers, plus the first window makes 16, so the
    // comparisons above did run.
    EXPECT_GE (windows.size(), 15u);
    EXPECT_NEAR (windows.back().frequency * 48000.0, 196.0, 0.5);
}
