/*
 * Exercises the column-major tensors (resizing, views, copying, subtracting, adding) and the small
 * matrix product. The tensor tests check sizes and element positions, and the exact text of each
 * refusal through expectThrowText. Two of the product tests choose the kernel set with
 * NeuralKernels::forceBaseline, which is state shared by the whole process, so they end by setting
 * it back to false. AVX2 runs are left out where avx2Table() returns null.
 */
#include "neural_tracer/player/FloatArray.h"
#include "neural_tracer/player/NeuralKernels.h"
#include "neural_tracer/player/SmallGemm.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using Tavrin::DoubleArray;
using Tavrin::FloatArray;

namespace
{
// Passes only if f throws something derived from std::exception whose text equals the given one in
// full. FAIL returns from this helper alone, so the calling test carries on with its remaining
// checks.
template <class F>
void expectThrowText (F&& f, const char* text)
{
    try
    {
        f();
        FAIL() << "no exception, expected " << text;
    }
    catch (const std::exception& e)
    {
        EXPECT_STREQ (e.what(), text);
    }
}
} // namespace

TEST (NeuralTensor, ResizeKeepsLeadingColumnsAndRefusesViews)
{
    DoubleArray t (4, 3);
    for (uint64_t i = 0; i < 12; ++i)
        t.data[i] = double (i + 1);
    // Columns lie one after another, so growing from 3 to 6 columns of 4 rows leaves the first 12
    // values in place, and the 12 added ones must read as zero.
    t.resize (4, 6);
    for (uint64_t i = 0; i < 12; ++i)
        EXPECT_EQ (t.data[i], double (i + 1));
    for (uint64_t i = 12; i < 24; ++i)
        EXPECT_EQ (t.data[i], 0.0);
    t.resize (4, 1);
    // Row 3 of column 0 is the fourth value written, 4.0, so shrinking must not disturb the column
    // that remains.
    EXPECT_EQ (t.at (3, 0), 4.0);
    EXPECT_EQ (t.stride1, 4);

    FloatArray f (2, 5, 1);
    auto v = FloatArray::view (f, 1, 3);
    const float* before = v.data;
    // The view covers columns 1 and 2. A refused resize must leave its size and its pointer as
    // they were.
    expectThrowText ([&] { v.resize (1, 1, 1); }, "Cannot resize a view");
    EXPECT_EQ (v.dim1, 2u);
    EXPECT_EQ (v.data, before);
}

TEST (NeuralTensor, ViewRangesAndTheirRefusals)
{
    FloatArray t (3, 5, 1);
    const auto max = std::numeric_limits<int64_t>::max();
    // The largest int64_t as end means "up to the last column", and a negative end counts back
    // from it: -1 gives 5 - 1 = 4 columns. An ordinary end past the tensor, such as 6 below, is
    // refused instead.
    EXPECT_EQ (FloatArray::view (t, 0, max).dim1, 5u);
    EXPECT_EQ (FloatArray::view (t, 0, -1).dim1, 4u);
    auto last = FloatArray::view (t, 4, 5);
    EXPECT_EQ (last.dim1, 1u);
    // Column 4 begins 4 * 3 = 12 floats into the data, and the view points there without copying.
    EXPECT_EQ (last.data, t.data + 12);
    EXPECT_TRUE (last.isView);

    expectThrowText ([&] { FloatArray::view (t, 2, 2); }, "Invalid view range 1");
    expectThrowText ([&] { FloatArray::view (t, 0, 6); }, "Invalid view range 1");
    // The number that ends the message is the index of the dimension at fault: an empty tensor is
    // refused with 0, 1 or 2 according to which of its sizes is zero.
    expectThrowText ([&] { FloatArray::view (FloatArray (0, 3, 1), 0, 1); }, "Invalid view range 0");
    expectThrowText ([&] { FloatArray::view (FloatArray (3, 0, 1), 0, 1); }, "Invalid view range 1");
    expectThrowText ([&] { FloatArray::view (FloatArray (3, 2, 0), 0, 1); }, "Invalid view range 2");
}

TEST (NeuralTensor, CopySubtractAddCheckShapesFirst)
{
    FloatArray a (4, 2, 1), b (2, 4, 1);
    a.fill (1.0f);
    b.fill (2.0f);
    // Both tensors hold 8 values, so comparing element counts would not tell them apart; the
    // shapes themselves have to be compared, and before anything is written.
    expectThrowText ([&] { a.copyFrom (b); }, "Cannot copy from tensor with different shape");
    EXPECT_EQ (a.data[0], 1.0f);
    FloatArray out (4, 2, 1);
    expectThrowText ([&] { FloatArray::subtract (a, b, out); }, "Cannot subtract tensors with different shapes");
    expectThrowText ([&] { a.add (b); }, "Cannot add tensor with different shape");

    // A packed source into every second column takes the strided path.
    FloatArray src (3, 4, 1), wide (3, 8, 1);
    for (uint64_t i = 0; i < 12; ++i)
        src.data[i] = float (i);
    FloatArray everySecond = FloatArray::view (wide, 0, 4);
    // Widening the stride from 3 to 6 makes column j of the view start at wide.data[j * 6]. The
    // last one ends at index 20, still within the 24 values of wide.
    everySecond.stride1 = 6;
    everySecond.copyFrom (src);
    for (uint64_t j = 0; j < 4; ++j)
        for (uint64_t i = 0; i < 3; ++i)
            EXPECT_EQ (wide.data[j * 6 + i], src.at (i, j));

    // out may be one of the operands, and both operands may be views into one tensor.
    FloatArray x (1, 4, 1);
    for (int i = 0; i < 4; ++i)
        x.data[i] = float (i * i);
    auto lo = FloatArray::view (x, 0, 2), hi = FloatArray::view (x, 2, 4);
    // x holds 0, 1, 4, 9, so the difference 4 - 0 and 9 - 1 is written over hi itself.
    FloatArray::subtract (hi, lo, hi);
    EXPECT_EQ (x.data[2], 4.0f);
    EXPECT_EQ (x.data[3], 8.0f);
}

// The parameters are the rows m, the inner size k, the factor beta for the old result, and whether
// the baseline kernels are forced.
class SmallGemmShapes : public ::testing::TestWithParam<std::tuple<int, int, float, bool>>
{
};

TEST_P (SmallGemmShapes, MatchDoubleReferenceOnBothKernelSets)
{
    const auto [m, k, beta, baseline] = GetParam();
    if (! baseline && Tavrin::NeuralKernels::avx2Table() == nullptr)
        GTEST_SKIP() << "no AVX2 on this machine";
    Tavrin::NeuralKernels::forceBaseline (baseline);
    // 37 columns are not a multiple of 2, 4, 8 or 16, so a kernel that takes columns in such
    // groups must also get the remaining ones right.
    const int n = 37;
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> u (-1, 1);
    std::vector<float> a (size_t (m * k)), b (size_t (k * n)), c (size_t (m * n));
    for (auto* v : { &a, &b, &c })
        for (auto& x : *v)
            x = u (rng);
    // With beta 0 the old result must be overwritten, not scaled: 0 * NaN is NaN and would fail
    // the comparison below.
    if (beta == 0.0f)
        std::fill (c.begin(), c.end(), std::numeric_limits<float>::quiet_NaN());
    std::vector<float> c0 = c;
    Tavrin::smallGemm (m, n, k, a.data(), m, b.data(), beta, k, c.data(), m);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
        {
            double ref = beta == 0.0f ? 0.0 : double (beta) * c0[size_t (j * m + i)];
            for (int p = 0; p < k; ++p)
                ref += double (a[size_t (p * m + i)]) * b[size_t (j * k + p)];
            // The tolerance is absolute near zero and grows with the size of the reference for
            // larger results.
            ASSERT_NEAR (c[size_t (j * m + i)], ref, 1e-5 * (1.0 + std::fabs (ref)))
                << m << "x" << k << " beta " << beta;
        }
    Tavrin::NeuralKernels::forceBaseline (false);
}

INSTANTIATE_TEST_SUITE_P (Shapes, SmallGemmShapes,
                          ::testing::Combine (::testing::Values (8, 16, 1, 4), ::testing::Values (1, 8, 16, 2),
                                              ::testing::Values (0.0f, 1.0f, 0.5f), ::testing::Bool()));

TEST (SmallGemm, ZeroColumnsLeaveTheResultAlone)
{
    // With beta 0 a product would clear c, so the threes survive only if n = 0 writes nothing at
    // all.
    std::vector<float> a (128, 1.0f), b (128, 1.0f), c (128, 3.0f);
    for (auto [m, k] : { std::pair { 8, 1 }, { 16, 16 }, { 5, 3 } })
        Tavrin::smallGemm (m, 0, k, a.data(), m, b.data(), 0.0f, k, c.data(), m);
    for (float v : c)
        EXPECT_EQ (v, 3.0f);
}

// The fixed small shapes promise the plain product's result to the last bit: the same order
// of summation, no fused multiply-adds, on either instruction set.
TEST (SmallGemm, SmallShapesEqualThePlainProductToTheLastBit)
{
    for (bool baseline : { true, false })
    {
        if (! baseline && Tavrin::NeuralKernels::avx2Table() == nullptr)
            continue;
        Tavrin::NeuralKernels::forceBaseline (baseline);
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> u (-1, 1);
        for (int m : Tavrin::NeuralKernels::smallGemmSizes)
            for (int k : Tavrin::NeuralKernels::smallGemmSizes)
            {
                // The unrolled 8- and 16-row kernels keep their own order.
                if (((m == 8 || m == 16) && (k == 1 || k == 8 || k == 16)) || (m == 1 && k == 8))
                    continue;
                for (float beta : { 0.0f, 1.0f, 0.5f })
                {
                    const int n = 13;
                    std::vector<float> a (size_t (m * k)), b (size_t (k * n)), c (size_t (m * n));
                    for (auto* v : { &a, &b, &c })
                        for (auto& x : *v)
                            x = u (rng);
                    std::vector<float> want = c;
                    for (int j = 0; j < n; ++j)
                        for (int i = 0; i < m; ++i)
                        {
                            float& r = want[size_t (j * m + i)];
                            // Beta is applied before the products, which are then added one by one
                            // in rising p. Changing this order changes the rounding and so the
                            // expected bits.
                            r = beta == 0.0f ? 0.0f : (beta != 1.0f ? r * beta : r);
                            for (int p = 0; p < k; ++p)
                                r += a[size_t (p * m + i)] * b[size_t (j * k + p)];
                        }
                    Tavrin::smallGemm (m, n, k, a.data(), m, b.data(), beta, k, c.data(), m);
                    // Comparing bit patterns also tells 0.0 from -0.0, which a float comparison
                    // treats as equal.
                    for (size_t i = 0; i < c.size(); ++i)
                        ASSERT_EQ (std::bit_cast<uint32_t> (c[i]), std::bit_cast<uint32_t> (want[i]))
                            << m << "x" << k << " beta " << beta << (baseline ? " baseline" : " avx2") << " at " << i;
                }
            }
    }
    Tavrin::NeuralKernels::forceBaseline (false);
}
