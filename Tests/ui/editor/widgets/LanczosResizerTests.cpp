// The resampler against a plain double-precision Lanczos computed here: kernel sizes, filter
// weights, padding, rounding to bytes, uniform pictures and the three channel layouts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "ui/editor/widgets/LanczosResizer.h"

namespace
{
using Korvel::LanczosResizer;
using Korvel::ResizeFilterBank;
using Korvel::ResizePositionTable;

double lanczos3 (double x)
{
    if (x == 0.0)
        return 1.0;
    if (std::abs (x) >= 3.0)
        return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin (px) * std::sin (px / 3.0) / (px * px);
}

// The weights of destination position x (in source pixels) over source pixels i, with the
// kernel widened by k when shrinking; normalised.
// The pixels are ix + 1 - h to ix + h, ix = floor (x) unless given.
std::vector<std::pair<int, double>> referenceWeights (double x, double k, int ix = INT_MIN)
{
    const double n = k <= 1.0 ? 1.0 : 1.0 / k;
    const int h = (int)std::ceil (3.0 / n);
    if (ix == INT_MIN)
        ix = (int)std::floor (x);
    std::vector<std::pair<int, double>> weights;
    double sum = 0.0;
    for (int i = ix + 1 - h; i <= ix + h; ++i)
    {
        const double w = lanczos3 (n * (i - x));
        weights.push_back ({ i, w });
        sum += w;
    }
    for (auto& w : weights)
        w.second /= sum;
    return weights;
}

// Separable, in double precision, with the edges clamped; values before rounding.
std::vector<double> referenceResize (const std::vector<uint8_t>& source, int sw, int sh, int w, int h, int c)
{
    const double ky = sh / (double)h, kx = sw / (double)w;
    std::vector<double> columns ((size_t)(sw * h * c));
    for (int j = 0; j < h; ++j)
        for (const auto& [i, weight] : referenceWeights ((ky - 1.0) / 2.0 + ky * j, ky))
        {
            const int row = std::clamp (i, 0, sh - 1);
            for (int x = 0; x < sw * c; ++x)
                columns[(size_t)(j * sw * c + x)] += weight * source[(size_t)(row * sw * c + x)];
        }
    std::vector<double> out ((size_t)(w * h * c));
    for (int x = 0; x < w; ++x)
        for (const auto& [i, weight] : referenceWeights ((kx - 1.0) / 2.0 + kx * x, kx))
        {
            const int column = std::clamp (i, 0, sw - 1);
            for (int j = 0; j < h; ++j)
                for (int ch = 0; ch < c; ++ch)
                    out[(size_t)((j * w + x) * c + ch)] += weight * columns[(size_t)((j * sw + column) * c + ch)];
        }
    return out;
}

std::vector<uint8_t> resized (const std::vector<uint8_t>& source, int sw, int sh, int w, int h, int c)
{
    std::vector<uint8_t> out ((size_t)(w * h * c), 0xAB);
    LanczosResizer().resize (source.data(), sw, sh, out.data(), w, h, c);
    return out;
}

std::vector<uint8_t> noise (int count, unsigned seed)
{
    std::mt19937 random (seed);
    std::vector<uint8_t> bytes ((size_t)count);
    for (auto& b : bytes)
        b = (uint8_t)(random() & 0xFF);
    return bytes;
}

TEST (ResizeFilterBank, KernelWidensWhenShrinking)
{
    struct Case
    {
        double k;
        int channels;
        double cutoff, support;
        int halfWidth, taps, stored;
    };
    const Case cases[] = {
        { 0.5, 1, 1.0, 3.0, 3, 6, 8 },         // enlarging
        { 1.0, 3, 1.0, 3.0, 3, 6, 20 },        // 18 floats, rounded up to 20
        { 2.0, 4, 0.5, 6.0, 6, 12, 48 },       // halving: 440 to 220
        { 1.5, 1, 2.0 / 3.0, 4.5, 5, 10, 12 }, // 300 to 200
        { 512.0 / 220.0, 3, 220.0 / 512.0, 3.0 * 512.0 / 220.0, 7, 14, 44 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.k);
        ResizeFilterBank bank (c.k, c.channels);
        EXPECT_DOUBLE_EQ (bank.getCutoff(), c.cutoff);
        EXPECT_DOUBLE_EQ (bank.getSupport(), c.support);
        EXPECT_EQ (bank.getHalfWidth(), c.halfWidth);
        EXPECT_EQ (bank.getTaps(), c.taps);
        EXPECT_EQ (bank.getStoredLength(), c.stored);
    }
}

TEST (ResizeFilterBank, WeightsAreNormalisedLanczosPerPhase)
{
    for (double k : { 0.25, 1.0, 1.5, 2.0, 3.7 })
        for (int channels : { 1, 3, 4 })
        {
            ResizeFilterBank bank (k, channels);
            const int h = bank.getHalfWidth(), taps = bank.getTaps();
            for (double fraction : { 0.0, 0.1234, 0.25, 0.4996, 0.5, 0.75, 0.9996 })
            {
                SCOPED_TRACE (testing::Message() << "k " << k << " c " << channels << " f " << fraction);
                const float* filter = bank.getFilter (fraction);
                // The phase, not the fraction itself, picks the filter.
                const double position = h - 1 + ResizeFilterBank::phaseOf (fraction) / 1000.0;
                const auto expected = referenceWeights (position, k, h - 1);
                ASSERT_EQ ((int)expected.size(), taps);
                double sum = 0.0;
                for (int i = 0; i < taps; ++i)
                {
                    for (int ch = 0; ch < channels; ++ch)
                        EXPECT_NEAR (filter[i * channels + ch], expected[(size_t)i].second, 2e-6) << "tap " << i;
                    sum += filter[i * channels];
                }
                EXPECT_NEAR (sum, 1.0, 1e-6);
                for (int i = taps * channels; i < bank.getStoredLength(); ++i)
                    EXPECT_EQ (filter[i], 0.0f);
            }
        }
}

TEST (ResizeFilterBank, PhasesAreMadeOnceAndEdgeTapsFallOutsideTheSupport)
{
    ResizeFilterBank bank (1.5, 1);
    const float* quarter = bank.getFilter (0.25);
    EXPECT_EQ (bank.getFilter (0.2504), quarter); // phase 250 again
    EXPECT_EQ (bank.getNumFiltersMade(), 1);
    // Support 4.5 over 10 taps: the first is outside when d < 0.5, the last when d > 0.5.
    const float* early = bank.getFilter (0.8); // d = 0.2
    EXPECT_EQ (early[0], 0.0f);
    EXPECT_NE (early[9], 0.0f);
    const float* late = bank.getFilter (0.2); // d = 0.8
    EXPECT_NE (late[0], 0.0f);
    EXPECT_EQ (late[9], 0.0f);

    // Enlarging at a whole pixel (phase 0 or 1000) copies that pixel.
    ResizeFilterBank enlarging (0.5, 1);
    for (double fraction : { 0.0, 0.9999 })
    {
        const float* f = enlarging.getFilter (fraction);
        const int one = fraction == 0.0 ? 2 : 3;
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR (f[i], i == one ? 1.0f : 0.0f, 1e-6f) << fraction << " tap " << i;
    }

    // Every phase of 0 to 1000 fits in the four blocks.
    ResizeFilterBank all (3.0, 4);
    for (int p = 0; p <= 1000; ++p)
        ASSERT_NE (all.getFilter (p / 1000.0 - 0.0001 * (p == 1000)), nullptr);
    EXPECT_EQ (all.getNumFiltersMade(), 1001);
}

TEST (ResizePositionTable, PaddingCoversEveryTap)
{
    struct Case
    {
        int source, destination;
        int leading, trailing;
    };
    const Case cases[] = {
        { 10, 20, 3, 3 },   // enlarging: offset -0.25, half-width 3
        { 440, 220, 5, 5 }, // halving: offset 0.5, half-width 6
        { 300, 200, 4, 4 },
        { 1, 7, 3, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.source << " to " << c.destination);
        const double k = c.source / (double)c.destination;
        ResizeFilterBank bank (k, 1);
        const ResizePositionTable table (c.source, c.destination, (k - 1.0) / 2.0, bank);
        EXPECT_EQ (table.getLeadingPadding(), c.leading);
        EXPECT_EQ (table.getTrailingPadding(), c.trailing);
        ASSERT_EQ (table.size(), c.destination);
        EXPECT_EQ (table[0].start, 0);
        EXPECT_LE (table[c.destination - 1].start + bank.getTaps(), table.getPaddedLength());
    }
}

TEST (LanczosResizer, BytesRoundToNearestEvenInBulkAndHalfUpInTheTail)
{
    // Seven values: four in the bulk, three in the tail.
    const float values[] = { 2.5f, 3.5f, -4.0f, 300.0f, 2.5f, 0.49f, 254.6f };
    const uint8_t expected[] = { 2, 4, 0, 255, 3, 0, 255 };
    for (int mode : { FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO })
    {
        ASSERT_EQ (std::fesetround (mode), 0);
        uint8_t bytes[7] = {};
        LanczosResizer::convertToBytes (values, bytes, 7);
        EXPECT_EQ (std::fegetround(), mode);
        std::fesetround (FE_TONEAREST);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (bytes[i], expected[i]) << "value " << i << " mode " << mode;
    }
}

TEST (LanczosResizer, MatchesTheReferenceForEveryLayout)
{
    struct Case
    {
        int sw, sh, w, h;
    };
    // The benchmark's shapes made smaller, enlarging and shrinking on either axis, and odd
    // widths whose single-channel rows end in a tail.
    const Case cases[] = { { 44, 44, 22, 22 }, { 51, 51, 22, 22 }, { 7, 7, 22, 22 }, { 30, 30, 20, 20 },
                           { 30, 17, 19, 40 }, { 1, 5, 6, 3 },     { 64, 3, 9, 9 } };
    for (const auto& c : cases)
        for (int channels : { 1, 3, 4 })
        {
            SCOPED_TRACE (testing::Message()
                          << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h << " c " << channels);
            const auto source = noise (c.sw * c.sh * channels, (unsigned)(c.sw * 31 + channels));
            const auto out = resized (source, c.sw, c.sh, c.w, c.h, channels);
            const auto expected = referenceResize (source, c.sw, c.sh, c.w, c.h, channels);
            int worst = 0;
            for (size_t i = 0; i < out.size(); ++i)
                worst =
                    std::max (worst, std::abs ((int)out[i] - (int)std::clamp (std::round (expected[i]), 0.0, 255.0)));
            EXPECT_LE (worst, 1);
        }
}

TEST (LanczosResizer, BlockedVerticalPassMatchesTheReference)
{
    // Big enough that the vertical pass runs in several blocks of rows.
    const int sw = 900, sh = 900, w = 450, h = 450, c = 4;
    ASSERT_LT (LanczosResizer::rowsPerBlock (sw, sh, h, c, (sw + 12) * c), h);
    const auto source = noise (sw * sh * c, 7);
    const auto out = resized (source, sw, sh, w, h, c);
    const auto expected = referenceResize (source, sw, sh, w, h, c);
    int worst = 0;
    for (size_t i = 0; i < out.size(); ++i)
        worst = std::max (worst, std::abs ((int)out[i] - (int)std::clamp (std::round (expected[i]), 0.0, 255.0)));
    EXPECT_LE (worst, 1);
}

TEST (LanczosResizer, UniformPicturesStayExact)
{
    const std::pair<int, int> sizes[] = { { 1, 1 }, { 3, 2 }, { 5, 17 }, { 22, 22 }, { 37, 9 }, { 220, 220 } };
    for (int channels : { 1, 3, 4 })
        for (const auto& [sw, sh] : sizes)
            for (const auto& [w, h] : sizes)
            {
                SCOPED_TRACE (testing::Message() << sw << "x" << sh << " to " << w << "x" << h << " c " << channels);
                std::vector<uint8_t> source ((size_t)(sw * sh * channels));
                const uint8_t colour[] = { 255, 0, 128, 77 };
                for (size_t i = 0; i < source.size(); ++i)
                    source[i] = colour[i % (size_t)channels];
                const auto out = resized (source, sw, sh, w, h, channels);
                int wrong = 0;
                for (size_t i = 0; i < out.size(); ++i)
                    wrong += out[i] != colour[i % (size_t)channels];
                EXPECT_EQ (wrong, 0);
            }
}

TEST (LanczosResizer, HardEdgeOvershootIsClamped)
{
    // A column edge from 0 to 255, enlarged: the kernel rings on both sides.
    const int sw = 8, sh = 1, w = 40, h = 1;
    std::vector<uint8_t> source (8);
    std::fill (source.begin() + 4, source.end(), 255);
    const auto out = resized (source, sw, sh, w, h, 1);
    const auto expected = referenceResize (source, sw, sh, w, h, 1);
    EXPECT_LT (*std::min_element (expected.begin(), expected.end()), -0.5);
    EXPECT_GT (*std::max_element (expected.begin(), expected.end()), 255.5);
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (expected[i] < 0.0)
            EXPECT_EQ (out[i], 0) << i;
        else if (expected[i] > 255.0)
            EXPECT_EQ (out[i], 255) << i;
        else
            EXPECT_NEAR (out[i], expected[i], 1.0) << i;
    }
}

TEST (LanczosResizer, HalvingSharesOneBankOfTwelveTaps)
{
    const auto source = noise (440 * 440 * 4, 3);
    std::vector<uint8_t> out (220 * 220 * 4);
    LanczosResizer halving;
    halving.resize (source.data(), 440, 440, out.data(), 220, 220, 4);
    ASSERT_NE (halving.getVerticalBank(), nullptr);
    EXPECT_EQ (halving.getHorizontalBank(), halving.getVerticalBank());
    EXPECT_EQ (halving.getVerticalBank()->getTaps(), 12);
    EXPECT_EQ (halving.getVerticalBank()->getNumFiltersMade(), 1); // every pixel at phase 500

    LanczosResizer mixed;
    mixed.resize (source.data(), 440, 440, out.data(), 220, 110, 1);
    EXPECT_NE (mixed.getHorizontalBank(), mixed.getVerticalBank());
    EXPECT_EQ (mixed.getVerticalBank()->getTaps(), 24);
    EXPECT_EQ (mixed.getHorizontalBank()->getTaps(), 12);
}

TEST (LanczosResizer, EmptySizesWriteNothingOrZeros)
{
    const auto source = noise (16, 1);
    std::vector<uint8_t> out (16, 0xAB);
    LanczosResizer().resize (source.data(), 4, 4, out.data(), 0, 4, 1);
    EXPECT_EQ (std::count (out.begin(), out.end(), 0xAB), 16);
    LanczosResizer().resize (source.data(), 0, 4, out.data(), 4, 4, 1);
    EXPECT_EQ (std::count (out.begin(), out.end(), 0), 16);
}
} // namespace
