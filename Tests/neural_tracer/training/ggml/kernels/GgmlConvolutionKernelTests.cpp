/*
 * Checks ggml's 1D, 2D and transposed convolutions against naive loops summed in double, and the
 * staged nodes against the one-piece ones. Each case builds seeded kernels and inputs, runs the
 * nodes through runOnOneAndEight, and then compares values within a small tolerance, or exactly
 * where two routes should do the same arithmetic. Other tests cover unsupported kernel types, the
 * half-precision dot product and inputs whose rows are not packed.
 */
#include "PeripheryTestSupport.h"
#include "neural_tracer/training/ggml/ggml-periphery.h"

#include <cmath>

using namespace GgmlTest;

namespace
{

// Kernels are half precision and the inputs are rounded to halves, so the references round
// the inputs the same way and sum in double.
double inputHalf (const ggml_tensor* t, int64_t i0, int64_t i1 = 0, int64_t i2 = 0, int64_t i3 = 0)
{
    return toHalfAndBack (ggml_get_f32_nd (t, (int)i0, (int)i1, (int)i2, (int)i3));
}

// Computes one output directly from the definition: position o, output channel oc, batch n. Kernel
// dimensions are tap, input channel, output channel.
double conv1dReference (const ggml_tensor* k, const ggml_tensor* x, int s0, int p0, int d0, int64_t o, int64_t oc,
                        int64_t n)
{
    double acc = 0.0;
    for (int64_t c = 0; c < k->ne[1]; ++c)
        for (int64_t t = 0; t < k->ne[0]; ++t)
        {
            // Positions outside the input count as zero padding and are skipped. With s0 2, p0 1
            // and d0 2, output 0 has taps at -1, 1 and 3, so just the last two contribute.
            const int64_t i = o * s0 + t * d0 - p0;
            if (i >= 0 && i < x->ne[0])
                acc += val (k, t, c, oc) * inputHalf (x, i, c, n);
        }
    return acc;
}

// The test tables fill this by position, so the order of the fields matters. K, IC and OC shape
// the kernel; IL, IC and N shape the input.
struct Conv1dCase
{
    int64_t K, IC, OC, IL, N;
    int s0, p0, d0;
};

TEST (GgmlConvolutions, OneDimensionalStagesMatchANaiveLoop)
{
    const Conv1dCase cases[] = {
        { 3, 3, 5, 11, 2, 1, 0, 1 },  { 3, 3, 5, 11, 2, 2, 1, 2 }, { 1, 4, 3, 9, 1, 1, 0, 1 },
        { 5, 2, 17, 13, 3, 3, 2, 1 }, // more output channels than positions: rows split among tasks
        { 8, 2, 3, 20, 1, 1, 3, 1 },  // kernel rows fill whole 16-byte units
    };
    for (const auto& cs : cases)
    {
        SCOPED_TRACE (testing::Message() << "K " << cs.K << " IC " << cs.IC << " s0 " << cs.s0 << " p0 " << cs.p0
                                         << " d0 " << cs.d0);
        Context c;
        auto* k = filled (c.ctx, GGML_TYPE_F16, { cs.K, cs.IC, cs.OC }, 1);
        auto* x = filled (c.ctx, GGML_TYPE_F32, { cs.IL, cs.IC, cs.N }, 2);
        auto* unrolled = ggml_conv_1d_stage_0 (c.ctx, k, x, cs.s0, cs.p0, cs.d0);
        auto* y = ggml_conv_1d_stage_1 (c.ctx, k, unrolled);
        // The dilated kernel spans d0 * (K - 1) + 1 inputs. For the second case that is 5 of 11 +
        // 2 padded positions, so (11 + 2 - 4 - 1) / 2 + 1 = 5 outputs.
        const int64_t OL = (cs.IL + 2 * cs.p0 - cs.d0 * (cs.K - 1) - 1) / cs.s0 + 1;
        ASSERT_EQ (y->ne[0], OL);
        ASSERT_EQ (y->ne[1], cs.OC);
        // Computing y also computes unrolled, which it depends on; the padding checks below have
        // to come after this run.
        runOnOneAndEight (y);
        EXPECT_TRUE (paddingIsZero (unrolled));
        EXPECT_TRUE (paddingIsZero (y));
        for (int64_t n = 0; n < cs.N; ++n)
            for (int64_t oc = 0; oc < cs.OC; ++oc)
                for (int64_t o = 0; o < OL; ++o)
                    ASSERT_NEAR (val (y, o, oc, n), conv1dReference (k, x, cs.s0, cs.p0, cs.d0, o, oc, n), 1e-4)
                        << "o " << o << " oc " << oc << " n " << n;
        if (cs.N == 1)
        {
            // the one-piece node rounds the input to half once as well
            auto* whole = ggml_conv_1d (c.ctx, k, x, cs.s0, cs.p0, cs.d0);
            runOnOneAndEight (whole);
            for (int64_t oc = 0; oc < cs.OC; ++oc)
                for (int64_t o = 0; o < OL; ++o)
                    ASSERT_NEAR (val (whole, o, oc), val (y, o, oc), 1e-5);
        }
    }
}

// Each input position l spreads the kernel over outputs l * s0 to l * s0 + K - 1, and overlapping
// contributions add up. The kernel is laid out as tap, output channel, input channel, the last two
// swapped against the ordinary convolution.
TEST (GgmlConvolutions, TransposedOneDimensionalAddsEveryTapFromAClearedResult)
{
    for (ggml_type type : { GGML_TYPE_F32, GGML_TYPE_F16 })
        for (int s0 : { 1, 2, 3 })
        {
            SCOPED_TRACE (testing::Message() << ggml_type_name (type) << " s0 " << s0);
            Context c;
            const int64_t K = 3, Cout = 5, Cin = 3, L = 7;
            auto* k = filled (c.ctx, type, { K, Cout, Cin }, 3);
            auto* x = filled (c.ctx, GGML_TYPE_F32, { L, Cin }, 4);
            auto* y = ggml_conv_transpose_1d (c.ctx, k, x, s0);
            ASSERT_EQ (y->ne[0], (L - 1) * s0 + K);
            // The result is kept so that a second run over the same memory can be compared
            // exactly; a kernel that accumulated without clearing first would give larger or
            // shifted values.
            const std::vector<float> first = runOnOneAndEight (y);
            EXPECT_EQ (runOnOneAndEight (y), first) << "a second run must not add onto the first";
            EXPECT_TRUE (paddingIsZero (y));
            for (int64_t o = 0; o < Cout; ++o)
                for (int64_t p = 0; p < y->ne[0]; ++p)
                {
                    // Searches every input and tap pair for those landing on p. With stride 2,
                    // output 4 receives input 1 through tap 2 and input 2 through tap 0; with
                    // stride 3 the three taps never overlap. The input is rounded to halves just
                    // for the F16 kernel, while the F32 one uses it as it is.
                    double ref = 0.0;
                    for (int64_t l = 0; l < L; ++l)
                        for (int64_t t = 0; t < K; ++t)
                            if (l * s0 + t == p)
                                for (int64_t ci = 0; ci < Cin; ++ci)
                                    ref += val (k, t, o, ci)
                                           * (type == GGML_TYPE_F16 ? inputHalf (x, l, ci) : val (x, l, ci));
                    ASSERT_NEAR (val (y, p, o), ref, 1e-5) << "p " << p << " o " << o;
                }
        }
}

// Filled by position as well: the strides, paddings and dilations come in pairs, horizontal first,
// so swapping two values changes the axis they apply to.
struct Conv2dCase
{
    int64_t KW, KH, IC, OC, IW, IH, N;
    int s0, s1, p0, p1, d0, d1;
};

double conv2dReference (const ggml_tensor* k, const ggml_tensor* x, const Conv2dCase& cs, int64_t ox, int64_t oy,
                        int64_t oc, int64_t n)
{
    double acc = 0.0;
    for (int64_t c = 0; c < cs.IC; ++c)
        for (int64_t kh = 0; kh < cs.KH; ++kh)
            for (int64_t kw = 0; kw < cs.KW; ++kw)
            {
                // Each axis has its own stride, dilation and padding, and a tap counts only if
                // both coordinates fall inside the image. In the second case, output (0, 0) with
                // tap (0, 1) reads ix = -1 and iy = 0, so it is skipped for its column alone.
                const int64_t ix = ox * cs.s0 + kw * cs.d0 - cs.p0, iy = oy * cs.s1 + kh * cs.d1 - cs.p1;
                if (ix >= 0 && ix < cs.IW && iy >= 0 && iy < cs.IH)
                    acc += val (k, kw, kh, c, oc) * inputHalf (x, ix, iy, c, n);
            }
    return acc;
}

// The cases use different values on the two axes, so a kernel that mixed up width and height, or
// their strides, would miss the reference.
TEST (GgmlConvolutions, TwoDimensionalInOneNodeAndInTwoStagesMatchANaiveLoop)
{
    const Conv2dCase cases[] = {
        { 3, 2, 3, 5, 7, 6, 2, 1, 1, 0, 0, 1, 1 },
        { 3, 3, 2, 4, 9, 7, 2, 2, 1, 1, 2, 1, 2 },
        { 1, 1, 5, 3, 5, 3, 1, 1, 1, 0, 0, 1, 1 },  // channel mix per position
        { 2, 3, 3, 40, 4, 5, 1, 1, 2, 1, 0, 2, 1 }, // more output channels than positions
    };
    for (const auto& cs : cases)
    {
        SCOPED_TRACE (testing::Message() << "KW " << cs.KW << " KH " << cs.KH << " OC " << cs.OC << " s " << cs.s0
                                         << "," << cs.s1);
        Context c;
        auto* k = filled (c.ctx, GGML_TYPE_F16, { cs.KW, cs.KH, cs.IC, cs.OC }, 5);
        auto* x = filled (c.ctx, GGML_TYPE_F32, { cs.IW, cs.IH, cs.IC, cs.N }, 6);
        auto* whole = ggml_conv_2d (c.ctx, k, x, cs.s0, cs.s1, cs.p0, cs.p1, cs.d0, cs.d1);
        auto* unrolled = ggml_conv_2d_stage_0 (c.ctx, k, x, cs.s0, cs.s1, cs.p0, cs.p1, cs.d0, cs.d1);
        auto* staged = ggml_conv_2d_stage_1 (c.ctx, k, unrolled);
        ASSERT_TRUE (ggml_are_same_shape (whole, staged));
        const std::vector<float> a = runOnOneAndEight (whole);
        // The one-node and two-stage routes must agree exactly, on top of matching the reference
        // within the tolerance below.
        EXPECT_EQ (runOnOneAndEight (staged), a);
        EXPECT_TRUE (paddingIsZero (whole));
        EXPECT_TRUE (paddingIsZero (unrolled));
        for (int64_t n = 0; n < cs.N; ++n)
            for (int64_t oc = 0; oc < cs.OC; ++oc)
                for (int64_t oy = 0; oy < whole->ne[1]; ++oy)
                    for (int64_t ox = 0; ox < whole->ne[0]; ++ox)
                        ASSERT_NEAR (val (whole, ox, oy, oc, n), conv2dReference (k, x, cs, ox, oy, oc, n), 1e-4)
                            << ox << "," << oy << "," << oc << "," << n;
    }
}

// Covers the unpadded transposed form with one stride for both axes. Input sizes 5 by 3 with
// stride 2 and a 3 by 2 kernel give 11 by 6 outputs.
TEST (GgmlConvolutions, TransposedTwoDimensionalMatchesANaiveLoop)
{
    for (int s : { 1, 2 })
    {
        SCOPED_TRACE (s);
        Context c;
        const int64_t KW = 3, KH = 2, Cout = 3, Cin = 5, W = 5, H = 3;
        auto* k = filled (c.ctx, GGML_TYPE_F16, { KW, KH, Cout, Cin }, 7);
        auto* x = filled (c.ctx, GGML_TYPE_F32, { W, H, Cin }, 8);
        auto* y = ggml_conv_transpose_2d_p0 (c.ctx, k, x, s);
        ASSERT_EQ (y->ne[0], (W - 1) * s + KW);
        ASSERT_EQ (y->ne[1], (H - 1) * s + KH);
        const std::vector<float> first = runOnOneAndEight (y);
        EXPECT_EQ (runOnOneAndEight (y), first);
        EXPECT_TRUE (paddingIsZero (y));
        for (int64_t o = 0; o < Cout; ++o)
            for (int64_t py = 0; py < y->ne[1]; ++py)
                for (int64_t px = 0; px < y->ne[0]; ++px)
                {
                    double ref = 0.0;
                    for (int64_t iy = 0; iy < H; ++iy)
                        for (int64_t ix = 0; ix < W; ++ix)
                        {
                            // Solves for the tap that carries input (ix, iy) to this output. With
                            // stride 2 and px 4, ix 0 gives tap 4, outside the kernel, while ix 1
                            // gives tap 2 and ix 2 gives tap 0.
                            const int64_t kw = px - ix * s, kh = py - iy * s;
                            if (kw < 0 || kw >= KW || kh < 0 || kh >= KH)
                                continue;
                            for (int64_t ci = 0; ci < Cin; ++ci)
                                ref += val (k, kw, kh, o, ci) * inputHalf (x, ix, iy, ci);
                        }
                    ASSERT_NEAR (val (y, px, py, o), ref, 1e-4) << px << "," << py << "," << o;
                }
    }
}

// The shapes suit each operation, so the F32 kernel type is the reason for the failure. The
// expected strings are the text of the failed assertion's condition, and rewording an assertion
// breaks this test.
TEST (GgmlConvolutions, KernelTypesWithoutAVariantAreErrors)
{
    Context c;
    auto* k32 = filled (c.ctx, GGML_TYPE_F32, { 3, 3, 2, 4 }, 1);
    // The transposed form wants the input channels last, hence 4, 2 here where k32 has 2, 4; both
    // match the 2 channels of x.
    auto* kt32 = filled (c.ctx, GGML_TYPE_F32, { 3, 3, 4, 2 }, 1);
    auto* x = filled (c.ctx, GGML_TYPE_F32, { 6, 6, 2 }, 2);
    auto* k1 = filled (c.ctx, GGML_TYPE_F32, { 3, 2, 4 }, 3);
    auto* x1 = filled (c.ctx, GGML_TYPE_F32, { 9, 2 }, 4);
    auto runIt = [] (ggml_tensor* t) { runOnOneAndEight (t); };
    EXPECT_EQ (errorOf ([&] { runIt (ggml_conv_2d (c.ctx, k32, x, 1, 1, 0, 0, 1, 1)); }), "false");
    EXPECT_EQ (errorOf ([&] { runIt (ggml_conv_transpose_2d_p0 (c.ctx, kt32, x, 1)); }), "src0->type == GGML_TYPE_F16");
    EXPECT_EQ (
        errorOf ([&] { runIt (ggml_conv_1d_stage_1 (c.ctx, k1, ggml_conv_1d_stage_0 (c.ctx, k1, x1, 1, 0, 1))); }),
        "false");
}

} // namespace

namespace
{

TEST (GgmlConvolutions, TheKernelsHalfDotProductIsTheEnginesBitForBit)
{
    Context c;
    auto* x = filled (c.ctx, GGML_TYPE_F16, { 300 }, 41);
    auto* y = filled (c.ctx, GGML_TYPE_F16, { 300 }, 42);
    const auto* a = static_cast<const ggml_fp16_t*> (x->data);
    const auto* b = static_cast<const ggml_fp16_t*> (y->data);
    // Lengths on both sides of 32, and others that are not multiples of it, exercise whole vector
    // steps as well as leftovers. Length 0 requires both to yield the same zero without reading an
    // element.
    for (int n : { 0, 1, 7, 31, 32, 33, 64, 100, 288, 300 })
    {
        float engine;
        ggml_vec_dot_f16 (n, &engine, a, b);
        const float mine = ggml_periphery::dot_f16 (n, a, b);
        // Comparing bytes is stricter than comparing floats: 0 and -0 would count as different.
        EXPECT_EQ (std::memcmp (&engine, &mine, sizeof (float)), 0) << n;
    }
}

} // namespace

namespace
{

TEST (GgmlConvolutions, InputsAreReadThroughTheirStrides)
{
    // the first 7 columns of a 12-column image: rows 48 bytes apart instead of 32
    Context c;
    auto* k = filled (c.ctx, GGML_TYPE_F16, { 3, 3, 2, 3 }, 51);
    auto* wide = filled (c.ctx, GGML_TYPE_F32, { 12, 5, 2, 2 }, 52);
    // The view keeps the strides of the wide image, so a kernel that assumed packed rows would
    // take columns 7 to 11 for the start of the next row.
    auto* x = ggml_view_4d (c.ctx, wide, 7, 5, 2, 2, wide->nb[1], wide->nb[2], wide->nb[3], 0);
    auto* dense = ggml_cont (c.ctx, x);
    // Padding 1 with a 3 by 3 kernel also reaches one column past the view. That column exists in
    // the wide image but must be read as zero, as it is for the dense copy.
    auto* fromView = ggml_conv_2d (c.ctx, k, x, 1, 1, 1, 1, 1, 1);
    auto* fromDense = ggml_conv_2d (c.ctx, k, dense, 1, 1, 1, 1, 1, 1);
    auto* stagedView = ggml_conv_2d_stage_1 (c.ctx, k, ggml_conv_2d_stage_0 (c.ctx, k, x, 1, 1, 1, 1, 1, 1));
    const std::vector<float> expected = runOnOneAndEight (fromDense);
    EXPECT_EQ (runOnOneAndEight (fromView), expected);
    EXPECT_EQ (runOnOneAndEight (stagedView), expected);
}

} // namespace
