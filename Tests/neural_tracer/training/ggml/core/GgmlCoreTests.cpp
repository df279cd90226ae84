#include "neural_tracer/training/ggml/ggml.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

namespace
{

struct Context
{
    explicit Context (bool no_alloc = false, size_t size = 1 << 20) : ctx (ggml_init (size, no_alloc)) {}
    ~Context() { ggml_free (ctx); }
    ggml_context* ctx;
};

template <class F>
std::string errorOf (F&& f)
{
    try
    {
        f();
    }
    catch (const ggml_error& e)
    {
        return e.what();
    }
    return {};
}

uint32_t bitsOf (float f)
{
    uint32_t u;
    std::memcpy (&u, &f, 4);
    return u;
}

TEST (GgmlTensor, PaddedRowsGiveTheStridesAndSizes)
{
    Context c;
    auto* f32 = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 5, 2);
    EXPECT_EQ (f32->nb[0], 4u);
    EXPECT_EQ (f32->nb[1], 32u);
    EXPECT_EQ (f32->nb[2], 64u);
    EXPECT_EQ (f32->nb[3], 64u);
    EXPECT_EQ (ggml_nbytes (f32), 64u);
    auto* f16 = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F16, 9);
    EXPECT_EQ (f16->nb[1], 32u);
    EXPECT_EQ (ggml_nbytes (f16), 32u);
    EXPECT_EQ (ggml_nbytes (ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 1)), 16u);
    EXPECT_EQ (ggml_nbytes (ggml_new_tensor_1d (c.ctx, GGML_TYPE_I8, 5)), 8u);
    auto* q = ggml_new_tensor_2d (c.ctx, GGML_TYPE_Q8_0, 64, 3);
    EXPECT_EQ (q->nb[0], 34u);
    EXPECT_EQ (q->nb[1], 68u);
    EXPECT_EQ (q->nb[2], 204u);
    EXPECT_EQ (ggml_nbytes (q), 204u);
    EXPECT_TRUE (ggml_is_contiguous (f32));
    auto* packed = ggml_view_2d (c.ctx, f32, 5, 2, 20, 0);
    EXPECT_FALSE (ggml_is_contiguous (packed));
    // long rows take an odd number of 64-byte lines, so the rows of a signal's channels fall in
    // different sets of the cache: 1024 floats would be 64 lines, 4 KB apart
    for (const auto& [length, stride] : { std::pair { 255, 1024u },
                                          { 256, 1088u },
                                          { 1024, 4160u },
                                          { 1040, 4160u },
                                          { 1041, 4288u },
                                          { 12284, 49216u } })
    {
        auto* t = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, length, 3);
        EXPECT_EQ (t->nb[1], stride) << length;
        EXPECT_TRUE (ggml_is_contiguous (t));
    }
}

TEST (GgmlTensor, AReshapeThatWouldMixPaddingWithElementsIsRefused)
{
    Context c;
    auto* padded = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 5, 2);
    EXPECT_NE (errorOf ([&] { ggml_reshape_1d (c.ctx, padded, 10); }), "");
    EXPECT_EQ (errorOf ([&] { ggml_reshape_3d (c.ctx, padded, 5, 1, 2); }), "");
    auto* whole = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 8, 2);
    EXPECT_EQ (errorOf ([&] { ggml_reshape_1d (c.ctx, whole, 16); }), "");
    EXPECT_NE (errorOf ([&] { ggml_reshape_2d (c.ctx, whole, 2, 8); }), ""); // 2 pads to 4
    auto* one = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 6);
    EXPECT_EQ (errorOf ([&] { ggml_reshape_3d (c.ctx, one, 6, 1, 1); }), "");
}

TEST (GgmlTensor, NewTensorsHoldZerosIncludingPadding)
{
    Context c;
    auto* t = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 5, 2);
    const auto* f = static_cast<const float*> (t->data);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (f[i], 0.0f);
    ggml_set_f32 (t, 3.0f);
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (f[r * 8 + i], i < 5 ? 3.0f : 0.0f);
    auto* n = ggml_new_tensor_1d (c.ctx, GGML_TYPE_I32, 3);
    ggml_set_f32 (n, -2.7f);
    EXPECT_EQ (static_cast<int32_t*> (n->data)[0], -2);
}

TEST (GgmlTensor, ViewsNameTheirBaseAndAreMeasuredWithTheirOwnRows)
{
    Context c;
    auto* base = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 6);
    ggml_set_name (base, "w");
    auto* v1 = ggml_view_1d (c.ctx, base, 2, 4);
    auto* v2 = ggml_view_1d (c.ctx, v1, 1, 4);
    EXPECT_EQ (v2->view_src, base);
    EXPECT_EQ (v2->view_offs, 8u);
    EXPECT_EQ (std::string (v1->name), "w (view)");
    auto* t = ggml_transpose (c.ctx, ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 5, 3));
    EXPECT_EQ (t->ne[0], 3);
    EXPECT_EQ (t->nb[0], 32u);
}

// A view's elements lie among its source's, and every byte a setter or a row kernel reaches
// through it (its own last row's padding too) lies in the source's storage.
TEST (GgmlTensor, AViewLiesWhollyInItsSource)
{
    Context c;
    auto* six = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 6);       // 32 bytes
    auto* wide = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 520);    // padded to 528 floats
    auto* rows = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 300, 2); // rows of 304 floats
    auto* pair = ggml_view_1d (c.ctx, six, 2, 12);                  // bytes 12 to 28
    const std::string outside = "view_src == NULL || data_size + view_offs <= ggml_nbytes(view_src)";
    const struct
    {
        const char* what;
        std::function<ggml_tensor*()> make;
        bool fits;
    } cases[] = {
        { "1 at byte 16 of [6]: its padded row ends at 32", [&] { return ggml_view_1d (c.ctx, six, 1, 16); }, true },
        { "1 at byte 20 of [6]: its padded row would end at 36", [&] { return ggml_view_1d (c.ctx, six, 1, 20); },
          false },
        { "1 at byte 24 of [6]: past its elements", [&] { return ggml_view_1d (c.ctx, six, 1, 24); }, false },
        { "all of [6]", [&] { return ggml_view_1d (c.ctx, six, 6, 0); }, true },
        { "a view of a view, at 16 in all", [&] { return ggml_view_1d (c.ctx, pair, 1, 4); }, true },
        { "a view of a view, at 20 in all", [&] { return ggml_view_1d (c.ctx, pair, 1, 8); }, false },
        { "256 floats from 256 of [520]: 272 with padding", [&] { return ggml_view_1d (c.ctx, wide, 256, 1024); },
          true },
        { "the last 256 of [520]: its padding runs 8 floats past",
          [&] { return ggml_view_1d (c.ctx, wide, 256, 1056); }, false },
        { "2 rows of 10 at 290", [&] { return ggml_view_2d (c.ctx, rows, 10, 2, rows->nb[1], 290 * 4); }, true },
        { "2 rows of 10 at 291: past the last element",
          [&] { return ggml_view_2d (c.ctx, rows, 10, 2, rows->nb[1], 291 * 4); }, false },
        { "2 empty rows at the end", [&] { return ggml_view_2d (c.ctx, rows, 0, 2, rows->nb[1], 300 * 4); }, true },
        { "2 packed rows of 2 at byte 4 of [6]", [&] { return ggml_view_2d (c.ctx, six, 2, 2, 8, 4); }, true },
        { "a 3-d view whose last row's padding runs past",
          [&] { return ggml_view_3d (c.ctx, wide, 256, 1, 1, 1056, 1056, 1056); }, false },
        { "a transposed source viewed whole", [&] { return ggml_view_tensor (c.ctx, ggml_transpose (c.ctx, rows)); },
          true },
    };
    for (const auto& k : cases)
        EXPECT_EQ (errorOf ([&] { k.make(); }), k.fits ? "" : outside) << k.what;
}

TEST (GgmlTensor, NamesAndParameters)
{
    Context c;
    auto* t = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 4);
    ggml_format_name (t, "%s", std::string (80, 'x').c_str());
    EXPECT_EQ (std::strlen (t->name), 63u);
    ggml_set_param (c.ctx, t);
    EXPECT_TRUE (t->is_param);
    ASSERT_NE (t->grad, nullptr);
    EXPECT_EQ (errorOf ([&] { ggml_set_param (c.ctx, t); }), "tensor->grad == NULL");
}

TEST (GgmlContext, NoAllocPoolGrowsByHeaderAndRecordOnly)
{
    Context c (true);
    const size_t before = ggml_used_mem (c.ctx);
    auto* t = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 1000, 1000);
    EXPECT_EQ (t->data, nullptr);
    EXPECT_EQ (ggml_used_mem (c.ctx) - before, sizeof (ggml_object) + sizeof (ggml_tensor));
}

TEST (GgmlContext, AFullPoolIsAnErrorNotAnAbort)
{
    Context c (false, 4096);
    EXPECT_EQ (errorOf ([&] { ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 4096); }),
               "not enough space in the context's memory pool");
    // the context stays usable for what still fits
    EXPECT_NE (ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 8), nullptr);
}

TEST (GgmlContext, SixtyFourContextsAtMost)
{
    std::vector<ggml_context*> live;
    ggml_context* c = nullptr;
    while ((c = ggml_init (1024, true)) != nullptr && live.size() < 100)
        live.push_back (c);
    EXPECT_EQ (live.size(), (size_t)GGML_MAX_CONTEXTS);
    for (auto* x : live)
        ggml_free (x);
    c = ggml_init (1024, true);
    EXPECT_NE (c, nullptr);
    ggml_free (c);
}

// ---------------------------------------------------------------------------------------------

TEST (GgmlHalf, EveryHalfConvertsExactlyAndBack)
{
    Context c; // fills the tables
    for (uint32_t h = 0; h < 65536; ++h)
    {
        _Float16 ref;
        const uint16_t bits = (uint16_t)h;
        std::memcpy (&ref, &bits, 2);
        const float f = ggml_fp16_to_fp32 ((ggml_fp16_t)h);
        const float expected = (float)ref;
        if (std::isnan (expected))
        {
            ASSERT_TRUE (std::isnan (f)) << h;
            EXPECT_EQ (ggml_fp32_to_fp16 (f) & 0xFE00u, ((h & 0x8000u) | 0x7E00u)) << h;
            continue;
        }
        ASSERT_EQ (bitsOf (f), bitsOf (expected)) << h;
        ASSERT_EQ (ggml_fp32_to_fp16 (f), h) << h;
    }
}

TEST (GgmlHalf, RoundingMatchesTheHardwareConversion)
{
    Context c;
    const struct
    {
        float in;
        uint16_t out;
    } table[] = { { 1.0f, 0x3C00 },
                  { 65504.0f, 0x7BFF },
                  { 65520.0f, 0x7C00 },
                  { std::ldexp (1.0f, -24), 0x0001 },
                  { std::ldexp (1.0f, -25), 0x0000 },
                  { 3 * std::ldexp (1.0f, -25), 0x0002 },
                  { -0.0f, 0x8000 },
                  { -NAN, 0xFE00 } };
    for (const auto& row : table)
        EXPECT_EQ (ggml_fp32_to_fp16 (row.in), row.out) << row.in;
    std::mt19937 rng (7);
    for (int i = 0; i < 200000; ++i)
    {
        uint32_t u = rng();
        float f;
        std::memcpy (&f, &u, 4);
        if (std::isnan (f))
            continue;
        const _Float16 h = (_Float16)f;
        uint16_t bits;
        std::memcpy (&bits, &h, 2);
        ASSERT_EQ (ggml_fp32_to_fp16 (f), bits) << f;
    }
}

// ---------------------------------------------------------------------------------------------

TEST (GgmlBlocks, Q4_0WithLargestElementEight)
{
    Context c;
    float x[32] = {};
    x[0] = 8.0f;
    x[1] = -7.0f;
    uint8_t block[18];
    quantize_row_q4_0_reference (x, block, 32);
    EXPECT_EQ (block[0] | (block[1] << 8), 0xBC00); // d = -1
    EXPECT_EQ (block[2] & 0x0F, 0);
    EXPECT_EQ (block[3] & 0x0F, 15);
    EXPECT_EQ (block[4] & 0x0F, 8);
    float y[32];
    dequantize_row_q4_0 (block, y, 32);
    EXPECT_EQ (y[0], 8.0f);
    EXPECT_EQ (y[1], -7.0f);
    EXPECT_EQ (y[2], 0.0f);
}

TEST (GgmlBlocks, ZeroBlocks)
{
    Context c;
    float x[32] = {};
    uint8_t q4[18], q5[22], q8[34];
    quantize_row_q4_0_reference (x, q4, 32);
    quantize_row_q5_0_reference (x, q5, 32);
    quantize_row_q8_0_reference (x, q8, 32);
    EXPECT_EQ (q4[0] | (q4[1] << 8), 0x8000);
    EXPECT_EQ (q5[0] | (q5[1] << 8), 0x8000);
    EXPECT_EQ (q8[0] | (q8[1] << 8), 0x0000);
    for (int j = 0; j < 16; ++j)
    {
        EXPECT_EQ (q4[2 + j], 0x88);
        EXPECT_EQ (q5[6 + j], 0x00); // code 16: low nibble 0, fifth bit set
    }
    EXPECT_EQ (q5[2] & q5[3] & q5[4] & q5[5], 0xFF);
    for (int j = 0; j < 32; ++j)
        EXPECT_EQ (q8[2 + j], 0);
    float y[32];
    dequantize_row_q5_0 (q5, y, 32);
    for (float v : y)
        EXPECT_EQ (v, 0.0f);
}

TEST (GgmlBlocks, Q8_1OfARamp)
{
    Context c;
    float x[32];
    for (int j = 0; j < 32; ++j)
        x[j] = (float)j;
    struct
    {
        float d, s;
        int8_t qs[32];
    } b;
    quantize_row_q8_1_reference (x, &b, 32);
    const float d = 31.0f / 127.0f;
    EXPECT_EQ (b.d, d);
    int sum = 0;
    for (int j = 0; j < 32; ++j)
    {
        EXPECT_EQ (b.qs[j], (int)std::round (x[j] * (1.0f / d)));
        sum += b.qs[j];
    }
    EXPECT_EQ (b.qs[31], 127);
    EXPECT_EQ (b.s, d * (float)sum);
}

TEST (GgmlBlocks, DotProductsAgreeWithTheDequantizedRows)
{
    Context c;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x (128), y (128);
    for (auto& v : x)
        v = u (rng);
    for (auto& v : y)
        v = u (rng);
    struct Case
    {
        ggml_type type;
    } cases[] = { { GGML_TYPE_Q4_0 }, { GGML_TYPE_Q4_1 }, { GGML_TYPE_Q5_0 }, { GGML_TYPE_Q5_1 }, { GGML_TYPE_Q8_0 } };
    for (const auto& cs : cases)
    {
        const auto t = ggml_internal_get_type_traits (cs.type);
        const auto ty = ggml_internal_get_type_traits (t.vec_dot_type);
        std::vector<uint8_t> qx (t.type_size * 4), qy (ty.type_size * 4);
        t.from_float (x.data(), qx.data(), 128);
        ty.from_float (y.data(), qy.data(), 128);
        std::vector<float> dx (128);
        t.to_float (qx.data(), dx.data(), 128);
        std::vector<float> dy (128);
        if (ty.to_float != nullptr)
            ty.to_float (qy.data(), dy.data(), 128);
        else
        {
            // q8_1: d, s, codes
            for (int b = 0; b < 4; ++b)
            {
                float d;
                std::memcpy (&d, qy.data() + b * 40, 4);
                for (int j = 0; j < 32; ++j)
                    dy[b * 32 + j] = d * (float)(int8_t)qy[b * 40 + 8 + j];
            }
        }
        double ref = 0.0;
        for (int i = 0; i < 128; ++i)
            ref += (double)dx[i] * dy[i];
        float s = 0.0f;
        t.vec_dot (128, &s, qx.data(), qy.data());
        EXPECT_NEAR (s, ref, 1e-3) << t.type_name;
    }
    float odd[96] = {};
    uint8_t q4[18 * 3], q8[34 * 3];
    quantize_row_q4_0_reference (odd, q4, 96);
    quantize_row_q8_0_reference (odd, q8, 96);
    float s;
    EXPECT_EQ (errorOf ([&] { ggml_vec_dot_q4_0_q8_0 (96, &s, q4, q8); }), "nb % 2 == 0");
}

TEST (GgmlBlocks, F32DotAddsTheTailLast)
{
    std::vector<float> x (33, 1.0f), y (33, 1.0f);
    x[32] = 1e8f;
    float s;
    ggml_vec_dot_f32 (33, &s, x.data(), y.data());
    EXPECT_EQ (s, 32.0f + 1e8f);
}

// ---------------------------------------------------------------------------------------------

TEST (GgmlBuilders, ShapeChecksAreErrorsWithTheirConditions)
{
    Context c;
    auto* a = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 4, 3);
    auto* b = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 4, 1);
    EXPECT_NE (ggml_add (c.ctx, a, b), nullptr);
    EXPECT_EQ (errorOf ([&] { ggml_add (c.ctx, a, ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 3, 3)); }),
               "ggml_can_repeat(b, a)");
    EXPECT_EQ (errorOf ([&] { ggml_mul (c.ctx, a, ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 1, 3)); }),
               "ggml_can_repeat_rows(b, a)");
    ggml_set_param (c.ctx, b);
    EXPECT_EQ (errorOf ([&] { ggml_add (c.ctx, a, b); }), "ggml_are_same_shape(a, b)");
    auto* filter = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 2, 2, 3);
    auto* signal = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 9, 2, 1);
    EXPECT_EQ (errorOf ([&] { ggml_conv_1d_small_kern (c.ctx, filter, signal, nullptr, nullptr, false, 2, 6); }),
               "output_len <= OL");
    EXPECT_EQ (ggml_conv_1d_small_kern (c.ctx, filter, signal, nullptr, nullptr, false, 2, 0)->ne[0], 5);
    EXPECT_EQ (ggml_conv_1d_small_kern (c.ctx, filter, signal, nullptr, nullptr, false, 2, -1)->ne[0], 5);
    auto* shortInject = ggml_new_tensor_3d (c.ctx, GGML_TYPE_F32, 4, 2, 1);
    EXPECT_EQ (errorOf ([&] { ggml_conv_1d_small_kern (c.ctx, filter, signal, nullptr, shortInject, false, 2, 0); }),
               "inject_signal->ne[0] >= realOL");
    EXPECT_EQ (ggml_add_and_trim (c.ctx, a, a, 0)->ne[0], 0);
    EXPECT_EQ (errorOf ([&] { ggml_add_and_trim (c.ctx, a, a, 5); }), "output_len <= a->ne[0]");
}

TEST (GgmlBuilders, RepeatBackOntoItsOwnShapeIsTheTensorItself)
{
    Context c;
    auto* a = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 4, 3);
    const int before = c.ctx->n_objects;
    EXPECT_EQ (ggml_repeat_back (c.ctx, a, a), a);
    EXPECT_EQ (c.ctx->n_objects, before);
}

TEST (GgmlGraph, ExpansionOrdersNamesAndCounts)
{
    Context c;
    auto graph = std::make_unique<ggml_cgraph>();
    std::memset (graph.get(), 0, sizeof (ggml_cgraph));
    auto* a = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 4);
    auto* b = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 4);
    auto* s = ggml_add (c.ctx, a, b);
    auto* m = ggml_mul (c.ctx, s, a);
    ggml_build_forward_expand (graph.get(), m);
    EXPECT_EQ (graph->n_nodes, 2);
    EXPECT_EQ (graph->n_leafs, 2);
    EXPECT_EQ (std::string (graph->nodes[0]->name), "node_0");
    EXPECT_EQ (graph->nodes[1], m);
    ggml_build_forward_expand (graph.get(), m);
    EXPECT_EQ (graph->n_nodes, 2);

    Context big (true, 8 << 20);
    auto full = std::make_unique<ggml_cgraph>();
    std::memset (full.get(), 0, sizeof (ggml_cgraph));
    auto* x = ggml_new_tensor_1d (big.ctx, GGML_TYPE_F32, 1);
    ggml_tensor* t = x;
    EXPECT_EQ (errorOf (
                   [&]
                   {
                       for (int i = 0; i < GGML_MAX_NODES + 1; ++i)
                           t = ggml_neg (big.ctx, t);
                       ggml_build_forward_expand (full.get(), t);
                   }),
               "cgraph->n_nodes < GGML_MAX_NODES");
}

} // namespace
