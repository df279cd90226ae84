/*
 * Checks the equaliser by driving it with impulses, noise, sines and silence, and comparing what
 * comes out with Butterworth formulas, with its knob settings or with its own sections run singly.
 * Each test builds its own instance and prepares it before feeding it. Knob changes are designed
 * when a parameter is set but reach the running sections and the level with the next processed
 * block, so tests that read a section or the level first push samples through. Filter state
 * carries over from call to call until a reset.
 */
#include "chain/KorvelEq.h"

#include "support/AudioThreadGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
namespace Signals = KorvelTest::Signals;

namespace
{

constexpr double rate = 44100.0;
constexpr int blockSize = 256;

void prepare (KorvelEq& eq)
{
    eq.setSampleRate (static_cast<float> (rate));
    eq.setMaximumBlockSize (blockSize);
}

// State is not cleared here, so consecutive calls continue one stream. Blocks never exceed the
// prepared size: 1000 samples go in as 256, 256, 256 and 232.
std::vector<double> run (KorvelEq& eq, const std::vector<double>& x)
{
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); i += blockSize)
    {
        const int n = static_cast<int> (std::min<size_t> (blockSize, x.size() - i));
        eq.processDoubleMono (x.data() + i, y.data() + i, n);
    }
    return y;
}

// The reset keeps the tail of an earlier measurement out of the impulse response. 16384 samples
// are about 0.37 s, long enough for the slow 10 Hz high-pass to die away before the response is
// cut off.
double responseDb (KorvelEq& eq, double frequency)
{
    eq.reset();
    const auto h = run (eq, Signals::impulse (16384));
    return Signals::toDecibels (Signals::responseMagnitude (h, frequency, rate));
}

// Inverse of a linear knob range, without clamping, so the value must lie between the two limits:
// -9 dB in -18 to 18 gives 9 / 36 = 0.25.
float normalised (float real, float lo, float hi) { return (real - lo) / (hi - lo); }

// Second-order Butterworth magnitudes, the prototypes of the outer sections.
double butterworthHighPassDb (double f, double fc) { return -10.0 * std::log10 (1.0 + std::pow (fc / f, 4.0)); }
double butterworthLowPassDb (double f, double fc) { return -10.0 * std::log10 (1.0 + std::pow (f / fc, 4.0)); }

} // namespace

TEST (KorvelEq, DefaultsAreTheButterworthBandEdgesOnly)
{
    KorvelEq eq;
    prepare (eq);
    // With the peaks at 0 dB their frequencies leave no trace in the response, so they are read
    // back directly.
    EXPECT_FLOAT_EQ (eq.getParameterRealValue (KorvelEq::Peak1FrequencyParameter), 2020.0f);
    EXPECT_FLOAT_EQ (eq.getParameterRealValue (KorvelEq::Peak2FrequencyParameter), 11500.0f);
    for (double f : { 40.0, 100.0, 440.0, 1000.0, 2020.0, 5000.0 })
    {
        const double expected = butterworthHighPassDb (f, 10.0) + butterworthLowPassDb (f, 22000.0);
        EXPECT_NEAR (responseDb (eq, f), expected, 0.1) << f << " Hz";
    }
    // The matched low-pass this close to Nyquist falls a little early.
    for (double f : { 11500.0, 15000.0 })
        EXPECT_NEAR (responseDb (eq, f), 0.0, 2.0) << f << " Hz";
    // Here the two band edges together take less than 0.0001 dB, which is why the tolerance can be
    // ten times tighter than in the loop.
    EXPECT_NEAR (responseDb (eq, 1000.0), 0.0, 0.01);
}

TEST (KorvelEq, MeasuredGainsMatchTheirKnobs)
{
    struct Case
    {
        int frequencyIndex, gainIndex;
        // The real range of the frequency knob, which must agree with the equaliser's own or the
        // knob lands on another frequency.
        float lo, hi;
        // Peaks are measured at their centre, shelves far beyond their corner, where the gain has
        // nearly levelled out.
        double frequency, gainDb, measuredAt;
    };
    const Case cases[] = {
        { KorvelEq::Peak1FrequencyParameter, KorvelEq::Peak1GainParameter, 40.0f, 4000.0f, 1000.0, 12.0, 1000.0 },
        { KorvelEq::Peak1FrequencyParameter, KorvelEq::Peak1GainParameter, 40.0f, 4000.0f, 500.0, -9.0, 500.0 },
        { KorvelEq::Peak2FrequencyParameter, KorvelEq::Peak2GainParameter, 1000.0f, 22000.0f, 3000.0, 6.0, 3000.0 },
        { KorvelEq::LowShelfFrequencyParameter, KorvelEq::LowShelfGainParameter, 40.0f, 1000.0f, 200.0, 12.0, 15.0 },
        { KorvelEq::HighShelfFrequencyParameter, KorvelEq::HighShelfGainParameter, 800.0f, 22000.0f, 1000.0, -12.0,
          14000.0 },
    };
    for (const auto& c : cases)
    {
        KorvelEq eq;
        prepare (eq);
        eq.setParameterValue (c.frequencyIndex, normalised (static_cast<float> (c.frequency), c.lo, c.hi));
        eq.setParameterValue (c.gainIndex, normalised (static_cast<float> (c.gainDb), -18.0f, 18.0f));
        // Against the flat equaliser, so that the band edges cancel.
        KorvelEq flat;
        prepare (flat);
        // At 15 Hz the 10 Hz high-pass alone takes about 0.78 dB, more than the shelf tolerance,
        // so it has to be subtracted.
        const double edges = responseDb (flat, c.measuredAt);
        // A first-order shelf is still a little short of its gain a decade away.
        const double tolerance =
            c.gainIndex == KorvelEq::HighShelfGainParameter || c.gainIndex == KorvelEq::LowShelfGainParameter ? 0.3
                                                                                                              : 0.1;
        EXPECT_NEAR (responseDb (eq, c.measuredAt) - edges, c.gainDb, tolerance)
            << "parameter " << c.gainIndex << " at " << c.measuredAt << " Hz";
    }
}

TEST (KorvelEq, LevelIsAnExactFactorAtTheEnd)
{
    const auto x = Signals::noise (1000, 3);
    KorvelEq unity;
    prepare (unity);
    const auto y = run (unity, x);
    for (float v : { 0.0f, 1.0f })
    {
        KorvelEq eq;
        prepare (eq);
        eq.setParameterValue (KorvelEq::LevelParameter, v);
        // Computed in float and then widened, because the comparisons below are exact and a double
        // power would differ in its last bits. The knob ends are -18 and +18 dB, factors of about
        // 0.126 and 7.94.
        const double g = static_cast<double> (std::pow (10.0f, (v * 36.0f - 18.0f) * 0.05f));
        EXPECT_EQ (eq.getLevel(), 1.0); // reaches the running sections with the next block
        const auto z = run (eq, x);
        EXPECT_EQ (eq.getLevel(), g);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (z[i], y[i] * g) << i;
    }
}

// The sections run side by side over a block; each sample is the one the six sections give
// one after another, for every block length, in place or not.
TEST (KorvelEq, BlocksEqualTheSectionsSampleBySample)
{
    KorvelEq eq;
    prepare (eq);
    eq.setParameterValue (KorvelEq::Peak1GainParameter, 0.9f);
    eq.setParameterValue (KorvelEq::HighShelfGainParameter, 0.2f);
    eq.setParameterValue (KorvelEq::HighPassFrequencyParameter, 0.3f);
    const auto x = Signals::noise (1200, 5);
    std::vector<double> y (x.size());
    double silence = 0.0;
    eq.processDoubleMono (&silence, &silence, 1); // takes the new design; the state stays 0
    VicanekFilter<double> sections[KorvelEq::numSections];
    // Copied after the silent sample, so the copies hold the new design with zero state and then
    // advance independently of the equaliser.
    for (int s = 0; s < KorvelEq::numSections; ++s)
        sections[s] = eq.getSection (s);
    std::vector<double> expected (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        double v = x[i];
        for (auto& s : sections)
            v = s.processSample (v);
        expected[i] = v * eq.getLevel();
    }
    size_t at = 0;
    bool inPlace = false;
    // Lengths just below, at and above the six sections, plus an empty block. They add up to 480
    // of the 1200 samples, and state runs on between them, so an error in one block also shows in
    // later ones.
    for (int length : { 1, 2, 5, 6, 7, 200, 0, 3, 256 })
    {
        const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (length), x.size() - at));
        if (inPlace)
        {
            std::copy (x.begin() + static_cast<long> (at), x.begin() + static_cast<long> (at + static_cast<size_t> (n)),
                       y.begin() + static_cast<long> (at));
            eq.processDoubleMono (y.data() + at, y.data() + at, n);
        }
        else
            eq.processDoubleMono (x.data() + at, y.data() + at, n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (y[at + static_cast<size_t> (i)], expected[at + static_cast<size_t> (i)])
                << "block of " << length << ", sample " << i;
        at += static_cast<size_t> (n);
        inPlace = ! inPlace;
    }
}

TEST (KorvelEq, StatusBypassesBelowHalfAndKeepsTheState)
{
    KorvelEq eq;
    prepare (eq);
    eq.setParameterValue (KorvelEq::Peak1GainParameter, 1.0f);
    const auto x = Signals::sine (1000.0, rate, 512, 0.5);
    // Bypass is tested before any active run, while the filter state is still zero; an active run
    // first would leave samples in it and spoil the check below.
    eq.setParameterValue (KorvelEq::StatusParameter, 0.49f);
    EXPECT_EQ (eq.getProcessingMode(), ProcessingMode::Bypass);
    EXPECT_EQ (run (eq, x), x);
    EXPECT_EQ (eq.getSection (2).x1, 0.0); // bypass does not advance the filters
    eq.setParameterValue (KorvelEq::StatusParameter, 0.5f);
    EXPECT_EQ (eq.getProcessingMode(), ProcessingMode::Active);
    EXPECT_NE (run (eq, x), x);
}

TEST (KorvelEq, ResetAfterLoudInputGivesExactSilence)
{
    KorvelEq eq;
    prepare (eq);
    eq.setParameterValue (KorvelEq::LowShelfGainParameter, 1.0f);
    eq.setParameterValue (KorvelEq::Peak1GainParameter, 1.0f);
    run (eq, Signals::noise (2048, 7, 10.0));
    eq.reset();
    // The comparison is exact because any residue left in a section would ring on into the zero
    // input.
    for (double v : run (eq, std::vector<double> (1024, 0.0)))
        ASSERT_EQ (v, 0.0);
}

TEST (KorvelEq, KnobMovesReachTheAudioThreadWholeWithoutAllocating)
{
    KorvelEq eq;
    prepare (eq);
    eq.setParameterValue (KorvelEq::Peak1GainParameter, 0.9f);
    // Designed on the setting thread, not yet in the running sections.
    EXPECT_EQ (eq.getSection (2).gain, 1.0f);
    // Allocated before the guard starts counting, so that the buffers themselves are not counted.
    std::vector<double> x (blockSize, 0.25), y (blockSize);
    {
        KorvelTest::AudioThreadGuard guard;
        eq.processDoubleMono (x.data(), y.data(), blockSize);
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.locks(), 0);
    }
    // Knob 0.9 is 0.9 * 36 - 18 = 14.4 dB, a gain of about 5.25; a single block is enough to bring
    // it in.
    EXPECT_FLOAT_EQ (eq.getSection (2).gain, std::pow (10.0f, (0.9f * 36.0f - 18.0f) * 0.05f));
}
