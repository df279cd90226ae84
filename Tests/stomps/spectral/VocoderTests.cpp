/*
 * Tests a streaming spectrum processor and the phase-locked vocoder built on it. Helpers make test
 * tones, feed them through in chosen block sizes and find the strongest output frequency. The
 * tests follow a frame along its path: window and transform sizes, reconstruction after the
 * latency, work split into steps over a hop, and the division of the spectrum into regions with
 * one peak each. Many of them run the same input through two differently driven instances and
 * demand identical output, because block size, step timing and copying must not alter the sound.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/fft/FFTWRealTransform.h"
#include "stomps/spectral/PhaseLockedVocoder.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
namespace S = KorvelTest::Signals;

namespace
{

// Four tones at fixed frequencies in hertz, each at 0.2, so the sum stays within 0.8. Different
// starting phases keep the tones from lining up at the first sample.
std::vector<double> sumOfSines (double rate, int length)
{
    std::vector<double> x ((size_t)length);
    const double f[] = { 220.0, 445.0, 1310.0, 3020.0 };
    for (int k = 0; k < 4; ++k)
    {
        const auto s = S::sine (f[k], rate, length, 0.2, 0.3 * k);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += s[i];
    }
    return x;
}

// Streams x through p, going round the list of block sizes until the input ends and cutting the
// last block to fit. The output keeps the input's positions, so the latency shows up as an offset
// between the two. The list must not be empty, and its sizes must be positive or the loop would
// not advance.
std::vector<double> run (FrequencySpectrumProcessor<double>& p, const std::vector<double>& x,
                         const std::vector<int>& blocks)
{
    std::vector<double> y (x.size());
    size_t i = 0, b = 0;
    while (i < x.size())
    {
        const int n = (int)std::min<size_t> ((size_t)blocks[b++ % blocks.size()], x.size() - i);
        p.processBlock (x.data() + i, y.data() + i, n);
        i += (size_t)n;
    }
    return y;
}

// Prepares the vocoder before setting the ratio. The mode is left as constructed, so callers that
// want a particular one set it before the first block.
std::unique_ptr<PhaseLockedVocoder<double>> makeVocoder (int N, int H, int Z, float rate, double ratio)
{
    auto v = std::make_unique<PhaseLockedVocoder<double>> (N, H, Z, rate);
    v->prepare();
    v->setPitchRatio (ratio);
    return v;
}

// The strongest frequency by a scan of single-bin DFTs.
double dominantFrequency (const std::vector<double>& x, int start, int length, double rate, double lo, double hi,
                          double step = 0.5)
{
    // Starting from zero with a strict comparison, the lowest of equally strong frequencies wins,
    // and silence returns 0. The answer is no finer than step, and each step costs a pass over the
    // whole stretch.
    double best = 0.0, bestF = 0.0;
    for (double f = lo; f <= hi; f += step)
    {
        const double m = S::magnitudeAt (x.data() + start, length, f, rate);
        if (m > best)
        {
            best = m;
            bestF = f;
        }
    }
    return bestF;
}

} // namespace

TEST (FrequencySpectrumProcessor, SizesScaleWithTheRateButNotThePaddingSquared)
{
    struct Case
    {
        float rate;
        int N, H, F;
    };
    // The frame and hop double at 96 kHz and again at 192 kHz, while the padding factor stays at
    // 4: 2048 * 4 = 8192 and 4096 * 4 = 16384. At 48 kHz the base sizes still hold.
    for (const Case c : { Case { 44100.0f, 1024, 128, 4096 }, Case { 48000.0f, 1024, 128, 4096 },
                          Case { 96000.0f, 2048, 256, 8192 }, Case { 192000.0f, 4096, 512, 16384 } })
    {
        PhaseLockedVocoder<double> v (1024, 128, 4, c.rate);
        EXPECT_EQ (v.getFrameSize(), c.N);
        EXPECT_EQ (v.getHopSize(), c.H);
        EXPECT_EQ (v.getTransformSize(), c.F);
        EXPECT_EQ (v.getNumBins(), c.F / 2 + 1);
        // A frame plus a hop, less one: 1024 + 128 - 1 = 1151 samples at the base rate.
        EXPECT_EQ (v.getLatency(), c.N + c.H - 1);
    }
    // The overlapped window products sum to one.
    PhaseLockedVocoder<double> v (1024, 128, 4, 44100.0f);
    // With a frame of 1024 and a hop of 128, eight frames overlap at each sample. Their window
    // products must sum to one at each of the 128 offsets, or the output level would ripple at the
    // hop rate.
    for (int k = 0; k < 128; ++k)
    {
        double sum = 0.0;
        for (int m = 0; m < 8; ++m)
            sum += v.getAnalysisWindow()[k + 128 * m] * v.getSynthesisWindow()[k + 128 * m];
        ASSERT_NEAR (sum, 1.0, 1e-12);
    }
}

TEST (PhaseLockedVocoder, RatioOneIsADelayForEveryBlockSize)
{
    const double rate = 44100.0;
    const auto x = sumOfSines (rate, 20000);
    // One hop, half a hop, a size that does not divide the hop, and a mix with blocks shorter and
    // longer than a hop.
    for (const auto& blocks : { std::vector<int> { 128 }, std::vector<int> { 64 }, std::vector<int> { 100 },
                                std::vector<int> { 1, 511, 37, 1000, 3 } })
    {
        auto v = makeVocoder (1024, 128, 4, (float)rate, 1.0);
        const auto y = run (*v, x, blocks);
        const int latency = v->getLatency();
        ASSERT_EQ (latency, 1151);
        double worst = 0.0;
        // Starts well after the latency of 1151, once the overlapping frames are full. Each output
        // sample is held against the input 1151 samples earlier.
        for (size_t i = 4000; i < x.size(); ++i)
            worst = std::max (worst, std::abs (y[i] - x[i - (size_t)latency]));
        EXPECT_LT (worst, 1e-6) << "first block " << blocks[0];
        for (int i = 0; i < latency; ++i)
            ASSERT_LT (std::abs (y[(size_t)i]), 1e-12); // nothing before the latency, no inserted gaps after
    }
}

// Each transform runs as two of half the size, or four of a quarter where a half would be
// large: the spectrum a frame's work gets is the windowed frame's whole transform, and with it
// passed through unchanged the stream gives back its input, one latency later, to rounding.
TEST (FrequencySpectrumProcessor, TransformsInPiecesGiveBackTheInput)
{
    // Hands each spectrum on unchanged and, on the way, measures how far it lies from a reference
    // transform of the same frame.
    struct PassThrough : FrequencySpectrumProcessor<double>
    {
        PassThrough (int n, int h, int z, float rate) : FrequencySpectrumProcessor<double> (n, h, z, rate)
        {
            // Sized in the constructor body, because the transform length is known only after the
            // base class has scaled its sizes to the rate.
            reference.init ((size_t)getTransformSize());
        }
        void processSpectrum (Spectrum& in, Spectrum& out, int bins) override
        {
            // The whole transform of the windowed, zero-padded frame, for comparison.
            double* x = reference.signal();
            // Cleared for each frame, so that everything beyond the frame is zero padding and
            // nothing of the previous frame remains.
            std::fill (x, x + getTransformSize(), 0.0);
            // The frame is read without its window, so the analysis window is applied here to
            // match what the processor transforms.
            for (int i = 0; i < getFrameSize(); ++i)
                x[i] = overlapAdd.getFrame()[i] * getAnalysisWindow()[i];
            reference.forward();
            const double* X = reference.spectrum();
            // The reference spectrum interleaves real and imaginary parts, while the processor
            // keeps them in separate arrays. The largest magnitude is kept as the scale for the
            // error.
            for (int k = 0; k < bins; ++k)
            {
                peak = std::max (peak, std::hypot (X[2 * k], X[2 * k + 1]));
                worstBin =
                    std::max (worstBin, std::hypot (in.re[(size_t)k] - X[2 * k], in.im[(size_t)k] - X[2 * k + 1]));
            }
            std::copy (in.re.begin(), in.re.begin() + bins, out.re.begin());
            std::copy (in.im.begin(), in.im.begin() + bins, out.im.begin());
        }
        FFTWRealTransform<double> reference;
        double peak = 0.0, worstBin = 0.0;
    };
    struct Case
    {
        int N, H, Z;
        float rate;
    };
    for (const Case c :
         { Case { 1024, 128, 4, 44100.0f }, Case { 1024, 128, 4, 192000.0f }, Case { 2048, 256, 4, 192000.0f },
           Case { 4096, 1024, 1, 192000.0f }, Case { 4096, 1024, 1, 48000.0f }, Case { 6, 2, 1, 44100.0f } })
    {
        PassThrough p (c.N, c.H, c.Z, c.rate);
        const auto x = S::noise (30000, 9, 0.5);
        const auto y = run (p, x, { 64 });
        const auto latency = (size_t)p.getLatency();
        double worst = 0.0;
        // Skips the latency and one further frame, so that the compared samples come from complete
        // overlaps.
        for (size_t i = latency + (size_t)p.getFrameSize(); i < x.size(); ++i)
            worst = std::max (worst, std::abs (y[i] - x[i - latency]));
        EXPECT_LT (worst, 1e-12) << c.N << " at " << c.rate;
        // Shows that the hook ran on spectra with real content. The error limit below is relative
        // to this peak, since rounding grows with the size of the values.
        EXPECT_GT (p.peak, 1.0);
        EXPECT_LT (p.worstBin, 1e-12 * p.peak) << c.N << " at " << c.rate;
    }
}

// A frame's work runs in steps over the hop after it: at 192 kHz blocks of 64 take one step of
// eight each, and the output is the same, sample for sample, as when each block holds whole
// hops and every frame runs at once.
TEST (PhaseLockedVocoder, AFramesWorkIsSpreadOverTheNextHopWithTheSameOutput)
{
    // At this rate the hop is 512 samples, or eight blocks of 64, which matches the eight steps of
    // a frame.
    const double rate = 192000.0;
    const auto x = sumOfSines (rate, 20000);
    for (const int mode : { PhaseLockedVocoder<double>::BandRegions, PhaseLockedVocoder<double>::PeakRegions })
    {
        auto whole = makeVocoder (1024, 128, 4, (float)rate, 0.5);
        whole->setMode (mode);
        // Blocks of 4096 hold eight whole hops, so this run is the unspread reference.
        const auto reference = run (*whole, x, { 4096 });
        for (const auto& blocks :
             { std::vector<int> { 64 }, std::vector<int> { 1 }, std::vector<int> { 1, 511, 37, 1000, 3 } })
        {
            auto v = makeVocoder (1024, 128, 4, (float)rate, 0.5);
            v->setMode (mode);
            ASSERT_EQ (v->getFrameSteps(), 8);
            // Compares the samples for exact equality, so even a change in the order of the
            // additions could fail here.
            EXPECT_EQ (run (*v, x, blocks), reference) << mode << " first block " << blocks[0];
        }
        auto v = makeVocoder (1024, 128, 4, (float)rate, 0.5);
        v->setMode (mode);
        std::vector<double> y (64);
        std::uint64_t most = 0;
        // The step counter only grows, so its difference across a block is the work that block
        // did. A maximum of exactly 1 means that no block took two steps and at least one took a
        // step.
        for (size_t i = 0; i + 64 <= x.size(); i += 64)
        {
            const auto before = v->getStepsTaken();
            v->processBlock (x.data() + i, y.data(), 64);
            most = std::max (most, v->getStepsTaken() - before);
        }
        EXPECT_EQ (most, 1u);
        // Guards against two silent outputs passing as equal.
        double energy = 0.0;
        for (const double s : reference)
            energy += s * s;
        EXPECT_GT (energy, 100.0);
    }
}

TEST (PhaseLockedVocoder, HalfRatioMovesAToneDownAnOctave)
{
    for (const int mode : { PhaseLockedVocoder<double>::BandRegions, PhaseLockedVocoder<double>::PeakRegions })
        for (const float rate : { 44100.0f, 96000.0f })
        {
            auto v = makeVocoder (1024, 128, 4, rate, 0.5);
            v->setMode (mode);
            const auto x = S::sine (1000.0, rate, (int)rate, 0.5);
            const auto y = run (*v, x, { 256 });
            // A quarter of a second taken from the middle of the one-second output, away from the
            // start and the end.
            const int start = (int)rate / 2, length = (int)rate / 4;
            // A coarse scan over the whole range first. Its 25 Hz grid contains both 500 and 1000,
            // so a tone left at its old pitch would win here. The fine scan after it checks the
            // tuning in steps of 0.5 Hz.
            EXPECT_NEAR (dominantFrequency (y, start, length, rate, 100.0, 2000.0, 25.0), 500.0, 1.0);
            EXPECT_NEAR (dominantFrequency (y, start, length, rate, 480.0, 520.0), 500.0, 1.0) << mode << " " << rate;
            // The tone went in at 0.5. Most of it must arrive at 500 Hz, and next to nothing may
            // stay at 1000 Hz.
            EXPECT_GT (S::magnitudeAt (y.data() + start, length, 500.0, rate), 0.3);
            EXPECT_LT (S::magnitudeAt (y.data() + start, length, 1000.0, rate), 0.02);
        }
}

TEST (PhaseLockedVocoder, CopyInstallsTheWholeConfigurationAndStreamAllocatesNothing)
{
    // Copied midway through a frame's steps (seven of eight done), so that the frame in work
    // carries over too: halves into halves, quarters into halves, halves into quarters.
    struct Setting
    {
        int N, H, Z;
        float rate;
    };
    // The receiving vocoder is built with other sizes than the source, so the assignment has to
    // replace its whole layout and not just its values.
    struct Case
    {
        Setting from, into;
    };
    for (const Case c : { Case { { 2048, 256, 4, 48000.0f }, { 4096, 1024, 1, 44100.0f } },
                          Case { { 1024, 128, 4, 192000.0f }, { 4096, 1024, 1, 44100.0f } },
                          Case { { 2048, 256, 4, 48000.0f }, { 1024, 128, 4, 192000.0f } } })
    {
        auto fresh = makeVocoder (c.from.N, c.from.H, c.from.Z, c.from.rate, 0.75);
        const auto x = S::sine (300.0, c.from.rate, 4096, 0.5);
        std::vector<double> a (x.size()), b (x.size());
        // 1000 samples are three hops of 256 plus 232, or one hop of 512 plus 488. Both stop
        // beyond seven eighths of a hop, before the last step is due.
        const int played = 1000;
        for (int i = 0; i < played; i += 8)
            fresh->processBlock (x.data() + i, a.data() + i, 8);
        PhaseLockedVocoder<double> installed (c.into.N, c.into.H, c.into.Z, c.into.rate);
        installed.prepare();
        // Comes after prepare and before the guard below, so the guard's counts cover the
        // processing and not the assignment.
        installed = *fresh;
        EXPECT_EQ (installed.getFrameSize(), fresh->getFrameSize());
        EXPECT_EQ (installed.getTransformSize(), fresh->getTransformSize());
        EXPECT_EQ (installed.getPitchRatio(), 0.75);
        EXPECT_EQ (installed.getBandEdges().size(), fresh->getBandEdges().size());
        {
            // Counts allocations and locks while both vocoders play on. The vectors are sized
            // beforehand, so they add nothing to the counts.
            KorvelTest::AudioThreadGuard guard;
            const int rest = (int)x.size() - played;
            fresh->processBlock (x.data() + played, a.data() + played, rest);
            installed.processBlock (x.data() + played, b.data() + played, rest);
            // The copy did not play the first 1000 samples. Filling them in from the original lets
            // the comparison below take whole vectors while testing just the rest.
            std::copy (a.begin(), a.begin() + played, b.begin());
            EXPECT_EQ (guard.allocations(), 0);
            EXPECT_EQ (guard.locks(), 0);
        }
        EXPECT_EQ (a, b) << c.from.N << " at " << c.from.rate;
    }
}

TEST (PhaseLockedVocoder, BandEdgesAndPeakRegions)
{
    PhaseLockedVocoder<double> v (1024, 128, 4, 44100.0f);
    v.prepare();
    const auto& edges = v.getBandEdges();
    ASSERT_EQ (edges.size(), 499u);
    EXPECT_EQ (edges[0], 2);
    EXPECT_EQ (edges[1], 3);
    EXPECT_EQ (edges.back(), 2021);
    // The edges must rise strictly, since two equal ones would leave a band without any width.
    for (size_t i = 1; i < edges.size(); ++i)
        ASSERT_GT (edges[i], edges[i - 1]);
    // A single tone in peak mode: one region over every bin.
    v.setMode (PhaseLockedVocoder<double>::PeakRegions);
    v.setPitchRatio (1.0);
    const auto x = S::sine (1000.0, 44100.0, 4096, 0.5);
    std::vector<double> y (x.size());
    v.processBlock (x.data(), y.data(), (int)x.size());
    // The loop below needs at least one region, and so do the reads of the first and last regions
    // after it.
    EXPECT_GE (v.getRegionCount(), 1);
    for (int i = 1; i < v.getRegionCount(); ++i)
        ASSERT_GT (v.getPeakBin (i), v.getPeakBin (i - 1));
    // The regions start at bin 0 and the last one ends at the number of bins, so an end is
    // exclusive.
    EXPECT_EQ (v.getRegionStart (0), 0);
    EXPECT_EQ (v.getRegionEnd (v.getRegionCount() - 1), v.getNumBins());
}

TEST (PhaseLockedVocoder, BandSearchesTakeTheFirstOfEqualBins)
{
    // Silence makes every power equal: each boundary is the first pair of its window and
    // each band's peak its first bin, at the base rate and where the windows are wide.
    for (const float rate : { 44100.0f, 192000.0f })
    {
        PhaseLockedVocoder<double> v (1024, 128, 4, rate);
        v.prepare();
        // Four frames of silence, enough for several frames to be analysed before the regions are
        // read.
        const std::vector<double> x ((size_t)(4 * v.getFrameSize()), 0.0);
        std::vector<double> y (x.size());
        v.processBlock (x.data(), y.data(), (int)x.size());
        const auto& edge = v.getBandEdges();
        const int E = (int)edge.size(), B = v.getNumBins();
        ASSERT_EQ (v.getRegionCount(), E);
        for (int i = 0; i + 1 < E; ++i)
        {
            // The search window for boundary i runs from halfway after the previous edge, rounded
            // up, to halfway before the next, rounded down. The first starts at bin 1 and the last
            // stops at B - 2. With the edges 2 and 3 at the base rate, boundary 0 has s = 1 and t
            // = (2 + 3) / 2 = 2.
            const int s = i == 0 ? 1 : (edge[(size_t)i - 1] + edge[(size_t)i] + 1) / 2;
            const int t = i == E - 2 ? B - 2 : (edge[(size_t)i] + edge[(size_t)i + 1]) / 2;
            // The first pair is s and s + 1, and the region ends between them: with s = 1 and t =
            // 2 the end is 2. Where the window holds no pair, the boundary falls back to the edge
            // itself.
            ASSERT_EQ (v.getRegionEnd (i), s < t ? s + 1 : edge[(size_t)i]) << rate << " " << i;
        }
        for (int i = 0; i < E; ++i)
        {
            // A region may be empty when its start and end coincide; it then has no bin to be the
            // peak.
            if (v.getRegionEnd (i) > v.getRegionStart (i))
            {
                ASSERT_EQ (v.getPeakBin (i), v.getRegionStart (i)) << rate << " " << i;
            }
        }
    }
}

// A frame's bands and peaks follow from that frame's spectrum alone: what the climbs of
// earlier frames found is forgotten. Two vocoders with different pasts agree on every region
// once the same frame is in.
TEST (PhaseLockedVocoder, BandPeaksDependOnTheFrameAloneNotOnEarlierFrames)
{
    for (const float rate : { 44100.0f, 192000.0f })
    {
        auto a = makeVocoder (1024, 128, 4, rate, 0.5), b = makeVocoder (1024, 128, 4, rate, 0.5);
        // The shared part lasts two frames, so by the end the frames being analysed lie wholly
        // inside it and hold none of the noise.
        const int past = 3 * a->getFrameSize();
        const auto present = sumOfSines (rate, 2 * a->getFrameSize());
        // The seed also picks the level, 0.5 or 0.05, so the two pasts differ in loudness as well
        // as in shape. The pointers are borrowed; a and b keep ownership.
        for (auto [v, seed] : { std::pair { a.get(), 3u }, std::pair { b.get(), 8u } })
        {
            auto x = S::noise (past, seed, seed == 3u ? 0.5 : 0.05);
            x.insert (x.end(), present.begin(), present.end());
            run (*v, x, { 64 });
        }
        // Makes sure that there are many regions to compare, so the loop below cannot pass by
        // being empty.
        ASSERT_GT (a->getRegionCount(), 100);
        ASSERT_EQ (a->getRegionCount(), b->getRegionCount());
        for (int i = 0; i < a->getRegionCount(); ++i)
        {
            ASSERT_EQ (a->getPeakBin (i), b->getPeakBin (i)) << rate << " " << i;
            ASSERT_EQ (a->getRegionEnd (i), b->getRegionEnd (i)) << rate << " " << i;
        }
    }
}

TEST (PhaseLockedVocoder, PeakModeKeepsTheStrongestPeaksWithinItsCapacity)
{
    PhaseLockedVocoder<double> v (1024, 128, 4, 44100.0f);
    // The capacity is set before prepare, while the mode and the ratio follow it.
    v.setRegionCapacity (12);
    v.prepare();
    v.setMode (PhaseLockedVocoder<double>::PeakRegions);
    v.setPitchRatio (0.5);
    // Noise has hundreds of peaks; twelve strong tones stand out of it.
    auto x = S::noise (8192, 5, 0.01);
    // The tones lie 700 Hz apart, from 300 to 8000 Hz, one for each place in the capacity. At 0.3
    // against noise of 0.01 they must take all twelve places.
    for (int k = 0; k < 12; ++k)
    {
        const auto s = S::sine (300.0 + 700.0 * k, 44100.0, 8192, 0.3);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += s[i];
    }
    std::vector<double> y (x.size());
    v.processBlock (x.data(), y.data(), (int)x.size());
    ASSERT_EQ (v.getRegionCount(), 12);
    for (int i = 0; i < 12; ++i)
    {
        // Each kept peak is one of the tones (bins of 44100 / 4096 Hz).
        const double f = v.getPeakBin (i) * 44100.0 / 4096.0;
        // A bin is about 10.8 Hz wide, so a limit of 12 allows roughly one bin of error. The first
        // tone lies at bin 27.9, and bin 28 gives 301.5 Hz. Matching by index also requires the
        // kept peaks to be in order of frequency, not of strength.
        EXPECT_NEAR (f, 300.0 + 700.0 * i, 12.0) << i;
        if (i > 0)
        {
            EXPECT_GT (v.getPeakBin (i), v.getPeakBin (i - 1));
        }
        // Each peak must lie inside its own region, from the start up to but not including the
        // end.
        EXPECT_LE (v.getRegionStart (i), v.getPeakBin (i));
        EXPECT_GT (v.getRegionEnd (i), v.getPeakBin (i));
    }
    // With most of the noise peaks dropped, the output must still be free of infinities and NaNs.
    for (const double s : y)
        ASSERT_TRUE (std::isfinite (s));
}
