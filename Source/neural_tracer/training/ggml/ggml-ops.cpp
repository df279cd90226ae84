// Builders of the operations, forward graphs, the backward pass and the Adam steps.

#include "ggml-impl.h"

#include <vector>

static ggml_tensor* like (ggml_context* ctx, const ggml_tensor* a) { return ggml_dup_tensor (ctx, a); }

static ggml_tensor* with_grad (ggml_context* ctx, ggml_tensor* result, bool is_node)
{
    result->grad = is_node ? ggml_dup_tensor (ctx, result) : nullptr;
    return result;
}

static ggml_tensor* unary_like (ggml_context* ctx, ggml_tensor* a, ggml_op op)
{
    ggml_tensor* r = like (ctx, a);
    r->op = op;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

static ggml_tensor* binary_like (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, ggml_op op)
{
    ggml_tensor* r = like (ctx, a);
    r->op = op;
    r->src[0] = a;
    r->src[1] = b;
    return with_grad (ctx, r, a->grad != nullptr || b->grad != nullptr);
}

ggml_tensor* ggml_dup (ggml_context* ctx, ggml_tensor* a) { return unary_like (ctx, a, GGML_OP_DUP); }

ggml_tensor* ggml_add (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (ggml_can_repeat (b, a));
    if (a->grad != nullptr || b->grad != nullptr)
        GGML_ASSERT (ggml_are_same_shape (a, b));
    return binary_like (ctx, a, b, GGML_OP_ADD);
}

ggml_tensor* ggml_add1 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (ggml_is_scalar (b));
    GGML_ASSERT (ggml_is_padded_1d (a));
    return binary_like (ctx, a, b, GGML_OP_ADD1);
}

ggml_tensor* ggml_acc_impl (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, size_t nb1, size_t nb2, size_t nb3,
                            size_t offset, bool zero_target)
{
    GGML_ASSERT (ggml_nelements (b) <= ggml_nelements (a));
    GGML_ASSERT (ggml_is_contiguous (a));
    GGML_ASSERT (a->type == GGML_TYPE_F32 || a->type == GGML_TYPE_F16);
    GGML_ASSERT (b->type == a->type);
    GGML_ASSERT (nb1 == a->nb[1]);
    GGML_ASSERT (nb2 == a->nb[2]);
    GGML_ASSERT (nb3 == a->nb[3]);
    GGML_ASSERT (a->ne[1] == b->ne[1]);
    GGML_ASSERT (a->ne[2] == b->ne[2]);
    GGML_ASSERT (a->ne[3] == b->ne[3]);
    ggml_tensor* r = binary_like (ctx, a, b, GGML_OP_ACC);
    const int32_t params[] = { (int32_t)nb1, (int32_t)nb2, (int32_t)nb3, (int32_t)offset, 0, zero_target ? 1 : 0 };
    ggml_set_op_params (r, params, sizeof (params));
    return r;
}

ggml_tensor* ggml_acc (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, size_t nb1, size_t nb2, size_t nb3,
                       size_t offset)
{
    return ggml_acc_impl (ctx, a, b, nb1, nb2, nb3, offset, false);
}

ggml_tensor* ggml_sub (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (ggml_are_same_shape (a, b));
    return binary_like (ctx, a, b, GGML_OP_SUB);
}

ggml_tensor* ggml_mul (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (ggml_can_repeat_rows (b, a));
    if (a->grad != nullptr || b->grad != nullptr)
        GGML_ASSERT (ggml_are_same_shape (a, b));
    return binary_like (ctx, a, b, GGML_OP_MUL);
}

ggml_tensor* ggml_div (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (ggml_are_same_shape (a, b));
    return binary_like (ctx, a, b, GGML_OP_DIV);
}

ggml_tensor* ggml_sqr (ggml_context* ctx, ggml_tensor* a) { return unary_like (ctx, a, GGML_OP_SQR); }
ggml_tensor* ggml_sqrt (ggml_context* ctx, ggml_tensor* a) { return unary_like (ctx, a, GGML_OP_SQRT); }
ggml_tensor* ggml_log (ggml_context* ctx, ggml_tensor* a) { return unary_like (ctx, a, GGML_OP_LOG); }

ggml_tensor* ggml_sum (ggml_context* ctx, ggml_tensor* a)
{
    ggml_tensor* r = ggml_new_tensor_1d (ctx, a->type, 1);
    r->op = GGML_OP_SUM;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

ggml_tensor* ggml_sum_rows (ggml_context* ctx, ggml_tensor* a)
{
    int64_t ne[4] = { 1, a->ne[1], a->ne[2], a->ne[3] };
    ggml_tensor* r = ggml_new_tensor (ctx, a->type, a->n_dims, ne);
    r->op = GGML_OP_SUM_ROWS;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

ggml_tensor* ggml_mean (ggml_context* ctx, ggml_tensor* a)
{
    int64_t ne[4] = { 1, a->ne[1], a->ne[2], a->ne[3] };
    ggml_tensor* r = ggml_new_tensor (ctx, GGML_TYPE_F32, a->n_dims, ne);
    r->op = GGML_OP_MEAN;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

ggml_tensor* ggml_repeat (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (ggml_can_repeat (a, b));
    ggml_tensor* r = ggml_new_tensor (ctx, a->type, b->n_dims, b->ne);
    r->op = GGML_OP_REPEAT;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

ggml_tensor* ggml_repeat_back (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (ggml_can_repeat (b, a));
    if (ggml_are_same_shape (a, b) && a->grad == nullptr)
        return a;
    ggml_tensor* r = ggml_new_tensor (ctx, a->type, b->n_dims, b->ne);
    r->op = GGML_OP_REPEAT_BACK;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

ggml_tensor* ggml_scale_impl (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, bool inplace)
{
    GGML_ASSERT (ggml_is_scalar (b));
    GGML_ASSERT (ggml_is_padded_1d (a));
    ggml_tensor* r = inplace ? ggml_view_tensor (ctx, a) : like (ctx, a);
    r->op = GGML_OP_SCALE;
    r->src[0] = a;
    r->src[1] = b;
    return with_grad (ctx, r, a->grad != nullptr || b->grad != nullptr);
}
ggml_tensor* ggml_scale (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    return ggml_scale_impl (ctx, a, b, false);
}
ggml_tensor* ggml_scale_inplace (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    return ggml_scale_impl (ctx, a, b, true);
}

ggml_tensor* ggml_cpy (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (ggml_nelements (a) == ggml_nelements (b));
    ggml_tensor* r = ggml_view_tensor (ctx, b);
    if (b->name[0] != '\0')
        ggml_format_name (r, "%s (copy of %s)", b->name, a->name);
    else
        ggml_format_name (r, "%s (copy)", a->name);
    r->op = GGML_OP_CPY;
    r->src[0] = a;
    r->src[1] = b;
    return with_grad (ctx, r, a->grad != nullptr);
}

ggml_tensor* ggml_cont (ggml_context* ctx, ggml_tensor* a)
{
    ggml_tensor* r = like (ctx, a);
    ggml_format_name (r, "%s (cont)", a->name);
    r->op = GGML_OP_CONT;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

static ggml_tensor* reshape_to (ggml_context* ctx, ggml_tensor* a, int n_dims, const int64_t* ne)
{
    // rows of another length keep the elements only where neither side pads a row that another
    // follows: otherwise padding would be read as elements, or elements skipped as padding
    int64_t rows = 1;
    for (int i = 1; i < n_dims; ++i)
        rows *= ne[i];
    GGML_ASSERT (ne[0] == a->ne[0]
                 || ((ggml_padded_row_length (a->type, a->ne[0]) == a->ne[0] || ggml_nrows (a) == 1)
                     && (ggml_padded_row_length (a->type, ne[0]) == ne[0] || rows == 1)));
    ggml_tensor* r = ggml_new_tensor_impl (ctx, a->type, n_dims, ne, a, 0);
    ggml_check_view_extent (r);
    ggml_format_name (r, "%s (reshaped)", a->name);
    r->op = GGML_OP_RESHAPE;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

ggml_tensor* ggml_reshape (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (ggml_is_contiguous (a));
    GGML_ASSERT (ggml_nelements (a) == ggml_nelements (b));
    return reshape_to (ctx, a, b->n_dims, b->ne);
}
ggml_tensor* ggml_reshape_1d (ggml_context* ctx, ggml_tensor* a, int64_t ne0)
{
    GGML_ASSERT (ggml_is_contiguous (a));
    GGML_ASSERT (ggml_nelements (a) == ne0);
    return reshape_to (ctx, a, 1, &ne0);
}
ggml_tensor* ggml_reshape_2d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, int64_t ne1)
{
    GGML_ASSERT (ggml_is_contiguous (a));
    GGML_ASSERT (ggml_nelements (a) == ne0 * ne1);
    const int64_t ne[2] = { ne0, ne1 };
    return reshape_to (ctx, a, 2, ne);
}
ggml_tensor* ggml_reshape_3d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, int64_t ne1, int64_t ne2)
{
    GGML_ASSERT (ggml_is_contiguous (a));
    GGML_ASSERT (ggml_nelements (a) == ne0 * ne1 * ne2);
    const int64_t ne[3] = { ne0, ne1, ne2 };
    return reshape_to (ctx, a, 3, ne);
}
ggml_tensor* ggml_reshape_4d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, int64_t ne1, int64_t ne2, int64_t ne3)
{
    GGML_ASSERT (ggml_is_contiguous (a));
    GGML_ASSERT (ggml_nelements (a) == ne0 * ne1 * ne2 * ne3);
    const int64_t ne[4] = { ne0, ne1, ne2, ne3 };
    return reshape_to (ctx, a, 4, ne);
}

static ggml_tensor* view_impl (ggml_context* ctx, ggml_tensor* a, int n_dims, const int64_t* ne, size_t offset)
{
    ggml_tensor* r = ggml_new_tensor_impl (ctx, a->type, n_dims, ne, a, offset);
    ggml_format_name (r, "%s (view)", a->name);
    ggml_set_op_params (r, &offset, sizeof (offset));
    r->op = GGML_OP_VIEW;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

ggml_tensor* ggml_view_1d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, size_t offset)
{
    ggml_tensor* r = view_impl (ctx, a, 1, &ne0, offset);
    ggml_check_view_extent (r);
    return r;
}
ggml_tensor* ggml_view_2d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, int64_t ne1, size_t nb1, size_t offset)
{
    const int64_t ne[2] = { ne0, ne1 };
    ggml_tensor* r = view_impl (ctx, a, 2, ne, offset);
    r->nb[1] = nb1;
    r->nb[2] = r->nb[1] * (size_t)ne1;
    r->nb[3] = r->nb[2];
    ggml_check_view_extent (r);
    return r;
}
ggml_tensor* ggml_view_3d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, int64_t ne1, int64_t ne2, size_t nb1,
                           size_t nb2, size_t offset)
{
    const int64_t ne[3] = { ne0, ne1, ne2 };
    ggml_tensor* r = view_impl (ctx, a, 3, ne, offset);
    r->nb[1] = nb1;
    r->nb[2] = nb2;
    r->nb[3] = r->nb[2] * (size_t)ne2;
    ggml_check_view_extent (r);
    return r;
}
ggml_tensor* ggml_view_4d (ggml_context* ctx, ggml_tensor* a, int64_t ne0, int64_t ne1, int64_t ne2, int64_t ne3,
                           size_t nb1, size_t nb2, size_t nb3, size_t offset)
{
    const int64_t ne[4] = { ne0, ne1, ne2, ne3 };
    ggml_tensor* r = view_impl (ctx, a, 4, ne, offset);
    r->nb[1] = nb1;
    r->nb[2] = nb2;
    r->nb[3] = nb3;
    ggml_check_view_extent (r);
    return r;
}

ggml_tensor* ggml_permute (ggml_context* ctx, ggml_tensor* a, int axis0, int axis1, int axis2, int axis3)
{
    GGML_ASSERT (axis0 >= 0 && axis0 < GGML_MAX_DIMS);
    GGML_ASSERT (axis1 >= 0 && axis1 < GGML_MAX_DIMS);
    GGML_ASSERT (axis2 >= 0 && axis2 < GGML_MAX_DIMS);
    GGML_ASSERT (axis3 >= 0 && axis3 < GGML_MAX_DIMS);
    GGML_ASSERT (axis0 != axis1);
    GGML_ASSERT (axis0 != axis2);
    GGML_ASSERT (axis0 != axis3);
    GGML_ASSERT (axis1 != axis2);
    GGML_ASSERT (axis1 != axis3);
    GGML_ASSERT (axis2 != axis3);
    ggml_tensor* r = ggml_view_tensor (ctx, a);
    ggml_format_name (r, "%s (permuted)", a->name);
    const int axes[4] = { axis0, axis1, axis2, axis3 };
    for (int i = 0; i < 4; ++i)
    {
        r->ne[axes[i]] = a->ne[i];
        r->nb[axes[i]] = a->nb[i];
    }
    r->op = GGML_OP_PERMUTE;
    r->src[0] = a;
    ggml_set_op_params (r, axes, sizeof (axes));
    return with_grad (ctx, r, a->grad != nullptr);
}

ggml_tensor* ggml_transpose (ggml_context* ctx, ggml_tensor* a)
{
    ggml_tensor* r = ggml_view_tensor (ctx, a);
    ggml_format_name (r, "%s (transposed)", a->name);
    std::swap (r->ne[0], r->ne[1]);
    std::swap (r->nb[0], r->nb[1]);
    r->op = GGML_OP_TRANSPOSE;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

ggml_tensor* ggml_get_rows (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (ggml_is_matrix (a) && ggml_is_vector (b) && b->type == GGML_TYPE_I32);
    ggml_tensor* r = ggml_new_tensor_2d (ctx, GGML_TYPE_F32, a->ne[0], b->ne[0]);
    r->op = GGML_OP_GET_ROWS;
    r->src[0] = a;
    r->src[1] = b;
    return with_grad (ctx, r, a->grad != nullptr || b->grad != nullptr);
}

ggml_tensor* ggml_get_rows_back (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, ggml_tensor* c)
{
    GGML_ASSERT (ggml_is_matrix (a) && ggml_is_vector (b) && b->type == GGML_TYPE_I32);
    GGML_ASSERT (ggml_is_matrix (c) && (a->ne[0] == c->ne[0]));
    ggml_tensor* r = ggml_new_tensor_2d (ctx, GGML_TYPE_F32, c->ne[0], c->ne[1]);
    r->op = GGML_OP_GET_ROWS_BACK;
    r->src[0] = a;
    r->src[1] = b;
    return with_grad (ctx, r, a->grad != nullptr || b->grad != nullptr);
}

ggml_tensor* ggml_diag (ggml_context* ctx, ggml_tensor* a)
{
    GGML_ASSERT (a->ne[1] == 1);
    const int64_t ne[4] = { a->ne[0], a->ne[0], a->ne[2], a->ne[3] };
    ggml_tensor* r = ggml_new_tensor (ctx, a->type, a->n_dims < 2 ? 2 : a->n_dims, ne);
    r->op = GGML_OP_DIAG;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

ggml_tensor* ggml_unary (ggml_context* ctx, ggml_tensor* a, ggml_unary_op op)
{
    ggml_tensor* r = unary_like (ctx, a, GGML_OP_UNARY);
    r->op_params[0] = (int32_t)op;
    return r;
}
ggml_tensor* ggml_neg (ggml_context* ctx, ggml_tensor* a) { return ggml_unary (ctx, a, GGML_UNARY_OP_NEG); }
ggml_tensor* ggml_tanh (ggml_context* ctx, ggml_tensor* a) { return ggml_unary (ctx, a, GGML_UNARY_OP_TANH); }

ggml_tensor* ggml_add_and_trim (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int64_t output_len)
{
    GGML_ASSERT (a->ne[1] == b->ne[1]);
    GGML_ASSERT (a->ne[2] == b->ne[2]);
    GGML_ASSERT (a->ne[3] == b->ne[3]);
    GGML_ASSERT_TEXT ((uint64_t)output_len <= (uint64_t)a->ne[0], "output_len <= a->ne[0]");
    GGML_ASSERT_TEXT ((uint64_t)output_len <= (uint64_t)b->ne[0], "output_len <= b->ne[0]");
    const int64_t ne[4] = { output_len, a->ne[1], a->ne[2], a->ne[3] };
    ggml_tensor* r = ggml_new_tensor (ctx, a->type, a->n_dims, ne);
    r->op = GGML_OP_ADD_AND_TRIM;
    r->src[0] = a;
    r->src[1] = b;
    return with_grad (ctx, r, a->grad != nullptr || b->grad != nullptr);
}

ggml_tensor* ggml_conv_1d_small_kern (ggml_context* ctx, ggml_tensor* filter, ggml_tensor* signal, ggml_tensor* bias,
                                      ggml_tensor* inject_signal, bool apply_tanh, int d0, int output_len)
{
    GGML_ASSERT (filter->ne[1] == signal->ne[1]);
    if (bias != nullptr)
    {
        GGML_ASSERT (bias->ne[0] == 1);
        GGML_ASSERT (bias->ne[2] == 1);
        GGML_ASSERT (bias->ne[3] == 1);
        GGML_ASSERT (bias->ne[1] == filter->ne[0]);
    }
    const int64_t OL = signal->ne[0] - (int64_t)d0 * (filter->ne[2] - 1);
    GGML_ASSERT (output_len <= OL);
    const int64_t realOL = output_len > 0 ? output_len : OL;
    GGML_ASSERT (realOL >= 0);
    if (inject_signal != nullptr)
    {
        GGML_ASSERT (inject_signal->ne[1] == filter->ne[0]);
        GGML_ASSERT (inject_signal->ne[2] == signal->ne[2]);
        GGML_ASSERT (inject_signal->ne[3] == 1);
        GGML_ASSERT (inject_signal->type == signal->type);
        GGML_ASSERT (inject_signal->ne[0] >= realOL);
    }
    ggml_tensor* r = ggml_new_tensor_3d (ctx, signal->type, realOL, filter->ne[0], signal->ne[2]);
    const int32_t params[] = {
        1, 0, d0, apply_tanh ? 1 : 0, bias != nullptr ? 1 : 0, inject_signal != nullptr ? 1 : 0
    };
    ggml_set_op_params (r, params, sizeof (params));
    r->op = GGML_OP_CONV_1D_SMALL_KERN;
    r->src[0] = filter;
    r->src[1] = signal;
    r->src[2] = bias;
    r->src[3] = inject_signal;
    const bool is_node = filter->grad != nullptr || signal->grad != nullptr
                         || (bias != nullptr && bias->grad != nullptr)
                         || (inject_signal != nullptr && inject_signal->grad != nullptr);
    return with_grad (ctx, r, is_node);
}

ggml_tensor* ggml_add_and_tanh (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (ggml_are_same_shape (a, b));
    return binary_like (ctx, a, b, GGML_OP_ADD_AND_TANH);
}

static ggml_tensor* norm_impl (ggml_context* ctx, ggml_tensor* a, float eps, ggml_op op)
{
    ggml_tensor* r = unary_like (ctx, a, op);
    ggml_set_op_params_f32 (r, 0, eps);
    return r;
}
ggml_tensor* ggml_norm (ggml_context* ctx, ggml_tensor* a, float eps) { return norm_impl (ctx, a, eps, GGML_OP_NORM); }
ggml_tensor* ggml_rms_norm (ggml_context* ctx, ggml_tensor* a, float eps)
{
    return norm_impl (ctx, a, eps, GGML_OP_RMS_NORM);
}

bool ggml_can_mul_mat (const ggml_tensor* a, const ggml_tensor* b)
{
    return a->ne[0] == b->ne[0] && b->ne[2] % a->ne[2] == 0 && b->ne[3] % a->ne[3] == 0;
}

ggml_tensor* ggml_mul_mat (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (ggml_can_mul_mat (a, b));
    GGML_ASSERT (! ggml_is_transposed (a));
    const int64_t ne[4] = { a->ne[1], b->ne[1], b->ne[2], b->ne[3] };
    ggml_tensor* r = ggml_new_tensor (ctx, GGML_TYPE_F32, std::max (a->n_dims, b->n_dims), ne);
    r->op = GGML_OP_MUL_MAT;
    r->src[0] = a;
    r->src[1] = b;
    return with_grad (ctx, r, a->grad != nullptr || b->grad != nullptr);
}

ggml_tensor* ggml_out_prod (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT_TEXT (a->ne[1] == b->ne[1] && b->ne[2] % a->ne[2] == 0 && b->ne[3] % a->ne[3] == 0,
                      "ggml_can_out_prod(a, b)");
    GGML_ASSERT (! ggml_is_transposed (a));
    const int64_t ne[4] = { a->ne[0], b->ne[0], b->ne[2], b->ne[3] };
    ggml_tensor* r = ggml_new_tensor (ctx, GGML_TYPE_F32, std::max (a->n_dims, b->n_dims), ne);
    r->op = GGML_OP_OUT_PROD;
    r->src[0] = a;
    r->src[1] = b;
    return with_grad (ctx, r, a->grad != nullptr || b->grad != nullptr);
}

static ggml_tensor* diag_mask (ggml_context* ctx, ggml_tensor* a, int n_past, ggml_op op)
{
    ggml_tensor* r = unary_like (ctx, a, op);
    r->op_params[0] = n_past;
    return r;
}
ggml_tensor* ggml_diag_mask_inf (ggml_context* ctx, ggml_tensor* a, int n_past)
{
    return diag_mask (ctx, a, n_past, GGML_OP_DIAG_MASK_INF);
}
ggml_tensor* ggml_diag_mask_zero (ggml_context* ctx, ggml_tensor* a, int n_past)
{
    return diag_mask (ctx, a, n_past, GGML_OP_DIAG_MASK_ZERO);
}
ggml_tensor* ggml_soft_max (ggml_context* ctx, ggml_tensor* a) { return unary_like (ctx, a, GGML_OP_SOFT_MAX); }
ggml_tensor* ggml_clamp (ggml_context* ctx, ggml_tensor* a, float min, float max)
{
    ggml_tensor* r = ggml_view_tensor (ctx, a);
    r->op = GGML_OP_CLAMP;
    r->src[0] = a;
    ggml_set_op_params_f32 (r, 0, min);
    ggml_set_op_params_f32 (r, 1, max);
    return with_grad (ctx, r, false);
}
ggml_tensor* ggml_cross_entropy_loss (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (ggml_are_same_shape (a, b));
    ggml_tensor* r = ggml_new_tensor_1d (ctx, a->type, 1);
    r->op = GGML_OP_CROSS_ENTROPY_LOSS;
    r->src[0] = a;
    r->src[1] = b;
    return with_grad (ctx, r, a->grad != nullptr || b->grad != nullptr);
}

ggml_tensor* ggml_set_impl (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, size_t nb1, size_t nb2, size_t nb3,
                            size_t offset, bool inplace)
{
    GGML_ASSERT (ggml_nelements (a) >= ggml_nelements (b));
    ggml_tensor* r = inplace ? ggml_view_tensor (ctx, a) : ggml_dup_tensor (ctx, a);
    const int32_t params[] = { (int32_t)nb1, (int32_t)nb2, (int32_t)nb3, (int32_t)offset, inplace ? 1 : 0 };
    ggml_set_op_params (r, params, sizeof (params));
    r->op = GGML_OP_SET;
    r->src[0] = a;
    r->src[1] = b;
    return with_grad (ctx, r, a->grad != nullptr || b->grad != nullptr);
}

ggml_tensor* ggml_concat (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b)
{
    GGML_ASSERT (a->ne[0] == b->ne[0] && a->ne[1] == b->ne[1] && a->ne[3] == b->ne[3]);
    ggml_tensor* r = ggml_new_tensor_4d (ctx, a->type, a->ne[0], a->ne[1], a->ne[2] + b->ne[2], a->ne[3]);
    r->op = GGML_OP_CONCAT;
    r->src[0] = a;
    r->src[1] = b;
    return with_grad (ctx, r, a->grad != nullptr || b->grad != nullptr);
}

ggml_tensor* ggml_conv_1d (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, int s0, int p0, int d0)
{
    GGML_ASSERT (ggml_is_matrix (b));
    GGML_ASSERT (a->ne[1] == b->ne[1]);
    GGML_ASSERT (s0 > 0 && d0 > 0 && p0 >= 0);
    const int64_t OL = (b->ne[0] + 2 * p0 - (int64_t)d0 * (a->ne[0] - 1) - 1) / s0 + 1;
    GGML_ASSERT_TEXT (OL > 0, "output_len > 0");
    ggml_tensor* r = ggml_new_tensor_2d (ctx, GGML_TYPE_F32, OL, a->ne[2]);
    const int32_t params[] = { s0, p0, d0 };
    ggml_set_op_params (r, params, sizeof (params));
    r->op = GGML_OP_CONV_1D;
    r->src[0] = a;
    r->src[1] = b;
    return with_grad (ctx, r, a->grad != nullptr || b->grad != nullptr);
}

ggml_tensor* ggml_group_norm (ggml_context* ctx, ggml_tensor* a, int n_groups)
{
    ggml_tensor* r = unary_like (ctx, a, GGML_OP_GROUP_NORM);
    r->op_params[0] = n_groups;
    return r;
}

ggml_tensor* ggml_upscale (ggml_context* ctx, ggml_tensor* a, int scale_factor)
{
    GGML_ASSERT (scale_factor > 0);
    ggml_tensor* r =
        ggml_new_tensor_4d (ctx, a->type, a->ne[0] * scale_factor, a->ne[1] * scale_factor, a->ne[2], a->ne[3]);
    r->op = GGML_OP_UPSCALE;
    r->op_params[0] = scale_factor;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

static int64_t pool_output (int64_t ins, int ks, int s, int p)
{
    GGML_ASSERT_TEXT (s > 0, "s0 > 0");
    return (ins + 2 * p - ks) / s + 1;
}

ggml_tensor* ggml_pool_1d (ggml_context* ctx, ggml_tensor* a, ggml_op_pool op, int k0, int s0, int p0)
{
    const int64_t ne[2] = { pool_output (a->ne[0], k0, s0, p0), a->ne[1] };
    ggml_tensor* r = ggml_new_tensor (ctx, GGML_TYPE_F32, 2, ne);
    const int32_t params[] = { op, k0, s0, p0 };
    ggml_set_op_params (r, params, sizeof (params));
    r->op = GGML_OP_POOL_1D;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

ggml_tensor* ggml_pool_2d (ggml_context* ctx, ggml_tensor* a, ggml_op_pool op, int k0, int k1, int s0, int s1, int p0,
                           int p1)
{
    const int64_t ne[3] = { pool_output (a->ne[0], k0, s0, p0), pool_output (a->ne[1], k1, s1, p1), a->ne[2] };
    ggml_tensor* r = ggml_new_tensor (ctx, GGML_TYPE_F32, 3, ne);
    const int32_t params[] = { op, k0, k1, s0, s1, p0, p1 };
    ggml_set_op_params (r, params, sizeof (params));
    r->op = GGML_OP_POOL_2D;
    r->src[0] = a;
    return with_grad (ctx, r, a->grad != nullptr);
}

template <class F>
static ggml_tensor* map_node (ggml_context* ctx, ggml_op op, ggml_tensor* a, ggml_tensor* b, ggml_tensor* c, F fun,
                              int n_tasks, void* userdata)
{
    ggml_tensor* r = ggml_dup_tensor (ctx, a);
    r->op = op;
    void* f = reinterpret_cast<void*> (fun);
    std::memcpy (r->op_params, &f, sizeof (f));
    r->op_params[2] = n_tasks;
    std::memcpy (r->op_params + 4, &userdata, sizeof (userdata));
    r->src[0] = a;
    r->src[1] = b;
    r->src[2] = c;
    return with_grad (ctx, r, a->grad != nullptr || (b != nullptr && b->grad != nullptr));
}

ggml_tensor* ggml_map_unary_f32 (ggml_context* ctx, ggml_tensor* a, ggml_unary_op_f32_t fun)
{
    return map_node (ctx, GGML_OP_MAP_UNARY, a, nullptr, nullptr, fun, 1, nullptr);
}
ggml_tensor* ggml_map_binary_f32 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, ggml_binary_op_f32_t fun)
{
    GGML_ASSERT (ggml_are_same_shape (a, b));
    return map_node (ctx, GGML_OP_MAP_BINARY, a, b, nullptr, fun, 1, nullptr);
}
ggml_tensor* ggml_map_custom1_f32 (ggml_context* ctx, ggml_tensor* a, ggml_custom1_op_f32_t fun)
{
    return map_node (ctx, GGML_OP_MAP_CUSTOM1_F32, a, nullptr, nullptr, fun, 1, nullptr);
}
ggml_tensor* ggml_map_custom1 (ggml_context* ctx, ggml_tensor* a, ggml_custom1_op_t fun, int n_tasks, void* userdata)
{
    GGML_ASSERT (n_tasks == GGML_N_TASKS_MAX || n_tasks > 0);
    return map_node (ctx, GGML_OP_MAP_CUSTOM1, a, nullptr, nullptr, fun, n_tasks, userdata);
}
ggml_tensor* ggml_map_custom2 (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, ggml_custom2_op_t fun, int n_tasks,
                               void* userdata)
{
    GGML_ASSERT (n_tasks == GGML_N_TASKS_MAX || n_tasks > 0);
    return map_node (ctx, GGML_OP_MAP_CUSTOM2, a, b, nullptr, fun, n_tasks, userdata);
}

// ---------------------------------------------------------------------------------------------
// Graphs

static size_t hash_slot (const void* p) { return (size_t)((uint64_t)(uintptr_t)p % GGML_GRAPH_HASHTABLE_SIZE); }

// true when p was already in the table
static bool hash_insert (void** table, void* p)
{
    const size_t start = hash_slot (p);
    size_t i = start;
    while (table[i] != nullptr && table[i] != p)
    {
        i = (i + 1) % GGML_GRAPH_HASHTABLE_SIZE;
        GGML_ASSERT_TEXT (i != start, "i < GGML_GRAPH_HASHTABLE_SIZE");
    }
    if (table[i] == p)
        return true;
    table[i] = p;
    return false;
}

static bool hash_contains (void* const* table, const void* p)
{
    const size_t start = hash_slot (p);
    size_t i = start;
    while (table[i] != nullptr)
    {
        if (table[i] == p)
            return true;
        i = (i + 1) % GGML_GRAPH_HASHTABLE_SIZE;
        if (i == start)
            break;
    }
    return false;
}

static void ggml_visit_parents (ggml_cgraph* cgraph, ggml_tensor* node)
{
    // explicit stack: graphs of a deep model nest far beyond what recursion should carry
    struct Frame
    {
        ggml_tensor* t;
        int next;
    };
    std::vector<Frame> stack;
    if (hash_insert (cgraph->visited_hash_table, node))
        return;
    stack.push_back ({ node, 0 });
    while (! stack.empty())
    {
        Frame& f = stack.back();
        if (f.next < GGML_MAX_SRC)
        {
            const int k = cgraph->order == GGML_CGRAPH_EVAL_ORDER_LEFT_TO_RIGHT ? f.next : GGML_MAX_SRC - 1 - f.next;
            f.next++;
            ggml_tensor* s = f.t->src[k];
            if (s != nullptr && ! hash_insert (cgraph->visited_hash_table, s))
                stack.push_back ({ s, 0 });
            continue;
        }
        ggml_tensor* t = f.t;
        stack.pop_back();
        if (t->op != GGML_OP_NONE || t->grad != nullptr)
        {
            GGML_ASSERT (cgraph->n_nodes < GGML_MAX_NODES);
            if (t->name[0] == '\0')
                ggml_format_name (t, "node_%d", cgraph->n_nodes);
            cgraph->nodes[cgraph->n_nodes] = t;
            cgraph->grads[cgraph->n_nodes] = t->grad;
            cgraph->n_nodes++;
        }
        else
        {
            GGML_ASSERT (cgraph->n_leafs < GGML_MAX_NODES);
            if (t->name[0] == '\0')
                ggml_format_name (t, "leaf_%d", cgraph->n_leafs);
            cgraph->leafs[cgraph->n_leafs] = t;
            cgraph->n_leafs++;
        }
    }
}

void ggml_build_forward_expand (ggml_cgraph* cgraph, ggml_tensor* tensor)
{
    const int n0 = cgraph->n_nodes;
    ggml_visit_parents (cgraph, tensor);
    if (cgraph->n_nodes > n0)
        GGML_ASSERT (cgraph->nodes[cgraph->n_nodes - 1] == tensor);
}

// ---------------------------------------------------------------------------------------------
// Backward pass

namespace
{
struct ZeroTable
{
    std::vector<void*> slots = std::vector<void*> (GGML_GRAPH_HASHTABLE_SIZE, nullptr);
    bool contains (const ggml_tensor* t) const { return hash_contains (slots.data(), t); }
};
} // namespace

static ggml_tensor* add_or_set (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, const ZeroTable& z)
{
    return z.contains (a) ? b : ggml_add (ctx, a, b);
}
static ggml_tensor* sub_or_set (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, const ZeroTable& z)
{
    return z.contains (a) ? ggml_neg (ctx, b) : ggml_sub (ctx, a, b);
}
static ggml_tensor* acc_or_set (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, size_t nb1, size_t nb2, size_t nb3,
                                size_t offset, const ZeroTable& z)
{
    return ggml_acc_impl (ctx, a, b, nb1, nb2, nb3, offset, z.contains (a));
}
static ggml_tensor* add1_or_set (ggml_context* ctx, ggml_tensor* a, ggml_tensor* b, const ZeroTable& z)
{
    return z.contains (a) ? ggml_repeat (ctx, b, a) : ggml_add1 (ctx, a, b);
}

static ggml_tensor* new_node_like (ggml_context* ctx, ggml_op op, const ggml_tensor* shape, ggml_tensor* s0,
                                   ggml_tensor* s1, bool grad)
{
    ggml_tensor* r = ggml_new_tensor (ctx, shape->type, shape->n_dims, shape->ne);
    r->op = op;
    r->src[0] = s0;
    r->src[1] = s1;
    return with_grad (ctx, r, grad);
}

static void trimmed_gradient (ggml_context* ctx, ggml_tensor* src, ggml_tensor* g, const ZeroTable& z)
{
    const size_t offset = (size_t)(src->ne[0] - g->ne[0]) * src->nb[0];
    if (offset == 0)
        src->grad = add_or_set (ctx, src->grad, g, z);
    else
        src->grad = acc_or_set (ctx, src->grad, g, src->nb[1], src->nb[2], src->nb[3], offset, z);
}

static void compute_backward (ggml_context* ctx, ggml_tensor* tensor, const ZeroTable& z)
{
    ggml_tensor* A = tensor->src[0];
    ggml_tensor* B = tensor->src[1];
    ggml_tensor* G = tensor->grad;
    switch (tensor->op)
    {
        case GGML_OP_NONE: break;
        case GGML_OP_DUP:
        case GGML_OP_CPY:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, G, z);
            break;
        case GGML_OP_ADD:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, G, z);
            if (B->grad)
                B->grad = add_or_set (ctx, B->grad, G, z);
            break;
        case GGML_OP_ADD_AND_TRIM:
            if (A->grad)
                trimmed_gradient (ctx, A, G, z);
            if (B->grad)
                trimmed_gradient (ctx, B, G, z);
            break;
        case GGML_OP_ADD1:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, G, z);
            // the scalar took part in every element: its gradient is the sum of G, a scalar
            // like itself (a mean over rows has neither the value nor the shape)
            if (B->grad)
                B->grad = add_or_set (ctx, B->grad, ggml_sum (ctx, G), z);
            break;
        case GGML_OP_ACC:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, G, z);
            if (B->grad)
            {
                ggml_tensor* V = ggml_view_4d (ctx, G, B->grad->ne[0], B->grad->ne[1], B->grad->ne[2], B->grad->ne[3],
                                               (size_t)tensor->op_params[0], (size_t)tensor->op_params[1],
                                               (size_t)tensor->op_params[2], (size_t)tensor->op_params[3]);
                B->grad = add_or_set (ctx, B->grad, ggml_reshape (ctx, ggml_cont (ctx, V), B->grad), z);
            }
            break;
        case GGML_OP_SUB:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, G, z);
            if (B->grad)
                B->grad = sub_or_set (ctx, B->grad, G, z);
            break;
        case GGML_OP_MUL:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, ggml_mul (ctx, B, G), z);
            if (B->grad)
                B->grad = add_or_set (ctx, B->grad, ggml_mul (ctx, A, G), z);
            break;
        case GGML_OP_DIV:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, ggml_div (ctx, G, B), z);
            if (B->grad)
                B->grad = sub_or_set (ctx, B->grad, ggml_mul (ctx, G, ggml_div (ctx, tensor, B)), z);
            break;
        case GGML_OP_SQR:
            // 2·A·G as (A + A)·G: a constant tensor made here would have no value in a context
            // without storage, and A + A is exact
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, ggml_mul (ctx, ggml_add (ctx, A, A), G), z);
            break;
        case GGML_OP_SQRT:
            // G / (2·Y) for the same reason
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, ggml_div (ctx, G, ggml_add (ctx, tensor, tensor)), z);
            break;
        case GGML_OP_LOG:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, ggml_div (ctx, G, A), z);
            break;
        case GGML_OP_SUM:
            if (A->grad)
            {
                GGML_ASSERT_TEXT (ggml_is_scalar (G), "ggml_is_scalar(b)");
                GGML_ASSERT_TEXT (ggml_is_padded_1d (A->grad), "ggml_is_padded_1d(a)");
                A->grad = add1_or_set (ctx, A->grad, G, z);
            }
            break;
        case GGML_OP_SUM_ROWS:
        case GGML_OP_REPEAT_BACK:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, ggml_repeat (ctx, G, A->grad), z);
            break;
        case GGML_OP_REPEAT:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, ggml_repeat_back (ctx, G, A->grad), z);
            break;
        case GGML_OP_SCALE:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, ggml_scale (ctx, G, B), z);
            if (B->grad)
                B->grad = add_or_set (ctx, B->grad, ggml_sum (ctx, ggml_mul (ctx, G, A)), z);
            break;
        case GGML_OP_SET:
        {
            GGML_ASSERT_TEXT (A->type == tensor->type, "src0->type == tensor->type");
            GGML_ASSERT_TEXT (tensor->grad->type == tensor->type, "tensor->grad->type == tensor->type");
            if (A->grad == nullptr && B->grad == nullptr)
                break;
            GGML_ASSERT_TEXT (B->grad != nullptr && tensor->grad->type == B->grad->type,
                              "tensor->grad->type == src1->grad->type");
            ggml_tensor* V = ggml_view_4d (ctx, G, B->grad->ne[0], B->grad->ne[1], B->grad->ne[2], B->grad->ne[3],
                                           (size_t)tensor->op_params[0], (size_t)tensor->op_params[1],
                                           (size_t)tensor->op_params[2], (size_t)tensor->op_params[3]);
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad,
                                      ggml_acc_impl (ctx, G, ggml_neg (ctx, V), (size_t)tensor->op_params[0],
                                                     (size_t)tensor->op_params[1], (size_t)tensor->op_params[2],
                                                     (size_t)tensor->op_params[3], false),
                                      z);
            B->grad = add_or_set (ctx, B->grad, ggml_reshape (ctx, ggml_cont (ctx, V), B->grad), z);
            break;
        }
        case GGML_OP_CONT:
            if (A->grad)
            {
                GGML_ASSERT_TEXT (ggml_is_contiguous (A->grad), "ggml_is_contiguous(src0->grad)");
                GGML_ASSERT (ggml_is_contiguous (tensor->grad));
                A->grad = add_or_set (ctx, A->grad, G, z);
            }
            break;
        case GGML_OP_RESHAPE:
            if (A->grad)
            {
                ggml_tensor* Gc = ggml_is_contiguous (G) ? G : ggml_cont (ctx, G);
                A->grad = add_or_set (ctx, A->grad, ggml_reshape (ctx, Gc, A->grad), z);
            }
            break;
        case GGML_OP_VIEW:
            if (A->grad)
            {
                size_t offset;
                std::memcpy (&offset, tensor->op_params, sizeof (offset));
                size_t nb1 = tensor->nb[1], nb2 = tensor->nb[2], nb3 = tensor->nb[3];
                if (A->grad->type != A->type)
                {
                    const size_t n0 = ggml_type_size (A->type);
                    GGML_ASSERT (offset % n0 == 0);
                    GGML_ASSERT (nb1 % n0 == 0);
                    GGML_ASSERT (nb2 % n0 == 0);
                    GGML_ASSERT (nb3 % n0 == 0);
                    const size_t ng = ggml_type_size (A->grad->type);
                    offset = offset / n0 * ng;
                    nb1 = nb1 / n0 * ng;
                    nb2 = nb2 / n0 * ng;
                    nb3 = nb3 / n0 * ng;
                }
                A->grad = acc_or_set (ctx, A->grad, G, nb1, nb2, nb3, offset, z);
            }
            break;
        case GGML_OP_PERMUTE:
            if (A->grad)
            {
                const int* axes = tensor->op_params;
                int inv[4];
                for (int i = 0; i < 4; ++i)
                    inv[axes[i]] = i;
                A->grad = add_or_set (ctx, A->grad, ggml_permute (ctx, G, inv[0], inv[1], inv[2], inv[3]), z);
            }
            break;
        case GGML_OP_TRANSPOSE:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, ggml_transpose (ctx, G), z);
            break;
        case GGML_OP_MUL_MAT:
            if (A->grad)
            {
                ggml_tensor* Z = ggml_out_prod (ctx, B, G);
                if (A->grad->ne[2] < Z->ne[2] || A->grad->ne[3] < Z->ne[3])
                    Z = ggml_repeat_back (ctx, Z, A->grad);
                A->grad = add_or_set (ctx, A->grad, Z, z);
            }
            if (B->grad)
                B->grad = add_or_set (ctx, B->grad, ggml_out_prod (ctx, A, ggml_transpose (ctx, G)), z);
            break;
        case GGML_OP_RMS_NORM:
            if (A->grad)
            {
                ggml_tensor* back = new_node_like (ctx, GGML_OP_RMS_NORM_BACK, A, A, G, true);
                back->op_params[0] = tensor->op_params[0];
                A->grad = add_or_set (ctx, A->grad, back, z);
            }
            break;
        case GGML_OP_DIAG_MASK_INF:
        case GGML_OP_DIAG_MASK_ZERO:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, ggml_diag_mask_zero (ctx, G, tensor->op_params[0]), z);
            break;
        case GGML_OP_SOFT_MAX:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, new_node_like (ctx, GGML_OP_SOFT_MAX_BACK, G, G, tensor, true), z);
            break;
        case GGML_OP_CROSS_ENTROPY_LOSS:
            if (A->grad)
            {
                GGML_ASSERT_TEXT (ggml_are_same_shape (A, B), "ggml_are_same_shape(a, b)");
                GGML_ASSERT_TEXT (ggml_is_scalar (G), "ggml_is_scalar(c)");
                ggml_tensor* back = new_node_like (ctx, GGML_OP_CROSS_ENTROPY_LOSS_BACK, A, A, B, false);
                back->src[2] = G;
                A->grad = add_or_set (ctx, A->grad, back, z);
            }
            break;
        case GGML_OP_GET_ROWS:
            if (A->grad)
                A->grad = add_or_set (ctx, A->grad, ggml_get_rows_back (ctx, G, B, A->grad), z);
            break;
        case GGML_OP_UNARY:
            switch ((ggml_unary_op)tensor->op_params[0])
            {
                case GGML_UNARY_OP_ABS:
                    if (A->grad)
                        A->grad =
                            add_or_set (ctx, A->grad, ggml_mul (ctx, ggml_unary (ctx, A, GGML_UNARY_OP_SGN), G), z);
                    break;
                case GGML_UNARY_OP_SGN:
                case GGML_UNARY_OP_STEP: break;
                case GGML_UNARY_OP_NEG:
                    if (A->grad)
                        A->grad = sub_or_set (ctx, A->grad, G, z);
                    break;
                case GGML_UNARY_OP_TANH:
                    if (A->grad)
                        A->grad = add_or_set (
                            ctx, A->grad, new_node_like (ctx, GGML_OP_ADD_AND_TANH_BACK, tensor, tensor, G, false), z);
                    break;
                case GGML_UNARY_OP_RELU:
                    if (A->grad)
                        A->grad =
                            add_or_set (ctx, A->grad, ggml_mul (ctx, ggml_unary (ctx, A, GGML_UNARY_OP_STEP), G), z);
                    break;
                case GGML_UNARY_OP_SILU:
                    if (A->grad)
                        A->grad = add_or_set (ctx, A->grad, new_node_like (ctx, GGML_OP_SILU_BACK, A, A, G, true), z);
                    break;
                default: GGML_ASSERT (false);
            }
            break;
        case GGML_OP_ADD_AND_TANH:
            if (A->grad || B->grad)
            {
                ggml_tensor* T = new_node_like (ctx, GGML_OP_ADD_AND_TANH_BACK, tensor, tensor, G, false);
                if (A->grad)
                    A->grad = add_or_set (ctx, A->grad, T, z);
                if (B->grad)
                    B->grad = add_or_set (ctx, B->grad, T, z);
            }
            break;
        case GGML_OP_CONV_1D_SMALL_KERN:
        {
            ggml_tensor* filter = A;
            ggml_tensor* signal = B;
            ggml_tensor* bias = tensor->src[2];
            ggml_tensor* inject = tensor->src[3];
            const int32_t s0 = tensor->op_params[0], p0 = tensor->op_params[1], d0 = tensor->op_params[2];
            ggml_tensor* D =
                tensor->op_params[3] ? new_node_like (ctx, GGML_OP_ADD_AND_TANH_BACK, tensor, tensor, G, false) : G;
            if (filter->grad)
            {
                GGML_ASSERT_TEXT (signal->ne[2] == D->ne[2], "signal->ne[2] == gradient->ne[2]");
                GGML_ASSERT_TEXT (s0 == 1, "s0==1");
                GGML_ASSERT_TEXT (p0 == 0, "p0==0");
                ggml_tensor* F = ggml_new_tensor_3d (ctx, D->type, D->ne[1], signal->ne[1], (int32_t)filter->ne[2]);
                const int32_t params[] = { 1, 0, d0 };
                ggml_set_op_params (F, params, sizeof (params));
                F->op = GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER;
                F->src[0] = signal;
                F->src[1] = D;
                filter->grad = add_or_set (ctx, filter->grad, F, z);
            }
            if (signal->grad)
            {
                GGML_ASSERT_TEXT (filter->ne[0] == D->ne[1], "filter->ne[0] == gradient->ne[1]");
                GGML_ASSERT_TEXT (s0 == 1, "s0==1");
                GGML_ASSERT_TEXT (p0 == 0, "p0==0");
                ggml_tensor* S =
                    ggml_new_tensor_3d (ctx, D->type, (filter->ne[2] - 1) * d0 + D->ne[0], filter->ne[1], D->ne[2]);
                const int32_t params[] = { 1, 0, d0, 0 };
                ggml_set_op_params (S, params, sizeof (params));
                S->op = GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT;
                S->src[0] = filter;
                S->src[1] = D;
                trimmed_gradient (ctx, signal, S, z);
            }
            if (bias != nullptr && bias->grad)
            {
                ggml_tensor* Bg = ggml_new_tensor_3d (ctx, D->type, 1, D->ne[1], 1);
                Bg->op = GGML_OP_CONV_1D_SMALL_KERN_BACK_BIAS;
                Bg->src[0] = D;
                bias->grad = add_or_set (ctx, bias->grad, Bg, z);
            }
            if (inject != nullptr && inject->grad)
                trimmed_gradient (ctx, inject, D, z);
            break;
        }
        case GGML_OP_ROPE:
        case GGML_OP_ROPE_BACK:
            if (A->grad)
            {
                GGML_ASSERT (ggml_is_vector (B));
                GGML_ASSERT (B->type == GGML_TYPE_I32);
                GGML_ASSERT (A->ne[2] == B->ne[0]);
                const int32_t* q = tensor->op_params;
                const bool rope = tensor->op == GGML_OP_ROPE;
                // the two-block rotation has no gradient kernel
                if (rope)
                    GGML_ASSERT_TEXT ((q[2] & 4) == 0, "(mode & 4) == 0");
                const float fb = ggml_get_op_params_f32 (tensor, 4), fs = ggml_get_op_params_f32 (tensor, 5),
                            xb = ggml_get_op_params_f32 (tensor, 6);
                const bool down = (q[7] & 1) != 0;
                ggml_tensor* R = rope ? ggml_rope_back (ctx, G, B, q[1], q[2], q[3], fb, fs, xb, down)
                                      : ggml_rope_custom (ctx, G, B, q[1], q[2], q[3], fb, fs, xb, down);
                if (rope)
                    R->grad = nullptr;
                A->grad = add_or_set (ctx, A->grad, R, z);
            }
            break;
        case GGML_OP_FLASH_ATTN:
        {
            ggml_tensor* q = A;
            ggml_tensor* k = B;
            ggml_tensor* v = tensor->src[2];
            if (q->grad == nullptr && k->grad == nullptr && v->grad == nullptr)
                break;
            const int32_t t = tensor->op_params[0];
            GGML_ASSERT (t == 0 || t == 1);
            const int64_t D = q->ne[0], N = q->ne[1], M = k->ne[1], kvne2 = k->ne[2], ne2 = q->ne[2], ne3 = q->ne[3];
            ggml_tensor* d = G;
            GGML_ASSERT (ggml_can_mul_mat (k, q));
            GGML_ASSERT (v->ne[0] == M);
            GGML_ASSERT (v->ne[1] == D);
            GGML_ASSERT (d->ne[0] == D);
            GGML_ASSERT (d->ne[1] == N);
            GGML_ASSERT (k->ne[3] == ne3);
            GGML_ASSERT (v->ne[2] == kvne2);
            GGML_ASSERT (v->ne[3] == ne3);
            GGML_ASSERT (d->ne[2] == ne2);
            GGML_ASSERT (d->ne[3] == ne3);
            ggml_tensor* R = ggml_flash_attn_back (ctx, q, k, v, d, t == 1);
            // each gradient lies in R with the padded rows of its operand's shape
            auto part = [&] (const ggml_tensor* x, int i)
            {
                const size_t nb1 = ggml_row_size (GGML_TYPE_F32, x->ne[0]);
                return ggml_view_4d (ctx, R, x->ne[0], x->ne[1], x->ne[2], x->ne[3], nb1, nb1 * (size_t)x->ne[1],
                                     nb1 * (size_t)(x->ne[1] * x->ne[2]), ggml_flash_attn_back_offset (q, k, i));
            };
            if (q->grad)
                q->grad = add_or_set (ctx, q->grad, part (q, 0), z);
            if (k->grad)
                k->grad = add_or_set (ctx, k->grad, part (k, 1), z);
            if (v->grad)
                v->grad = add_or_set (ctx, v->grad, part (v, 2), z);
            break;
        }
        case GGML_OP_WIN_PART:
        case GGML_OP_WIN_UNPART: GGML_ASSERT (tensor->op == GGML_OP_UNARY); break;
        default: GGML_ASSERT (false);
    }
    for (int i = 0; i < GGML_MAX_SRC; ++i)
        if (tensor->src[i] != nullptr && tensor->src[i]->grad != nullptr)
            GGML_ASSERT (ggml_are_same_shape (tensor->src[i], tensor->src[i]->grad));
}

void ggml_build_backward_expand (ggml_context* ctx, ggml_cgraph* gf, ggml_cgraph* gb)
{
    GGML_ASSERT (gf->n_nodes > 0);
    ZeroTable z;
    for (int i = 0; i < gf->n_nodes; ++i)
        if (gf->grads[i] != nullptr)
            hash_insert (z.slots.data(), gf->grads[i]);
    for (int i = gf->n_nodes - 1; i >= 0; --i)
        if (gf->nodes[i]->grad != nullptr)
            compute_backward (ctx, gf->nodes[i], z);
    for (int i = 0; i < gf->n_nodes; ++i)
        if (gf->nodes[i]->is_param)
            ggml_build_forward_expand (gb, gf->nodes[i]->grad);
}

void ggml_add_special_adam_steps (ggml_context* ctx, ggml_cgraph* gb)
{
    const int n = gb->n_nodes;
    int params = 0;
    for (int i = 0; i < n; ++i)
        params += gb->nodes[i]->is_param ? 1 : 0;
    // the node array is fixed: refuse before anything is appended
    GGML_ASSERT_TEXT (gb->n_nodes + params <= GGML_MAX_NODES, "cgraph->n_nodes < GGML_MAX_NODES");
    static const uint32_t defaults[6] = {
        0x3F666666u, 0x3F7FBE77u, 0x3D23D708u, 0x447A00D3u, 0x322BCC77u, 0x3F800000u
    };
    for (int i = 0; i < n; ++i)
    {
        ggml_tensor* p = gb->nodes[i];
        if (! p->is_param)
            continue;
        ggml_tensor* r = ggml_view_tensor (ctx, p);
        ggml_tensor* m = ggml_new_tensor (ctx, GGML_TYPE_F32, p->n_dims, p->ne);
        ggml_tensor* v = ggml_new_tensor (ctx, GGML_TYPE_F32, p->n_dims, p->ne);
        ggml_format_name (m, "%s (m)", p->name);
        ggml_format_name (v, "%s (v)", p->name);
        ggml_tensor* master = nullptr;
        if (p->type != GGML_TYPE_F32)
            master = ggml_new_tensor (ctx, GGML_TYPE_F32, p->n_dims, p->ne);
        std::memcpy (r->op_params, defaults, sizeof (defaults));
        r->op = GGML_OP_SPECIAL_ADAM_STEP;
        r->grad = nullptr;
        r->src[0] = p;
        r->src[1] = p->grad;
        r->src[2] = m;
        r->src[3] = v;
        r->src[4] = master;
        gb->nodes[gb->n_nodes] = r;
        gb->grads[gb->n_nodes] = nullptr;
        gb->n_nodes++;
    }
}
