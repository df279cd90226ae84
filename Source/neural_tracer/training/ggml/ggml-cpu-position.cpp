// CPU kernels of the position encodings: the rotary embedding with its gradient, and the
// linear position bias. Rows are copied whole before they are rotated, so elements a
// rotation does not reach keep their source values instead of whatever dst held.

#include "ggml-periphery.h"

#include <cmath>
#include <cstring>

namespace ggml_periphery
{
namespace
{

// Reads and writes one value as a float whichever of the two types is stored, so rope and alibi
// each need a single loop. The pointer must already address the element.
struct Element
{
    bool half;
    float get (const char* p) const
    {
        return half ? ggml_lookup_fp16_to_fp32 (*reinterpret_cast<const ggml_fp16_t*> (p))
                    : *reinterpret_cast<const float*> (p);
    }
    void put (char* p, float v) const
    {
        if (half)
            *reinterpret_cast<ggml_fp16_t*> (p) = ggml_fp32_to_fp16 (v);
        else
            *reinterpret_cast<float*> (p) = v;
    }
};

struct RopeParams
{
    int n_dims, mode, n_ctx;
    float freq_base, freq_scale, scale_base;
    bool scale_down;
};

RopeParams rope_params (const ggml_tensor* t)
{
    // One byte of the eighth parameter is copied out and just its low bit is tested, so the other
    // three bytes of that int do not influence the result.
    uint8_t down;
    std::memcpy (&down, &t->op_params[7], 1);
    return { t->op_params[1],
             t->op_params[2],
             t->op_params[3],
             ggml_get_op_params_f32 (t, 4),
             ggml_get_op_params_f32 (t, 5),
             ggml_get_op_params_f32 (t, 6),
             (down & 1) != 0 };
}

// F16 or F32, dst like src0; true for F16
bool half_or_float (const ggml_tensor* src0, const ggml_tensor* dst)
{
    const bool half = src0->type == GGML_TYPE_F16;
    if (! half && src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    GGML_ASSERT (dst->type == src0->type);
    GGML_ASSERT (ggml_are_same_shape (src0, dst));
    return half;
}

} // namespace

void rope (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst, bool back)
{
    const bool half = half_or_float (src0, dst);
    const size_t es = ggml_type_size (src0->type);
    if (half)
        GGML_ASSERT_TEXT (dst->nb[0] == sizeof (ggml_fp16_t), "nb0 == sizeof(ggml_fp16_t)");
    else
        GGML_ASSERT_TEXT (src0->nb[0] == sizeof (float), "nb00 == sizeof(float)");
    GGML_ASSERT_TEXT (src0->nb[0] == es && dst->nb[0] == es, "nb0 == nb00");
    const RopeParams rp = rope_params (dst);
    const int64_t ne0 = dst->ne[0];
    // the gradient reads the same pairs as the forward rotation: the same bounds hold
    GGML_ASSERT_TEXT (rp.n_dims <= ne0, "n_dims <= ne0");
    GGML_ASSERT_TEXT (rp.n_dims % 2 == 0, "n_dims % 2 == 0");
    // The two-block layout is tested first below, so it wins when both mode bits are set. It
    // applies to the forward direction alone.
    const bool two_block = (rp.mode & 4) != 0 && ! back, split_half = (rp.mode & 2) != 0;
    // the fourth element of a two-block step would lie past the row
    if (two_block && ne0 >= 4)
        GGML_ASSERT_TEXT (2 * rp.n_dims <= ne0, "n_dims <= ne0 / 2");
    GGML_ASSERT_TEXT (src1 != nullptr && src1->type == GGML_TYPE_I32 && src1->ne[0] >= dst->ne[2],
                      "positions hold ne2 entries");
    if (p->type != GGML_TASK_COMPUTE)
        return;
    const Element el { half };
    // Ratio between the angles of neighbouring pairs. With freq_base = 10000 and n_dims = 4 it is
    // 10000^(-0.5) = 0.01, so the angles run pos, 0.01 * pos and so on.
    const float theta_scale = std::pow (rp.freq_base, -2.0f / (float)rp.n_dims);
    const float sign = back ? -1.0f : 1.0f;
    const auto* positions = static_cast<const int32_t*> (src1->data);
    const Span r = split (ggml_nrows (dst), p->ith, p->nth);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        const int64_t i1 = row % dst->ne[1], i2 = row / dst->ne[1] % dst->ne[2], i3 = row / (dst->ne[1] * dst->ne[2]);
        const char* s = at (src0, 0, i1, i2, i3);
        char* d = at (dst, 0, i1, i2, i3);
        if (s != d)
            std::memcpy (d, s, es * (size_t)ne0);
        const int32_t pos = positions[i2];
        // Rotates elements a and b of the row by theta and scales them by z. Both inputs are
        // loaded before either output is stored, which keeps the rotation right when src0 and dst
        // are the same memory.
        auto rotate = [&] (int64_t a, int64_t b, float theta, float z)
        {
            const float c = std::cos (theta), sn = sign * std::sin (theta);
            const float x0 = el.get (s + a * (int64_t)es), x1 = el.get (s + b * (int64_t)es);
            el.put (d + a * (int64_t)es, x0 * c * z - x1 * sn * z);
            el.put (d + b * (int64_t)es, x0 * sn * z + x1 * c * z);
        };
        const int64_t n = rp.n_dims;
        if (two_block)
        {
            if (ne0 < 4)
                continue;
            // The position is split at n_ctx - 2. With n_ctx = 10, position 12 gives theta = 8 and
            // block = 4, while position 5 gives theta = 5 and block = 0, which leaves the second
            // block unrotated.
            float theta = (float)std::min (pos, rp.n_ctx - 2), block = (float)std::max (pos - (rp.n_ctx - 2), 0);
            for (int64_t i0 = 0; i0 < ne0 / 4; ++i0)
            {
                // With n = 4 and a row of 8, the steps rotate pairs (0, 2) and (4, 6), then (1, 3)
                // and (5, 7).
                rotate (i0, i0 + n / 2, theta, 1.0f);
                rotate (i0 + n, i0 + 3 * n / 2, block, 1.0f);
                theta *= theta_scale;
                block *= theta_scale;
            }
            continue;
        }
        float theta = (float)pos * rp.freq_scale;
        if (split_half)
        {
            // Pairs lie half a block apart: with n = 4 they are (0, 2), (1, 3), then (4, 6), (5,
            // 7). The angle goes on shrinking from one block to the next and is not restarted, and
            // a remainder shorter than n keeps its copied values.
            for (int64_t ib = 0; ib < ne0 / n; ++ib)
                for (int64_t ic = 0; ic < n; ic += 2)
                {
                    rotate (ib * n + ic / 2, ib * n + ic / 2 + n / 2, theta, 1.0f);
                    theta *= theta_scale;
                }
            continue;
        }
        // adjacent pairs over the whole row; a last element without a partner keeps its value
        for (int64_t i0 = 0; i0 + 1 < ne0; i0 += 2)
        {
            float z = 1.0f;
            if (! half && rp.scale_base != 0.0f)
            {
                // A position-dependent scale, applied to F32 rows alone. For the first pair the
                // base is 0.4 / 1.4, and it rises towards 1 along the row; scale_down inverts it.
                z = std::pow ((i0 + 0.4f * ne0) / (1.4f * ne0), (float)pos / rp.scale_base);
                if (rp.scale_down)
                    z = 1.0f / z;
            }
            rotate (i0, i0 + 1, theta, z);
            theta *= theta_scale;
        }
    }
}

void alibi (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    const bool half = half_or_float (src0, dst);
    const size_t es = ggml_type_size (src0->type);
    GGML_ASSERT_TEXT (src0->nb[0] == es, half ? "nb0 == sizeof(ggml_fp16_t)" : "nb0 == sizeof(float)");
    const int32_t n_head = dst->op_params[1];
    const float max_bias = ggml_get_op_params_f32 (dst, 2);
    GGML_ASSERT (n_head == src0->ne[2]);
    if (p->type != GGML_TASK_COMPUTE)
        return;
    const Element el { half };
    // The largest power of two not above n_head. With 12 heads it is 8; for max_bias = 8 this
    // gives m0 = 0.5 and m1 = 2^(-0.5), so heads 0 to 7 get slopes 0.5 down to 2^(-8), and heads 8
    // and 9 get m1 to the powers 1 and 3.
    const int floor_heads = 1 << (int)std::floor (std::log2 ((double)n_head));
    const float m0 = std::exp2 (-max_bias / (float)floor_heads);
    const float m1 = std::exp2 (-(max_bias * 0.5f) / (float)floor_heads);
    // planes split among the tasks, so no two tasks write the same element; the slope
    // belongs to the head, the same in every batch
    const Span r = split (src0->ne[2] * src0->ne[3], p->ith, p->nth);
    for (int64_t k = r.begin; k < r.end; ++k)
    {
        const int64_t head = k % src0->ne[2], i3 = k / src0->ne[2];
        const float m = head < floor_heads ? std::pow (m0, (float)(head + 1))
                                           : std::pow (m1, (float)(2 * (head - floor_heads) + 1));
        for (int64_t j = 0; j < src0->ne[1]; ++j)
            for (int64_t i = 0; i < src0->ne[0]; ++i)
                el.put (at (dst, i, j, head, i3), (float)i * m + el.get (at (src0, i, j, head, i3)));
    }
}

} // namespace ggml_periphery
