#include "PeripheryTestSupport.h"

#include <cmath>

using namespace GgmlTest;

namespace
{

struct AttnCase
{
    int64_t D, N, M, heads, kvHeads, batch;
    bool masked;
};

// Soft-max attention in double; `half` rounds the operands as the half variant reads them.
double attentionReference (const ggml_tensor* q, const ggml_tensor* k, const ggml_tensor* v, bool masked, int64_t ic,
                           int64_t iq1, int64_t iq2, int64_t iq3)
{
    const int64_t D = q->ne[0], M = k->ne[1], P = M - q->ne[1], ik2 = iq2 % k->ne[2];
    const int64_t seen = masked ? P + iq1 + 1 : M;
    std::vector<double> s ((size_t)seen);
    double mx = -INFINITY, sum = 0.0, out = 0.0;
    for (int64_t j = 0; j < seen; ++j)
    {
        double d = 0.0;
        for (int64_t i = 0; i < D; ++i)
            d += val (q, i, iq1, iq2, iq3) * val (k, i, j, ik2, iq3);
        s[(size_t)j] = d / std::sqrt ((double)D);
        mx = std::max (mx, s[(size_t)j]);
    }
    for (int64_t j = 0; j < seen; ++j)
        sum += std::exp (s[(size_t)j] - mx);
    for (int64_t j = 0; j < seen; ++j)
        out += std::exp (s[(size_t)j] - mx) / sum * val (v, j, ic, ik2, iq3);
    return out;
}

TEST (GgmlAttention, FusedAttentionMatchesANaiveSoftMax)
{
    const AttnCase cases[] = {
        { 5, 3, 7, 4, 2, 2, false }, { 5, 3, 7, 4, 2, 2, true },  { 8, 4, 4, 2, 1, 1, true },
        { 3, 1, 9, 3, 3, 1, false }, { 33, 2, 5, 1, 1, 3, true }, // a dot product longer than one block of 32
    };
    for (ggml_type type : { GGML_TYPE_F32, GGML_TYPE_F16 })
        for (const auto& cs : cases)
        {
            SCOPED_TRACE (testing::Message() << ggml_type_name (type) << " D " << cs.D << " N " << cs.N << " M " << cs.M
                                             << " masked " << cs.masked);
            Context c;
            auto* q = filled (c.ctx, type, { cs.D, cs.N, cs.heads, cs.batch }, 1);
            auto* k = filled (c.ctx, type, { cs.D, cs.M, cs.kvHeads, cs.batch }, 2);
            auto* v = filled (c.ctx, type, { cs.M, cs.D, cs.kvHeads, cs.batch }, 3);
            auto* y = ggml_flash_attn (c.ctx, q, k, v, cs.masked);
            runOnOneAndEight (y);
            EXPECT_TRUE (paddingIsZero (y));
            const double tolerance = type == GGML_TYPE_F32 ? 2e-6 : 4e-3;
            for (int64_t iq3 = 0; iq3 < cs.batch; ++iq3)
                for (int64_t iq2 = 0; iq2 < cs.heads; ++iq2)
                    for (int64_t iq1 = 0; iq1 < cs.N; ++iq1)
                        for (int64_t ic = 0; ic < cs.D; ++ic)
                            ASSERT_NEAR (val (y, ic, iq1, iq2, iq3),
                                         attentionReference (q, k, v, cs.masked, ic, iq1, iq2, iq3), tolerance)
                                << ic << "," << iq1 << "," << iq2 << "," << iq3;
            if (cs.masked && cs.N == cs.M)
            {
                for (int64_t ic = 0; ic < cs.D; ++ic)
                    EXPECT_NEAR (val (y, ic, 0, 0, 0), val (v, 0, ic, 0, 0), 1e-6) << "query 0 sees key 0 alone";
            }
        }
}

double gelu (double x) { return 0.5 * x * (1.0 + std::tanh (std::sqrt (2.0 / M_PI) * x * (1.0 + 0.044715 * x * x))); }

TEST (GgmlAttention, FusedFeedForwardMatchesANaiveLoop)
{
    Context c;
    const int64_t D = 6, M = 5, rows = 3, planes = 2;
    auto* a = filled (c.ctx, GGML_TYPE_F16, { D, rows, planes }, 4);
    auto* b0 = filled (c.ctx, GGML_TYPE_F16, { D, M }, 5);
    auto* b1 = filled (c.ctx, GGML_TYPE_F32, { M }, 6);
    auto* c0 = filled (c.ctx, GGML_TYPE_F16, { M, D }, 7);
    auto* c1 = filled (c.ctx, GGML_TYPE_F32, { D }, 8);
    auto* y = ggml_flash_ff (c.ctx, a, b0, b1, c0, c1);
    runOnOneAndEight (y);
    EXPECT_TRUE (paddingIsZero (y));
    for (int64_t i2 = 0; i2 < planes; ++i2)
        for (int64_t i1 = 0; i1 < rows; ++i1)
        {
            std::vector<double> h ((size_t)M);
            for (int64_t m = 0; m < M; ++m)
            {
                double s = val (b1, m);
                for (int64_t i = 0; i < D; ++i)
                    s += val (b0, i, m) * val (a, i, i1, i2);
                h[(size_t)m] = toHalfAndBack ((float)gelu (toHalfAndBack ((float)s)));
            }
            for (int64_t ic = 0; ic < D; ++ic)
            {
                double out = val (c1, ic);
                for (int64_t m = 0; m < M; ++m)
                    out += val (c0, m, ic) * h[(size_t)m];
                ASSERT_NEAR (val (y, ic, i1, i2), out, 5e-3) << ic << "," << i1 << "," << i2;
            }
        }
}

TEST (GgmlAttention, GradientsOfTheFusedAttentionMatchFiniteDifferences)
{
    const AttnCase cases[] = {
        { 3, 3, 5, 2, 1, 1, false },
        { 3, 3, 5, 2, 1, 1, true },
        { 5, 2, 2, 4, 2, 2, true },
    };
    for (const auto& cs : cases)
    {
        SCOPED_TRACE (testing::Message() << "D " << cs.D << " heads " << cs.heads << " masked " << cs.masked);
        Context c;
        auto* q = filled (c.ctx, GGML_TYPE_F32, { cs.D, cs.N, cs.heads, cs.batch }, 11);
        auto* k = filled (c.ctx, GGML_TYPE_F32, { cs.D, cs.M, cs.kvHeads, cs.batch }, 12);
        auto* v = filled (c.ctx, GGML_TYPE_F32, { cs.M, cs.D, cs.kvHeads, cs.batch }, 13);
        checkGradientsOnOneAndEight (c.ctx, { q, k, v }, [&] { return ggml_flash_attn (c.ctx, q, k, v, cs.masked); });
    }
}

TEST (GgmlAttention, WindowsSplitWithZeroEdgesAndMergeBack)
{
    Context c;
    const int64_t C = 3, W = 14, H = 13;
    const int w = 8;
    auto* image = filled (c.ctx, GGML_TYPE_F32, { C, W, H }, 21);
    auto* windows = ggml_win_part (c.ctx, image, w);
    ASSERT_EQ (windows->ne[3], 4);
    auto* back = ggml_win_unpart (c.ctx, windows, (int)W, (int)H, w);
    runOnOneAndEight (back);
    EXPECT_TRUE (paddingIsZero (windows));
    for (int64_t py = 0; py < 2; ++py)
        for (int64_t px = 0; px < 2; ++px)
            for (int64_t i2 = 0; i2 < w; ++i2)
                for (int64_t i1 = 0; i1 < w; ++i1)
                    for (int64_t i0 = 0; i0 < C; ++i0)
                    {
                        const int64_t x = px * w + i1, y = py * w + i2;
                        const double expected = x < W && y < H ? val (image, i0, x, y) : 0.0;
                        ASSERT_EQ (val (windows, i0, i1, i2, py * 2 + px), expected);
                    }
    EXPECT_EQ (values (back), values (image));
}

TEST (GgmlAttention, RelativePositionsGatherAndAdd)
{
    Context c;
    const int64_t C = 3, kh = 4;
    auto* table = filled (c.ctx, GGML_TYPE_F16, { C, 2 * kh - 1 }, 31);
    auto* gathered = ggml_get_rel_pos (c.ctx, table, (int)kh, (int)kh);
    runOnOneAndEight (gathered);
    EXPECT_TRUE (paddingIsZero (gathered));
    for (int64_t i2 = 0; i2 < kh; ++i2)
        for (int64_t i1 = 0; i1 < kh; ++i1)
            for (int64_t i0 = 0; i0 < C; ++i0)
                ASSERT_EQ (val (gathered, i0, i1, i2), val (table, i0, kh - 1 - i1 + i2));

    // scores of 9 = 3 x 3 keys per row: rows are padded, so the dense reading goes through strides
    const int64_t ne10 = 3, ne11 = 2, ne12 = 2, ne13 = 3;
    auto* scores = filled (c.ctx, GGML_TYPE_F32, { ne10 * ne10, ne11 * ne12, ne13 }, 32);
    auto* pw = filled (c.ctx, GGML_TYPE_F32, { ne10, ne11, ne12, ne13 }, 33);
    auto* ph = filled (c.ctx, GGML_TYPE_F32, { ne10, ne11, ne12, ne13 }, 34);
    auto* sum = ggml_add_rel_pos (c.ctx, scores, pw, ph);
    const std::vector<float> before = values (scores), after = runOnOneAndEight (sum);
    EXPECT_TRUE (paddingIsZero (sum));
    for (int64_t i13 = 0; i13 < ne13; ++i13)
        for (int64_t i12 = 0; i12 < ne12; ++i12)
            for (int64_t i11 = 0; i11 < ne11; ++i11)
                for (int64_t b = 0; b < ne10; ++b)
                    for (int64_t a = 0; a < ne10; ++a)
                    {
                        const size_t e = (size_t)((((i13 * ne12 + i12) * ne11 + i11) * ne10 + b) * ne10 + a);
                        const double expected =
                            (double)before[e] + val (pw, a, i11, i12, i13) + val (ph, b, i11, i12, i13);
                        ASSERT_NEAR (after[e], expected, 1e-6) << e;
                    }
}

TEST (GgmlAttention, BadFlagsAndShapesAreErrors)
{
    Context c;
    auto* q = filled (c.ctx, GGML_TYPE_F32, { 4, 2 }, 1);
    auto* k = filled (c.ctx, GGML_TYPE_F32, { 4, 3 }, 2);
    auto* v = filled (c.ctx, GGML_TYPE_F32, { 3, 4 }, 3);
    auto* shortV = filled (c.ctx, GGML_TYPE_F32, { 2, 4 }, 4);
    auto* flagged = ggml_flash_attn (c.ctx, q, k, v, true);
    flagged->op_params[0] = 2;
    EXPECT_EQ (errorOf ([&] { runOnOneAndEight (flagged); }), "t == 0 || t == 1");
    EXPECT_EQ (errorOf ([&] { runOnOneAndEight (ggml_flash_attn (c.ctx, q, k, shortV, false)); }), "nev0 == M");
    EXPECT_EQ (errorOf ([&] { runOnOneAndEight (ggml_flash_attn (c.ctx, k, q, v, false)); }), "P >= 0");
}

} // namespace
