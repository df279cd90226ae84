/*
 * Checks the bilinear transform and the IIR filter built on it against results obtained another
 * way: the analog response at prewarped frequencies, coefficients worked out by hand and the
 * measured amplitude of sines. A thin wrapper loads analog coefficients into a filter and
 * recomputes the digital ones, and a generator supplies prototypes of a wanted order. Tests of
 * memory, blocks and impulse responses run a filter beside a twin built from the same coefficients
 * and fed the same input, so most of them can ask for exact equality. Templated check functions
 * repeat the work for several orders and for both processing structures.
 */
#include "dsp/filters/IIRFilter.h"

#include "FilterTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
using namespace filtertest;

namespace
{

// A fixed analog prototype of order N through the bilinear transform.
template <int N, template <class> class S = TDFII>
struct Prototype : IIRFilter<double, N, S>
{
    // Leaves the coefficients as the base class sets them up, which lets a test look at a filter
    // before its first update.
    Prototype() = default;

    Prototype (const std::vector<double>& a, const std::vector<double>& b) { setPrototype (a, b); }

    // Takes the denominator first, then the numerator, in ascending powers of s. Vectors shorter
    // than N + 1 are padded with zeros and entries beyond N are ignored, so a low-order prototype
    // can be loaded into a higher-order filter.
    void setPrototype (const std::vector<double>& a, const std::vector<double>& b)
    {
        for (int i = 0; i <= N; ++i)
        {
            // The this-> is required: the base class depends on the template parameters, so its
            // members are not found by plain name.
            this->analogDenominator[i] = i < static_cast<int> (a.size()) ? a[static_cast<size_t> (i)] : 0.0;
            this->analogNumerator[i] = i < static_cast<int> (b.size()) ? b[static_cast<size_t> (i)] : 0.0;
        }
        // Has to follow the loop, since the digital coefficients are derived from both complete
        // arrays.
        this->updateDigitalCoefficients();
    }
};

// Product of the polynomials (coefficients in ascending powers).
std::vector<double> multiply (const std::vector<double>& p, const std::vector<double>& q)
{
    // Degrees add up, hence the size: (1, 2) times (1, 3) gives the three entries (1, 5, 6). Each
    // input needs at least one coefficient.
    std::vector<double> r (p.size() + q.size() - 1, 0.0);
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = 0; j < q.size(); ++j)
            r[i + j] += p[i] * q[j];
    return r;
}

// A circuit-like prototype of order n: sections of real poles and resonant pairs
// spread over the audio band, with a numerator mixing low-, band- and high-pass terms.
void circuitPrototype (int n, std::vector<double>& a, std::vector<double>& b)
{
    // Both polynomials start as the constant 1, and each section multiplies into them, so the old
    // contents of the vectors do not matter.
    a = { 1.0 };
    b = { 1.0 };
    const double poles[] = { 2.0 * pi * 120.0, 2.0 * pi * 900.0, 2.0 * pi * 3200.0, 2.0 * pi * 11000.0 };
    int order = 0, k = 0;
    while (order < n)
    {
        // Each section takes the next corner frequency. Order 7 uses all four: resonant pairs at
        // 120, 900 and 3200 Hz, then a real pole at 11 kHz. Higher orders start again at the
        // first.
        const double wc = poles[k % 4];
        if (n - order >= 2)
        {
            // A pair with a Q of 1.3. Its numerator gives a gain of 0.4 at DC and 0.2 far above
            // wc, with the s term dominating in between.
            a = multiply (a, { 1.0, 1.0 / (1.3 * wc), 1.0 / (wc * wc) });
            b = multiply (b, { 0.4, 0.9 / wc, 0.2 / (wc * wc) });
            order += 2;
        }
        else
        {
            // Reached only for the last section of an odd order: one real pole at -wc, with the
            // gain falling from 1 at DC to 0.3 at high frequencies.
            a = multiply (a, { 1.0, 1.0 / wc });
            b = multiply (b, { 1.0, 0.3 / wc });
            order += 1;
        }
        ++k;
    }
}

template <int N>
void checkBilinearAgainstAnalog (float fs)
{
    std::vector<double> a, b;
    circuitPrototype (N, a, b);
    double ad[N + 1], bd[N + 1];
    bilinearTransform<N> (a.data(), b.data(), ad, bd, fs);

    // The transform normalises by a0, so the leading entry must be exactly 1, not merely close to
    // it.
    EXPECT_EQ (ad[0], 1.0);
    const double K = 2.0 * fs;
    // The probes stay below 22050 Hz, half the lower rate tested, where tan(w/2) is still finite
    // and positive.
    for (double hz : { 10.0, 50.0, 200.0, 1000.0, 3000.0, 8000.0, 15000.0, 21000.0 })
    {
        const double w = 2.0 * pi * hz / fs;
        // s = K (1 - e^-jw) / (1 + e^-jw) = j K tan(w/2): the prewarped frequency.
        const cplx expected = analogResponse (b.data(), a.data(), N, cplx (0.0, K * std::tan (w / 2.0)));
        const cplx got = digitalResponse (bd, ad, N, w);
        // Direct-form polynomials near z = 1 lose digits as the order grows.
        const double tolerance = (N <= 4 ? 1e-9 : 1e-7) * std::max (1.0, std::abs (expected));
        EXPECT_NEAR (std::abs (got - expected), 0.0, tolerance) << "order " << N << " at " << hz << " Hz, rate " << fs;
    }
}

} // namespace

TEST (IIRFilterBilinear, MatchesTheAnalogResponseAtPrewarpedFrequencies)
{
    for (float fs : { 44100.0f, 96000.0f })
    {
        checkBilinearAgainstAnalog<1> (fs);
        checkBilinearAgainstAnalog<2> (fs);
        checkBilinearAgainstAnalog<3> (fs);
        checkBilinearAgainstAnalog<4> (fs);
        checkBilinearAgainstAnalog<5> (fs);
        checkBilinearAgainstAnalog<7> (fs);
    }
}

// Since 88200 is 2 fs, the s term scales to exactly one: the denominator becomes (1 + 1) + (1 - 1)
// z^-1 and the numerator 1 + z^-1. Dividing by 2 gives the expected (0.5, 0.5) over (1, 0).
TEST (IIRFilterBilinear, KnownCoefficientsAndEffectiveOrder)
{
    // a = (1, 1/88200), b = (1, 0) at 44100 Hz: (0.5, 0.5) over (1, 0).
    const double a1[2] = { 1.0, 1.0 / 88200.0 }, b1[2] = { 1.0, 0.0 };
    double ad[2], bd[2];
    bilinearTransform<1> (a1, b1, ad, bd, 44100.0f);
    EXPECT_DOUBLE_EQ (bd[0], 0.5);
    EXPECT_DOUBLE_EQ (bd[1], 0.5);
    EXPECT_EQ (ad[0], 1.0);
    // A tolerance is needed here because 1/88200 is rounded, so the difference need not cancel to
    // an exact zero.
    EXPECT_NEAR (ad[1], 0.0, 1e-15);

    // The same prototype in an order-2 array.
    const double a2[3] = { 1.0, 1.0 / 88200.0, 0.0 }, b2[3] = { 1.0, 0.0, 0.0 };
    double ad2[3], bd2[3];
    bilinearTransform<2> (a2, b2, ad2, bd2, 44100.0f);
    EXPECT_DOUBLE_EQ (bd2[0], 0.5);
    EXPECT_DOUBLE_EQ (bd2[1], 0.5);
    EXPECT_EQ (bd2[2], 0.0);
    EXPECT_NEAR (ad2[1], 0.0, 1e-15);
    EXPECT_EQ (ad2[2], 0.0);

    // A degree-2 prototype in order 4 gives the order-2 filter padded with zeros.
    std::vector<double> a, b;
    circuitPrototype (2, a, b);
    double ref[2][3], got[2][5];
    bilinearTransform<2> (a.data(), b.data(), ref[0], ref[1], 48000.0f);
    const double a4[5] = { a[0], a[1], a[2], 0.0, 0.0 }, b4[5] = { b[0], b[1], b[2], 0.0, 0.0 };
    bilinearTransform<4> (a4, b4, got[0], got[1], 48000.0f);
    // Exact equality holds only if the transform works at the prototype's real degree. A plain
    // order-4 transform would multiply both polynomials by (1 + z^-1)^2, which leaves the response
    // alone but changes the coefficients.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (got[0][i], ref[0][i]);
        EXPECT_EQ (got[1][i], ref[1][i]);
    }
    for (int i = 3; i < 5; ++i)
        EXPECT_EQ (got[0][i] + got[1][i], 0.0);

    // Only a0 and b0: the constant gain b0/a0.
    const double ac[4] = { 4.0, 0, 0, 0 }, bc[4] = { 3.0, 0, 0, 0 };
    // The outputs start at 9 so that an entry the transform fails to write shows up.
    double adc[4] = { 9, 9, 9, 9 }, bdc[4] = { 9, 9, 9, 9 };
    bilinearTransform<3> (ac, bc, adc, bdc, 44100.0f);
    EXPECT_DOUBLE_EQ (bdc[0], 0.75);
    EXPECT_EQ (adc[0], 1.0);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (adc[i] + bdc[i], 0.0);

    // All zero: zero outputs.
    const double z[3] = { 0, 0, 0 };
    double adz[3] = { 9, 9, 9 }, bdz[3] = { 9, 9, 9 };
    bilinearTransform<2> (z, z, adz, bdz, 44100.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (adz[i] + bdz[i], 0.0);
}

TEST (IIRFilter, NewFilterOutputsZeroUntilUpdated)
{
    Prototype<3> f;
    EXPECT_EQ (f.getSampleRate(), 44100.0f);
    for (double x : { 1.0, -2.0, 0.5 })
        EXPECT_EQ (f.processSample (x), 0.0);

    // An all-zero prototype has no a0 to divide by; the update must still give silence rather than
    // a NaN.
    f.setPrototype ({ 0, 0, 0, 0 }, { 0, 0, 0, 0 });
    EXPECT_EQ (f.processSample (1.0), 0.0);
}

namespace
{

// Counts notifications and copies what it needs during the call, so it keeps no pointer into the
// filter's arrays.
struct CountingListener : BaseIIRFilter<double>::CoefficentsChangeListener
{
    int calls = 0;
    int lastOrder = -1;
    double lastB0 = 0.0;

    void coefficientsChanged (BaseIIRFilter<double>*, const double*, const double*, const double*,
                              const double* digitalNumerator, int order) override
    {
        ++calls;
        lastOrder = order;
        lastB0 = digitalNumerator[0];
    }
};

} // namespace

TEST (IIRFilter, RateChangesRecomputeNotifyAndKeepTheMemory)
{
    std::vector<double> a, b;
    circuitPrototype (4, a, b);
    Prototype<4> f (a, b);
    CountingListener listener;
    f.addCoefficientsChangeListener (&listener);

    // The filter is already at 44100 Hz, and setting the same rate again must not notify.
    f.setSampleRate (44100.0f);
    EXPECT_EQ (listener.calls, 0);

    // An impulse and nine zeros leave a value in the memory for the rate change to preserve.
    for (int i = 0; i < 10; ++i)
        f.processSample (i == 0 ? 1.0 : 0.0);
    const double state0 = f.structure.state[0];

    f.setSampleRate (96000.0f);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.lastOrder, 4);
    EXPECT_EQ (listener.lastB0, f.digitalNumerator[0]);
    EXPECT_EQ (f.structure.state[0], state0);

    // The next output continues from the old memory: b0 x + s[0].
    EXPECT_EQ (f.processSample (0.25), f.digitalNumerator[0] * 0.25 + state0);

    // Clears the memory without touching the coefficients, so there is no notification and the
    // next output is b0 x alone.
    f.reset();
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (f.processSample (0.25), f.digitalNumerator[0] * 0.25);

    f.removeCoefficientsChangeListener (&listener);
    f.setSampleRate (48000.0f);
    EXPECT_EQ (listener.calls, 1);
}

template <template <class> class S>
void checkImpulseResponse()
{
    std::vector<double> a, b;
    circuitPrototype (3, a, b);
    Prototype<3, S> f (a, b);
    // Fills the memory first, so that an impulse response started from the filter's own state
    // would differ from that of a fresh filter.
    for (int i = 0; i < 5; ++i)
        f.processSample (0.3 * i);
    const double b0 = f.digitalNumerator[0];

    // At the own rate: the response of a freshly reset filter.
    std::vector<double> ir (64, -1.0);
    f.impulseResponse (ir.data(), 64, 44100.0f);
    Prototype<3, S> fresh (a, b);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (ir[static_cast<size_t> (i)], fresh.processSample (i == 0 ? 1.0 : 0.0)) << i;

    // At another rate: what the filter would give there, leaving it alone.
    std::vector<double> other (64, -1.0);
    f.impulseResponse (other.data(), 64, 96000.0f);
    Prototype<3, S> at96 (a, b);
    at96.setSampleRate (96000.0f);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (other[static_cast<size_t> (i)], at96.processSample (i == 0 ? 1.0 : 0.0), 1e-15) << i;
    EXPECT_EQ (f.digitalNumerator[0], b0);
    EXPECT_EQ (f.getSampleRate(), 44100.0f);

    // The filter's state was not touched: it continues as its twin does.
    Prototype<3, S> twin (a, b);
    for (int i = 0; i < 5; ++i)
        twin.processSample (0.3 * i);
    EXPECT_EQ (f.processSample (1.0), twin.processSample (1.0));

    // A length of zero must write nothing, so the marker value survives.
    double untouched = 42.0;
    f.impulseResponse (&untouched, 0, 44100.0f);
    EXPECT_EQ (untouched, 42.0);
}

TEST (IIRFilter, ImpulseResponseLeavesTheFilterAlone)
{
    checkImpulseResponse<TDFII>();
    checkImpulseResponse<DFI>();
}

template <int N>
void checkStructuresAndBlocks()
{
    std::vector<double> a, b;
    circuitPrototype (N, a, b);
    Prototype<N, DFI> dfi (a, b);
    Prototype<N, TDFII> tdf (a, b);

    // Same impulse response from both structures.
    for (int i = 0; i < 400; ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        const double yd = dfi.processSample (x), yt = tdf.processSample (x);
        // The two structures round differently, so they agree only within a tolerance, which
        // becomes relative once the output exceeds 1.
        ASSERT_NEAR (yd, yt, 1e-10 * std::max (1.0, std::fabs (yt))) << "order " << N << " sample " << i;
    }

    // processBlock equals the same number of processSample calls (in place too).
    Prototype<N, DFI> dfiBlock (a, b), dfiSample (a, b);
    Prototype<N, TDFII> tdfBlock (a, b), tdfSample (a, b);
    auto x = sine (300, 0.021);
    auto yd = x, yt = x;
    dfiBlock.processBlock (yd.data(), yd.data(), 111);
    // The split into 111 and 189 samples shows that the memory carries over between blocks; the
    // other structure takes all 300 in one call.
    dfiBlock.processBlock (yd.data() + 111, yd.data() + 111, 189);
    tdfBlock.processBlock (yt.data(), yt.data(), 300);
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ (yd[i], dfiSample.processSample (x[i])) << i;
        ASSERT_EQ (yt[i], tdfSample.processSample (x[i])) << i;
    }
}

TEST (IIRFilter, StructuresAgreeAndBlocksEqualSamples)
{
    checkStructuresAndBlocks<1>();
    checkStructuresAndBlocks<2>();
    checkStructuresAndBlocks<3>();
    checkStructuresAndBlocks<4>();
    checkStructuresAndBlocks<5>();
    checkStructuresAndBlocks<7>();
}

TEST (IIRFilter, SineThroughAnRcLowPass)
{
    // First-order RC low-pass at 1 kHz: |H| = 1 / |1 + j K tan(w/2) / wc| after the transform.
    const double wc = 2.0 * pi * 1000.0;
    Prototype<1> f ({ 1.0, 1.0 / wc }, { 1.0, 0.0 });
    const double fs = 44100.0;
    for (double hz : { 100.0, 1000.0, 4410.0 })
    {
        f.reset();
        const double cycles = hz / fs;
        // Ten periods come to a whole number of samples for each probe: 4410, 441 and 100. The
        // amplitude measurement relies on this.
        const int period = static_cast<int> (std::lround (fs / hz * 10.0));
        // The first 8820 samples, 0.2 s, let the start-up transient die out before the measurement
        // begins.
        auto y = sine (8820 + period, cycles);
        f.processBlock (y.data(), y.data(), static_cast<int> (y.size()));
        const double w = 2.0 * pi * cycles;
        // The warping matters at the top probe: at 4410 Hz the gain is about 0.214, while the
        // unwarped RC formula would give 0.221.
        const double expected = 1.0 / std::abs (cplx (1.0, 2.0 * fs * std::tan (w / 2.0) / wc));
        EXPECT_NEAR (amplitudeAt (y, 8820, period, cycles), expected, 1e-4) << hz;
    }
}
