/*
 * Checks the backward pass and the Adam step with arithmetic done on the host. A case builds a
 * small graph and lists its parameters; checkGradients reduces the result to a scalar with random
 * weights, runs the backward graph once and compares p->grad with central differences from
 * repeated forward runs. The order is fixed: expand the forward graph, copy it, expand the
 * backward graph into the copy, then seed the loss gradient with 1. The Adam tests append their
 * step nodes to that backward graph, so one compute call runs forward, backward and update.
 */
#include "GgmlTestGraph.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace GgmlTest;

namespace
{

// Sum of out * W over every element, accumulated in double on the host.
double weightedSum (const ggml_tensor* out, const ggml_tensor* w)
{
    // Random weights matter: the entries of a soft max row add up to 1, so an unweighted sum would
    // have gradient 0 and hide a wrong rule. Double keeps the digits that up - down needs.
    double s = 0.0;
    for (int i3 = 0; i3 < out->ne[3]; ++i3)
        for (int i2 = 0; i2 < out->ne[2]; ++i2)
            for (int i1 = 0; i1 < out->ne[1]; ++i1)
                for (int i0 = 0; i0 < out->ne[0]; ++i0)
                    s += (double)ggml_get_f32_nd (out, i0, i1, i2, i3) * ggml_get_f32_nd (w, i0, i1, i2, i3);
    return s;
}

// build creates its inputs through param, which marks them and appends them to the vector; tensors
// made in another way are treated as constants.
struct GradientCase
{
    const char* name;
    std::function<ggml_tensor*(ggml_context*, std::vector<ggml_tensor*>&)> build;
    bool positive = false; // inputs kept away from zero (log, sqrt, div)
};

ggml_tensor* param (ggml_context* ctx, std::vector<ggml_tensor*>& ps, int64_t ne0, int64_t ne1 = 1, int64_t ne2 = 1)
{
    auto* t = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, ne0, ne1, ne2);
    ggml_set_param (ctx, t);
    ps.push_back (t);
    return t;
}

// The backward graph's gradients against central differences of the forward graph.
void checkGradients (const GradientCase& c)
{
    Context context;
    ggml_context* ctx = context.ctx;
    std::vector<ggml_tensor*> ps;
    ggml_tensor* out = c.build (ctx, ps);
    ggml_tensor* w = ggml_dup_tensor (ctx, out);
    fillRandom (w, 99);
    ggml_tensor* loss = ggml_sum (ctx, ggml_mul (ctx, out, w));
    // Filling after the build works because building records nodes and computes nothing. Parameter
    // k gets seed k + 1, so operands differ and runs repeat.
    for (size_t k = 0; k < ps.size(); ++k)
    {
        fillRandom (ps[k], (uint32_t)k + 1);
        if (c.positive)
            for (int64_t i = 0; i < ggml_nelements (ps[k]); ++i)
            {
                // Splits a flat index over three dimensions; the fourth is 1 for tensors made by
                // param. For { 11, 2, 2 }, i = 37 gives 4, 1 and 1, as 4 + 11 + 22 = 37.
                const int i0 = (int)(i % ps[k]->ne[0]), i1 = (int)(i / ps[k]->ne[0] % ps[k]->ne[1]),
                          i2 = (int)(i / (ps[k]->ne[0] * ps[k]->ne[1]));
                ggml_set_f32_nd (ps[k], i0, i1, i2, 0, 1.5f + ggml_get_f32_nd (ps[k], i0, i1, i2, 0));
            }
    }
    auto gf = newGraph();
    ggml_build_forward_expand (gf.get(), loss);
    auto gb = newGraph();
    *gb = *gf;
    ggml_build_backward_expand (ctx, gf.get(), gb.get());
    ggml_set_f32 (loss->grad, 1.0f);
    // gb began as a copy of gf, so this run computes out and loss before the gradients.
    compute (gb.get(), 2);

    for (auto* p : ps)
    {
        ASSERT_NE (p->grad, nullptr);
        const int64_t n = ggml_nelements (p);
        // Samples larger tensors: 44 elements give a stride of 44 / 13 = 3 and 15 checks. Below 26
        // elements the stride is 1 and every element is checked.
        for (int64_t i = 0; i < n; i += std::max<int64_t> (1, n / 13))
        {
            const int i0 = (int)(i % p->ne[0]), i1 = (int)(i / p->ne[0] % p->ne[1]),
                      i2 = (int)(i / (p->ne[0] * p->ne[1]));
            const float x = ggml_get_f32_nd (p, i0, i1, i2, 0);
            const float h = 1e-2f;
            ggml_set_f32_nd (p, i0, i1, i2, 0, x + h);
            compute (gf.get(), 1);
            const double up = weightedSum (out, w);
            ggml_set_f32_nd (p, i0, i1, i2, 0, x - h);
            compute (gf.get(), 1);
            const double down = weightedSum (out, w);
            // Put back before the next element, or its differences would be taken at a shifted
            // point.
            ggml_set_f32_nd (p, i0, i1, i2, 0, x);
            const double numeric = (up - down) / (2.0 * h);
            const double analytic = ggml_get_f32_nd (p->grad, i0, i1, i2, 0);
            EXPECT_NEAR (analytic, numeric, 1e-2 * std::max (1.0, std::fabs (numeric)))
                << c.name << " " << p->name << " element " << i;
        }
    }
}

TEST (GgmlGradients, EveryRuleAgreesWithFiniteDifferences)
{
    // abs and relu have a kink at 0, where an input closer than the step of 0.01 gives a mixed
    // slope: relu at 0.005 yields 0.75. New seeds or shapes can bring in such inputs. C++ leaves
    // the evaluation order of arguments open, so which operand becomes ps[0] may vary by compiler;
    // both are checked alike.
    const GradientCase cases[] = {
        { "add", [] (auto* ctx, auto& ps) { return ggml_add (ctx, param (ctx, ps, 5, 3), param (ctx, ps, 5, 3)); } },
        { "sub", [] (auto* ctx, auto& ps) { return ggml_sub (ctx, param (ctx, ps, 5, 3), param (ctx, ps, 5, 3)); } },
        { "mul", [] (auto* ctx, auto& ps) { return ggml_mul (ctx, param (ctx, ps, 6, 2), param (ctx, ps, 6, 2)); } },
        { "div", [] (auto* ctx, auto& ps) { return ggml_div (ctx, param (ctx, ps, 6, 2), param (ctx, ps, 6, 2)); },
          true },
        { "sqr", [] (auto* ctx, auto& ps) { return ggml_sqr (ctx, param (ctx, ps, 7, 2)); } },
        { "sqrt", [] (auto* ctx, auto& ps) { return ggml_sqrt (ctx, param (ctx, ps, 7, 2)); }, true },
        { "log", [] (auto* ctx, auto& ps) { return ggml_log (ctx, param (ctx, ps, 7, 2)); }, true },
        { "tanh", [] (auto* ctx, auto& ps) { return ggml_tanh (ctx, param (ctx, ps, 9, 2)); } },
        { "neg", [] (auto* ctx, auto& ps) { return ggml_neg (ctx, param (ctx, ps, 9, 2)); } },
        { "scale", [] (auto* ctx, auto& ps) { return ggml_scale (ctx, param (ctx, ps, 5, 2), param (ctx, ps, 1)); } },
        { "sum of rows repeated",
          [] (auto* ctx, auto& ps)
          {
              auto* a = param (ctx, ps, 5, 3);
              return ggml_repeat (ctx, ggml_sum_rows (ctx, a), a);
          } },
        { "repeat",
          [] (auto* ctx, auto& ps)
          {
              // The 6 by 4 tensor lends its shape. Each of the 3 elements appears 8 times, so its
              // gradient has to sum 8 contributions.
              auto* a = param (ctx, ps, 3, 1);
              return ggml_repeat (ctx, a, ggml_new_tensor_2d (ctx, GGML_TYPE_F32, 6, 4));
          } },
        { "add and tanh",
          [] (auto* ctx, auto& ps) { return ggml_add_and_tanh (ctx, param (ctx, ps, 6, 3), param (ctx, ps, 6, 3)); } },
        { "add and trim", [] (auto* ctx, auto& ps)
          { return ggml_add_and_trim (ctx, param (ctx, ps, 9, 3, 2), param (ctx, ps, 6, 3, 2), 5); } },
        { "transpose and cont",
          [] (auto* ctx, auto& ps) { return ggml_cont (ctx, ggml_transpose (ctx, param (ctx, ps, 5, 3))); } },
        { "view",
          [] (auto* ctx, auto& ps)
          {
              auto* a = param (ctx, ps, 8, 3);
              // An offset of 8 bytes is 2 floats: the view covers elements 2 to 4 of each row of
              // 8, and the rest must get gradient 0.
              return ggml_sqr (ctx, ggml_view_2d (ctx, a, 3, 3, a->nb[1], 8));
          } },
        { "reshape",
          [] (auto* ctx, auto& ps) { return ggml_sqr (ctx, ggml_reshape_1d (ctx, param (ctx, ps, 4, 3), 12)); } },
        { "conv",
          [] (auto* ctx, auto& ps)
          {
              // Kernel size 3 at dilation 2 spans 5 samples, so 11 inputs give 7 outputs.
              return ggml_conv_1d_small_kern (ctx, param (ctx, ps, 3, 2, 3), param (ctx, ps, 11, 2, 2), nullptr,
                                              nullptr, false, 2, 0);
          } },
        { "conv shortened with bias, inject and tanh",
          [] (auto* ctx, auto& ps)
          {
              // 13 inputs would give 9 outputs; the last argument shortens that to 5. The bias has
              // one value for each of the 3 output channels.
              return ggml_conv_1d_small_kern (ctx, param (ctx, ps, 3, 2, 3), param (ctx, ps, 13, 2, 2),
                                              param (ctx, ps, 1, 3, 1), param (ctx, ps, 7, 3, 2), true, 2, 5);
          } },
        { "conv kernel one",
          [] (auto* ctx, auto& ps)
          {
              return ggml_conv_1d_small_kern (ctx, param (ctx, ps, 4, 3, 1), param (ctx, ps, 10, 3, 1),
                                              param (ctx, ps, 1, 4, 1), nullptr, false, 1, 0);
          } },
        { "matrix product",
          [] (auto* ctx, auto& ps) { return ggml_mul_mat (ctx, param (ctx, ps, 5, 4), param (ctx, ps, 5, 3)); } },
        { "soft max", [] (auto* ctx, auto& ps) { return ggml_soft_max (ctx, param (ctx, ps, 6, 3)); } },
        { "masked", [] (auto* ctx, auto& ps) { return ggml_diag_mask_zero (ctx, param (ctx, ps, 4, 4), 1); } },
        { "set",
          [] (auto* ctx, auto& ps)
          {
              auto* a = param (ctx, ps, 6, 3);
              // Offset 8 puts the 2 by 3 block on elements 2 and 3 of each row. Those elements of
              // a are overwritten and must get gradient 0.
              return ggml_sqr (ctx,
                               ggml_set_impl (ctx, a, param (ctx, ps, 2, 3), a->nb[1], a->nb[2], a->nb[3], 8, false));
          } },
        { "rms norm", [] (auto* ctx, auto& ps) { return ggml_rms_norm (ctx, param (ctx, ps, 6, 3), 1e-6f); } },
        { "abs", [] (auto* ctx, auto& ps) { return ggml_unary (ctx, param (ctx, ps, 7, 2), GGML_UNARY_OP_ABS); } },
        { "relu", [] (auto* ctx, auto& ps) { return ggml_unary (ctx, param (ctx, ps, 7, 2), GGML_UNARY_OP_RELU); } },
        { "silu", [] (auto* ctx, auto& ps) { return ggml_unary (ctx, param (ctx, ps, 7, 2), GGML_UNARY_OP_SILU); } },
        { "permute", [] (auto* ctx, auto& ps)
          { return ggml_cont (ctx, ggml_permute (ctx, param (ctx, ps, 3, 2, 4), 1, 2, 0, 3)); } },
        { "copy",
          [] (auto* ctx, auto& ps) {
              return ggml_sqr (ctx,
                               ggml_cpy (ctx, param (ctx, ps, 5, 2), ggml_new_tensor_2d (ctx, GGML_TYPE_F32, 5, 2)));
          } },
        { "add1", [] (auto* ctx, auto& ps) { return ggml_add1 (ctx, param (ctx, ps, 5, 2), param (ctx, ps, 1)); } },
        { "acc",
          [] (auto* ctx, auto& ps)
          {
              auto* a = param (ctx, ps, 8, 3);
              // Offset 12 adds the block onto elements 3 to 5 of each row; a still counts there,
              // so its gradient covers every element, unlike for set.
              return ggml_sqr (ctx, ggml_acc (ctx, a, param (ctx, ps, 3, 3), a->nb[1], a->nb[2], a->nb[3], 12));
          } },
        { "rows gathered",
          [] (auto* ctx, auto& ps)
          {
              auto* idx = ggml_new_tensor_1d (ctx, GGML_TYPE_I32, 3);
              // Row 2 is read twice and its gradients must add up; row 1 is not read and must get
              // 0.
              const int32_t v[] = { 2, 0, 2 };
              std::memcpy (idx->data, v, sizeof (v));
              return ggml_get_rows (ctx, param (ctx, ps, 4, 3), idx);
          } },
        { "cross-entropy",
          [] (auto* ctx, auto& ps)
          {
              auto* t = ggml_new_tensor_2d (ctx, GGML_TYPE_F32, 5, 3);
              ggml_set_f32 (t, 0.2f);
              return ggml_cross_entropy_loss (ctx, param (ctx, ps, 5, 3), t);
          } },
        { "signal read twice",
          [] (auto* ctx, auto& ps)
          {
              // x feeds both the convolution and the sum, so its gradient is the total of two
              // paths. The convolution leaves 7 of 8 samples, and both operands are trimmed to 6.
              auto* x = param (ctx, ps, 8, 2, 1);
              auto* f = param (ctx, ps, 2, 2, 2);
              auto* y = ggml_conv_1d_small_kern (ctx, f, x, nullptr, nullptr, true, 1, 0);
              return ggml_add_and_trim (ctx, y, x, 6);
          } },
    };
    for (const auto& c : cases)
        checkGradients (c);
}

TEST (GgmlGradients, BackwardPassChecks)
{
    Context c;
    auto gf = newGraph(), gb = newGraph();
    EXPECT_EQ (errorOf ([&] { ggml_build_backward_expand (c.ctx, gf.get(), gb.get()); }), "gf->n_nodes > 0");
    auto* a = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 4);
    ggml_set_param (c.ctx, a);
    // The mean has no backward rule, so the expansion stops with "false".
    auto* m = ggml_mean (c.ctx, a);
    ggml_build_forward_expand (gf.get(), m);
    *gb = *gf;
    EXPECT_EQ (errorOf ([&] { ggml_build_backward_expand (c.ctx, gf.get(), gb.get()); }), "false");
}

TEST (GgmlGradients, FirstContributionReplacesTheInitialGradient)
{
    Context c;
    auto* a = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 4);
    ggml_set_param (c.ctx, a);
    auto* initial = a->grad;
    auto* y = ggml_sum (c.ctx, ggml_sqr (c.ctx, a));
    auto gf = newGraph(), gb = newGraph();
    ggml_build_forward_expand (gf.get(), y);
    *gb = *gf;
    ggml_build_backward_expand (c.ctx, gf.get(), gb.get());
    // The expansion puts a new tensor in a->grad in place of adding to the first one, so a pointer
    // saved earlier is stale; read a->grad after expanding.
    EXPECT_NE (a->grad, initial);
    EXPECT_EQ (a->grad->op, GGML_OP_MUL);
    EXPECT_EQ (gb->nodes[gb->n_nodes - 1], a->grad);
}

// ---------------------------------------------------------------------------------------------

TEST (GgmlAdam, StepsMatchADoubleReference)
{
    Context c;
    auto* x = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 5, 2);
    ggml_set_param (c.ctx, x);
    fillRandom (x, 4);
    auto* y = ggml_sum (c.ctx, ggml_sqr (c.ctx, x));
    auto gf = newGraph(), gb = newGraph();
    ggml_build_forward_expand (gf.get(), y);
    *gb = *gf;
    ggml_build_backward_expand (c.ctx, gf.get(), gb.get());
    const int before = gb->n_nodes;
    ggml_add_special_adam_steps (c.ctx, gb.get());
    // One parameter means one added node; as a view of x, it updates the parameter in place.
    ASSERT_EQ (gb->n_nodes, before + 1);
    ggml_tensor* adam = gb->nodes[before];
    EXPECT_EQ (adam->op, GGML_OP_SPECIAL_ADAM_STEP);
    EXPECT_EQ (adam->view_src, x);
    const uint32_t defaults[6] = { 0x3F666666u, 0x3F7FBE77u, 0x3D23D708u, 0x447A00D3u, 0x322BCC77u, 0x3F800000u };
    EXPECT_EQ (std::memcmp (adam->op_params, defaults, sizeof (defaults)), 0);
    ggml_set_f32 (y->grad, 1.0f);

    std::vector<double> ref (10), m (10, 0.0), v (10, 0.0);
    for (int i = 0; i < 10; ++i)
        ref[i] = ggml_get_f32_nd (x, i % 5, i / 5, 0, 0);
    const double alpha = 0.004, b1 = 0.9, b2 = 0.999;
    for (int t = 1; t <= 3; ++t)
    {
        // Bias correction is folded into the parameters, which must be rewritten before each step.
        // For t = 1 they hold 0.004 / 0.1 = 0.04 and 1 / 0.001 = 1000, so m = 0.1 g and v = 0.001
        // g * g change x by 0.004 against the sign of g, almost whatever its size.
        float params[6] = { 0.9f,  0.999f, (float)(alpha / (1 - std::pow (b1, t))), (float)(1 / (1 - std::pow (b2, t))),
                            1e-8f, 1.0f };
        std::memcpy (adam->op_params, params, sizeof (params));
        compute (gb.get(), 4);
        for (int i = 0; i < 10; ++i)
        {
            const double g = 2.0 * ref[i];
            m[i] = b1 * m[i] + (1 - b1) * g;
            v[i] = b2 * v[i] + (1 - b2) * g * g;
            ref[i] -= m[i] * params[2] / (std::sqrt (v[i] * params[3]) + 1e-8);
        }
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (ggml_get_f32_nd (x, i % 5, i / 5, 0, 0), ref[i], 1e-5) << i;
}

TEST (GgmlAdam, ZeroGradientLeavesEverythingAndAFullGraphIsRefused)
{
    Context c;
    auto* x = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 6);
    ggml_set_param (c.ctx, x);
    ggml_set_f32 (x, 0.25f);
    auto* zero = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 6);
    // zero is not filled, so the test counts on new tensors starting out cleared. The gradient of
    // x is then 0, both moments stay 0 and the step is 0 divided by the small epsilon, which
    // leaves 0.25 exact.
    auto* y = ggml_sum (c.ctx, ggml_mul (c.ctx, x, zero));
    auto gf = newGraph(), gb = newGraph();
    ggml_build_forward_expand (gf.get(), y);
    *gb = *gf;
    ggml_build_backward_expand (c.ctx, gf.get(), gb.get());
    ggml_add_special_adam_steps (c.ctx, gb.get());
    ggml_set_f32 (y->grad, 1.0f);
    compute (gb.get(), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (ggml_get_f32_nd (x, i, 0, 0, 0), 0.25f);
    ggml_tensor* adam = gb->nodes[gb->n_nodes - 1];
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (ggml_get_f32_nd (adam->src[2], i, 0, 0, 0), 0.0f);
        EXPECT_EQ (ggml_get_f32_nd (adam->src[3], i, 0, 0, 0), 0.0f);
    }

    auto full = newGraph();
    *full = *gf;
    full->n_nodes = GGML_MAX_NODES; // every slot taken
    // The free slots get a real node so that a walk over all nodes meets no stray pointer.
    for (int i = gf->n_nodes; i < GGML_MAX_NODES; ++i)
        full->nodes[i] = gf->nodes[0];
    const int n = full->n_nodes;
    EXPECT_EQ (errorOf ([&] { ggml_add_special_adam_steps (c.ctx, full.get()); }), "cgraph->n_nodes < GGML_MAX_NODES");
    EXPECT_EQ (full->n_nodes, n);
}

} // namespace
