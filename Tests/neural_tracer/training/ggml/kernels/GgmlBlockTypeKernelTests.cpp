/*
 * Runs ggml's add, add1 and out_prod on block-quantised tensors and checks them against references
 * rebuilt row by row in float. Source data is converted with the type's own from_float, the
 * kernels run through a fresh graph, and the expected rows come from to_float, plain arithmetic
 * and, for the additions, from_float again. A type that cannot be widened to float must give an
 * error instead of a result.
 */
#include "PeripheryTestSupport.h"

using namespace GgmlTest;

namespace
{

// The conversion goes row by row because source and result have different strides. ne0 has to be a
// whole number of blocks: the callers' 64 and 96 are two and three blocks of 32.
ggml_tensor* quantized (ggml_context* ctx, ggml_type type, int64_t ne0, int64_t ne1, uint32_t seed)
{
    auto* source = filled (ctx, GGML_TYPE_F32, { ne0, ne1 }, seed);
    auto* t = ggml_new_tensor_2d (ctx, type, ne0, ne1);
    const auto traits = ggml_internal_get_type_traits (type);
    for (int64_t r = 0; r < ne1; ++r)
        traits.from_float (reinterpret_cast<const float*> (static_cast<char*> (source->data) + r * source->nb[1]),
                           static_cast<char*> (t->data) + r * t->nb[1], (int)ne0);
    return t;
}

std::vector<float> dequantized (const ggml_tensor* t, int64_t r)
{
    std::vector<float> row ((size_t)t->ne[0]);
    ggml_internal_get_type_traits (t->type).to_float (static_cast<const char*> (t->data) + r * t->nb[1], row.data(),
                                                      (int)t->ne[0]);
    return row;
}

// what the kernels must produce: the widened row worked on in floats, converted back
std::vector<uint8_t> requantized (ggml_type type, const std::vector<float>& row)
{
    std::vector<uint8_t> bytes (ggml_row_size (type, (int64_t)row.size()));
    ggml_internal_get_type_traits (type).from_float (row.data(), bytes.data(), (int)row.size());
    return bytes;
}

// Takes just the bytes the blocks of one row occupy, so a stride longer than the row would not
// enter the comparison.
std::vector<uint8_t> rowBytes (const ggml_tensor* t, int64_t r)
{
    const auto* p = static_cast<const uint8_t*> (t->data) + r * t->nb[1];
    return { p, p + ggml_row_size (t->type, t->ne[0]) };
}

// The qualified call is needed: inside this namespace a plain compute would find this function,
// which takes a tensor, and hide the one that takes a graph.
void compute (ggml_tensor* out, int threads)
{
    auto g = newGraph();
    ggml_build_forward_expand (g.get(), out);
    GgmlTest::compute (g.get(), threads);
}

// Results are compared as bytes, with no tolerance, because kernel and reference should do the
// same float additions and the same conversion. Eight threads for 5 rows also covers having more
// threads than rows.
TEST (GgmlBlockTypes, AdditionsWidenWorkInFloatsAndQuantiseAgain)
{
    const int64_t ne0 = 96, rows = 5;
    for (ggml_type type : { GGML_TYPE_Q4_0, GGML_TYPE_Q4_1, GGML_TYPE_Q5_0, GGML_TYPE_Q5_1, GGML_TYPE_Q8_0 })
    {
        SCOPED_TRACE (ggml_type_name (type));
        Context c;
        auto* a = quantized (c.ctx, type, ne0, rows, 1);
        auto* b = filled (c.ctx, GGML_TYPE_F32, { ne0, rows }, 2);
        auto* one = ggml_new_f32 (c.ctx, 1.0f);
        auto* sum = ggml_add (c.ctx, a, b);
        auto* plusOne = ggml_add1 (c.ctx, a, one);
        ASSERT_EQ (sum->type, type);
        ASSERT_EQ (plusOne->type, type);
        for (int threads : { 1, 8 })
        {
            compute (sum, threads);
            compute (plusOne, threads);
            for (int64_t r = 0; r < rows; ++r)
            {
                // Both sums start from the widened row of a, so the loss from the first
                // quantisation is already in the reference and cannot show up as a difference.
                std::vector<float> x = dequantized (a, r), y = x;
                for (int64_t i = 0; i < ne0; ++i)
                {
                    x[(size_t)i] += ggml_get_f32_nd (b, (int)i, (int)r, 0, 0);
                    y[(size_t)i] += 1.0f;
                }
                ASSERT_EQ (rowBytes (sum, r), requantized (type, x)) << "row " << r << " threads " << threads;
                ASSERT_EQ (rowBytes (plusOne, r), requantized (type, y)) << "row " << r << " threads " << threads;
            }
        }
    }
}

TEST (GgmlBlockTypes, OuterProductOfABlockTypeSource)
{
    for (ggml_type type : { GGML_TYPE_Q4_1, GGML_TYPE_Q8_0 })
    {
        SCOPED_TRACE (ggml_type_name (type));
        Context c;
        // a and b share their second dimension, inner, which is summed away: element (i0, i1) is
        // the sum over k of a(i0, k) * b(i1, k), giving a 64 by 3 float result.
        const int64_t ne0 = 64, inner = 5, cols = 3;
        auto* a = quantized (c.ctx, type, ne0, inner, 3);
        auto* b = filled (c.ctx, GGML_TYPE_F32, { cols, inner }, 4);
        auto* y = ggml_out_prod (c.ctx, a, b);
        ASSERT_EQ (y->ne[0], ne0);
        ASSERT_EQ (y->ne[1], cols);
        runOnOneAndEight (y);
        std::vector<std::vector<float>> rows;
        for (int64_t r = 0; r < inner; ++r)
            rows.push_back (dequantized (a, r));
        for (int64_t i1 = 0; i1 < cols; ++i1)
            for (int64_t i0 = 0; i0 < ne0; ++i0)
            {
                double ref = 0.0;
                for (int64_t k = 0; k < inner; ++k)
                    ref += (double)rows[(size_t)k][(size_t)i0] * val (b, i1, k);
                ASSERT_NEAR (val (y, i0, i1), ref, 1e-5) << i0 << "," << i1;
            }
    }
}

TEST (GgmlBlockTypes, ATypeWithoutADequantiserIsRefused)
{
    Context c;
    auto* a = ggml_new_tensor_2d (c.ctx, GGML_TYPE_Q8_1, 32, 2);
    std::memset (a->data, 0, ggml_nbytes (a));
    auto* b = filled (c.ctx, GGML_TYPE_F32, { 32, 2 }, 5);
    EXPECT_EQ (errorOf ([&] { compute (ggml_add1 (c.ctx, a, ggml_new_f32 (c.ctx, 1.0f)), 2); }),
               "type without a conversion to float");
    EXPECT_EQ (errorOf ([&] { compute (ggml_add (c.ctx, a, b), 2); }), "type without a conversion to float");
    // The outer product needs the second dimension to match a's 2 rows, so the shapes are valid
    // and the type is what gets refused.
    auto* cols = filled (c.ctx, GGML_TYPE_F32, { 3, 2 }, 6);
    EXPECT_EQ (errorOf ([&] { compute (ggml_out_prod (c.ctx, a, cols), 2); }), "type without a conversion to float");
}

} // namespace
