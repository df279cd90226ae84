/*
 * Checks the rotary embedding, its gradient and the linear position bias against plain
 * double-precision arithmetic. The main rotary test runs the kernel on random rows with one
 * position per outer slice, then compares each row with rotatedRow, which takes its settings from
 * the same RopeCase as the kernel call. Gradients are also compared with finite differences, and
 * unusable parameters must fail with the text of the violated condition. ropeCases is shared by
 * index, so reordering it changes what the finite-difference test covers.
 */
#include "PeripheryTestSupport.h"

#include <cmath>

using namespace GgmlTest;

namespace
{

struct RopeCase
{
    ggml_type type;
    int mode;
    int64_t ne0;
    int n_dims, n_ctx;
    float freq_base, freq_scale, xpos_base;
    bool xpos_down;
};

// Entry k holds the position of slice i2 = k, so the list length has to equal the third dimension
// of the rotated tensor.
ggml_tensor* positions (ggml_context* ctx, std::initializer_list<int32_t> ps)
{
    auto* t = ggml_new_tensor_1d (ctx, GGML_TYPE_I32, (int64_t)ps.size());
    int i = 0;
    for (int32_t p : ps)
        static_cast<int32_t*> (t->data)[i++] = p;
    return t;
}

// One row rotated in double, pair by pair, the angle growing by theta_scale per pair.
std::vector<double> rotatedRow (const std::vector<double>& x, int32_t pos, const RopeCase& cs, bool back)
{
    // Starting from a copy lets elements that belong to no pair pass through: with ne0 9 in mode
    // 0, element 8 stays as it was.
    std::vector<double> y = x;
    const int64_t n = cs.n_dims, ne0 = (int64_t)x.size();
    const double ts = std::pow ((double)cs.freq_base, -2.0 / n), sign = back ? -1.0 : 1.0;
    // Reads come from x and writes go to y, so a pair doesn't see the results of an earlier one.
    // For back the sine changes sign while z stays, which gives the transpose of the forward
    // matrix; that is the gradient, and it undoes the rotation when z is 1.
    auto rot = [&] (int64_t a, int64_t b, double th, double z)
    {
        y[(size_t)a] = x[(size_t)a] * std::cos (th) * z - x[(size_t)b] * sign * std::sin (th) * z;
        y[(size_t)b] = x[(size_t)a] * sign * std::sin (th) * z + x[(size_t)b] * std::cos (th) * z;
    };
    if ((cs.mode & 4) && ! back)
    {
        // Positions up to n_ctx - 2 turn the first block, and the excess turns the second. With
        // n_ctx 6, position 7 gives theta 4 and block 3, while position 3 gives 3 and 0.
        double theta = std::min (pos, cs.n_ctx - 2), block = std::max (pos - (cs.n_ctx - 2), 0);
        for (int64_t i0 = 0; ne0 >= 4 && i0 < ne0 / 4; ++i0, theta *= ts, block *= ts)
        {
            // Pairs can overlap, and then the later write stays. For ne0 12 and n_dims 4, step 0
            // writes elements 0 and 2, and step 2 writes 2 and 4, so the loop order is part of the
            // expected result.
            rot (i0, i0 + n / 2, theta, 1.0);
            rot (i0 + n, i0 + 3 * n / 2, block, 1.0);
        }
        return y;
    }
    double theta = (double)pos * cs.freq_scale;
    if (cs.mode & 2)
    {
        // theta is not reset between blocks. With ne0 10 and n_dims 4 the pairs are (0,2), (1,3),
        // (4,6), (5,7), each with ts times the angle before it, and elements 8 and 9 stay
        // unrotated.
        for (int64_t ib = 0; ib < ne0 / n; ++ib)
            for (int64_t ic = 0; ic < n; ic += 2, theta *= ts)
                rot (ib * n + ic / 2, ib * n + ic / 2 + n / 2, theta, 1.0);
        return y;
    }
    for (int64_t i0 = 0; i0 + 1 < ne0; i0 += 2, theta *= ts)
    {
        double z = 1.0;
        // For ne0 8, xpos_base 3 and position 3 the first pair has z = 3.2 / 11.2, about 0.286,
        // and xpos_down turns that into 3.5. Position 0 gives z = 1. Half rows take no pair scale.
        if (cs.type == GGML_TYPE_F32 && cs.xpos_base != 0.0f)
            z = std::pow ((i0 + 0.4 * ne0) / (1.4 * ne0), pos / (double)cs.xpos_base);
        rot (i0, i0 + 1, theta, cs.xpos_down ? 1.0 / z : z);
    }
    return y;
}

const RopeCase ropeCases[] = {
    { GGML_TYPE_F32, 0, 9, 4, 0, 10000.0f, 1.0f, 0.0f, false },    // a last element without a partner
    { GGML_TYPE_F32, 0, 8, 8, 0, 10000.0f, 0.5f, 3.0f, false },    // pair scale
    { GGML_TYPE_F32, 0, 8, 8, 0, 10000.0f, 1.0f, 3.0f, true },     // pair scale, scaled down
    { GGML_TYPE_F32, 2, 10, 4, 0, 500000.0f, 0.25f, 0.0f, false }, // two blocks and a remainder
    { GGML_TYPE_F32, 4, 12, 4, 6, 10000.0f, 1.0f, 0.0f, false },   // positions past n_ctx - 2
    { GGML_TYPE_F16, 0, 8, 6, 0, 10000.0f, 1.0f, 0.0f, false },
    { GGML_TYPE_F16, 2, 16, 8, 0, 500000.0f, 0.5f, 0.0f, false },
    { GGML_TYPE_F16, 4, 8, 4, 6, 10000.0f, 1.0f, 0.0f, false },
};

TEST (GgmlPositions, RotaryEmbeddingAndItsGradientMatchANaiveRotation)
{
    for (const auto& cs : ropeCases)
        for (bool back : { false, true })
        {
            // Mode 4 has no gradient; the last test expects the backward build to refuse it.
            if (back && (cs.mode & 4))
                continue;
            SCOPED_TRACE (testing::Message() << ggml_type_name (cs.type) << " mode " << cs.mode << " ne0 " << cs.ne0
                                             << " n_dims " << cs.n_dims << " back " << back);
            Context c;
            auto* x = filled (c.ctx, cs.type, { cs.ne0, 2, 3 }, 1);
            auto* pos = positions (c.ctx, { 0, 3, 7 });
            auto* y = back ? ggml_rope_back (c.ctx, x, pos, cs.n_dims, cs.mode, cs.n_ctx, cs.freq_base, cs.freq_scale,
                                             cs.xpos_base, cs.xpos_down)
                           : ggml_rope_custom (c.ctx, x, pos, cs.n_dims, cs.mode, cs.n_ctx, cs.freq_base, cs.freq_scale,
                                               cs.xpos_base, cs.xpos_down);
            runOnOneAndEight (y);
            EXPECT_TRUE (paddingIsZero (y));
            const double tolerance = cs.type == GGML_TYPE_F32 ? 2e-5 : 4e-3;
            for (int64_t i2 = 0; i2 < 3; ++i2)
                for (int64_t i1 = 0; i1 < 2; ++i1)
                {
                    std::vector<double> row;
                    for (int64_t i0 = 0; i0 < cs.ne0; ++i0)
                        row.push_back (val (x, i0, i1, i2));
                    const std::vector<double> ref =
                        rotatedRow (row, static_cast<const int32_t*> (pos->data)[i2], cs, back);
                    for (int64_t i0 = 0; i0 < cs.ne0; ++i0)
                        ASSERT_NEAR (val (y, i0, i1, i2), ref[(size_t)i0], tolerance) << i0 << "," << i1 << "," << i2;
                }
        }
}

TEST (GgmlPositions, TheHalfGradientRotatesBackWithTheNodesOwnFrequencies)
{
    // a gradient on base 10000 without the frequency scale would not undo this rotation
    Context c;
    const RopeCase cs { GGML_TYPE_F16, 2, 16, 8, 0, 500000.0f, 0.5f, 0.0f, false };
    auto* x = filled (c.ctx, GGML_TYPE_F16, { cs.ne0, 1, 3 }, 2);
    auto* pos = positions (c.ctx, { 5, 11, 29 });
    auto* y = ggml_rope_custom (c.ctx, x, pos, cs.n_dims, cs.mode, 0, cs.freq_base, cs.freq_scale);
    // No pair scale is in play and 16 elements make two full blocks of 8, so the transposed
    // rotation is the inverse and x has to come back within half precision.
    auto* back = ggml_rope_back (c.ctx, y, pos, cs.n_dims, cs.mode, 0, cs.freq_base, cs.freq_scale, 0.0f, false);
    const std::vector<float> restored = runOnOneAndEight (back);
    const std::vector<float> original = values (x);
    for (size_t i = 0; i < original.size(); ++i)
        EXPECT_NEAR (restored[i], original[i], 4e-3) << i;
}

TEST (GgmlPositions, RotaryGradientsMatchFiniteDifferences)
{
    struct
    {
        // The listed cases are all float, since half rounding, about 0.001 near 1, is large
        // against the 0.01 difference step. The lambda below captures the structured bindings cs
        // and back, which needs C++20.
        const RopeCase& cs;
        bool back;
    } cases[] = { { ropeCases[0], false },
                  { ropeCases[1], false },
                  { ropeCases[3], false },
                  { ropeCases[0], true },
                  { ropeCases[3], true } };
    for (const auto& [cs, back] : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << cs.mode << " xpos " << cs.xpos_base << " back " << back);
        Context c;
        auto* x = filled (c.ctx, GGML_TYPE_F32, { cs.ne0, 2, 3 }, 3);
        auto* pos = positions (c.ctx, { 0, 3, 7 });
        checkGradientsOnOneAndEight (
            c.ctx, { x },
            [&]
            {
                return back ? ggml_rope_back (c.ctx, x, pos, cs.n_dims, cs.mode, cs.n_ctx, cs.freq_base, cs.freq_scale,
                                              cs.xpos_base, cs.xpos_down)
                            : ggml_rope_custom (c.ctx, x, pos, cs.n_dims, cs.mode, cs.n_ctx, cs.freq_base,
                                                cs.freq_scale, cs.xpos_base, cs.xpos_down);
            });
    }
}

TEST (GgmlPositions, LinearBiasSlopesFollowTheHeads)
{
    for (ggml_type type : { GGML_TYPE_F32, GGML_TYPE_F16 })
    {
        SCOPED_TRACE (ggml_type_name (type));
        Context c;
        const int64_t ne0 = 5, ne1 = 3, heads = 12, batch = 2;
        const float bias = 8.0f;
        auto* x = filled (c.ctx, type, { ne0, ne1, heads, batch }, 4);
        auto* y = ggml_alibi (c.ctx, x, 0, (int)heads, bias);
        runOnOneAndEight (y);
        EXPECT_TRUE (paddingIsZero (y));
        // 12 heads: the largest power of two below is 8
        const double m0 = std::exp2 (-bias / 8.0), m1 = std::exp2 (-bias * 0.5 / 8.0);
        for (int64_t b = 0; b < batch; ++b)
            for (int64_t h = 0; h < heads; ++h)
            {
                // With bias 8, m0 is 0.5 and m1 about 0.707. Heads 0 to 7 get 1/2 down to 1/256;
                // heads 8 to 11 take odd powers of m1, about 0.707, 0.354, 0.177 and 0.088.
                const double m = h < 8 ? std::pow (m0, h + 1) : std::pow (m1, 2 * (h - 8) + 1);
                for (int64_t j = 0; j < ne1; ++j)
                    for (int64_t i = 0; i < ne0; ++i)
                    {
                        const double expected = i * m + val (x, i, j, h, b);
                        ASSERT_NEAR (val (y, i, j, h, b), expected, type == GGML_TYPE_F32 ? 2e-6 : 4e-3)
                            << i << "," << j << "," << h << "," << b;
                    }
            }
    }
}

TEST (GgmlPositions, RotationsPastTheRowAreErrors)
{
    Context c;
    auto* x = filled (c.ctx, GGML_TYPE_F32, { 6, 1, 2 }, 5);
    auto* pos = positions (c.ctx, { 1, 2 });
    // Rows have 6 elements, so mode 4 allows an n_dims of at most 3, and 8 is wider than the whole
    // row.
    EXPECT_EQ (errorOf ([&] { runOnOneAndEight (ggml_rope (c.ctx, x, pos, 4, 4, 8)); }), "n_dims <= ne0 / 2");
    EXPECT_EQ (errorOf ([&] { runOnOneAndEight (ggml_rope (c.ctx, x, pos, 3, 0, 0)); }), "n_dims % 2 == 0");
    EXPECT_EQ (errorOf ([&] { runOnOneAndEight (ggml_rope (c.ctx, x, pos, 8, 2, 0)); }), "n_dims <= ne0");
    ggml_set_param (c.ctx, x);
    auto* y = ggml_sum (c.ctx, ggml_rope (c.ctx, x, pos, 2, 4, 8));
    auto gf = newGraph();
    ggml_build_forward_expand (gf.get(), y);
    auto gb = newGraph();
    *gb = *gf;
    EXPECT_EQ (errorOf ([&] { ggml_build_backward_expand (c.ctx, gf.get(), gb.get()); }), "(mode & 4) == 0");
}

} // namespace
