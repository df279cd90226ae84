/*
 * Tests the half-band design, the single 2x resamplers and the complete oversampler. In the latter
 * a base-rate block is raised to the higher rate, handed to an inner callback as (channel, in,
 * out, n), and brought back down. Filter states survive from one call to the next, so a signal may
 * be split into blocks, and reset or a real factor change starts afresh. Except at factor 1,
 * prepare must have run before processing, or the output is silence. Expected rejection comes from
 * the attenuation formula for each stage, and delays are counted in base-rate samples.
 */
#include "dsp/oversampling/PolyphaseIIROversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

namespace
{

using Oversampler = PolyphaseIIROversampler<double>;
constexpr double pi = std::numbers::pi;

// Correlates with a complex exponential, so the phase of the tone does not matter: a sine of
// amplitude A sums to A * length / 2 in magnitude, which the final scaling undoes. This is exact
// for whole periods in the window; otherwise some leakage remains.
double amplitudeAt (const std::vector<double>& x, size_t start, size_t length, double cyclesPerSample)
{
    std::complex<double> sum;
    for (size_t i = 0; i < length; ++i)
        sum += x[start + i] * std::polar (1.0, -2.0 * pi * cyclesPerSample * double (i));
    return 2.0 * std::abs (sum) / double (length);
}

std::vector<double> sine (size_t length, double cyclesPerSample, double phase = 0.0)
{
    std::vector<double> x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = std::sin (2.0 * pi * cyclesPerSample * double (i) + phase);
    return x;
}

double stageAttenuation (int stage)
{
    const auto& s = defaultOversamplingStages()[static_cast<size_t> (stage)];
    // The attenuation is worked out from the transition width and the section count, since with a
    // fixed count these decide what the filter reaches, rather than the attenuation listed for the
    // stage.
    return attenuationForSectionsPerPath (s.transitionWidth, s.coefficientsPerPath);
}

double worstAttenuationUpTo (int factor)
{
    double worst = 1e9;
    // Stage i doubles the rate to 2 << i, so factor 2 uses stage 0 and factor 8 uses stages 0, 1
    // and 2. The weakest stage in use limits the whole chain.
    for (int i = 0; (2 << i) <= factor; ++i)
        worst = std::min (worst, stageAttenuation (i));
    return worst;
}

// Runs the whole signal through the oversampler in blocks, with an inner process.
template <typename Inner>
std::vector<double> run (Oversampler& os, const std::vector<double>& in, int block, Inner inner)
{
    std::vector<double> out (in.size());
    for (size_t done = 0; done < in.size();)
    {
        // The last block may be shorter than the rest. Nothing is reset between blocks or on
        // entry, so a caller reusing an oversampler continues from its earlier states.
        const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (block), in.size() - done));
        os.processMono (in.data() + done, out.data() + done, n, inner);
        done += static_cast<size_t> (n);
    }
    return out;
}

auto identity = [] (int, const double* in, double* out, int n) { std::copy (in, in + n, out); };

struct HalfBandMeasure
{
    double passbandDeviation = 0.0; // of |H| / 2 from 1
    double stopbandPeak = 0.0;      // of |H| / 2
};

// Evaluated section by section: the expanded polynomials lose precision near a quarter
// of the rate, where the poles crowd the unit circle.
std::complex<double> halfBandResponse (const HalfBandCoefficients& design, double f)
{
    const std::complex<double> z2 = std::polar (1.0, -4.0 * pi * f); // z^-2
    // Path B starts with one sample of delay and path A with none. Each factor in the loop is an
    // all-pass of magnitude 1, so a + b lies between 0 and 2: the paths add in the passband and
    // cancel in the stopband. At f = 0 both are 1 and the sum is 2; at f = 0.5 they are 1 and -1
    // and the sum is 0.
    std::complex<double> a = 1.0, b = std::polar (1.0, -2.0 * pi * f);
    for (size_t k = 0; k < design.pathA.size(); ++k)
    {
        a *= (design.pathA[k] + z2) / (1.0 + design.pathA[k] * z2);
        b *= (design.pathB[k] + z2) / (1.0 + design.pathB[k] * z2);
    }
    return a + b;
}

HalfBandMeasure measure (const HalfBandCoefficients& design, double transitionWidth)
{
    HalfBandMeasure m;
    const int points = 4000;
    for (int i = 0; i <= points; ++i)
    {
        // The transition band is centred on a quarter of the higher rate. A width of 0.1 gives a
        // passband from 0 to 0.2 and a stopband from 0.3 to 0.5. Both loop ends are included so
        // that the band edges themselves are measured.
        const double pass = (0.25 - transitionWidth / 2) * i / points;
        const double stop = 0.25 + transitionWidth / 2 + (0.25 - transitionWidth / 2) * i / points;
        m.passbandDeviation =
            std::max (m.passbandDeviation, std::abs (std::abs (halfBandResponse (design, pass)) / 2 - 1));
        m.stopbandPeak = std::max (m.stopbandPeak, std::abs (halfBandResponse (design, stop)) / 2);
    }
    return m;
}

} // namespace

// ---------------------------------------------------------------------------

TEST (PolyphaseIIRDesign, SystemStagesMeetTheirStopbandWithFlatPassband)
{
    for (int stage = 0; stage < 3; ++stage)
    {
        const auto& s = defaultOversamplingStages()[static_cast<size_t> (stage)];
        const auto design = designCoefficients (s.transitionWidth, s.attenuation, s.coefficientsPerPath);
        ASSERT_EQ (design.pathA.size(), static_cast<size_t> (s.coefficientsPerPath));
        ASSERT_EQ (design.pathB.size(), static_cast<size_t> (s.coefficientsPerPath));

        // Interleaved coefficients rise strictly inside (0, 1): a stable elliptic half-band.
        double previous = 0.0;
        for (int k = 0; k < s.coefficientsPerPath; ++k)
            for (double c : { design.pathA[static_cast<size_t> (k)], design.pathB[static_cast<size_t> (k)] })
            {
                EXPECT_GT (c, previous);
                EXPECT_LT (c, 1.0);
                previous = c;
            }

        const double attenuation = stageAttenuation (stage);
        EXPECT_GT (attenuation, 40.0) << "stage " << stage;
        const auto m = measure (design, s.transitionWidth);
        EXPECT_LE (20 * std::log10 (m.stopbandPeak), -attenuation + 0.1) << "stage " << stage;
        EXPECT_GE (20 * std::log10 (m.stopbandPeak), -attenuation - 1.0) << "design is equiripple at its bound";
        // The two paths make the halves power complementary: (|H| / 2)^2 at f and at 0.5 - f add
        // up to 1. A stopband peak of 0.01, or -40 dB, therefore costs the passband only about
        // 0.01^2 / 2 = 5e-5.
        EXPECT_LT (m.passbandDeviation, 1e-4) << "stage " << stage;
    }
}

TEST (PolyphaseIIRDesign, CountDerivedFromAttenuationReachesIt)
{
    const struct
    {
        double tw, dB;
    } cases[] = { { 0.01, 60 }, { 0.01, 100 }, { 0.02, 96 }, { 0.05, 90 }, { 0.1, 120 }, { 0.2, 50 } };
    for (const auto& c : cases)
    {
        // A count of 0 asks the design to choose the number of sections itself from the width and
        // the attenuation.
        const auto design = designCoefficients (c.tw, c.dB, 0);
        ASSERT_FALSE (design.pathA.empty());
        EXPECT_EQ (design.pathA.size() % 2, 0u) << "sections per path come in pairs";
        EXPECT_LE (20 * std::log10 (measure (design, c.tw).stopbandPeak), -c.dB) << c.tw << " " << c.dB;
    }
    // With no attenuation requested there is nothing to filter, and the design has no sections.
    EXPECT_TRUE (designCoefficients (0.05, 0.0, 0).pathA.empty());
}

TEST (PolyphaseIIRResampler, WithoutSectionsIsSampleAndHoldThenAverage)
{
    // Without sections the paths reduce to 1 and one sample of delay. The upsampler therefore
    // repeats each input, with half a high-rate sample of latency.
    PolyphaseIIR2XUpsampler<double> up (nullptr, nullptr, 0);
    PolyphaseIIR2XDownsampler<double> down (nullptr, nullptr, 0);
    EXPECT_NEAR (up.getLatency(), 0.5f, 1e-4f);
    const double in[3] = { 1, 2, 3 };
    double hi[6], out[3];
    up.process (0, in, hi, 3);
    EXPECT_EQ (std::vector<double> (hi, hi + 6), (std::vector<double> { 1, 1, 2, 2, 3, 3 }));
    down.process (0, hi, out, 3);
    // Each output averages the first sample of a pair with the last sample of the pair before: (0
    // + 1) / 2, (1 + 2) / 2, (2 + 3) / 2.
    EXPECT_EQ (std::vector<double> (out, out + 3), (std::vector<double> { 0.5, 1.5, 2.5 }));
}

TEST (PolyphaseIIRResampler, ClearedCoefficientsDelayEachLaneBySections)
{
    const double a[2] = { 0.3, 0.6 }, b[2] = { 0.4, 0.7 };
    PolyphaseIIR2XUpsampler<double> up (a, b, 2);
    // Clearing sets the coefficients to zero but keeps the sections, and a section with
    // coefficient 0 is a plain delay of one input sample. Two of them shift the output by two
    // inputs, or four high-rate samples.
    up.clearCoefficients();
    const double in[4] = { 1, 2, 3, 4 };
    double hi[8];
    up.process (1, in, hi, 4);
    EXPECT_EQ (std::vector<double> (hi, hi + 8), (std::vector<double> { 0, 0, 0, 0, 1, 1, 2, 2 }));
}

// ---------------------------------------------------------------------------

TEST (PolyphaseIIROversampler, ReportedLatencyPerFactor)
{
    Oversampler os;
    EXPECT_EQ (os.getOversamplingFactor(), 8);
    const struct
    {
        int f;
        float latency;
    } cases[] = { { 1, 0.0f }, { 2, 5.24f }, { 4, 6.86f }, { 8, 7.36f } };
    for (const auto& c : cases)
    {
        os.setOversamplingFactor (c.f);
        EXPECT_NEAR (os.getResamplerLatency(), c.latency, 0.01f) << "factor " << c.f;
    }
}

TEST (PolyphaseIIROversampler, MeasuredDelayMatchesReportedLatency)
{
    for (int factor : { 2, 4, 8 })
    {
        Oversampler os;
        os.setOversamplingFactor (factor);
        os.prepare (256);
        const double latency = os.getResamplerLatency();

        // Impulse: the centroid of the response is the delay at DC.
        std::vector<double> impulse (8192, 0.0);
        impulse[0] = 1.0;
        const auto h = run (os, impulse, 256, identity);
        double sum = 0, moment = 0;
        for (size_t i = 0; i < h.size(); ++i)
        {
            sum += h[i];
            moment += double (i) * h[i];
        }
        // The sum of the impulse response is the gain at DC, which must be 1 for the centroid to
        // be a clean delay.
        EXPECT_NEAR (sum, 1.0, 1e-6) << "factor " << factor;
        EXPECT_NEAR (moment / sum, latency, 0.02) << "factor " << factor;

        // Low-frequency sine: phase delay.
        os.reset();
        const double f = 1.0 / 512;
        const auto x = sine (16384, f);
        const auto y = run (os, x, 256, identity);
        std::complex<double> cx, cy;
        // The first half is left out as settling time. The second half covers 16 whole periods of
        // 512 samples.
        for (size_t i = 8192; i < 16384; ++i)
        {
            cx += x[i] * std::polar (1.0, -2 * pi * f * double (i));
            cy += y[i] * std::polar (1.0, -2 * pi * f * double (i));
        }
        // The ratio cy / cx cancels the sine's own phase and leaves the shift through the filters.
        // A delay of 7.36 samples is about 0.09 rad, far from the wrap at pi, so the result is
        // unambiguous.
        const double delay = -std::arg (cy / cx) / (2 * pi * f);
        EXPECT_NEAR (delay, latency, 0.02) << "factor " << factor;
    }
}

TEST (PolyphaseIIROversampler, PassbandSinesComeBackAtUnitGain)
{
    for (int factor : { 2, 4, 8 })
        for (double f : { 0.01, 0.1, 0.3, 0.45 })
        {
            Oversampler os;
            os.setOversamplingFactor (factor);
            os.prepare (512);
            const auto y = run (os, sine (16384, f), 512, identity);
            // 8000 samples hold whole periods of all four frequencies, from 80 at 0.01 to 3600 at
            // 0.45, so leakage does not disturb the reading.
            EXPECT_NEAR (amplitudeAt (y, 8192, 8000, f), 1.0, 2e-3) << "factor " << factor << " f " << f;
        }
}

TEST (PolyphaseIIROversampler, ConstantInputSettlesToSameConstant)
{
    for (int factor : { 2, 4, 8 })
    {
        Oversampler os;
        os.setOversamplingFactor (factor);
        os.prepare (128);
        const auto y = run (os, std::vector<double> (8192, 0.75), 128, identity);
        EXPECT_NEAR (y.back(), 0.75, 1e-9) << "factor " << factor;
    }
}

TEST (PolyphaseIIROversampler, UpsamplingImagesAreRejected)
{
    const size_t window = 4096;
    const double f0 = 1229.0 / window; // about 0.3 of the base rate, whole periods in the window
    for (int factor : { 2, 4, 8 })
    {
        Oversampler os;
        os.setOversamplingFactor (factor);
        // Preparing for the full window keeps each call to one callback. A split block would leave
        // just its last piece in captured.
        os.prepare (window);
        std::vector<double> captured;
        auto capture = [&] (int, const double* in, double* out, int n)
        {
            captured.assign (in, in + n);
            std::copy (in, in + n, out);
        };
        const auto x = sine (window, f0);
        // The window holds exactly 1229 periods, so feeding the same block again continues the
        // sine without a jump.
        for (int pass = 0; pass < 4; ++pass) // settle, keep the last
        {
            std::vector<double> out (window);
            os.processMono (x.data(), out.data(), static_cast<int> (window), capture);
        }
        const size_t length = window * static_cast<size_t> (factor);
        const double rate = factor;
        const double signal = amplitudeAt (captured, 0, length, f0 / rate);
        EXPECT_NEAR (signal, 1.0, 2e-3);
        double worstImage = 0.0;
        // Images of f0 sit around multiples of the base rate, and those below the high-rate
        // Nyquist count. For factor 4 they are at about 0.7, 1.3 and 1.7.
        for (int k = 1; k < factor; ++k)
            for (double image : { k - f0, k + f0 })
                if (image < factor / 2.0)
                    worstImage = std::max (worstImage, amplitudeAt (captured, 0, length, image / rate));
        EXPECT_LE (20 * std::log10 (worstImage / signal), -worstAttenuationUpTo (factor) + 0.5) << "factor " << factor;
    }
}

TEST (PolyphaseIIROversampler, ContentAboveBaseNyquistIsRejectedOnTheWayDown)
{
    // Frequencies in units of the base rate, generated by the inner process.
    const struct
    {
        int factor;
        double f;
    } cases[] = { { 2, 0.7 }, { 4, 0.7 }, { 4, 1.7 }, { 8, 0.8 }, { 8, 2.6 }, { 8, 3.3 } };
    const size_t window = 4096;
    for (const auto& c : cases)
    {
        Oversampler os;
        os.setOversamplingFactor (c.factor);
        os.prepare (window);
        // The position runs on across passes to keep the generated sine continuous; restarting it
        // would add a broadband click at each block edge.
        size_t position = 0;
        auto generate = [&] (int, const double*, double* out, int n)
        {
            for (int i = 0; i < n; ++i)
                out[i] = std::sin (2 * pi * c.f / c.factor * double (position++));
        };
        std::vector<double> in (window, 0.0), out (window), last;
        for (int pass = 0; pass < 3; ++pass)
            os.processMono (in.data(), out.data(), static_cast<int> (window), generate);
        // After decimation a tone appears at its distance from the nearest multiple of the base
        // rate: 0.7 and 1.7 both land at 0.3, and 2.6 at 0.4.
        const double folded = std::abs (c.f - std::round (c.f));
        const double alias = amplitudeAt (out, 0, window, folded);
        // The generated tone has amplitude 1, so the level in dB is already relative to it.
        EXPECT_LE (20 * std::log10 (alias), -worstAttenuationUpTo (c.factor) + 0.5) << c.factor << " " << c.f;
    }
}

TEST (PolyphaseIIROversampler, OutputDoesNotDependOnBlockSizes)
{
    std::mt19937 rng (7);
    std::normal_distribution<double> noise (0.0, 0.3);
    std::vector<double> x (3000);
    for (auto& v : x)
        v = noise (rng);
    // The shaper is nonlinear but has no memory, so any dependence on block size must come from
    // the oversampler itself.
    auto shaper = [] (int, const double* in, double* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = std::tanh (2.0 * in[i]);
    };
    for (int factor : { 2, 4, 8 })
    {
        Oversampler whole, pieces;
        whole.setOversamplingFactor (factor);
        pieces.setOversamplingFactor (factor);
        whole.prepare (3000);
        // 333 is the largest entry in sizes, so these blocks fit the buffers; the case of longer
        // blocks follows below.
        pieces.prepare (333);
        const auto expected = run (whole, x, 3000, shaper);

        std::vector<double> y (x.size());
        const int sizes[] = { 1, 7, 64, 333, 2, 100 };
        size_t done = 0;
        for (int i = 0; done < x.size(); ++i)
        {
            const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (sizes[i % 6]), x.size() - done));
            pieces.processMono (x.data() + done, y.data() + done, n, shaper);
            done += static_cast<size_t> (n);
        }
        // Equality is exact: splitting must leave the arithmetic on each sample the same, not
        // merely close.
        EXPECT_EQ (y, expected) << "factor " << factor;

        // A block longer than the buffers goes through in pieces with the same result.
        Oversampler small;
        small.setOversamplingFactor (factor);
        // 3000 samples against a capacity of 100 means the inner process is called several times
        // within one processMono call.
        small.prepare (100);
        EXPECT_EQ (run (small, x, 3000, shaper), expected) << "factor " << factor;
    }
}

TEST (PolyphaseIIROversampler, FactorChangesClampAndClearOnlyWhenChanged)
{
    Oversampler os;
    // Requests round down to a power of two and are held between 1 and 8, which is why asking for
    // 5 below gives 4. The return value of the setter tells whether the factor in use changed, so
    // 8 on a new object gives false.
    EXPECT_EQ (os.clampFactor (0), 1);
    EXPECT_EQ (os.clampFactor (3), 2);
    EXPECT_EQ (os.clampFactor (16), 8);
    EXPECT_FALSE (os.setOversamplingFactor (8));
    EXPECT_TRUE (os.setOversamplingFactor (5));
    EXPECT_EQ (os.getOversamplingFactor(), 4);

    os.prepare (64);
    Oversampler reference;
    reference.setOversamplingFactor (4);
    reference.prepare (64);
    const auto x = sine (128, 0.05);
    std::vector<double> a (128), b (128);
    os.processMono (x.data(), a.data(), 64, identity);
    EXPECT_FALSE (os.setOversamplingFactor (4)); // same factor keeps the states
    os.processMono (x.data() + 64, a.data() + 64, 64, identity);
    reference.processMono (x.data(), b.data(), 128, identity);
    EXPECT_EQ (a, b);

    // Going away and back counts as two real changes, so the filter states built up above are gone
    // although the factor ends where it began.
    EXPECT_TRUE (os.setOversamplingFactor (2));
    EXPECT_TRUE (os.setOversamplingFactor (4)); // cleared: starts like a fresh one
    std::vector<double> c (64), d (64);
    os.processMono (x.data(), c.data(), 64, identity);
    Oversampler fresh;
    fresh.setOversamplingFactor (4);
    fresh.prepare (64);
    fresh.processMono (x.data(), d.data(), 64, identity);
    EXPECT_EQ (c, d);
}

TEST (PolyphaseIIROversampler, FactorOneHandsSamplesStraightThrough)
{
    Oversampler os;
    os.setOversamplingFactor (1);
    EXPECT_EQ (os.getResamplerLatency(), 0.0f);
    const double in[4] = { 1, -2, 3, -4 };
    double out[4];
    int calls = 0;
    // At factor 1 the callback receives the caller's own input pointer and the original length. No
    // buffers are involved, so it works without prepare.
    os.processMono (in, out, 4,
                    [&] (int channel, const double* i, double* o, int n)
                    {
                        ++calls;
                        EXPECT_EQ (channel, 0);
                        EXPECT_EQ (i, in);
                        EXPECT_EQ (n, 4);
                        for (int k = 0; k < n; ++k)
                            o[k] = 2 * i[k];
                    });
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (std::vector<double> (out, out + 4), (std::vector<double> { 2, -4, 6, -8 }));
}

TEST (PolyphaseIIROversampler, StereoChannelsStayApart)
{
    const auto left = sine (1024, 0.01), right = sine (1024, 0.2, 1.0);
    Oversampler stereo, mono;
    stereo.setOversamplingFactor (4);
    mono.setOversamplingFactor (4);
    stereo.prepare (1024);
    mono.prepare (1024);
    std::vector<double> outL (1024), outR (1024), monoL (1024), monoR (1024);
    std::vector<int> channels;
    stereo.processStereo (left.data(), right.data(), outL.data(), outR.data(), 1024,
                          [&] (int channel, const double* in, double* out, int n)
                          {
                              channels.push_back (channel);
                              std::copy (in, in + n, out);
                          });
    // The left channel is completed before the right one, with one callback each because 1024
    // samples fit the prepared size.
    EXPECT_EQ (channels, (std::vector<int> { 0, 1 }));
    mono.processMono (left.data(), monoL.data(), 1024, identity);
    // processMono reuses the same channel's states, so they are cleared to give the right signal
    // the fresh start it had in the stereo run.
    mono.reset();
    mono.processMono (right.data(), monoR.data(), 1024, identity);
    EXPECT_EQ (outL, monoL);
    EXPECT_EQ (outR, monoR);
}

TEST (PolyphaseIIROversampler, BuffersGrowOnlyAndUnpreparedOutputIsSilent)
{
    Oversampler os;
    const double in[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
    // The 9s prove that the zeros expected below are really written and not left over.
    double out[8] = { 9, 9, 9, 9, 9, 9, 9, 9 };
    os.processMono (in, out, 8, identity);
    EXPECT_EQ (std::vector<double> (out, out + 8), std::vector<double> (8, 0.0));

    os.prepare (512);
    // A smaller request keeps the larger capacity, so preparing again never reduces the block
    // length handled in one piece.
    os.prepare (64);
    EXPECT_EQ (os.getStageBufferCapacity(), 512);
}
