/*
 * Compares the partitioned FFT convolver, the double buffer that swaps its impulse responses and
 * the resampler with independent references: direct convolution, a plainly written partitioned sum
 * and soxr itself. Inputs are seeded noise, cut into calls of chosen lengths because the convolver
 * carries a partly filled block from one call to the next. Where the promise is identical output,
 * samples are compared by their bytes; elsewhere a tolerance absorbs rounding. The double buffer
 * tests follow load, commit and process in that order, since a load is heard only after a commit.
 * Allocation guards are created after the setup, so they count just the calls that belong on the
 * audio thread.
 */
#include <gtest/gtest.h>
#include <soxr.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>
#include <xmmintrin.h>

#include "cabinet/convolver/ConvolverDoubleBuffer.h"
#include "cabinet/convolver/FFTConvolver.h"
#include "cabinet/convolver/ImpulseResponseResampler.h"
#include "dsp/fft/FFTWRealTransform.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

using namespace Tavrin;
using Convolver = FFTConvolver<float, InstructionSet::Vector128>;

namespace
{
// The envelope falls to about e^-4, or 0.018, at the end, so the last partitions still carry
// enough signal for a mistake in them to show.
std::vector<float> decayingNoise (int n, uint32_t seed)
{
    auto x = KorvelTest::Signals::toFloat (KorvelTest::Signals::noise (n, seed));
    for (int i = 0; i < n; ++i)
        x[i] *= std::exp (-4.0f * static_cast<float> (i) / static_cast<float> (n));
    return x;
}

// Error energy relative to the reference's energy over the first n samples. The reference may be
// longer, as a full convolution is. The floor of 1e-30 avoids dividing by zero when the reference
// is silent.
double relativeError (const std::vector<float>& y, const std::vector<double>& reference, int n)
{
    double e = 0.0, r = 0.0;
    for (int i = 0; i < n; ++i)
    {
        e += (y[i] - reference[i]) * (y[i] - reference[i]);
        r += reference[i] * reference[i];
    }
    return std::sqrt (e / std::max (r, 1e-30));
}

// The last call takes whatever remains: 1000 samples in chunks of 300 go in as 300, 300, 300 and
// 100. The convolver keeps its history, so a second run on the same object continues the stream.
std::vector<float> run (Convolver& c, const std::vector<float>& x, int chunk)
{
    std::vector<float> y (x.size());
    for (std::size_t i = 0; i < x.size(); i += static_cast<std::size_t> (chunk))
    {
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (chunk), x.size() - i));
        c.process (x.data() + i, y.data() + i, n);
    }
    return y;
}
} // namespace

// A default convolver must return its input with no delay. Calls of 100 do not line up with blocks
// of 64, so most calls begin or end inside a block.
TEST (FFTConvolver, FreshConvolverIsAnIdentity)
{
    Convolver c;
    EXPECT_EQ (c.getBlockSize(), 64);
    const auto x = KorvelTest::Signals::toFloat (KorvelTest::Signals::noise (1000, 3));
    const auto y = run (c, x, 100);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], 1e-6f) << i;
}

KORVEL_ONE_THREAD ("FFTConvolver.MatchesDirectConvolutionForBlockAndIRSizes");
TEST (FFTConvolver, MatchesDirectConvolutionForBlockAndIRSizes)
{
    struct Case
    {
        int block, irLength, chunk;
    };
    // Chunks of 50 and 7 cut across block boundaries. The block of 65 is rounded up to 128, which
    // splits 1000 samples of response into (1000 + 127) / 128 = 8 partitions.
    for (const Case c : { Case { 1, 37, 1 }, Case { 16, 64, 16 }, Case { 64, 2048, 64 }, Case { 65, 1000, 50 },
                          Case { 256, 5000, 256 }, Case { 32, 300, 7 } })
    {
        const auto h = decayingNoise (c.irLength, 7);
        const auto x = KorvelTest::Signals::toFloat (KorvelTest::Signals::noise (4 * c.irLength + 300, 11, 0.5));
        // A threshold of 0 turns trimming off, so the partition count follows from the full
        // response length.
        Convolver conv (h.data(), c.irLength, c.block, 0.0f);
        EXPECT_EQ (conv.getBlockSize(), Convolver::nextPowerOfTwo (c.block));
        EXPECT_EQ (conv.getNumPartitions(), (c.irLength + conv.getBlockSize() - 1) / conv.getBlockSize());
        const auto y = run (conv, x, c.chunk);
        // The direct convolution runs in double precision, so its own rounding is negligible next
        // to the 1e-5 allowed for the float transforms.
        const auto reference =
            KorvelTest::Signals::convolve (KorvelTest::Signals::toDouble (x), KorvelTest::Signals::toDouble (h));
        EXPECT_LT (relativeError (y, reference, static_cast<int> (x.size())), 1e-5)
            << "block " << c.block << " ir " << c.irLength;
    }
}

TEST (FFTConvolver, ChunkedFeedingEqualsOneCallAndInPlace)
{
    const auto h = decayingNoise (700, 5);
    const auto x = KorvelTest::Signals::toFloat (KorvelTest::Signals::noise (3000, 9));
    Convolver whole (h.data(), 700, 64);
    const auto reference = run (whole, x, static_cast<int> (x.size()));
    // The sizes cover calls inside one block, calls of exactly one block, and calls of three
    // blocks and 5 samples. A tolerance is used because a call that ends inside a block transforms
    // a partly filled one, which rounds differently.
    for (int chunk : { 1, 64, 3 * 64 + 5 })
    {
        Convolver c (h.data(), 700, 64);
        const auto y = run (c, x, chunk);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i], reference[i], 1e-5f) << "chunk " << chunk << " at " << i;
    }
    Convolver inPlace (h.data(), 700, 64);
    // Input and output share one buffer here. The 3000 samples divide evenly into calls of 100, so
    // the fixed length never runs past the end.
    auto buffer = x;
    for (std::size_t i = 0; i < buffer.size(); i += 100)
        inPlace.process (buffer.data() + i, buffer.data() + i, 100);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (buffer[i], reference[i], 1e-5f);
}

namespace
{
// The partitioned sum at its plainest, for a stream in calls of `chunk` samples: every call
// transforms the block so far, adds the products of every older block with its partition
// (newest first, split real and imaginary parts) and then the current block's, and plays its
// samples of the inverse over the overlap of the last complete block.
std::vector<float> plainPartitionedSum (const std::vector<float>& h, int B, const std::vector<float>& x, int chunk)
{
    // P rounds up so that a short last partition counts. A real transform of 2 * B samples has K =
    // B + 1 distinct bins, from zero frequency to half the sample rate.
    const int P = (static_cast<int> (h.size()) + B - 1) / B, K = B + 1;
    FFTWRealTransform<float> fft;
    fft.init (static_cast<std::size_t> (2 * B));
    auto spectrumOf = [&] (const float* samples, int count, std::vector<float>& re, std::vector<float>& im)
    {
        // The second half stays zero so that a block of B samples convolved with a partition of B
        // fits into 2 * B without wrapping round onto its own start.
        std::fill (fft.signal(), fft.signal() + 2 * B, 0.0f);
        std::copy (samples, samples + count, fft.signal());
        fft.forward();
        re.resize ((size_t)K);
        im.resize ((size_t)K);
        for (int k = 0; k < K; ++k)
        {
            re[(size_t)k] = fft.spectrum()[2 * k];
            im[(size_t)k] = fft.spectrum()[2 * k + 1];
        }
    };
    std::vector<std::vector<float>> hRe ((size_t)P), hIm ((size_t)P), oldRe, oldIm; // oldest last
    for (int j = 0; j < P; ++j)
        spectrumOf (h.data() + j * B, std::min (B, static_cast<int> (h.size()) - j * B), hRe[(size_t)j],
                    hIm[(size_t)j]);
    std::vector<float> block ((size_t)B, 0.0f), overlap ((size_t)B, 0.0f), y (x.size()), re, im;
    int fill = 0;
    for (std::size_t at = 0; at < x.size();)
    {
        // Calls of `chunk` samples, each split where a block completes.
        const int n =
            std::min ({ chunk - static_cast<int> (at % (size_t)chunk), B - fill, static_cast<int> (x.size() - at) });
        // n never crosses the end of a block or of a call. With B = 64 and calls of 7, nine calls
        // fill 63 samples, and the tenth is split into 1 sample that completes the block and 6 for
        // the next.
        std::copy (x.begin() + (long)at, x.begin() + (long)at + n, block.begin() + fill);
        // Samples that have not arrived yet are zeros in the block. They could only affect later
        // output, so the n samples taken from this inverse are already final.
        spectrumOf (block.data(), B, re, im);
        std::vector<float> sumRe ((size_t)K, 0.0f), sumIm ((size_t)K, 0.0f);
        // Partition i meets the block that is i blocks old, stored at index i - 1. Early in the
        // stream there are fewer old blocks than partitions, and the second condition stops there.
        for (int i = 1; i < P && i <= static_cast<int> (oldRe.size()); ++i)
            for (int k = 0; k < K; ++k)
            {
                const float ar = hRe[(size_t)i][(size_t)k], ai = hIm[(size_t)i][(size_t)k];
                const float br = oldRe[(size_t)i - 1][(size_t)k], bi = oldIm[(size_t)i - 1][(size_t)k];
                sumRe[(size_t)k] += ar * br - ai * bi;
                sumIm[(size_t)k] += ar * bi + ai * br;
            }
        for (int k = 0; k < K; ++k)
        {
            const float ar = re[(size_t)k], ai = im[(size_t)k], br = hRe[0][(size_t)k], bi = hIm[0][(size_t)k];
            // The order of the additions is part of the result. Here the sum takes ar * br first
            // and then loses ai * bi, while the loop above forms the difference of the products
            // before adding it. Regrouping either would change the rounding and break the
            // comparison by bits.
            fft.spectrum()[2 * k] = sumRe[(size_t)k] + ar * br - ai * bi;
            fft.spectrum()[2 * k + 1] = sumIm[(size_t)k] + ar * bi + ai * br;
        }
        // The first and last bins of a real signal have no imaginary part. Clearing them also
        // removes a NaN that infinity times zero may have left there.
        fft.spectrum()[1] = 0.0f;
        fft.spectrum()[2 * B + 1] = 0.0f;
        fft.inverse();
        // FFTW does not normalise, so a forward and an inverse transform together scale by the
        // length 2 * B.
        const float s = 1.0f / static_cast<float> (2 * B);
        for (int k = 0; k < n; ++k)
            y[at + (size_t)k] = fft.signal()[fill + k] * s + overlap[(size_t)(fill + k)];
        fill += n;
        at += (size_t)n;
        if (fill == B)
        {
            // The tail is kept only once the block is complete, because the inverse of a partial
            // block still lacks the samples to come.
            for (int k = 0; k < B; ++k)
                overlap[(size_t)k] = fft.signal()[B + k] * s;
            // The newest spectrum goes to the front, which shifts each older one to the next
            // partition; the list is then cut so that it cannot grow with the stream.
            oldRe.insert (oldRe.begin(), re);
            oldIm.insert (oldIm.begin(), im);
            oldRe.resize (std::min (oldRe.size(), (size_t)P));
            oldIm.resize (oldRe.size());
            // Left uncleared, samples of the old block would appear in the next transform as input
            // that has not arrived.
            std::fill (block.begin(), block.end(), 0.0f);
            fill = 0;
        }
    }
    return y;
}
} // namespace

// The convolver's shortcuts (partitions of zeros skipped, the current block's sum taken on
// the FFT's own layout) must not move a single bit: renders at every block size stay as
// they were.
TEST (FFTConvolver, GivesThePlainPartitionedSumBitForBit)
{
    struct Case
    {
        int block, irLength, zeroTail, chunk;
    };
    for (const Case c :
         { Case { 1, 64, 63, 1 }, Case { 1, 37, 0, 1 }, Case { 16, 600, 0, 1 }, Case { 64, 2000, 700, 1 },
           Case { 64, 2000, 0, 7 }, Case { 128, 4500, 0, 128 }, Case { 32, 300, 0, 45 } })
    {
        auto h = decayingNoise (c.irLength, 3);
        // In the case of 2000 samples with a zero tail of 700, the last nonzero sample falls in
        // partition 20, so partitions 21 to 31 are entirely zero and test the skipping.
        std::fill (h.end() - c.zeroTail, h.end(), 0.0f);
        auto x = KorvelTest::Signals::toFloat (KorvelTest::Signals::noise (3 * c.irLength + 200, 5, 0.5));
        // Exact zeros of either sign and long silences, where a sum's sign of zero shows.
        for (std::size_t i = 0; i < x.size(); i += 5)
            x[i] = i % 2 == 0 ? 0.0f : -0.0f;
        // The silence is longer than the response and ends before the signal does. For a response
        // of 300 it covers samples 550 to 919 of 1100, so the noise that follows starts after a
        // full decay.
        std::fill (x.begin() + (long)x.size() / 2, x.begin() + (long)x.size() / 2 + c.irLength + 70, -0.0f);

        Convolver conv (h.data(), c.irLength, c.block, 0.0f);
        const auto y = run (conv, x, c.chunk);
        // The reference gets the rounded block size and the same call length, because where the
        // calls fall decides which partial blocks are transformed and therefore the rounding.
        const auto reference = plainPartitionedSum (h, conv.getBlockSize(), x, c.chunk);
        ASSERT_EQ (y.size(), reference.size());
        // Comparing bytes tells 0 from -0, which an ordinary comparison treats as equal.
        for (std::size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ (std::memcmp (&y[i], &reference[i], sizeof (float)), 0)
                << "block " << c.block << " ir " << c.irLength << " at " << i << ": " << y[i] << " against "
                << reference[i];
    }
}

// Recording stands in for processing whose output nobody hears (a blend at 0): whatever
// mix of the two came before, the output of the next processed call must be the same bits.
TEST (FFTConvolver, RecordingLeavesTheStateProcessingWouldHave)
{
    struct Case
    {
        int block, irLength;
        std::vector<int> calls; // lengths; negative ones are recorded
    };
    const Case cases[] = {
        { 16, 600, { -1, -1, -1, 1, -1, 1, 1, -20, 1, -16, 16, -5, -11, 3 } }, // switches inside blocks
        { 1, 40, { -1, 1, -3, 2, -1, 1 } },                                    // every call completes
        { 64, 2000, { -64, -64, 7, -100, 64, -1, -63, 1, -200, 130 } },        // long recorded stretches
        { 128, 4500, { -1, 1, -127, 5, -300, 1, -1, 128 } },
    };
    for (const Case& c : cases)
    {
        const auto h = decayingNoise (c.irLength, 8);
        // In the case with blocks of 64 the calls add up to 694 samples, which is 54 past a block
        // boundary, so every round of the pattern cuts the blocks at different places.
        int total = 0;
        for (int n : c.calls)
            total += std::abs (n);
        auto x = KorvelTest::Signals::toFloat (KorvelTest::Signals::noise (total * 4, 6, 0.5));
        for (std::size_t i = 0; i < x.size(); i += 7)
            x[i] = -0.0f;
        // One convolver processes everything and serves as the reference; the other records the
        // negative calls and processes the rest.
        Convolver processed (h.data(), c.irLength, c.block), mixed (h.data(), c.irLength, c.block);
        std::vector<float> y (x.size()), z (x.size());
        int at = 0;
        // The pattern four times: the ring wraps and the recorded blocks reach the last partitions.
        for (int round = 0; round < 4; ++round)
            for (int n : c.calls)
            {
                const int m = std::abs (n);
                processed.process (x.data() + at, y.data() + at, m);
                if (n < 0)
                    mixed.record (x.data() + at, m);
                else
                {
                    mixed.process (x.data() + at, z.data() + at, m);
                    // A recorded call has no output to compare, so any damage it does to the state
                    // can only show in a later processed call.
                    for (int i = at; i < at + m; ++i)
                        ASSERT_EQ (std::memcmp (&y[(size_t)i], &z[(size_t)i], sizeof (float)), 0)
                            << "block " << c.block << " at " << i << ": " << z[(size_t)i] << " against "
                            << y[(size_t)i];
                }
                at += m;
            }
    }
}

// The missing IR's unit impulse in blocks of one skips its transforms for plain samples; every
// sample must still come out as the transforms give it, whatever the thread flushes and
// whatever tail a huge or non-finite sample left behind.
TEST (FFTConvolver, TheUnitImpulseInBlocksOfOneGivesTheTransformsBits)
{
    const float inf = std::numeric_limits<float>::infinity(), tiny = std::numeric_limits<float>::denorm_min() * 9;
    auto x = KorvelTest::Signals::toFloat (KorvelTest::Signals::noise (300, 12, 0.9));
    // Doubling 3e38 in the unscaled inverse exceeds the largest float, about 3.4e38, so the
    // transforms give infinity there and a shortcut that copied the sample would differ. 1e-38
    // lies just under the smallest normal float, about 1.18e-38, so the flush modes can change it.
    const std::pair<int, float> specials[] = { { 10, 0.0f },  { 11, -0.0f },           { 30, tiny },
                                               { 31, -tiny }, { 50, 3e38f },           { 90, -1e31f },
                                               { 130, inf },  { 180, std::nanf ("") }, { 240, 1e-38f } };
    for (const auto& [at, v] : specials)
        x[(size_t)at] = v;
    // The partitions of zeros after the first add nothing, and the convolver leaves them out.
    const std::vector<float> h { 1.0f };
    const unsigned int kept = _mm_getcsr();
    for (const unsigned int flush : { 0u, 0x8000u, 0x0040u, 0x8040u }) // none, FTZ, DAZ, both
        for (const int chunk : { 1, 3 })
        {
            // Both bits are cleared before the wanted ones are set, so a mode the thread already
            // had cannot leak into a case. The convolver is built after this and the reference
            // runs before the restore, so both work under the same mode.
            _mm_setcsr ((kept & ~0x8040u) | flush);
            Convolver conv (unitImpulse, unitImpulseLength, 1);
            const auto y = run (conv, x, chunk);
            const auto reference = plainPartitionedSum (h, 1, x, chunk);
            // Restored before the assertions, which may leave the test early and would otherwise
            // pass the flush mode on to later tests.
            _mm_setcsr (kept);
            // Two NaNs count as a match whatever their bits, since their sign and payload carry no
            // meaning for the result.
            for (std::size_t i = 0; i < y.size(); ++i)
                ASSERT_TRUE (std::memcmp (&y[i], &reference[i], sizeof (float)) == 0
                             || (std::isnan (y[i]) && std::isnan (reference[i])))
                    << "flush " << flush << ", calls of " << chunk << ", at " << i << ": " << y[i] << " against "
                    << reference[i];
        }
}

// Trimming keeps everything up to the last sample that reaches the threshold, but does not go
// below 64 samples, and a response already shorter than that keeps its length.
TEST (FFTConvolver, TrimsTrailingSamplesBelowThresholdDownTo64)
{
    std::vector<float> shortIr (10, 1e-9f);
    EXPECT_EQ (Convolver (shortIr.data(), 10, 64, 1e-6f).getImpulseResponseLength(), 10);

    std::vector<float> ir (1000, 1e-8f);
    // The last sample above 1e-6 is at index 99, so 100 remain. With a threshold of 0 the 1e-8
    // tail counts as signal and all 1000 stay.
    ir[0] = 1.0f;
    ir[99] = 0.01f;
    EXPECT_EQ (Convolver (ir.data(), 1000, 64, 1e-6f).getImpulseResponseLength(), 100);
    EXPECT_EQ (Convolver (ir.data(), 1000, 64, 0.0f).getImpulseResponseLength(), 1000);

    // The last loud sample is at index 30, which would leave 31 samples; the lower limit makes it
    // 64.
    std::vector<float> early (1000, 0.0f);
    for (int i = 0; i < 31; ++i)
        early[i] = 0.5f;
    EXPECT_EQ (Convolver (early.data(), 1000, 64, 1e-6f).getImpulseResponseLength(), 64);

    // A null response of length 0 is replaced by the unit impulse instead of producing silence.
    Convolver empty (nullptr, 0, 32);
    EXPECT_EQ (empty.getImpulseResponseLength(), unitImpulseLength);
}

TEST (FFTConvolver, ResetClearsAllHistorySoANaNDoesNotLinger)
{
    const auto h = decayingNoise (1000, 2);
    Convolver c (h.data(), 1000, 64);
    std::vector<float> x (64, 0.0f);
    x[3] = std::nanf ("");
    std::vector<float> y (64);
    // This call completes a block, which puts the NaN into the stored spectra and the overlap; the
    // next one leaves it in a partly filled block as well. The reset has to clear all three.
    c.process (x.data(), y.data(), 64);
    c.process (x.data(), y.data(), 30);
    c.reset();
    // Silence twice as long as the response gives every partition a chance to bring an old block
    // back.
    std::vector<float> zeros (2000, 0.0f), out (2000);
    c.process (zeros.data(), out.data(), 2000);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);

    // Clearing only the overlap keeps older blocks in the ring.
    Convolver partial (h.data(), 1000, 64);
    std::vector<float> impulse (64, 0.0f);
    // The impulse at sample 10 of the first block makes out[n] equal h[54 + n]. The first ten of
    // those belong to partition 0 and lie in the overlap, while out[10] = h[64] comes from
    // partition 1 through the ring.
    impulse[10] = 1.0f;
    partial.process (impulse.data(), y.data(), 64);
    partial.clearOverlap();
    partial.process (zeros.data(), out.data(), 200);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (out[i], 0.0f, 1e-6f); // the dropped tail of the first partition
    EXPECT_NEAR (out[10], h[64], 1e-5f);   // older input still reaches later partitions
    EXPECT_NEAR (out[64], h[118], 1e-5f);
}

TEST (FFTConvolver, ProcessDoesNotAllocate)
{
    const auto h = decayingNoise (4096, 4);
    Convolver c (h.data(), 4096, 128);
    std::vector<float> x (1000, 0.25f);
    KorvelTest::AudioThreadGuard guard;
    // At a block size of 128, 1000 samples complete seven blocks, so the work done at the end of a
    // block is under the guard too.
    c.process (x.data(), x.data(), 1000);
    c.record (x.data(), 1000);
    c.reset();
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}

TEST (ConvolverDoubleBuffer, LoadTakesEffectAtTheNextCommitWithEmptyHistory)
{
    ConvolverDoubleBuffer buffer;
    std::vector<float> ones (128, 1.0f);
    std::vector<float> y (128);
    buffer.commit();
    buffer.process (ones.data(), y.data(), 128);
    EXPECT_FLOAT_EQ (y[100], 1.0f);

    // A single nonzero sample at the start makes the response a plain gain, so the first output
    // sample already tells which response is playing.
    std::vector<float> gain (64, 0.0f);
    gain[0] = 0.5f;
    ASSERT_TRUE (buffer.load (gain.data(), 64, 1e-6f));
    EXPECT_TRUE (buffer.isPending());
    buffer.process (ones.data(), y.data(), 16); // still the old IR
    EXPECT_FLOAT_EQ (y[0], 1.0f);
    EXPECT_TRUE (buffer.commit());
    EXPECT_FALSE (buffer.isPending());
    buffer.process (ones.data(), y.data(), 16);
    EXPECT_FLOAT_EQ (y[0], 0.5f);

    // Two loads before a commit: only the second plays.
    gain[0] = 0.25f;
    buffer.load (gain.data(), 64, 0.0f);
    gain[0] = 2.0f;
    buffer.load (gain.data(), 64, 0.0f);
    buffer.commit();
    buffer.process (ones.data(), y.data(), 16);
    EXPECT_FLOAT_EQ (y[0], 2.0f);

    // A new block size also waits for a commit, and the response loaded before must survive it:
    // the output is still 2.
    ASSERT_TRUE (buffer.setBlockSize (256));
    buffer.commit();
    EXPECT_EQ (buffer.getCurrent().getBlockSize(), 256);
    buffer.process (ones.data(), y.data(), 16);
    EXPECT_FLOAT_EQ (y[0], 2.0f);
}

TEST (ConvolverDoubleBuffer, CommitAndProcessDoNotAllocate)
{
    ConvolverDoubleBuffer buffer;
    const auto h = decayingNoise (2048, 8);
    // Loading happens before the guard exists, so just the commit, the processing and the reset
    // are held to the rule.
    buffer.load (h.data(), 2048, 1e-6f);
    std::vector<float> x (256, 0.1f);
    KorvelTest::AudioThreadGuard guard;
    buffer.commit();
    buffer.process (x.data(), x.data(), 256);
    buffer.reset();
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.locks(), 0);
}

// One thread loads while the other commits and plays, as a message thread and an audio thread
// would.
TEST (ConvolverDoubleBuffer, LoadsAgainstProcessingFromAnotherThread)
{
    ConvolverDoubleBuffer buffer;
    buffer.setBlockSize (64);
    std::atomic<bool> stop { false };
    std::thread loader (
        [&]
        {
            std::vector<float> ir (300, 0.0f);
            for (int i = 0; i < 200 && ! stop.load(); ++i)
            {
                // The gain cycles through 1, 2 and 3 and the length grows from 100 to 299, within
                // the 300 samples allocated. With an input of ones, every complete response gives
                // an output of 1, 2 or 3.
                ir[0] = static_cast<float> (1 + i % 3);
                buffer.load (ir.data(), 100 + i, 0.0f);
            }
            stop.store (true);
        });
    std::vector<float> x (64, 1.0f), y (64);
    bool finite = true;
    while (! stop.load())
    {
        buffer.commit();
        buffer.process (x.data(), y.data(), 64);
        // A value outside 0 to 3 would mean that a response was played while it was being written.
        // The small margin is for rounding in the transforms.
        finite = finite && std::isfinite (y[63]) && y[63] >= 0.0f && y[63] <= 3.0f + 1e-4f;
    }
    loader.join();
    // After the join no more loads can come, so this commit takes up whatever is still pending and
    // the block plays it.
    buffer.commit();
    buffer.process (x.data(), y.data(), 64);
    EXPECT_TRUE (finite);
}

// A recording is resampled in stretches; the result must be soxr's own for the whole signal at
// once, to the bit, whether the output has room for all of it or is cut short.
TEST (ImpulseResponseResampler, ALongSignalInStretchesIsTheWholeSignalAtOnce)
{
    const int n = 300000;
    const auto x = KorvelTest::Signals::toFloat (KorvelTest::Signals::noise (n, 17));
    struct Pair
    {
        float from, to;
        int room;
    };
    for (const Pair p : { Pair { 44100.0f, 48000.0f, 0 }, Pair { 48000.0f, 24000.0f, 0 },
                          Pair { 96000.0f, 44100.0f, 0 }, Pair { 44100.0f, 48000.0f, 100000 } })
    {
        SCOPED_TRACE (::testing::Message() << p.from << " to " << p.to << " room " << p.room);
        // Without a fixed room the output gets the whole resampled length, rounded up: 300000
        // samples from 44.1 to 48 kHz make 326531. A room of 100000 cuts that short.
        const int m = p.room > 0 ? p.room : (int)std::ceil ((double)n * p.to / p.from);
        // The reference starts as zeros because soxr may write fewer than m samples; the resampler
        // has to leave zeros in the same places.
        std::vector<float> got (m), want (m, 0.0f);
        ASSERT_TRUE (resampleImpulseResponse (x.data(), n, got.data(), m, p.from, p.to));
        // These settings must equal the resampler's own, or the outputs would differ in their
        // bits. soxr_oneshot returns a null pointer on success.
        soxr_quality_spec_t quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
        quality.passband_end = 0.98;
        quality.stopband_begin = 1.0;
        const soxr_io_spec_t io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        size_t done = 0;
        ASSERT_EQ (soxr_oneshot (p.from, p.to, 1, x.data(), (size_t)n, nullptr, want.data(), (size_t)m, &done, &io,
                                 &quality, nullptr),
                   nullptr);
        ASSERT_EQ (std::memcmp (got.data(), want.data(), (size_t)m * sizeof (float)), 0);
    }
}

TEST (ImpulseResponseResampler, WritesExactlyTheRequestedLengthAndKeepsTheResponse)
{
    const int n = 1000;
    std::vector<double> h (n);
    // The two decaying tones lie near 491 Hz and 2807 Hz at 44.1 kHz, so 490 and 2800 below probe
    // close to the peaks of the response.
    for (int i = 0; i < n; ++i)
        h[i] = std::exp (-i / 100.0) * (std::sin (i * 0.07) + 0.5 * std::sin (i * 0.4));
    // Doubling the rate turns 1000 samples into 2000, so the 2001st has no source. It is filled
    // with 7 beforehand to show that the resampler writes a zero there and does not leave it
    // untouched.
    std::vector<float> out (2 * n + 1, 7.0f);
    ASSERT_TRUE (resampleImpulseResponse (KorvelTest::Signals::toFloat (h).data(), n, out.data(), 2 * n + 1, 44100.0f,
                                          88200.0f));
    EXPECT_EQ (out.back(), 0.0f);
    // Doubling the rate doubles the sum of the response (same continuous filter, twice the samples).
    const auto o = KorvelTest::Signals::toDouble (out);
    for (double f : { 300.0, 490.0, 2800.0 })
        EXPECT_NEAR (KorvelTest::Signals::responseMagnitude (o, f, 88200.0)
                         / KorvelTest::Signals::responseMagnitude (h, f, 44100.0),
                     2.0, 0.02)
            << f;

    // An output much shorter than the resampled response is not an error; the response is simply
    // cut off.
    std::vector<float> shortOut (10, 1.0f);
    EXPECT_TRUE (
        resampleImpulseResponse (KorvelTest::Signals::toFloat (h).data(), n, shortOut.data(), 10, 48000.0f, 44100.0f));
    // A source rate of 0 has to be refused, and the output is expected to start with 0 afterwards.
    EXPECT_FALSE (
        resampleImpulseResponse (KorvelTest::Signals::toFloat (h).data(), n, shortOut.data(), 10, 0.0f, 44100.0f));
    EXPECT_EQ (shortOut[0], 0.0f);
}
