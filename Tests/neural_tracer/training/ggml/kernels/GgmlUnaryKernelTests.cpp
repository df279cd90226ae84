/*
 * Runs elementwise functions on a constant 5 by 3 tensor, on one and eight threads, and compares
 * each output with a fixed expected value. The tolerance is tighter than half-precision rounding,
 * so GELU, SILU and the quick GELU must return their table values: SILU of 1 is 0.73095703 and not
 * 0.7310586.
 */
#include "PeripheryTestSupport.h"

#include <cmath>

using namespace GgmlTest;

namespace
{

TEST (GgmlUnary, ElementFunctionsAndTheHalfTables)
{
    const float nan = std::nanf ("");
    struct
    {
        ggml_unary_op op;
        float x, expected;
    } cases[] = {
        { GGML_UNARY_OP_GELU, 0.0f, 0.0f },
        { GGML_UNARY_OP_GELU, 3.0f, 2.99609375f },
        { GGML_UNARY_OP_GELU, -3.0f, -0.0036373138f },
        { GGML_UNARY_OP_SILU, 1.0f, 0.73095703f },
        { GGML_UNARY_OP_GELU_QUICK, 1.0f, 0.84570313f },
        { GGML_UNARY_OP_RELU, nan, 0.0f },
        { GGML_UNARY_OP_STEP, nan, 0.0f },
        { GGML_UNARY_OP_SGN, nan, 0.0f },
        { GGML_UNARY_OP_ABS, -0.0f, 0.0f },
        { GGML_UNARY_OP_NEG, 0.0f, -0.0f },
    };
    Context c;
    for (const auto& cs : cases)
    {
        SCOPED_TRACE (testing::Message() << "op " << cs.op << " x " << cs.x);
        // an odd row length: the padding after it must stay zero
        auto* x = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 5, 3);
        ggml_set_f32 (x, cs.x);
        auto* y = ggml_unary (c.ctx, x, cs.op);
        const std::vector<float> out = runOnOneAndEight (y);
        EXPECT_TRUE (paddingIsZero (y));
        for (float v : out)
        {
            EXPECT_NEAR (v, cs.expected, 1e-7f);
            // EXPECT_NEAR takes 0 and -0 as equal, so the sign bit is what tells NEG of 0 from ABS
            // of -0.
            EXPECT_EQ (std::signbit (v), std::signbit (cs.expected));
        }
    }
}

} // namespace
