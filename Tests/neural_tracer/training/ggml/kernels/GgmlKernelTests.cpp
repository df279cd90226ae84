/*
 * Checks tensor kernels, the graph planner and the threaded executor by running small graphs and
 * comparing the results with naive loops, with worked numbers or with a second run under another
 * plan. Most tests build an op in a context, hand its output to run, which expands a graph from it
 * and computes it, and read elements back through at. Where a test needs an op without its
 * builder, it sets op, src and op_params on a plain tensor and runs that. The executor tests take
 * a plan themselves, edit its fused or chained arrays, supply work_data, and expect results equal
 * to the bit. Expected failures are matched by the text that errorOf returns.
 */
#include "../training/GgmlTestGraph.h"
#include "neural_tracer/training/ggml/ggml-alloc.h"

#include <cmath>
#include <limits>
#include <gtest/gtest.h>

using namespace GgmlTest;

namespace
{

// A fresh graph is expanded from out at each call, so the ops that out depends on are computed
// again with it and their tensors can be read afterwards too. The graph is dropped on return; the
// tensor belongs to its context and must not be used after that context is gone.
ggml_tensor* run (ggml_tensor* out, int threads = 4)
{
    auto g = newGraph();
    ggml_build_forward_expand (g.get(), out);
    compute (g.get(), threads);
    return out;
}

// Indices follow the order of ne, samples within a row first. The value comes back as a float for
// half-precision tensors too, so one reference loop can serve both types.
float at (const ggml_tensor* t, int i0, int i1 = 0, int i2 = 0, int i3 = 0)
{
    return ggml_get_f32_nd (t, i0, i1, i2, i3);
}

// Values are written straight into the tensor, so ctx must be one that gives its tensors storage.
ggml_tensor* row (ggml_context* ctx, std::initializer_list<float> values)
{
    auto* t = ggml_new_tensor_1d (ctx, GGML_TYPE_F32, (int64_t)values.size());
    int i = 0;
    for (float v : values)
        ggml_set_f32_nd (t, i++, 0, 0, 0, v);
    return t;
}

// dst[j, o, n] = act(B[o] + I[.., o, n] + sum filter[o, c, k] * signal[s + j + k d0, c, n])
double naiveConv (const ggml_tensor* f, const ggml_tensor* x, const ggml_tensor* b, const ggml_tensor* inj, int d0,
                  int64_t OL, int64_t j, int64_t o, int64_t n, bool act)
{
    // s is the first input sample read, chosen so that the last output reads the last input. With
    // 9 samples, three taps and dilation 2, a full output of 5 gives s = 9 - 4 - 5 = 0, while an
    // output cut to 3 gives s = 2: the oldest samples are the ones dropped.
    const int64_t K = f->ne[2], s = x->ne[0] - d0 * (K - 1) - OL;
    // Summed in double, so that the rounding of the reference stays far below the tolerances of
    // the comparisons.
    double acc = b != nullptr ? at (b, 0, (int)o) : 0.0;
    // The injected signal is aligned at its end as well: one of 7 samples feeding an output of 5
    // is read from sample 2 on, and from sample 4 on when the output is cut to 3.
    if (inj != nullptr)
        acc += at (inj, (int)(inj->ne[0] - OL + j), (int)o, (int)n);
    for (int64_t k = 0; k < K; ++k)
        for (int64_t c = 0; c < f->ne[1]; ++c)
            acc += (double)at (f, (int)o, (int)c, (int)k) * at (x, (int)(s + j + k * d0), (int)c, (int)n);
    return act ? std::tanh (acc) : acc;
}

TEST (GgmlConv, ForwardMatchesANaiveLoopAndKeepsTheLatestSamples)
{
    Context c;
    auto* f = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 3, 2, 3);
    auto* x = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 9, 2, 2);
    auto* b = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 1, 3, 1);
    // Seven samples is longer than either output length tried below, so the kernel has to skip the
    // start of the injected signal in each case that uses it.
    auto* inj = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 7, 3, 2);
    fillRandom (f, 1);
    fillRandom (x, 2);
    fillRandom (b, 3);
    fillRandom (inj, 4);
    // A len of 0 asks for the full output, which is 9 - 2 * (3 - 1) = 5 samples here; 3 asks for
    // the latest three of those.
    struct
    {
        bool bias, inject, act;
        int len;
    } cases[] = { { false, false, false, 0 },
                  { true, false, false, 0 },
                  { true, true, true, 0 },
                  { false, true, false, 3 },
                  { true, true, true, 3 } };
    for (const auto& cs : cases)
    {
        auto* y = run (
            ggml_conv_1d_small_kern (c.ctx, f, x, cs.bias ? b : nullptr, cs.inject ? inj : nullptr, cs.act, 2, cs.len));
        ASSERT_EQ (y->ne[0], cs.len > 0 ? cs.len : 5);
        for (int n = 0; n < 2; ++n)
            for (int o = 0; o < 3; ++o)
                for (int j = 0; j < y->ne[0]; ++j)
                    EXPECT_NEAR (at (y, j, o, n),
                                 naiveConv (f, x, cs.bias ? b : nullptr, cs.inject ? inj : nullptr, 2, y->ne[0], j, o,
                                            n, cs.act),
                                 2e-6);
    }
}

// Checks the three gradient ops of the small-kernel convolution against direct sums, for an output
// gradient g of OL samples. The ops are set up by hand, so the shapes of their outputs and the
// order of their sources are part of what the caller must get right: the filter comes first for
// the input gradient, the signal first for the filter gradient.
void gradientKernelsMatchNaiveSums (int d0, int OL)
{
    // The same assertions run for two shapes; the trace tells which one failed.
    SCOPED_TRACE (OL);
    Context c;
    // The signal gets 4 samples more than an output of OL needs, so a kernel that aligned the
    // start of the signal instead of its end would give different sums.
    const int K = 3, IC = 5, OC = 6, N = 3, L = OL + d0 * (K - 1) + 4;
    auto* f = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, OC, IC, K);
    auto* x = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, L, IC, N);
    auto* g = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, OL, OC, N);
    fillRandom (f, 5);
    fillRandom (x, 6);
    fillRandom (g, 7);
    // The dilation sits in the third place, as it does for the filter gradient, which copies the
    // first three values alone.
    const int32_t p3[] = { 1, 0, d0, 0 };

    // The input gradient spans just the samples that the output depends on, not the 4 spare ones
    // at the start of x: 17 + 3 * 2 = 23 samples in the short case, where x has 27.
    auto* bi = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, OL + d0 * (K - 1), IC, N);
    std::memcpy (bi->op_params, p3, sizeof (p3));
    bi->op = GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT;
    bi->src[0] = f;
    bi->src[1] = g;
    run (bi);
    for (int n = 0; n < N; ++n)
        for (int ch = 0; ch < IC; ++ch)
            for (int p = 0; p < bi->ne[0]; ++p)
            {
                // Input sample p fed output p - k * d0 through tap k, so it collects the gradient
                // from those outputs that exist. With d0 = 3 and p = 4, taps 0 and 1 reach outputs
                // 4 and 1, and tap 2 would reach -2 and is skipped.
                double ref = 0.0;
                for (int k = 0; k < K; ++k)
                    for (int o = 0; o < OC; ++o)
                        if (p - k * d0 >= 0 && p - k * d0 < OL)
                            ref += (double)at (f, o, ch, k) * at (g, p - k * d0, o, n);
                // The bound grows with the size of the sum but never falls below 1e-5, so sums
                // that nearly cancel are not held to an impossible relative error.
                ASSERT_NEAR (at (bi, p, ch, n), ref, 1e-5 * (1.0 + std::abs (ref)));
            }

    auto* bf = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, OC, IC, K);
    std::memcpy (bf->op_params, p3, 3 * sizeof (int32_t));
    bf->op = GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER;
    bf->src[0] = x;
    bf->src[1] = g;
    run (bf);
    // Unlike the input gradient, the filter gradient reads x itself, so the spare samples must be
    // skipped: s comes to 4 for both shapes.
    const int s = L - d0 * (K - 1) - OL;
    for (int o = 0; o < OC; ++o)
        for (int ch = 0; ch < IC; ++ch)
            for (int k = 0; k < K; ++k)
            {
                double ref = 0.0;
                for (int n = 0; n < N; ++n)
                    for (int j = 0; j < OL; ++j)
                        ref += (double)at (g, j, o, n) * at (x, s + k * d0 + j, ch, n);
                ASSERT_NEAR (at (bf, o, ch, k), ref, 1e-5 * (1.0 + std::abs (ref)));
            }

    // The bias is added once to every sample of its channel, so its gradient is g summed over time
    // and batch. It takes no parameters and needs neither filter nor signal.
    auto* bb = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 1, OC, 1);
    bb->op = GGML_OP_CONV_1D_SMALL_KERN_BACK_BIAS;
    bb->src[0] = g;
    run (bb);
    for (int o = 0; o < OC; ++o)
    {
        double ref = 0.0;
        for (int n = 0; n < N; ++n)
            for (int j = 0; j < OL; ++j)
                ref += at (g, j, o, n);
        EXPECT_NEAR (at (bb, 0, o), ref, 1e-5 * (1.0 + std::abs (ref)));
    }
}

// a short case, and one whose rows span several time tiles with taps reaching across them
TEST (GgmlConv, GradientKernelsMatchNaiveSums)
{
    for (const auto& shape : { std::pair { 3, 17 }, std::pair { 200, 1300 } })
        gradientKernelsMatchNaiveSums (shape.first, shape.second);
}

// Partial sums of 96 tiles of a 16-channel, three-tap filter, enough for the tasks to share their
// final addition: every thread count gives the sums of one task alone, to the bit.
TEST (GgmlConv, FilterGradientSumsSharedByTasksAreThoseOfOneTask)
{
    Context c;
    // 12 * 1024 samples in 8 batches make the 96 tiles at 1024 samples a tile. A smaller OL or N
    // may leave too few partial sums for the tasks to share the final addition, and the test would
    // then pass without covering it.
    const int K = 3, C = 16, N = 8, OL = 12 * 1024, d0 = 4;
    auto* x = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, OL + d0 * (K - 1), C, N);
    auto* g = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, OL, C, N);
    fillRandom (x, 8);
    fillRandom (g, 9);
    std::vector<std::vector<float>> sums;
    // The run with one thread comes first and is the reference for the two others.
    for (int threads : { 1, 3, 8 })
    {
        auto* bf = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, C, C, K);
        const int32_t params[] = { 1, 0, d0 };
        std::memcpy (bf->op_params, params, sizeof (params));
        bf->op = GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER;
        bf->src[0] = x;
        bf->src[1] = g;
        run (bf, threads);
        const auto* v = static_cast<const float*> (bf->data);
        sums.emplace_back (v, v + ggml_nelements (bf));
    }
    // Exact equality is meant: float addition depends on its order, so this holds only while the
    // order of the partial sums does not depend on how many tasks there are.
    EXPECT_EQ (sums[0], sums[1]);
    EXPECT_EQ (sums[0], sums[2]);
}

TEST (GgmlConv, WrongTypesAreErrors)
{
    Context c;
    auto* f = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F16, 2, 2, 3);
    auto* x = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 9, 2, 1);
    // Building and running both happen inside the lambda, so the type check is caught whichever of
    // the two makes it.
    EXPECT_EQ (errorOf ([&] { run (ggml_conv_1d_small_kern (c.ctx, f, x, nullptr, nullptr, false, 1, 0)); }),
               "src0->type == GGML_TYPE_F32");
}

// ---------------------------------------------------------------------------------------------

TEST (GgmlKernels, EdgeCasesOfTheReductionsAndShapes)
{
    Context c;
    // Floats near 1e8 are 8 apart, so adding 1 in single precision would be lost and the sum would
    // come out as 0. Getting 1 back requires a wider accumulator.
    EXPECT_EQ (at (run (ggml_sum (c.ctx, row (c.ctx, { 1e8f, 1.0f, -1e8f }))), 0), 1.0f);
    EXPECT_EQ (at (run (ggml_mean (c.ctx, row (c.ctx, { 1, 2, 3, 4 }))), 0), 2.5f);

    // The result is a single 32-bit integer, hence the direct read from data instead of at.
    auto argmax = [&] (std::initializer_list<float> v)
    {
        auto* t = ggml_new_tensor_1d (c.ctx, GGML_TYPE_I32, 1);
        t->op = GGML_OP_ARGMAX;
        t->src[0] = row (c.ctx, v);
        run (t);
        return static_cast<int32_t*> (t->data)[0];
    };
    // Equal maxima give the last index. In the next line the NaN makes the larger 5 before it lose
    // to the 1 after it, and the line after that shows that a row of negative infinities still
    // yields an index, again the last.
    EXPECT_EQ (argmax ({ 1, 3, 3, 2 }), 2);
    EXPECT_EQ (argmax ({ 5, NAN, 1 }), 2);
    EXPECT_EQ (argmax ({ -INFINITY, -INFINITY }), 1);

    auto* ab = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 2, 1);
    ggml_set_f32_nd (ab, 0, 0, 0, 0, 1.5f);
    ggml_set_f32_nd (ab, 1, 0, 0, 0, -2.0f);
    auto* rep = ggml_repeat (c.ctx, ab, ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 4, 3));
    // rep is never run by itself: it is a source of back, so this run fills it as well. Each of
    // the two values appears 2 * 3 = 6 times in the 4 by 3 tensor, and summing the copies gives
    // 1.5 * 6 = 9 and -2 * 6 = -12.
    auto* back = run (ggml_repeat_back (c.ctx, rep, ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 2, 1)));
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (at (rep, i, r), i % 2 == 0 ? 1.5f : -2.0f);
    EXPECT_EQ (at (back, 0), 9.0f);
    EXPECT_EQ (at (back, 1), -12.0f);

    auto* diag = run (ggml_diag (c.ctx, row (c.ctx, { 1, 2, 3 })));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ (at (diag, j, i), i == j ? (float)(i + 1) : 0.0f);
}

TEST (GgmlKernels, AccumulateIntoAWindow)
{
    Context c;
    auto* a = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 10, 2);
    auto* b = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 6, 2);
    fillRandom (a, 1);
    fillRandom (b, 2);
    // The offset is in bytes: 16 is four floats, so the six columns of b land on columns 4 to 9.
    // Passing the row strides of a puts row r of b into row r of a. With the last argument true,
    // the values of a play no part: the result is b in the window and zero outside it.
    auto* zero = run (ggml_acc_impl (c.ctx, a, b, a->nb[1], a->nb[2], a->nb[3], 16, true));
    // Runs on the same a after the call above and is compared with a as it stands, so neither call
    // may write into its first operand.
    auto* plain = run (ggml_acc (c.ctx, a, b, a->nb[1], a->nb[2], a->nb[3], 16));
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (at (zero, i, r), i < 4 ? 0.0f : at (b, i - 4, r));
            EXPECT_EQ (at (plain, i, r), i < 4 ? at (a, i, r) : at (a, i, r) + at (b, i - 4, r));
        }
}

TEST (GgmlKernels, AdditionBroadcastsThreeWays)
{
    Context c;
    auto* a = ggml_new_tensor_4d (c.ctx, GGML_TYPE_F32, 8, 4, 2, 1);
    fillRandom (a, 3);
    // The shapes cover one row shared by the four rows of a plane, one value for each row shared
    // by both planes, and a row of two samples tiled four times along eight.
    for (auto shape : { std::array<int64_t, 4> { 8, 1, 2, 1 }, { 1, 4, 1, 1 }, { 2, 1, 1, 1 } })
    {
        auto* b = ggml_new_tensor_4d (c.ctx, GGML_TYPE_F32, shape[0], shape[1], shape[2], shape[3]);
        fillRandom (b, 4);
        // One rounded float addition makes each element, so exact equality is fair. Broadcasting
        // is a remainder of the index: with two samples in b, i0 = 5 reads b at 1.
        auto* y = run (ggml_add (c.ctx, a, b));
        for (int i2 = 0; i2 < 2; ++i2)
            for (int i1 = 0; i1 < 4; ++i1)
                for (int i0 = 0; i0 < 8; ++i0)
                    ASSERT_EQ (at (y, i0, i1, i2),
                               at (a, i0, i1, i2) + at (b, i0 % (int)shape[0], i1 % (int)shape[1], i2 % (int)shape[2]));
    }
    // vsub keeps the subtrahend first: a - b
    auto* d = run (ggml_sub (c.ctx, row (c.ctx, { 5, 1 }), row (c.ctx, { 2, 4 })));
    EXPECT_EQ (at (d, 0), 3.0f);
    EXPECT_EQ (at (d, 1), -3.0f);
    // Division has the same operand order to keep: 6 / 2 and 1 / 4, both exact in binary.
    auto* q = run (ggml_div (c.ctx, row (c.ctx, { 6, 1 }), row (c.ctx, { 2, 4 })));
    EXPECT_EQ (at (q, 0), 3.0f);
    EXPECT_EQ (at (q, 1), 0.25f);
}

TEST (GgmlKernels, RowGatheringRefusesIndicesOutsideTheTensor)
{
    Context c;
    auto* src = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 4, 3);
    fillRandom (src, 5);
    auto* idx = ggml_new_tensor_1d (c.ctx, GGML_TYPE_I32, 3);
    // Row 2 is named twice and row 1 not at all, which is what separates adding from overwriting
    // in the backward op.
    const int32_t good[] = { 2, 0, 2 };
    std::memcpy (idx->data, good, sizeof (good));
    auto* rows = run (ggml_get_rows (c.ctx, src, idx));
    // The backward op adds row i of its first tensor to the row named by index i. Rows 0 and 2 of
    // src therefore meet in row 2, row 1 goes to row 0, and row 1 of the result gets nothing and
    // must be zero. The last argument gives the shape of the result.
    auto* back = run (ggml_get_rows_back (c.ctx, src, idx, src));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (at (rows, i, 0), at (src, i, 2));
        EXPECT_EQ (at (rows, i, 1), at (src, i, 0));
        EXPECT_EQ (at (back, i, 2), at (src, i, 0) + at (src, i, 2));
        EXPECT_EQ (at (back, i, 0), at (src, i, 1));
        EXPECT_EQ (at (back, i, 1), 0.0f);
    }
    // The tensor has rows 0 to 2, so 3 is the first index outside it. It is changed after the
    // checks above because both earlier graphs read this same index tensor.
    static_cast<int32_t*> (idx->data)[1] = 3;
    EXPECT_EQ (errorOf ([&] { run (ggml_get_rows (c.ctx, src, idx)); }), "row index out of range");
    EXPECT_EQ (errorOf ([&] { run (ggml_get_rows_back (c.ctx, src, idx, src)); }), "row index out of range");
}

TEST (GgmlKernels, CopiesConvertAndReorder)
{
    Context c;
    auto* m = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 5, 3);
    fillRandom (m, 6);
    auto* t = run (ggml_cont (c.ctx, ggml_transpose (c.ctx, m)));
    // Three floats take 12 bytes, yet rows start 16 bytes apart: rows are padded, and code that
    // walks a tensor has to step by nb[1], not by ne[0] floats.
    EXPECT_EQ (t->nb[1], 16u);
    for (int i0 = 0; i0 < 3; ++i0)
        for (int i1 = 0; i1 < 5; ++i1)
            EXPECT_EQ (at (t, i0, i1), at (m, i1, i0));
    // The rows of m must be packed by value here, without any gap between them, for element i to
    // come from column i % 5 of row i / 5.
    auto* flat = run (ggml_cpy (c.ctx, m, ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 15)));
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (at (flat, i), at (m, i % 5, i / 5));
    // The reference is the scalar round trip through half precision, so the row conversion has to
    // round just as the scalar one does.
    auto* h = run (ggml_cpy (c.ctx, m, ggml_new_tensor_2d (c.ctx, GGML_TYPE_F16, 5, 3)));
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (at (h, i % 5, i / 5), ggml_fp16_to_fp32 (ggml_fp32_to_fp16 (at (m, i % 5, i / 5))));
    // The source was never filled, so only the size is checked: a block of this type holds 32
    // values in 34 bytes, and 64 values make two blocks, 68 bytes.
    auto* q = run (ggml_cpy (c.ctx, ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 64),
                             ggml_new_tensor_1d (c.ctx, GGML_TYPE_Q8_0, 64)));
    EXPECT_EQ (ggml_nbytes (q), 68u);
    auto* i32 = ggml_new_tensor_2d (c.ctx, GGML_TYPE_I32, 3, 2);
    // Each row of the view uses 12 of its 32 bytes, so the target is not contiguous. An integer
    // copy into such a layout ends in an assertion whose whole text is "false".
    auto* i32view = ggml_view_2d (c.ctx, ggml_new_tensor_2d (c.ctx, GGML_TYPE_I32, 8, 2), 3, 2, 32, 0);
    EXPECT_EQ (errorOf ([&] { run (ggml_cpy (c.ctx, i32, i32view)); }), "false");
    EXPECT_EQ (errorOf ([&] { run (ggml_cpy (c.ctx, m, ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 14))); }),
               "ggml_nelements(a) == ggml_nelements(b)");
}

// ---------------------------------------------------------------------------------------------

// A small layer stack with every training operation, run forward and backward. Placed: the
// tensors live in backend buffers as the trainer's do, the graph's places reused by the allocator.
struct Stack
{
    const bool placed;
    Context c;
    ggml_backend* cpu = nullptr;
    // The buffers, the allocators and the backend stay null unless placed is set, and the
    // destructor leaves them alone in that case.
    ggml_backend_buffer *weightBuffer = nullptr, *graphBuffer = nullptr;
    ggml_allocr *weights = nullptr, *graph = nullptr;
    ggml_tensor* loss;
    std::unique_ptr<ggml_cgraph> gf = newGraph(), gb = newGraph();
    // Kept in order of creation. Two stacks list the same parameters in the same order, which lets
    // tests join the gradients into one vector and compare those.
    std::vector<ggml_tensor*> params;

    // In the placed form the tensor has no storage until the allocator gives it some, so that step
    // must come before the random fill writes to it.
    ggml_tensor* input (int64_t ne0, int64_t ne1, int64_t ne2, uint32_t seed)
    {
        auto* t = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, ne0, ne1, ne2);
        if (placed)
            ggml_allocr_alloc (weights, t);
        fillRandom (t, seed);
        return t;
    }

    // The seed depends on the position in params alone, so every Stack starts from the same
    // weights. The tensor is marked as a parameter before any op reads it, since an op gets a
    // gradient only if one of its sources has one when it is built.
    ggml_tensor* param (int64_t ne0, int64_t ne1, int64_t ne2)
    {
        auto* t = input (ne0, ne1, ne2, 100 + (uint32_t)params.size());
        ggml_set_param (c.ctx, t);
        params.push_back (t);
        return t;
    }

    // Builds the weights, then the forward graph, then the backward graph, and hands out graph
    // places last. Only the compute call is left to the test.
    explicit Stack (bool placed_ = false) : placed (placed_), c (64 << 20, placed_)
    {
        if (placed)
        {
            cpu = ggml_backend_cpu_init (1);
            weightBuffer = ggml_backend_alloc_buffer (cpu, 1 << 20);
            weights = ggml_allocr_new (weightBuffer);
        }
        // long enough for several time tiles per row
        auto* x = input (1403, 1, 5, 11);
        // Filters are laid out as outputs, inputs, taps: this one turns the single input channel
        // into six with one tap.
        auto* mix = param (6, 1, 1);
        auto* re = param (6, 1, 1);
        auto* h = ggml_conv_1d_small_kern (c.ctx, re, x, nullptr, nullptr, false, 1, 0);
        ggml_tensor* head = nullptr;
        for (int d : { 1, 2, 4, 8 })
        {
            auto* f = param (6, 6, 3);
            auto* b = param (1, 6, 1);
            auto* f1 = param (6, 6, 1);
            auto* b1 = param (1, 6, 1);
            // The three-tap filter shortens its row by 2 * d, so z goes from 1403 samples to 1401,
            // 1397, 1389 and 1373 over the four layers. The conditioning mix is asked for exactly
            // that many.
            const int m = (int)h->ne[0] - 2 * d;
            auto* mixed = ggml_conv_1d_small_kern (c.ctx, mix, x, nullptr, nullptr, false, 1, m);
            auto* z = ggml_conv_1d_small_kern (c.ctx, f, h, b, mixed, true, d, 0);
            // The longer h is injected into the one-tap convolution and contributes its latest
            // samples, so the new h has the length of z.
            h = ggml_conv_1d_small_kern (c.ctx, f1, z, b1, h, false, 1, 0);
            // Later layers are shorter, so the head sum is cut to the newest layer's length as it
            // grows. The first layer simply starts it.
            head = head == nullptr ? z : ggml_add_and_trim (c.ctx, head, z, z->ne[0]);
        }
        auto* target = input (head->ne[0], 6, 5, 12);
        loss = ggml_sum (c.ctx, ggml_sqr (c.ctx, ggml_sub (c.ctx, ggml_add (c.ctx, head, h), target)));
        ggml_build_forward_expand (gf.get(), loss);
        *gb = *gf;
        // gb starts as a copy of gf, so the backward nodes follow the forward ones and computing
        // gb alone yields the loss and the gradients.
        ggml_build_backward_expand (c.ctx, gf.get(), gb.get());
        if (placed)
        {
            // Graph places are handed out once both graphs are complete, because a place can be
            // reused only when its last reader is known.
            graphBuffer = ggml_backend_alloc_buffer (cpu, 16 << 20);
            graph = ggml_allocr_new (graphBuffer);
            ggml_allocr_alloc_graph (graph, gf.get(), gb.get());
        }
        // The gradient of the loss with respect to itself starts the backward pass. It is written
        // after allocation, since a placed gradient has nowhere to store it before.
        ggml_set_f32 (loss->grad, 1.0f);
    }
    ~Stack()
    {
        if (! placed)
            return;
        // Torn down from the users to what they use: allocators, then the buffers they hand out
        // places in, then the backend that made the buffers.
        ggml_allocr_free (graph);
        ggml_allocr_free (weights);
        ggml_backend_buffer_free (graphBuffer);
        ggml_backend_buffer_free (weightBuffer);
        ggml_backend_free (cpu);
    }
};

TEST (GgmlExecutor, OneAndEightThreadsGiveIdenticalResults)
{
    std::vector<std::vector<float>> results;
    for (int threads : { 1, 8, 3 })
    {
        // A new stack for each thread count keeps the runs apart; the fixed seeds make them start
        // alike.
        Stack s;
        compute (s.gb.get(), threads);
        std::vector<float> r { ggml_get_f32_1d (s.loss) };
        for (auto* p : s.params)
        {
            const auto* g = static_cast<const float*> (p->grad->data);
            // The length is taken from the byte size and not from the number of elements, because
            // rows may lie further apart than their values need and the last ones would be cut
            // off.
            r.insert (r.end(), g, g + ggml_nbytes (p->grad) / 4);
        }
        results.push_back (r);
    }
    EXPECT_EQ (results[0], results[1]);
    EXPECT_EQ (results[0], results[2]);
}

// Computes the stack once as planned and once with each fusion undone, and compares the parameter
// gradients exactly. The plan is inspected in both passes, so the counts below confirm that
// fusions took place at all; without them the comparison could pass with nothing fused.
void fusedWindowsGiveTheResultsOfTheNodesApart (bool placed)
{
    SCOPED_TRACE (placed ? "in a reused graph buffer" : "in the context");
    std::vector<std::vector<float>> results;
    for (bool fuse : { true, false })
    {
        Stack s (placed);
        ggml_cplan plan = ggml_graph_plan (s.gb.get(), 3);
        // Indexed by the kind of fusion, so the last kind named here has to remain the one with
        // the highest value.
        int counts[GGML_FUSED_INJECT_AND_TRIM_IN_CONV + 1] = {};
        for (int i = 0; i < s.gb->n_nodes; ++i)
        {
            // Counted before the entry is cleared, so both passes see what the planner chose.
            counts[plan.fused[i]]++;
            if (! fuse)
                plan.fused[i] = GGML_FUSED_NONE;
        }
        // runs without barriers were planned with the fusions: the nodes apart wait for each other
        if (! fuse)
        {
            std::fill (std::begin (plan.chained), std::end (plan.chained), int16_t (0));
            std::fill (std::begin (plan.work_offset), std::end (plan.work_offset), 0u);
        }
        // in a reused buffer some are left apart: a place given to another tensor in between
        EXPECT_GT (counts[GGML_FUSED_INTO_READER], placed ? 2 : 15);
        if (! placed)
        {
            // every layer's conditioning mix, and the windows of its trimmed and shortened gradients
            EXPECT_EQ (counts[GGML_FUSED_INJECT_CONV] + counts[GGML_FUSED_INJECT_AND_TRIM_IN_CONV], 4);
            // both biases of every layer, and the conditioning filter's with the dilated filter's
            EXPECT_EQ (counts[GGML_FUSED_GRADIENTS_IN_FILTER], 8);
            // With at least three windows, the lower bound at the end of this block is 4 + 3 + 8 +
            // 3 = 18 nodes computed by their readers, stricter than the general check for more
            // than 15.
            EXPECT_GT (counts[GGML_FUSED_WINDOW_SRC0] + counts[GGML_FUSED_WINDOW_SRC1], 2);
            // the head sums of the layers after the first
            EXPECT_EQ (counts[GGML_FUSED_TRIM_IN_CONV] + counts[GGML_FUSED_INJECT_AND_TRIM_IN_CONV], 3);
            // every bias, and the conditioning filter where one layer alone uses it (here the
            // layers share one)
            EXPECT_GE (counts[GGML_FUSED_INTO_READER],
                       4 + counts[GGML_FUSED_WINDOW_SRC0] + counts[GGML_FUSED_WINDOW_SRC1] + 8 + 3);
        }
        // The plan states how much scratch memory it needs and the caller provides it; the vector
        // has to live until the compute call returns.
        std::vector<uint8_t> work (plan.work_size);
        plan.work_data = work.data();
        ggml_graph_compute (s.gb.get(), &plan);
        std::vector<float> r;
        for (auto* p : s.params)
        {
            const auto* g = static_cast<const float*> (p->grad->data);
            r.insert (r.end(), g, g + ggml_nbytes (p->grad) / 4);
        }
        results.push_back (r);
    }
    EXPECT_EQ (results[0], results[1]);
}

// A gradient window read by one addition or tanh gradient, and a conditioning mix read by one
// convolution, are not written out: the reader computes them; the bias and conditioning filter
// gradients are summed by the filter gradient of the same gradient, and a head sum is made by
// the convolution it adds. All to the bit the same as the nodes apart.
TEST (GgmlExecutor, FusedWindowsGiveTheResultsOfTheNodesApart)
{
    for (bool placed : { false, true })
        fusedWindowsGiveTheResultsOfTheNodesApart (placed);
}

TEST (GgmlExecutor, PaddingHoldsZerosAfterEveryNode)
{
    Stack s;
    // leave garbage in every padding slot first, as a reused place would
    for (int i = 0; i < s.gb->n_nodes; ++i)
    {
        ggml_tensor* t = s.gb->nodes[i];
        // Views share the storage of another tensor and are passed over. Parameters are not: their
        // padding gets garbage too, so a kernel that let it leak into its own padding would be
        // noticed.
        if (t->view_src != nullptr || t->type != GGML_TYPE_F32 || t->data == nullptr)
            continue;
        for (int64_t r = 0; r < ggml_nrows (t); ++r)
            for (int64_t j = t->ne[0]; j < ggml_padded_row_length (t->type, t->ne[0]); ++j)
                reinterpret_cast<float*> (static_cast<char*> (t->data) + r * (int64_t)t->nb[1])[j] = 1e30f;
    }
    compute (s.gb.get(), 4);
    // Planned again for the same graph and thread count as the compute call, to learn which nodes
    // were made inside their readers. Those are not written out, so their padding still holds the
    // garbage.
    const ggml_cplan plan = ggml_graph_plan (s.gb.get(), 4);
    for (int i = 0; i < s.gb->n_nodes; ++i)
    {
        ggml_tensor* t = s.gb->nodes[i];
        // A node without an op is not written by any kernel, so what was put into its padding
        // above stays there.
        if (t->view_src != nullptr || t->type != GGML_TYPE_F32 || t->op == GGML_OP_NONE
            || plan.fused[i] == GGML_FUSED_INTO_READER)
            continue;
        for (int64_t r = 0; r < ggml_nrows (t); ++r)
            for (int64_t j = t->ne[0]; j < ggml_padded_row_length (t->type, t->ne[0]); ++j)
                ASSERT_EQ (
                    reinterpret_cast<const float*> (static_cast<const char*> (t->data) + r * (int64_t)t->nb[1])[j],
                    0.0f)
                    << t->name;
    }
}

// A 1x1 convolution is made from the tiles of the dilated convolution it reads (inside it, or
// straight after by the same tasks) only where it reads each tile where it was made; kept
// shorter, it reads the tiles of other tasks and waits. Either way the result is that of a
// barrier after every node.
TEST (GgmlExecutor, ANodeReadingTilesOfOtherTasksWaitsForThem)
{
    // goesOn says whether the tasks may carry on from the dilated convolution without a barrier.
    // One sample less is enough to forbid it: the outputs align at the end, so output j then reads
    // sample j + 1, which at the edge of a tile belongs to the next one.
    const struct
    {
        int shortenedBy;
        bool goesOn;
    } cases[] = { { 0, true }, { 1, false }, { 300, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shortenedBy);
        Context ctx (64 << 20, false);
        auto tensor = [&] (int64_t ne0, int64_t ne1, int64_t ne2, uint32_t seed)
        {
            auto* t = ggml_new_tensor_3d (ctx.ctx, GGML_TYPE_F32, ne0, ne1, ne2);
            fillRandom (t, seed);
            return t;
        };
        // Dilation 8 with three taps takes 16 samples off, so z has 1984 and y has 1984, 1983 or
        // 1684.
        auto* h = tensor (2000, 4, 3, 1);
        auto* z = ggml_conv_1d_small_kern (ctx.ctx, tensor (4, 4, 3, 2), h, tensor (1, 4, 1, 3), nullptr, true, 8, 0);
        auto* y = ggml_conv_1d_small_kern (ctx.ctx, tensor (4, 4, 1, 4), z, nullptr, nullptr, false, 1,
                                           (int)z->ne[0] - c.shortenedBy);
        auto g = newGraph();
        ggml_build_forward_expand (g.get(), y);
        std::vector<float> results[2];
        for (bool everyBarrier : { false, true })
        {
            auto plan = std::make_unique<ggml_cplan> (ggml_graph_plan (g.get(), 8));
            // The planner's arrays are indexed by node position, so z has to be found first. The
            // search ends because y reads z, which puts z in the graph.
            int zi = 0;
            while (g->nodes[zi] != z)
                ++zi;
            if (! everyBarrier)
                EXPECT_EQ (plan->chained[zi] != 0 || plan->carries[zi] != 0, c.goesOn);
            else
                std::fill (std::begin (plan->chained), std::end (plan->chained), int16_t (0));
            // The extra byte gives the vector storage even when the plan asks for no scratch
            // memory.
            std::vector<uint8_t> work (plan->work_size + 1);
            plan->work_data = work.data();
            // Both passes write into the same y. Clearing it keeps values left by the first from
            // standing in for samples the second failed to write.
            ggml_set_f32 (y, 0.0f);
            ggml_graph_compute (g.get(), plan.get());
            const auto* v = static_cast<const float*> (y->data);
            results[everyBarrier ? 1 : 0].assign (v, v + ggml_nbytes (y) / 4);
        }
        EXPECT_EQ (results[0], results[1]);
    }
}

TEST (GgmlExecutor, PlansAndEmptyGraphs)
{
    auto g = newGraph();
    // A thread count of 0 selects the default of 4. An empty graph needs no scratch memory, and
    // computing it without any is accepted.
    ggml_cplan plan = ggml_graph_plan (g.get(), 0);
    EXPECT_EQ (plan.n_threads, 4);
    EXPECT_EQ (plan.work_size, 0u);
    ggml_graph_compute (g.get(), &plan);
    Context c;
    auto* q =
        ggml_cpy (c.ctx, ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 64), ggml_new_tensor_1d (c.ctx, GGML_TYPE_Q8_0, 64));
    // Converting to the quantised type needs scratch memory, so the new plan asks for some. Its
    // work_data has not been set, and the executor must refuse to start.
    ggml_build_forward_expand (g.get(), q);
    plan = ggml_graph_plan (g.get(), 2);
    EXPECT_GT (plan.work_size, 0u);
    EXPECT_EQ (errorOf ([&] { ggml_graph_compute (g.get(), &plan); }), "cplan->work_data");
}

TEST (GgmlExecutor, AnErrorInsideAWorkerReachesTheCaller)
{
    Context c;
    auto* f = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 2, 2, 3);
    auto* x = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 9, 2, 8);
    // Built with a proper filter, so y gets two channels. The filter swapped in afterwards has
    // three, and the mismatch surfaces while the eight threads compute. The message has to reach
    // errorOf on the calling thread.
    auto* y = ggml_conv_1d_small_kern (c.ctx, f, x, nullptr, nullptr, false, 1, 0);
    y->src[0] = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 3, 2, 3); // a shape the builder would refuse
    EXPECT_EQ (errorOf ([&] { run (y, 8); }), "output_channels == ne1");
}

} // namespace

namespace
{

TEST (GgmlPeriphery, NormalisationsOfARow)
{
    Context c;
    // The mean is 2.5 and the variance 1.25, so the first value becomes -1.5 / sqrt (1.25) = -3 /
    // sqrt (5). The epsilon is zero to keep these numbers exact.
    auto* n = run (ggml_norm (c.ctx, row (c.ctx, { 1, 2, 3, 4 }), 0.0f));
    const float s5 = std::sqrt (5.0f);
    const float expected[] = { -3 / s5, -1 / s5, 1 / s5, 3 / s5 };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (at (n, i), expected[i], 1e-6);
    auto* r = run (ggml_rms_norm (c.ctx, row (c.ctx, { 3, -4 }), 0.0f));
    // The mean of the squares is (9 + 16) / 2 = 12.5. No mean is subtracted, unlike in the
    // normalisation above.
    const float rms = std::sqrt (12.5f);
    EXPECT_NEAR (at (r, 0), 3 / rms, 1e-6);
    EXPECT_NEAR (at (r, 1), -4 / rms, 1e-6);
}

TEST (GgmlPeriphery, MatrixProductsMatchANaiveSum)
{
    Context c;
    // k is the length summed over, m the rows of the first matrix and n those of the second.
    // Tolerances widen with the coarser types, since the reference uses the unconverted values.
    struct
    {
        ggml_type type;
        int64_t k, m, n;
        double tolerance;
    } cases[] = { { GGML_TYPE_F32, 48, 40, 36, 1e-4 }, // the large contiguous path
                  { GGML_TYPE_F32, 7, 5, 3, 1e-5 },
                  { GGML_TYPE_F16, 40, 6, 5, 2e-2 },
                  { GGML_TYPE_Q8_0, 64, 6, 5, 5e-2 } };
    for (const auto& cs : cases)
    {
        auto* a32 = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, cs.k, cs.m);
        auto* b = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, cs.k, cs.n, 2);
        fillRandom (a32, 21);
        fillRandom (b, 22);
        // a32 is kept for the reference while a may become the converted copy, so the error
        // measured includes the conversion.
        auto* a = a32;
        if (cs.type != GGML_TYPE_F32)
            a = run (ggml_cpy (c.ctx, a32, ggml_new_tensor_2d (c.ctx, cs.type, cs.k, cs.m)));
        // The first matrix has one plane and the second two: the same matrix is applied to both.
        // Element (i, j, p) is row i of a times row j of plane p of b.
        auto* y = run (ggml_mul_mat (c.ctx, a, b), 3);
        ASSERT_EQ (y->ne[0], cs.m);
        ASSERT_EQ (y->ne[1], cs.n);
        for (int p = 0; p < 2; ++p)
            for (int j = 0; j < cs.n; ++j)
                for (int i = 0; i < cs.m; ++i)
                {
                    double ref = 0.0;
                    for (int k = 0; k < cs.k; ++k)
                        ref += (double)at (a32, k, i) * at (b, k, j, p);
                    ASSERT_NEAR (at (y, i, j, p), ref, cs.tolerance) << ggml_type_name (cs.type);
                }
    }
    // This type is not accepted as the first matrix, and the assertion it runs into has the bare
    // text "false".
    auto* q81 = ggml_new_tensor_2d (c.ctx, GGML_TYPE_Q8_1, 32, 2);
    auto* v = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 32, 2);
    EXPECT_EQ (errorOf ([&] { run (ggml_mul_mat (c.ctx, q81, v)); }), "false");
}

TEST (GgmlPeriphery, OuterProduct)
{
    Context c;
    auto* a = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 5, 3);
    auto* b = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 4, 3);
    fillRandom (a, 1);
    fillRandom (b, 2);
    // The sum runs over the second dimension, which both have in common, where the matrix product
    // above sums over the first.
    auto* y = run (ggml_out_prod (c.ctx, a, b));
    for (int i1 = 0; i1 < 4; ++i1)
        for (int i0 = 0; i0 < 5; ++i0)
        {
            double ref = 0.0;
            for (int k = 0; k < 3; ++k)
                ref += (double)at (a, i0, k) * at (b, i1, k);
            EXPECT_NEAR (at (y, i0, i1), ref, 1e-6);
        }
}

} // namespace

namespace
{

TEST (GgmlPeriphery, MasksSoftMaxAndClamp)
{
    Context c;
    auto* m = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 4, 4);
    ggml_set_f32 (m, 1.0f);
    // With an offset of 0, what lies to the right of the diagonal is masked. With an offset of 2,
    // a column must exceed the row by more than 2, which in a 4 by 4 matrix leaves column 3 of row
    // 0 alone. Both read m, so neither may change it.
    auto* inf = run (ggml_diag_mask_inf (c.ctx, m, 0));
    auto* zero2 = run (ggml_diag_mask_zero (c.ctx, m, 2));
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (at (inf, i, j), i > j ? -INFINITY : 1.0f);
            EXPECT_EQ (at (zero2, i, j), (j == 0 && i == 3) ? 0.0f : 1.0f);
        }
    // Row j keeps j + 1 equal values, so each becomes 1 / (j + 1) and equals the first of the row.
    // Masked entries must come out as exactly 0.
    auto* sm = run (ggml_soft_max (c.ctx, inf));
    for (int j = 0; j < 4; ++j)
    {
        double sum = 0.0;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (at (sm, i, j), i > j ? 0.0f : at (sm, 0, j));
            sum += at (sm, i, j);
        }
        EXPECT_NEAR (sum, 1.0, 1e-3);
    }
    // The last value records how a NaN is treated: it comes out as the upper limit rather than as
    // a NaN.
    auto* cl = run (ggml_clamp (c.ctx, row (c.ctx, { -2, 0.5f, 7, NAN }), 0.0f, 1.0f));
    EXPECT_EQ (at (cl, 0), 0.0f);
    EXPECT_EQ (at (cl, 1), 0.5f);
    EXPECT_EQ (at (cl, 2), 1.0f);
    EXPECT_EQ (at (cl, 3), 1.0f);
}

TEST (GgmlPeriphery, CrossEntropyOfTwoEqualLogits)
{
    Context c;
    // Equal logits give each class a probability of one half, and -ln (0.5) = 0.6931. Three
    // threads share a single row, so some tasks have no row to work on.
    auto* loss = run (ggml_cross_entropy_loss (c.ctx, row (c.ctx, { 0, 0 }), row (c.ctx, { 1, 0 })), 3);
    EXPECT_NEAR (at (loss, 0), 0.6931, 1e-4);
}

} // namespace

namespace
{

TEST (GgmlKernels, SetWritesAWindowAndRefusesOneOutsideTheStorage)
{
    Context c;
    auto* a = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 5, 3);
    auto* b = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 2, 2);
    fillRandom (a, 1);
    fillRandom (b, 2);
    // Eight bytes are two floats, so the 2 by 2 tensor covers columns 2 and 3 of rows 0 and 1. The
    // rest is copied from a, which itself stays as it was.
    auto* y = run (ggml_set_impl (c.ctx, a, b, a->nb[1], a->nb[2], a->nb[3], 8, false));
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (at (y, i, r), (r < 2 && (i == 2 || i == 3)) ? at (b, i - 2, r) : at (a, i, r));
    // From byte 80 the last element of b would fall outside the storage. The check covers the far
    // end of the window and not merely its start.
    EXPECT_EQ (errorOf ([&] { run (ggml_set_impl (c.ctx, a, b, a->nb[1], a->nb[2], a->nb[3], 80, false)); }),
               "offset + im0*nb0 + im1*nb1 + im2*nb2 + im3*nb3 <= ggml_nbytes(dst)");
}

TEST (GgmlKernels, ConcatenatesAlongTheThirdDimension)
{
    Context c;
    auto* a = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 4, 3, 2);
    auto* b = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 4, 3, 5);
    fillRandom (a, 1);
    fillRandom (b, 2);
    // The first two dimensions must agree and the third adds up, 2 + 5 = 7: planes 0 and 1 come
    // from a, and plane p from 2 on is plane p - 2 of b.
    auto* y = run (ggml_concat (c.ctx, a, b));
    ASSERT_EQ (y->ne[2], 7);
    for (int p = 0; p < 7; ++p)
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ (at (y, i, r, p), p < 2 ? at (a, i, r, p) : at (b, i, r, p - 2));
}

void twice (const int n, float* dst, const float* src)
{
    for (int i = 0; i < n; ++i)
        dst[i] = 2.0f * src[i];
}

// Task ith writes elements ith, ith + nth and so on, so no two tasks touch the same one. The value
// written is the base plus the task number, which shows afterwards who wrote it.
void fillTask (ggml_tensor* dst, const ggml_tensor*, int ith, int nth, void* userdata)
{
    for (int64_t i = ith; i < dst->ne[0]; i += nth)
        static_cast<float*> (dst->data)[i] = *static_cast<float*> (userdata) + (float)ith;
}

TEST (GgmlKernels, CallerFunctionsAndTheirTaskCounts)
{
    Context c;
    auto* x = row (c.ctx, { 1, -3, 4 });
    auto* y = run (ggml_map_unary_f32 (c.ctx, x, twice));
    EXPECT_EQ (at (y, 1), -6.0f);
    // The ops keep a pointer to this variable and read it while computing, so it must outlive the
    // compute call.
    float base = 10.0f;
    auto* all =
        ggml_map_custom1 (c.ctx, ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 8), fillTask, GGML_N_TASKS_MAX, &base);
    auto* two = ggml_map_custom1 (c.ctx, ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 8), fillTask, 2, &base);
    auto g = newGraph();
    ggml_build_forward_expand (g.get(), all);
    ggml_build_forward_expand (g.get(), two);
    ggml_cplan plan = ggml_graph_plan (g.get(), 4);
    // Nodes stand in the order they were expanded. The first op takes as many tasks as the plan
    // has threads; the second stays at the 2 it asked for.
    EXPECT_EQ (plan.n_tasks[0], 4);
    EXPECT_EQ (plan.n_tasks[1], 2);
    ggml_graph_compute (g.get(), &plan);
    // Element 3 falls to task 3 of 4, giving 10 + 3, and in the other tensor to task 3 % 2 = 1 of
    // 2, giving 10 + 1.
    EXPECT_EQ (at (all, 3), 13.0f);
    EXPECT_EQ (at (two, 3), 11.0f);
}

} // namespace

namespace
{

TEST (GgmlPeriphery, PoolingUpscaleAndGroupNorm)
{
    Context c;
    auto* avg = run (ggml_pool_1d (c.ctx, row (c.ctx, { 1, 2, 3, 4 }), GGML_OP_POOL_AVG, 2, 2, 0));
    EXPECT_EQ (at (avg, 0), 1.5f);
    EXPECT_EQ (at (avg, 1), 3.5f);
    // The running maximum starts at the lowest finite float, so a window of negative infinities
    // gives that value and not an infinity.
    auto* mx = run (ggml_pool_1d (c.ctx, row (c.ctx, { -INFINITY, -INFINITY }), GGML_OP_POOL_MAX, 2, 2, 0));
    EXPECT_EQ (at (mx, 0), -3.4028235e38f);
    EXPECT_EQ (errorOf (
                   [&] {
                       run (ggml_pool_1d (c.ctx, row (c.ctx, { 1, 2 }), GGML_OP_POOL_AVG, 2, 2, 1));
                   }),
               "p0 == 0");
    auto* img = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 6, 4, 2);
    fillRandom (img, 3);
    // Windows of 3 by 2 moved by 3 by 2 tile the 6 by 4 image without overlap, which leaves 2 by 2
    // for each plane.
    auto* p2 = run (ggml_pool_2d (c.ctx, img, GGML_OP_POOL_MAX, 3, 2, 3, 2, 0, 0));
    ASSERT_EQ (p2->ne[0], 2);
    ASSERT_EQ (p2->ne[1], 2);
    for (int z = 0; z < 2; ++z)
        for (int oy = 0; oy < 2; ++oy)
            for (int ox = 0; ox < 2; ++ox)
            {
                float m = -INFINITY;
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 3; ++x)
                        m = std::max (m, at (img, ox * 3 + x, oy * 2 + y, z));
                EXPECT_EQ (at (p2, ox, oy, z), m);
            }
    // Each sample is repeated in a 2 by 2 block, so halving the output position with integer
    // division finds its source.
    auto* up = run (ggml_upscale (c.ctx, img, 2));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ (at (up, x, y, 1), at (img, x / 2, y / 2, 1));
    // A single group normalises all 6 * 4 * 2 = 48 values together, so only their common mean has
    // to vanish, not the mean of each plane.
    auto* gn = run (ggml_group_norm (c.ctx, img, 1));
    double mean = 0.0;
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                mean += at (gn, x, y, z);
    EXPECT_NEAR (mean / 48.0, 0.0, 1e-6);
}

} // namespace

namespace
{

TEST (GgmlPeriphery, OnePieceConvolutionWithStridePaddingAndDilation)
{
    Context c;
    // This convolution orders its filter as taps, inputs, outputs, the reverse of the small-kernel
    // one.
    auto* k32 = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 3, 2, 4);
    auto* x = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 11, 2);
    fillRandom (k32, 1);
    fillRandom (x, 2);
    auto* k16 = run (ggml_cpy (c.ctx, k32, ggml_new_tensor_3d (c.ctx, GGML_TYPE_F16, 3, 2, 4)));
    for (auto* k : { k32, k16 })
    {
        auto* y = run (ggml_conv_1d (c.ctx, k, x, 2, 1, 2));
        ASSERT_EQ (y->ne[0], 5); // (11 + 2 - 4 - 1) / 2 + 1
        for (int oc = 0; oc < 4; ++oc)
            for (int o = 0; o < 5; ++o)
            {
                double ref = 0.0;
                for (int ch = 0; ch < 2; ++ch)
                    for (int t = 0; t < 3; ++t)
                    {
                        // Stride 2 moves the window, dilation 2 spreads the taps and padding 1
                        // shifts the start back. The first output begins at -1 and the last one
                        // ends at 8 + 4 - 1 = 11; both lie outside samples 0 to 10 and count as
                        // zero.
                        const int i = o * 2 + t * 2 - 1;
                        if (i >= 0 && i < 11)
                            ref += (double)at (k, t, ch, oc) * at (x, i, ch);
                    }
                EXPECT_NEAR (at (y, o, oc), ref, k == k16 ? 1e-2 : 1e-5);
            }
    }
    // The builder accepts a filter with a fourth dimension and planning refuses it, so the graph
    // is made outside the lambda and just the plan is expected to fail.
    auto* bad = ggml_conv_1d (c.ctx, ggml_new_tensor_4d (c.ctx, GGML_TYPE_F32, 3, 2, 4, 2), x, 1, 0, 1);
    auto g = newGraph();
    ggml_build_forward_expand (g.get(), bad);
    EXPECT_EQ (errorOf ([&] { ggml_graph_plan (g.get(), 2); }), "node->src[0]->ne[3] == 1");
}

} // namespace

#include "neural_tracer/training/ggml/ggml-vdsp.h"

namespace
{

TEST (GgmlVectorLayer, TanhAndTheSubtrahendFirstOrder)
{
    std::vector<float> x, y;
    // Steps of 1 / 1024 are exact in binary, so the sum never drifts and the loop includes 12
    // itself.
    for (float v = -12.0f; v <= 12.0f; v += 1.0f / 1024.0f)
        x.push_back (v);
    x.push_back (1e-30f);
    // the clamp of the argument keeps a NaN and takes infinities to the ends
    const float ends[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN() };
    x.insert (x.end(), std::begin (ends), std::end (ends));
    x.push_back (-0.0f);
    y.resize (x.size());
    const int n = (int)x.size();
    ggml_vdsp::vvtanhf (y.data(), x.data(), &n);
    double worst = 0.0;
    float largest = 0.0f;
    // The last four entries, the two infinities, the NaN and the negative zero, are left out here
    // and checked by position from the end below. Their order in x must match those checks.
    for (size_t i = 0; i + 4 < x.size(); ++i)
    {
        worst = std::max (worst, std::fabs ((double)y[i] - std::tanh ((double)x[i])));
        largest = std::max (largest, std::fabs (y[i]));
    }
    EXPECT_LT (worst, 4e-7);
    // The largest magnitude is exactly 1: an approximation may reach the limit of tanh but not
    // overshoot it.
    EXPECT_EQ (largest, 1.0f);
    EXPECT_EQ (y[y.size() - 4], 1.0f);
    EXPECT_EQ (y[y.size() - 3], -1.0f);
    EXPECT_TRUE (std::isnan (y[y.size() - 2]));
    // A plain comparison treats both zeros as equal, so the sign bit is tested to see that a
    // negative zero keeps its sign.
    EXPECT_EQ (std::signbit (y[y.size() - 1]), true);
    const float a[] = { 5, 8 }, b[] = { 2, 4 };
    float c[2];
    // The second operand comes first in the argument list: this gives a - b = 5 - 2, and the
    // division below gives a / b = 8 / 4.
    ggml_vdsp::vsub (b, 1, a, 1, c, 1, 2);
    EXPECT_EQ (c[0], 3.0f);
    ggml_vdsp::vdiv (b, 1, a, 1, c, 1, 2);
    EXPECT_EQ (c[1], 2.0f);
}

} // namespace
