/*
 * Checks that makeMinimumPhaseSpectrum keeps the magnitudes above DC while moving the energy
 * forward, and that KorvelIRConvolver loads, converts and refuses impulse responses. The convolver
 * tests set a sample rate, load a response, then read the result either by sending a unit impulse
 * through processFloatMono or from getLoadedImpulseResponse. Both normalise settings are tried,
 * because a converted response is scaled differently in each, while one already at the host rate
 * keeps its level.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cabinet/convolver/KorvelIRConvolver.h"
#include "cabinet/convolver/MinimumPhase.h"
#include "dsp/fft/FFTWRealTransform.h"
#include "support/Signals.h"

using namespace Tavrin;
using namespace KorvelTest::Signals;

namespace
{
// A resonant, delayed response: far from minimum phase.
std::vector<float> delayedResonance (int n, int delay)
{
    std::vector<float> h (static_cast<std::size_t> (n), 0.0f);
    for (int i = delay; i < n; ++i)
    {
        const double t = i - delay;
        // The sine is zero at t = 0, so the added 0.3 makes the response start exactly at sample
        // delay.
        h[i] = static_cast<float> (std::exp (-t / 40.0) * std::sin (0.09 * t) + (t == 0 ? 0.3 : 0.0));
    }
    return h;
}

// Feeds a single block whose only non-zero sample is the first, so y is the response itself. The
// callers pass an n equal to the maximum block size they have set.
std::vector<float> impulseResponseOf (KorvelIRConvolver<float>& c, int n)
{
    std::vector<float> x (static_cast<std::size_t> (n), 0.0f), y (x.size());
    x[0] = 1.0f;
    c.processFloatMono (x.data(), y.data(), n);
    return y;
}
} // namespace

TEST (MinimumPhase, KeepsMagnitudesAndMovesTheEnergyToTheFront)
{
    const int n = 1024;
    const auto h = delayedResonance (n, 300);
    FFTWRealTransform<double> fft;
    fft.init (n);
    std::vector<double> x (h.begin(), h.end()), re (n / 2 + 1), im (n / 2 + 1);
    forwardToSplit (fft, x.data(), re.data(), im.data());
    // Saved now, because makeMinimumPhaseSpectrum overwrites re and im.
    std::vector<double> magnitude (re.size());
    for (std::size_t k = 0; k < re.size(); ++k)
        magnitude[k] = std::hypot (re[k], im[k]);
    ASSERT_TRUE (makeMinimumPhaseSpectrum (re.data(), im.data(), n, 96.0));
    // 1000 is not a power of two and is refused. The checks below still read re and im, so a
    // refusal must leave them untouched.
    EXPECT_FALSE (makeMinimumPhaseSpectrum (re.data(), im.data(), 1000, 96.0));
    // DC is removed completely, so the magnitude loop starts at bin 1 and ex is measured about the
    // mean.
    EXPECT_EQ (re[0], 0.0);
    for (std::size_t k = 1; k < re.size(); ++k)
        ASSERT_NEAR (std::hypot (re[k], im[k]), magnitude[k], 1e-9 * magnitude[1] + 1e-9) << k;

    // The input starts after 300 samples of silence; its minimum-phase twin starts at once
    // and keeps the energy (bar DC).
    std::vector<double> y (n);
    // FFTW transforms are unnormalised, so a forward and inverse pair needs the factor 1 / n.
    inverseFromSplit (fft, y.data(), re.data(), im.data(), 1.0 / n);
    double mean = 0.0, ex = 0.0, ey = 0.0;
    for (double v : x)
        mean += v / n;
    for (int i = 0; i < n; ++i)
    {
        ex += (x[i] - mean) * (x[i] - mean);
        ey += y[i] * y[i];
    }
    EXPECT_NEAR (ey, ex, 1e-6 * ex);
    EXPECT_GT (std::fabs (y[0]), 0.1);
    double front = 0.0;
    for (int i = 0; i < 100; ++i)
        front += y[i] * y[i];
    // The resonance decays as exp (-t / 40), so its energy falls to about exp (-5), under 1 %,
    // after 100 samples.
    EXPECT_GT (front, 0.9 * ey);
}

TEST (KorvelIRConvolver, IdentityUntilLoadedAndAtAnyRate)
{
    for (bool normalise : { false, true })
        for (float rate : { 44100.0f, 48000.0f, 96000.0f })
        {
            KorvelIRConvolver<float> c (normalise);
            c.setSampleRate (rate);
            c.setMaximumBlockSize (256);
            const auto y = impulseResponseOf (c, 256);
            EXPECT_FLOAT_EQ (y[0], 1.0f);
            EXPECT_NEAR (y[1], 0.0f, 1e-6f);
        }
}

TEST (KorvelIRConvolver, IRAtTheHostRateIsUsedUnchanged)
{
    KorvelIRConvolver<float> c (true);
    c.setSampleRate (48000.0f);
    c.setMaximumBlockSize (128);
    std::vector<float> ir (64, 0.0f);
    ir[0] = 0.5f;
    ir[5] = -0.25f;
    ASSERT_TRUE (c.loadImpulseResponse (ir.data(), 64, 48000.0f));
    const auto y = impulseResponseOf (c, 128);
    // Normalisation is on, yet 0.5 stays 0.5: scaling belongs to rate conversion, and none happens
    // here.
    EXPECT_NEAR (y[0], 0.5f, 1e-6f);
    EXPECT_NEAR (y[5], -0.25f, 1e-6f);
}

TEST (KorvelIRConvolver, ConvertedIRsAreNormalised)
{
    const int n = 2048;
    const auto h = delayedResonance (n, 0);
    {
        KorvelIRConvolver<float> c (true);
        c.setSampleRate (48000.0f);
        c.setMaximumBlockSize (256);
        ASSERT_TRUE (c.loadImpulseResponse (h.data(), n, 44100.0f));
        const auto ir = c.getConvolvers().getLoadedImpulseResponse();
        // 2048 samples at 44.1 kHz last 2229.1 samples at 48 kHz, so at most 2230 are kept.
        EXPECT_LE (static_cast<int> (ir.size()), static_cast<int> (std::ceil (48000.0 * n / 44100.0)));
        EXPECT_NEAR (KorvelIRConvolver<float>::magnitudeAt440 (ir.data(), static_cast<int> (ir.size()), 48000.0f)
                         / KorvelIRConvolver<float>::magnitudeAt440 (h.data(), n, 44100.0f),
                     1.0, 0.01);
    }
    {
        KorvelIRConvolver<float> c (false);
        c.setSampleRate (48000.0f);
        ASSERT_TRUE (c.loadImpulseResponse (h.data(), n, 44100.0f));
        double sum = 0.0;
        for (float v : c.getConvolvers().getLoadedImpulseResponse())
            sum += std::fabs (v);
        // With normalise off, a converted response is scaled to an absolute sum of 4 instead of
        // matching the source at 440 Hz.
        EXPECT_NEAR (sum, 4.0, 0.01);
        // Back at the IR's own rate the source is used again as it is.
        c.setSampleRate (44100.0f);
        const auto ir = c.getConvolvers().getLoadedImpulseResponse();
        EXPECT_NEAR (ir[10], h[10], 1e-7f);
    }
}

TEST (KorvelIRConvolver, RefusesUnusableIRs)
{
    KorvelIRConvolver<float> c (false);
    std::vector<float> ir (100, 0.1f);
    EXPECT_FALSE (c.loadImpulseResponse (ir.data(), 100, 0.0f));
    EXPECT_FALSE (c.loadImpulseResponse (ir.data(), 0, 44100.0f));
    ir[7] = std::nanf ("");
    EXPECT_FALSE (c.loadImpulseResponse (ir.data(), 100, 44100.0f));
    // No refused load replaced the response the convolver started with, which has 64 samples, not
    // 100.
    EXPECT_EQ (c.getConvolvers().getLoadedImpulseResponse().size(), 64u);
    // All zeros converts to silence, never to NaN.
    std::vector<float> zeros (100, 0.0f);
    c.setSampleRate (48000.0f);
    EXPECT_TRUE (c.loadImpulseResponse (zeros.data(), 100, 44100.0f));
    // Scaling to a fixed sum would divide by zero here. A NaN would fail this check, since it
    // equals nothing.
    for (float v : c.getConvolvers().getLoadedImpulseResponse())
        EXPECT_EQ (v, 0.0f);
}
