/*
 * Shared helpers that fill tensors, run graphs and judge results in the kernel tests. Tensors are
 * flattened in one fixed order, first dimension fastest, so results of separate runs and gradient
 * positions line up by index. Kernels run on one and then eight threads with the outputs compared,
 * and checkGradientsOnOneAndEight goes further by comparing the backward graph with perturbed
 * forward runs. Failures in these runs are reported through gtest, so they belong inside a test.
 */
#pragma once

#include "../training/GgmlTestGraph.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace GgmlTest
{

inline std::vector<float> values (const ggml_tensor* t)
{
    std::vector<float> v;
    for (int i3 = 0; i3 < t->ne[3]; ++i3)
        for (int i2 = 0; i2 < t->ne[2]; ++i2)
            for (int i1 = 0; i1 < t->ne[1]; ++i1)
                for (int i0 = 0; i0 < t->ne[0]; ++i0)
                    v.push_back (ggml_get_f32_nd (t, i0, i1, i2, i3));
    return v;
}

// Runs the graph of `out` on one and on eight threads; both must agree bit for bit.
inline std::vector<float> runOnOneAndEight (ggml_tensor* out)
{
    auto g = newGraph();
    ggml_build_forward_expand (g.get(), out);
    compute (g.get(), 1);
    const std::vector<float> one = values (out);
    compute (g.get(), 8);
    const std::vector<float> eight = values (out);
    // Comparing bytes tells 0 from -0 and accepts equal NaN patterns, neither of which a float
    // comparison would do.
    EXPECT_EQ (std::memcmp (one.data(), eight.data(), one.size() * sizeof (float)), 0) << "1 and 8 threads differ";
    return eight;
}

// The bytes between a row's last element and the next row are zero.
inline bool paddingIsZero (const ggml_tensor* t)
{
    const size_t es = ggml_type_size (t->type);
    for (int i3 = 0; i3 < t->ne[3]; ++i3)
        for (int i2 = 0; i2 < t->ne[2]; ++i2)
            for (int i1 = 0; i1 < t->ne[1]; ++i1)
            {
                const auto* row = static_cast<const uint8_t*> (t->data) + i1 * t->nb[1] + i2 * t->nb[2] + i3 * t->nb[3];
                // A row of 5 floats with a stride of 32 bytes has bytes 20 to 31 checked.
                for (size_t b = es * (size_t)t->ne[0]; b < t->nb[1]; ++b)
                    if (row[b] != 0)
                        return false;
            }
    return true;
}

inline float toHalfAndBack (float x) { return ggml_fp16_to_fp32 (ggml_fp32_to_fp16 (x)); }

// value (i0, i1, i2, i3) of a tensor, as a double
inline double val (const ggml_tensor* t, int64_t i0, int64_t i1 = 0, int64_t i2 = 0, int64_t i3 = 0)
{
    return (double)ggml_get_f32_nd (t, (int)i0, (int)i1, (int)i2, (int)i3);
}

inline ggml_tensor* filled (ggml_context* ctx, ggml_type type, std::initializer_list<int64_t> ne, uint32_t seed)
{
    // Unlisted dimensions are 1, and the list may hold four sizes at most.
    int64_t e[4] = { 1, 1, 1, 1 };
    int n = 0;
    for (int64_t x : ne)
        e[n++] = x;
    ggml_tensor* t = ggml_new_tensor (ctx, type, n, e);
    fillRandom (t, seed);
    return t;
}

// The backward graph's gradients of sum (out * w), for random w, against central
// differences of the forward graph; the backward graph also runs on one and eight threads.
template <class Build>
void checkGradientsOnOneAndEight (ggml_context* ctx, std::vector<ggml_tensor*> params, Build build)
{
    // Parameters have to be marked before build() runs: an operation gets a gradient when one of
    // its operands has one, which the assertion on out->grad confirms.
    for (auto* p : params)
        ggml_set_param (ctx, p);
    ggml_tensor* out = build();
    ASSERT_NE (out->grad, nullptr);
    auto* w = ggml_dup_tensor (ctx, out);
    fillRandom (w, 14);
    const std::vector<float> weights = values (w);
    auto* loss = ggml_sum (ctx, ggml_mul (ctx, out, w));
    auto gf = newGraph();
    ggml_build_forward_expand (gf.get(), loss);
    auto gb = newGraph();
    *gb = *gf;
    ggml_build_backward_expand (ctx, gf.get(), gb.get());
    // Seeds the chain rule with d loss / d loss = 1. p->grad is read after the expansion because
    // that step can replace the tensor it points to.
    ggml_set_f32 (loss->grad, 1.0f);
    compute (gb.get(), 1);
    std::vector<std::vector<float>> one;
    for (auto* p : params)
        one.push_back (values (p->grad));
    compute (gb.get(), 8);
    // Repeats the loss in double from out, since a float sum would lose digits that the small
    // difference up - down needs.
    auto weighted = [&]
    {
        const std::vector<float> o = values (out);
        double s = 0.0;
        for (size_t i = 0; i < o.size(); ++i)
            s += (double)o[i] * weights[i];
        return s;
    };
    for (size_t n = 0; n < params.size(); ++n)
    {
        ggml_tensor* p = params[n];
        const std::vector<float> g = values (p->grad);
        EXPECT_EQ (g, one[n]) << "1 and 8 threads differ";
        size_t i = 0;
        for (int i3 = 0; i3 < p->ne[3]; ++i3)
            for (int i2 = 0; i2 < p->ne[2]; ++i2)
                for (int i1 = 0; i1 < p->ne[1]; ++i1)
                    for (int i0 = 0; i0 < p->ne[0]; ++i0, ++i)
                    {
                        const float x = ggml_get_f32_nd (p, i0, i1, i2, i3);
                        const float h = 1e-2f;
                        ggml_set_f32_nd (p, i0, i1, i2, i3, x + h);
                        compute (gf.get(), 1);
                        const double up = weighted();
                        ggml_set_f32_nd (p, i0, i1, i2, i3, x - h);
                        compute (gf.get(), 1);
                        const double down = weighted();
                        // The operand must be back at x before the next element is moved. i
                        // advances with the loops in the order of values(), so g[i] belongs to
                        // this element.
                        ggml_set_f32_nd (p, i0, i1, i2, i3, x);
                        const double numeric = (up - down) / (2.0 * h);
                        ASSERT_NEAR (g[i], numeric, 2e-3 + 1e-2 * std::fabs (numeric))
                            << "operand " << n << " at " << i0 << "," << i1 << "," << i2 << "," << i3;
                    }
    }
}

} // namespace GgmlTest
