#pragma once

#include "../training/GgmlTestGraph.h"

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
    int64_t e[4] = { 1, 1, 1, 1 };
    int n = 0;
    for (int64_t x : ne)
        e[n++] = x;
    ggml_tensor* t = ggml_new_tensor (ctx, type, n, e);
    fillRandom (t, seed);
    return t;
}

} // namespace GgmlTest
