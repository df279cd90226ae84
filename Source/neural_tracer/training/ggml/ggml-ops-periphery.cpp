// Builders of the convolutions, the fused attention and feed-forward, the windows and the
// relative positions. None of them computes; the kernels live in ggml-cpu-conv.cpp and
// ggml-cpu-attention.cpp.

#include "ggml-impl.h"

#include <algorithm>
#include <initializer_list>

namespace
{

ggml_tensor* node (ggml_tensor* r, ggml_op op, std::initializer_list<ggml_tensor*> srcs)
{
    r->op = op;
    int i = 0;
    for (ggml_tensor* s : srcs)
        r->src[i++] = s;
    return r;
}

ggml_tensor* with_grad (ggml_context* ctx, ggml_tensor* r)
{
    bool grad = false;
    for (ggml_tensor* s : r->src)
        grad = grad || (s != nullptr && s->grad != nullptr);
    r->grad = grad ? ggml_dup_tensor (ctx, r) : nullptr;
    return r;
}

int64_t conv_output (int64_t ins, int64_t ks, int s, int p, int d)
{
    GGML_ASSERT (s > 0 && d > 0 && p >= 0);
    const int64_t n = (ins + 2 * (int64_t)p - (int64_t)d * (ks - 1) - 1) / s + 1;
    GGML_ASSERT_TEXT (n > 0, "output_len > 0");
    return n;
}

} // namespace

ggml_tensor* ggml_conv_1d_stage_0 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int s0, int p0, int d0)
{
    GGML_ASSERT (a->ne[1] == b->ne[1]);
    GGML_ASSERT (b->ne[3] == 1);
    const int64_t OL = conv_output (b->ne[0], a->ne[0], s0, p0, d0);
    ggml_tensor* r = ggml_new_tensor_3d (ctx, GGML_TYPE_F16, a->ne[0] * a->ne[1], OL, b->ne[2]);
    const int32_t params[] = { s0, p0, d0 };
    ggml_set_op_params (r, params, sizeof (params));
    return with_grad (ctx, node (r, GGML_OP_CONV_1D_STAGE_0, { a, b }));
}

ggml_tensor* ggml_conv_1d_stage_1 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (b->ne[0] == a->ne[0] * a->ne[1]);
    ggml_tensor* r = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, b->ne[1], a->ne[2], b->ne[2]);
    return with_grad (ctx, node (r, GGML_OP_CONV_1D_STAGE_1, { a, b }));
}

ggml_tensor* ggml_conv_transpose_1d (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int s0)
{
    GGML_ASSERT (ggml_is_matrix (b));
    GGML_ASSERT (a->ne[2] == b->ne[1]);
    GGML_ASSERT (a->ne[3] == 1);
    GGML_ASSERT (s0 > 0);
    ggml_tensor* r = ggml_new_tensor_2d (ctx, GGML_TYPE_F32, (b->ne[0] - 1) * s0 + a->ne[0], a->ne[1]);
    r->op_params[0] = s0;
    return with_grad (ctx, node (r, GGML_OP_CONV_TRANSPOSE_1D, { a, b }));
}

static ggml_tensor* conv_2d_like (ggml_context* ctx, ggml_op op, ggml_tensor* a, ggml_tensor* b, int s0, int s1, int p0,
                                  int p1, int d0, int d1)
{
    GGML_ASSERT (a->ne[2] == b->ne[2]);
    const int64_t OW = conv_output (b->ne[0], a->ne[0], s0, p0, d0);
    const int64_t OH = conv_output (b->ne[1], a->ne[1], s1, p1, d1);
    ggml_tensor* r = op == GGML_OP_CONV_2D_STAGE_0
                         ? ggml_new_tensor_4d (ctx, GGML_TYPE_F16, a->ne[0] * a->ne[1] * a->ne[2], OW, OH, b->ne[3])
                         : ggml_new_tensor_4d (ctx, GGML_TYPE_F32, OW, OH, a->ne[3], b->ne[3]);
    const int32_t params[] = { s0, s1, p0, p1, d0, d1 };
    ggml_set_op_params (r, params, sizeof (params));
    return with_grad (ctx, node (r, op, { a, b }));
}

ggml_tensor* ggml_conv_2d (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int s0, int s1, int p0, int p1, int d0,
                           int d1)
{
    return conv_2d_like (ctx, GGML_OP_CONV_2D, a, b, s0, s1, p0, p1, d0, d1);
}

ggml_tensor* ggml_conv_2d_stage_0 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int s0, int s1, int p0, int p1,
                                   int d0, int d1)
{
    return conv_2d_like (ctx, GGML_OP_CONV_2D_STAGE_0, a, b, s0, s1, p0, p1, d0, d1);
}

ggml_tensor* ggml_conv_2d_stage_1 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (b->ne[0] == a->ne[0] * a->ne[1] * a->ne[2]);
    ggml_tensor* r = ggml_new_tensor_4d (ctx, GGML_TYPE_F32, b->ne[1], b->ne[2], a->ne[3], b->ne[3]);
    return with_grad (ctx, node (r, GGML_OP_CONV_2D_STAGE_1, { a, b }));
}

ggml_tensor* ggml_conv_transpose_2d_p0 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int stride)
{
    GGML_ASSERT (a->ne[3] == b->ne[2]);
    GGML_ASSERT (b->ne[3] == 1);
    GGML_ASSERT (stride > 0);
    ggml_tensor* r = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, (b->ne[0] - 1) * stride + a->ne[0],
                                         (b->ne[1] - 1) * stride + a->ne[1], a->ne[2]);
    r->op_params[0] = stride;
    return with_grad (ctx, node (r, GGML_OP_CONV_TRANSPOSE_2D, { a, b }));
}

ggml_tensor* ggml_flash_attn (ggml_context* ctx, ggml_tensor* q, ggml_tensor* k, ggml_tensor* v, bool masked)
{
    GGML_ASSERT (ggml_can_mul_mat (k, q));
    ggml_tensor* r = ggml_new_tensor (ctx, GGML_TYPE_F32, 4, q->ne);
    r->op_params[0] = masked ? 1 : 0;
    return with_grad (ctx, node (r, GGML_OP_FLASH_ATTN, { q, k, v }));
}

ggml_tensor* ggml_flash_ff (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b0, ggml_tensor* b1, ggml_tensor* c0,
                            ggml_tensor* c1)
{
    GGML_ASSERT (ggml_can_mul_mat (b0, a));
    ggml_tensor* r = ggml_new_tensor (ctx, GGML_TYPE_F32, 4, a->ne);
    return with_grad (ctx, node (r, GGML_OP_FLASH_FF, { a, b0, b1, c0, c1 }));
}

// The three gradients lie one after another, each laid out as a fresh tensor of its
// operand's shape (padded rows), so views with the operands' own strides read them.
size_t ggml_flash_attn_back_offset (const ggml_tensor* q, const ggml_tensor* k, int which)
{
    const size_t nq = ggml_row_size (GGML_TYPE_F32, q->ne[0]) * (size_t)(q->ne[1] * q->ne[2] * q->ne[3]);
    const size_t nk = ggml_row_size (GGML_TYPE_F32, k->ne[0]) * (size_t)(k->ne[1] * k->ne[2] * k->ne[3]);
    return which == 0 ? 0 : (which == 1 ? nq : nq + nk);
}

ggml_tensor* ggml_flash_attn_back (ggml_context* ctx, ggml_tensor* q, ggml_tensor* k, ggml_tensor* v, ggml_tensor* d,
                                   bool masked)
{
    GGML_ASSERT (ggml_can_mul_mat (k, q));
    const size_t nv = ggml_row_size (GGML_TYPE_F32, v->ne[0]) * (size_t)(v->ne[1] * v->ne[2] * v->ne[3]);
    const size_t bytes = ggml_flash_attn_back_offset (q, k, 2) + nv;
    ggml_tensor* r = ggml_new_tensor_1d (ctx, GGML_TYPE_F32, (int64_t)(bytes / sizeof (float)));
    r->op_params[0] = masked ? 1 : 0;
    node (r, GGML_OP_FLASH_ATTN_BACK, { q, k, v, d });
    r->grad = nullptr;
    return r;
}

ggml_tensor* ggml_win_part (ggml_context* ctx, ggml_tensor* a, int w)
{
    GGML_ASSERT (a->ne[3] == 1);
    GGML_ASSERT (a->type == GGML_TYPE_F32);
    GGML_ASSERT (w > 0);
    const int px = (w - (int)(a->ne[1] % w)) % w, py = (w - (int)(a->ne[2] % w)) % w;
    const int npx = (int)((a->ne[1] + px) / w), npy = (int)((a->ne[2] + py) / w);
    ggml_tensor* r = ggml_new_tensor_4d (ctx, GGML_TYPE_F32, a->ne[0], w, w, (int64_t)npx * npy);
    const int32_t params[] = { npx, npy, w };
    ggml_set_op_params (r, params, sizeof (params));
    return with_grad (ctx, node (r, GGML_OP_WIN_PART, { a }));
}

ggml_tensor* ggml_win_unpart (ggml_context* ctx, ggml_tensor* a, int w0, int h0, int w)
{
    GGML_ASSERT (a->type == GGML_TYPE_F32);
    GGML_ASSERT (w > 0 && w0 > 0 && h0 > 0);
    ggml_tensor* r = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, a->ne[0], w0, h0);
    r->op_params[0] = w;
    return with_grad (ctx, node (r, GGML_OP_WIN_UNPART, { a }));
}

ggml_tensor* ggml_get_rel_pos (ggml_context* ctx, ggml_tensor* a, int qh, int kh)
{
    GGML_ASSERT (qh == kh);
    GGML_ASSERT (2 * std::max (qh, kh) - 1 == a->ne[1]);
    ggml_tensor* r = ggml_new_tensor_3d (ctx, GGML_TYPE_F16, a->ne[0], kh, qh);
    return with_grad (ctx, node (r, GGML_OP_GET_REL_POS, { a }));
}

ggml_tensor* ggml_add_rel_pos (ggml_context* ctx, ggml_tensor* a, ggml_tensor* pw, ggml_tensor* ph)
{
    GGML_ASSERT (ggml_are_same_shape (pw, ph));
    GGML_ASSERT (ggml_nelements (a) >= pw->ne[0] * ggml_nelements (pw));
    ggml_tensor* r = ggml_dup_tensor (ctx, a);
    r->op_params[0] = 0;
    return with_grad (ctx, node (r, GGML_OP_ADD_REL_POS, { a, pw, ph }));
}

static ggml_tensor* rope_node (ggml_context* ctx, ggml_op op, ggml_tensor* a, ggml_tensor* b, int n_dims, int mode,
                               int n_ctx, float freq_base, float freq_scale, float xpos_base, bool xpos_down)
{
    GGML_ASSERT (ggml_is_vector (b));
    GGML_ASSERT (b->type == GGML_TYPE_I32);
    GGML_ASSERT (a->ne[2] == b->ne[0]);
    ggml_tensor* r = ggml_dup_tensor (ctx, a);
    const int32_t ints[] = { 0, n_dims, mode, n_ctx };
    ggml_set_op_params (r, ints, sizeof (ints));
    ggml_set_op_params_f32 (r, 4, freq_base);
    ggml_set_op_params_f32 (r, 5, freq_scale);
    ggml_set_op_params_f32 (r, 6, xpos_base);
    r->op_params[7] = xpos_down ? 1 : 0;
    r->op = op;
    r->src[0] = a;
    r->src[1] = b;
    r->grad = a->grad != nullptr ? ggml_dup_tensor (ctx, r) : nullptr;
    return r;
}

ggml_tensor* ggml_rope_custom (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int n_dims, int mode, int n_ctx,
                               float freq_base, float freq_scale, float xpos_base, bool xpos_down)
{
    return rope_node (ctx, GGML_OP_ROPE, a, b, n_dims, mode, n_ctx, freq_base, freq_scale, xpos_base, xpos_down);
}

ggml_tensor* ggml_rope (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int n_dims, int mode, int n_ctx)
{
    return ggml_rope_custom (ctx, a, b, n_dims, mode, n_ctx, 10000.0f, 1.0f, 0.0f, false);
}

ggml_tensor* ggml_rope_back (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int n_dims, int mode, int n_ctx,
                             float freq_base, float freq_scale, float xpos_base, bool xpos_down)
{
    return rope_node (ctx, GGML_OP_ROPE_BACK, a, b, n_dims, mode, n_ctx, freq_base, freq_scale, xpos_base, xpos_down);
}

ggml_tensor* ggml_alibi (ggml_context* ctx, ggml_tensor* a, int n_past, int n_head, float bias_max)
{
    GGML_ASSERT (n_past >= 0);
    ggml_tensor* r = ggml_dup_tensor (ctx, a);
    const int32_t ints[] = { n_past, n_head };
    ggml_set_op_params (r, ints, sizeof (ints));
    ggml_set_op_params_f32 (r, 2, bias_max);
    return with_grad (ctx, node (r, GGML_OP_ALIBI, { a }));
}
