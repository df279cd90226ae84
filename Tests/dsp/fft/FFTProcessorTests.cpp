/*
 * Measures the FFT classes against a slow direct DFT in long double, and checks that inverses give
 * back the signal they started from. Seeded random signals feed both sides, and helper templates
 * compare the results in float or double with tolerances that grow with the size. Two spectrum
 * layouts recur: the packed one interleaves cosine and sine sums, and the split one keeps them
 * apart with the sine sum negated. The FFTW test counts plans shared between transforms, so it
 * works relative to the count it finds at the start. The last tests cover the audiofft classes:
 * which sizes take the fallback, convolution and changes of size.
 */
#include "dsp/fft/AudioFFT.h"
#include "dsp/fft/FFTWRealTransform.h"
#include "dsp/fft/OouraFFTProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using namespace Tavrin;

namespace
{

// R[k] = sum x cos, I[k] = sum x sin, in long double.
struct DirectDFT
{
    std::vector<double> R, I;
};

// Costs about n * n / 2 steps, some 8.4 million at n = 4096, which is why the sizes tested stop
// there.
DirectDFT directDFT (const std::vector<double>& x)
{
    const size_t n = x.size();
    DirectDFT d { std::vector<double> (n / 2 + 1), std::vector<double> (n / 2 + 1) };
    // One period of cosine and sine is enough, because the angle of term j in bin k depends only
    // on j * k modulo n. Looking it up avoids taking the cosine of a huge angle, which would lose
    // digits in the reference.
    std::vector<long double> cosTable (n), sinTable (n);
    for (size_t m = 0; m < n; ++m)
    {
        const long double angle =
            2.0L * std::numbers::pi_v<long double> * static_cast<long double> (m) / static_cast<long double> (n);
        cosTable[m] = std::cos (angle);
        sinTable[m] = std::sin (angle);
    }
    for (size_t k = 0; k <= n / 2; ++k)
    {
        long double r = 0, i = 0;
        for (size_t j = 0; j < n; ++j)
        {
            // With n = 8, j = 3, k = 4 the index is 12 % 8 = 4, half a period, so the cosine
            // factor is -1.
            r += x[j] * cosTable[(j * k) % n];
            i += x[j] * sinTable[(j * k) % n];
        }
        d.R[k] = static_cast<double> (r);
        d.I[k] = static_cast<double> (i);
    }
    return d;
}

// The same seed repeats the same signal in one build, but the standard leaves the distribution's
// algorithm open, so no test may rely on particular sample values.
std::vector<double> randomSignal (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> x (n);
    for (auto& v : x)
        v = static_cast<float> (u (rng)); // exactly representable in float too
    return x;
}

// Loses nothing for signals from randomSignal, so one double reference serves both precisions. The
// result is a temporary: calls such as as<float> (x).data() are valid only within the full
// expression that makes them, so the pointer must not be kept.
template <typename S>
std::vector<S> as (const std::vector<double>& x)
{
    return std::vector<S> (x.begin(), x.end());
}

// Absolute tolerance for spectra of n values of magnitude up to 1.
template <typename S>
double spectrumTolerance (size_t n)
{
    // Bins sum n values, so the error allowed grows with n as well as with the log2 n stages. At n
    // = 1024 this gives about 0.02 for float and 1e-8 for double.
    return (std::is_same_v<S, float> ? 2e-6 : 1e-12) * double (n) * std::log2 (double (n) + 1);
}

// At n = 2 there are no bins between DC and Nyquist, so the inner loop of expectPacked does not
// run and only the two end bins are tested.
const size_t sizes[] = { 2, 4, 8, 16, 32, 64, 256, 1024, 4096 };

// Packed layout: bin k sits at 2k (cosine sum) and 2k + 1 (sine sum). For n = 8 that is 10 values,
// with bin 1 at 2 and 3, Nyquist at 8 and its zero at 9. The two imaginary slots that have no
// content must be exactly zero, not merely small.
template <typename S>
void expectPacked (const std::vector<S>& packed, const DirectDFT& d, size_t n)
{
    const double tol = spectrumTolerance<S> (n);
    // Guards the indexing below. A failed ASSERT returns from this helper only; the calling test
    // goes on.
    ASSERT_EQ (packed.size(), n + 2);
    EXPECT_NEAR (packed[0], d.R[0], tol);
    EXPECT_EQ (packed[1], S (0));
    for (size_t k = 1; k < n / 2; ++k)
    {
        EXPECT_NEAR (packed[2 * k], d.R[k], tol) << "n " << n << " k " << k;
        EXPECT_NEAR (packed[2 * k + 1], d.I[k], tol) << "n " << n << " k " << k;
    }
    EXPECT_NEAR (packed[n], d.R[n / 2], tol);
    EXPECT_EQ (packed[n + 1], S (0));
}

// Split layout: separate arrays of n / 2 + 1 values, with the imaginary part of opposite sign to
// the packed one.
template <typename S>
void expectSplit (const std::vector<S>& re, const std::vector<S>& im, const DirectDFT& d, size_t n)
{
    const double tol = spectrumTolerance<S> (n);
    for (size_t k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR (re[k], d.R[k], tol) << "n " << n << " k " << k;
        EXPECT_NEAR (im[k], -d.I[k], tol) << "n " << n << " k " << k;
    }
    // The comparison treats -0.0 as equal to 0, so a zero that was negated still passes.
    EXPECT_EQ (im[0], S (0));
    EXPECT_EQ (im[n / 2], S (0));
}

// y may be longer than x, as the n + 2 values of an in-place transform are; the extra ones are not
// looked at. Samples come back at their original scale of up to 1, so the tolerance grows with
// log2 n only and not with n.
template <typename S>
void expectSignal (const std::vector<S>& y, const std::vector<double>& x)
{
    const double tol =
        std::is_same_v<S, float> ? 2e-6 * std::log2 (double (x.size()) + 1) : 1e-13 * std::log2 (double (x.size()) + 1);
    ASSERT_GE (y.size(), x.size());
    for (size_t j = 0; j < x.size(); ++j)
        EXPECT_NEAR (y[j], x[j], tol) << "n " << x.size() << " j " << j;
}

} // namespace

TEST (OouraFFTProcessor, PackedLayoutMatchesDirectDFT)
{
    for (size_t n : sizes)
    {
        const auto x = randomSignal (n, static_cast<unsigned> (n));
        const auto d = directDFT (x);
        OouraFFTProcessor fft;
        fft.init (n);
        ASSERT_EQ (fft.getSize(), n);

        std::vector<float> f (n + 2);
        fft.forward (as<float> (x).data(), f.data());
        expectPacked (f, d, n);

        // In-place transforms need room for n + 2 values though only n are samples. The 99s would
        // show if the last two slots were read as input or left unwritten.
        std::vector<float> fi = as<float> (x);
        fi.resize (n + 2, 99.0f);
        fft.forwardInPlace (fi.data());
        // Exact equality on purpose: in place and out of place must agree to the bit, not just
        // within the tolerance.
        EXPECT_EQ (fi, f);

        std::vector<double> g (n + 2);
        fft.forwardDouble (x.data(), g.data());
        expectPacked (g, d, n);

        std::vector<double> gi = x;
        gi.resize (n + 2, 99.0);
        fft.forwardInPlaceDouble (gi.data());
        EXPECT_EQ (gi, g);
    }
}

TEST (OouraFFTProcessor, SplitLayoutMatchesDirectDFT)
{
    for (size_t n : sizes)
    {
        const auto x = randomSignal (n, static_cast<unsigned> (n + 1));
        const auto d = directDFT (x);
        OouraFFTProcessor fft;
        fft.init (n);
        std::vector<float> re (n / 2 + 1), im (n / 2 + 1);
        fft.forwardSplit (as<float> (x).data(), re.data(), im.data());
        expectSplit (re, im, d, n);
        std::vector<double> dre (n / 2 + 1), dim (n / 2 + 1);
        // Despite its name this takes real input; the complex part is the output, in two arrays of
        // doubles.
        fft.forwardComplex (x.data(), dre.data(), dim.data());
        expectSplit (dre, dim, d, n);
    }
}

// No scaling is applied between forward and inverse, so each inverse has to include the factor 1 /
// n itself.
TEST (OouraFFTProcessor, EveryInverseGivesBackTheSignal)
{
    for (size_t n : sizes)
    {
        const auto x = randomSignal (n, static_cast<unsigned> (n + 2));
        OouraFFTProcessor fft;
        fft.init (n);

        std::vector<float> packed (n + 2), y (n);
        fft.forward (as<float> (x).data(), packed.data());
        fft.inverse (y.data(), packed.data());
        expectSignal (y, x);

        std::vector<double> data = x;
        // Makes room for the spectrum, which is two values longer than the signal.
        data.resize (n + 2);
        fft.forwardInPlaceDouble (data.data());
        fft.inverseInPlaceDouble (data.data());
        expectSignal (data, x);

        std::vector<float> re (n / 2 + 1), im (n / 2 + 1);
        fft.forwardSplit (as<float> (x).data(), re.data(), im.data());
        fft.inverseSplit (y.data(), re.data(), im.data());
        expectSignal (y, x);

        std::vector<double> dre (n / 2 + 1), dim (n / 2 + 1), dy (n);
        fft.forwardComplex (x.data(), dre.data(), dim.data());
        fft.inverseComplex (dy.data(), dre.data(), dim.data());
        expectSignal (dy, x);
    }
}

TEST (OouraFFTProcessor, ImpulseSineAndIgnoredValues)
{
    const size_t n = 64;
    OouraFFTProcessor fft;
    fft.init (n);

    std::vector<float> impulse (n, 0.0f), packed (n + 2);
    impulse[0] = 1.0f;
    fft.forward (impulse.data(), packed.data());
    // Steps through the pairs of all 33 bins: an impulse at sample 0 gives 1 + 0j in each of them.
    for (size_t i = 0; i < n + 2; i += 2)
    {
        EXPECT_FLOAT_EQ (packed[i], 1.0f);
        EXPECT_NEAR (packed[i + 1], 0.0f, 1e-7);
    }

    // One full cycle over the block falls entirely in bin 1, where the sum of sin^2 is n / 2 = 32.
    // Index 3 is that bin's sine slot in the packed layout.
    std::vector<double> s (n);
    for (size_t j = 0; j < n; ++j)
        s[j] = std::sin (2 * std::numbers::pi * double (j) / double (n));
    std::vector<double> dp (n + 2), re (n / 2 + 1), im (n / 2 + 1);
    fft.forwardDouble (s.data(), dp.data());
    EXPECT_NEAR (dp[3], n / 2.0, 1e-12); // packed I[1] is positive
    fft.forwardComplex (s.data(), re.data(), im.data());
    EXPECT_NEAR (im[1], -(n / 2.0), 1e-12);

    // The packed inverse ignores index 1 (and n + 1); the split inverse the DC and Nyquist
    // imaginary parts.
    std::vector<float> y (n), z (n);
    // The reference is taken before the ignored slots are overwritten, and the two results must
    // then match exactly.
    fft.inverse (y.data(), packed.data());
    packed[1] = 123.0f;
    packed[n + 1] = -7.0f;
    fft.inverse (z.data(), packed.data());
    EXPECT_EQ (y, z);
    std::vector<double> a (n), b (n);
    fft.inverseComplex (a.data(), re.data(), im.data());
    im[0] = 5.0;
    im[n / 2] = 9.0;
    fft.inverseComplex (b.data(), re.data(), im.data());
    EXPECT_EQ (a, b);
}

TEST (OouraFFTProcessor, SizesThatCannotBePackedLeaveItEmpty)
{
    OouraFFTProcessor fft;
    // The same instance goes through all the refused sizes: each leaves it at size 0, where
    // forward must not touch the output, and the init (12) afterwards must bring it back to work.
    for (size_t n : { size_t (0), size_t (1), size_t (3), size_t (255) })
    {
        fft.init (n);
        EXPECT_EQ (fft.getSize(), 0u) << n;
        std::vector<float> in (8, 1.0f), out (8, 5.0f);
        fft.forward (in.data(), out.data());
        EXPECT_EQ (out, std::vector<float> (8, 5.0f));
    }
    fft.init (12); // even sizes other than powers of two work too
    const auto x = randomSignal (12, 3);
    std::vector<double> packed (14);
    fft.forwardDouble (x.data(), packed.data());
    expectPacked (packed, directDFT (x), 12);
    // Repeating init with the current size must keep that size.
    fft.init (12);
    EXPECT_EQ (fft.getSize(), 12u);
}

TEST (OouraFFTProcessor, InstancesCanBeBuiltOnManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread changes only its own element, so no lock is
    // needed; the main thread reads it after the joins.
    std::vector<int> failures (8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back (
            [t, &failures]
            {
                for (int round = 0; round < 20; ++round)
                {
                    // Cycles through 16 to 2048, offset by the thread number so that different
                    // sizes are built at the same time. Thread 1 in round 9 gets 16 << (10 % 8) =
                    // 64.
                    const size_t n = size_t (16) << ((t + round) % 8);
                    OouraFFTProcessor fft;
                    fft.init (n);
                    std::vector<double> x (n, 0.0), packed (n + 2);
                    x[1] = 1.0;
                    fft.forwardDouble (x.data(), packed.data());
                    if (std::abs (packed[n] + 1.0) > 1e-12) // R[n/2] of an impulse at 1 is -1
                        ++failures[static_cast<size_t> (t)];
                }
            });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ (failures, std::vector<int> (8, 0));
}

// A size's plans live while a transform uses them, on whichever threads transforms come and
// go, and the next transform of that size gets plans that transform as the first did, to the bit.
TEST (FFTWRealTransform, PlansGoWithTheLastTransformAndComeBackTheSame)
{
    using Transform = FFTWRealTransform<float>;
    // Other float transforms alive in the process may hold plans as well, so every check below is
    // relative to this count.
    const int before = Transform::sharedPlanSizes();
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x (2048);
    for (auto& v : x)
        v = u (rng);
    // Copies the spectrum out, because the transform that made it may be gone by the time it is
    // compared.
    auto spectrumOf = [&x] (Transform& t)
    {
        t.forwardFrom (x.data());
        return std::vector<float> (t.spectrum(), t.spectrum() + 2 * t.numBins());
    };

    auto a = std::make_unique<Transform>(), b = std::make_unique<Transform>();
    ASSERT_TRUE (a->init (1024) && b->init (1024));
    // Two transforms of one size add a single entry: plans are shared by size.
    EXPECT_EQ (Transform::sharedPlanSizes(), before + 1);
    const auto first = spectrumOf (*a);
    // Destroyed on a thread other than the one that created it, since releasing plans must not
    // depend on the thread.
    std::thread ([&] { a.reset(); }).join();
    EXPECT_EQ (Transform::sharedPlanSizes(), before + 1) << "the second still uses them";
    ASSERT_TRUE (b->init (2048)); // a transform moving to another size lets its old plans go
    // 1024 lost its last user and 2048 gained its first, so the count stays the same.
    EXPECT_EQ (Transform::sharedPlanSizes(), before + 1);
    std::thread ([&] { b.reset(); }).join();
    EXPECT_EQ (Transform::sharedPlanSizes(), before);

    Transform again;
    ASSERT_TRUE (again.init (1024));
    EXPECT_EQ (spectrumOf (again), first);
    // Size 0 succeeds and gives up the plans. The object lives to the end of the test, so the last
    // count would be one too high otherwise.
    ASSERT_TRUE (again.init (0));

    // Four threads making and dropping transforms of two sizes at once.
    std::vector<std::thread> threads;
    std::vector<int> different (4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&, t]
            {
                // Sizes alternate, so plans are dropped and rebuilt while other threads ask for
                // them. Only the 1024 spectra are compared, with the one made at the start; x and
                // first are only read here.
                for (int round = 0; round < 30; ++round)
                {
                    Transform fft;
                    if (! fft.init ((t + round) % 2 == 0 ? 1024 : 512)
                        || (fft.size() == 1024 && spectrumOf (fft) != first))
                        ++different[size_t (t)];
                }
            });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ (different, std::vector<int> (4, 0));
    EXPECT_EQ (Transform::sharedPlanSizes(), before);
}

// ---------------------------------------------------------------------------

namespace
{

// Indices wrap around: for n = 8, a[5] * b[6] lands in out[11 % 8 = 3]. Both inputs must have the
// same length.
std::vector<double> circularConvolution (const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = a.size();
    std::vector<double> out (n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            out[(i + j) % n] += a[i] * b[j];
    return out;
}

} // namespace

TEST (AudioFFTBackEnd, SplitSpectrumMatchesDirectDFTOnBothPaths)
{
    // The sizes expected on the main path are all multiples of 32, and 96 shows they need not be
    // powers of two. 24 and 100 are even but no such multiples, so they must fall back.
    const struct
    {
        size_t n;
        bool fallback;
    } cases[] = { { 2, true },   { 16, true },  { 24, true },    { 32, false },
                  { 96, false }, { 100, true }, { 1024, false }, { 4096, false } };
    for (const auto& c : cases)
    {
        audiofft::PFFFTFFT fft;
        fft.init (c.n);
        EXPECT_EQ (fft.usesFallback(), c.fallback) << c.n;
        const auto x = randomSignal (c.n, static_cast<unsigned> (c.n + 5));
        const auto d = directDFT (x);
        std::vector<float> re (c.n / 2 + 1), im (c.n / 2 + 1), y (c.n);
        fft.fft (as<float> (x).data(), re.data(), im.data());
        const double tol = spectrumTolerance<float> (c.n);
        for (size_t k = 0; k <= c.n / 2; ++k)
        {
            EXPECT_NEAR (re[k], d.R[k], tol) << c.n << " " << k;
            EXPECT_NEAR (im[k], -d.I[k], tol) << c.n << " " << k;
        }
        // Only DC must be exactly zero here; unlike in expectSplit, the Nyquist imaginary part
        // just has to lie within the tolerance.
        EXPECT_EQ (im[0], 0.0f);
        fft.ifft (y.data(), re.data(), im.data());
        expectSignal (y, x);
    }
}

TEST (AudioFFTBackEnd, ConvolveIsCircularConvolution)
{
    for (size_t n : { size_t (8), size_t (16), size_t (32), size_t (64), size_t (512) })
    {
        audiofft::AudioFFT fft;
        fft.init (n);
        const auto a = randomSignal (n, 11), b = randomSignal (n, 12);
        const auto expected = circularConvolution (a, b);
        std::vector<float> out (n);
        fft.convolve (as<float> (a).data(), as<float> (b).data(), out.data());
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR (out[i], expected[i], 1e-5 * double (n)) << n << " " << i;

        // out may be one of the inputs.
        auto inPlace = as<float> (b);
        fft.convolve (as<float> (a).data(), inPlace.data(), inPlace.data());
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR (inPlace[i], expected[i], 1e-5 * double (n));

        // An impulse at d rotates the signal by d.
        for (size_t delay : { size_t (0), size_t (3), n - 1 })
        {
            // For n = 8 and a delay of 7, b[3] arrives at (3 + 7) % 8 = 2. The delay n - 1 wraps
            // every sample except b[0].
            std::vector<float> impulse (n, 0.0f), rotated (n);
            impulse[delay] = 1.0f;
            fft.convolve (impulse.data(), as<float> (b).data(), rotated.data());
            for (size_t i = 0; i < n; ++i)
                EXPECT_NEAR (rotated[(i + delay) % n], b[i], 1e-6) << n << " d " << delay;
        }
    }
}

TEST (AudioFFTBackEnd, FallbackAndMainPathAgreeAndResize)
{
    const auto x = randomSignal (32, 21);
    audiofft::PFFFTFFT main;
    audiofft::OouraFFT reference;
    main.init (32);
    reference.init (32);
    // 17 = 32 / 2 + 1 bins.
    std::vector<float> re1 (17), im1 (17), re2 (17), im2 (17);
    main.fft (as<float> (x).data(), re1.data(), im1.data());
    reference.fft (as<float> (x).data(), re2.data(), im2.data());
    for (size_t k = 0; k < 17; ++k)
    {
        EXPECT_NEAR (re1[k], re2[k], 1e-5);
        EXPECT_NEAR (im1[k], im2[k], 1e-5);
    }

    // Switching size and back keeps working; size 0 writes nothing.
    main.init (16);
    EXPECT_TRUE (main.usesFallback());
    main.init (32);
    EXPECT_FALSE (main.usesFallback());
    // re2 now holds the main path's second result, so the exact comparison with re1 shows that the
    // detour through size 16 left no trace.
    main.fft (as<float> (x).data(), re2.data(), im2.data());
    EXPECT_EQ (re1, re2);
    main.init (0);
    std::vector<float> untouched (17, 4.0f);
    // Passing one buffer for both outputs is fine only because nothing is written at size 0.
    main.fft (as<float> (x).data(), untouched.data(), untouched.data());
    EXPECT_EQ (untouched, std::vector<float> (17, 4.0f));
}
