// CPU kernels of the fused attention with its gradients, the fused feed-forward block, and
// the windowed-attention helpers (window partition and merge, relative positions). Each
// task keeps one row of scores in its own slice of the work buffer, so the score matrix is
// never formed.

#include "ggml-periphery.h"
#include "ggml-vdsp.h"

#include <cmath>
#include <cstring>

namespace ggml_periphery
{
namespace
{

// The sizes one attention call works with: D is the row length of q and k, N the number of query
// rows, M the number of keys, and P = M - N the keys that come before the first query. Mup is M
// rounded up to a multiple of 4, so M = 10 gives 13 / 4 * 4 = 12.
struct AttnShape
{
    int64_t D, N, M, P, Mup, heads, kv_heads;
};

AttnShape attn_shape (const ggml_tensor* q, const ggml_tensor* k, const ggml_tensor* v)
{
    const int64_t D = q->ne[0], N = q->ne[1], M = k->ne[1];
    GGML_ASSERT_TEXT (M - N >= 0, "P >= 0");
    GGML_ASSERT_TEXT (k->ne[0] == D, "nek0 == D");
    // v is stored turned: one row per channel, holding that channel for all M keys. An output
    // channel is then one dot product of a row with the weights.
    GGML_ASSERT_TEXT (v->ne[1] == D, "nev1 == D");
    // a value row shorter than the key count would be read past its end
    GGML_ASSERT_TEXT (v->ne[0] == M, "nev0 == M");
    // Several query heads may share one key and value head, so the query heads must be a whole
    // multiple of them.
    GGML_ASSERT_TEXT (k->ne[2] > 0 && q->ne[2] % k->ne[2] == 0 && v->ne[2] == k->ne[2], "neq2 % nek2 == 0");
    GGML_ASSERT_TEXT (k->ne[3] == q->ne[3] && v->ne[3] == q->ne[3], "nek3 == neq3");
    return { D, N, M, M - N, (M + 3) / 4 * 4, q->ne[2], k->ne[2] };
}

// The kernels write dst row by row as packed floats, so the strides must not be those of a
// permuted tensor.
void check_dst_strides (const ggml_tensor* dst)
{
    GGML_ASSERT_TEXT (dst->nb[0] == sizeof (float), "nb0 == sizeof(float)");
    GGML_ASSERT_TEXT (dst->nb[0] <= dst->nb[1], "nb0 <= nb1");
    GGML_ASSERT_TEXT (dst->nb[1] <= dst->nb[2], "nb1 <= nb2");
    GGML_ASSERT_TEXT (dst->nb[2] <= dst->nb[3], "nb2 <= nb3");
}

// Soft max of S[0, n) in place with four double lanes; entries of -inf become 0. When
// `into` is given the exponentials go there and S keeps the scores. Returns 1 / sum.
template <class Exp>
float soft_max_row (float* S, int64_t n, int64_t Mup, float* into, Exp expo)
{
    // Taking the maximum off first makes the largest exponent 0, so exp gives at most 1 and cannot
    // overflow. The caller must pass at least one score above -inf, or the sum would be 0.
    float max = -INFINITY;
    ggml_vdsp::maxv (S, 1, &max, (size_t)n);
    double sum[4] = { 0.0, 0.0, 0.0, 0.0 };
    float* out = into != nullptr ? into : S;
    for (int64_t i = 0; i < Mup && i < n; i += 4)
        for (int64_t j = 0; j < 4 && i + j < n; ++j)
        {
            const float x = S[i + j];
            if (x == -INFINITY)
                out[i + j] = 0.0f;
            else
            {
                const float e = expo (x - max);
                sum[j] += (double)e;
                out[i + j] = e;
            }
        }
    // The order of the additions decides the last bits of the result, so a changed lane count or
    // order gives slightly different weights.
    const double total = ((0.0 + sum[0]) + sum[1] + sum[2]) + sum[3];
    float inv = (float)(1.0 / total);
    ggml_vdsp::vsmul (out, 1, &inv, out, 1, (size_t)n);
    return inv;
}

float exp_f32 (float x) { return std::exp (x); }

float exp_f16 (float x) { return ggml_table_lookup (ggml_table_exp_f16, x); }

// An empty range, with from at or above to, writes nothing; unmasked calls rely on that.
void fill (float* x, int64_t from, int64_t to, float v)
{
    for (int64_t i = from; i < to; ++i)
        x[i] = v;
}

} // namespace

void flash_attn (const Params* p, const ggml_tensor* q, const ggml_tensor* k, const ggml_tensor* v, ggml_tensor* dst)
{
    const bool half = q->type == GGML_TYPE_F16;
    if (! half && q->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    GGML_ASSERT_TEXT (k->type == q->type && v->type == q->type, "k and v have the type of q");
    GGML_ASSERT (dst->type == GGML_TYPE_F32);
    const AttnShape s = attn_shape (q, k, v);
    GGML_ASSERT_TEXT (dst->ne[0] == s.D, "ne0 == D");
    GGML_ASSERT_TEXT (dst->ne[1] == s.N, "ne1 == N");
    GGML_ASSERT_TEXT (dst->ne[2] == q->ne[2] && dst->ne[3] == q->ne[3], "dst has the shape of q");
    const size_t es = ggml_type_size (q->type);
    GGML_ASSERT_TEXT (q->nb[0] == es, half ? "nbq0 == sizeof(ggml_fp16_t)" : "nbq0 == sizeof(float)");
    GGML_ASSERT_TEXT (k->nb[0] == es, half ? "nbk0 == sizeof(ggml_fp16_t)" : "nbk0 == sizeof(float)");
    GGML_ASSERT_TEXT (v->nb[0] == es, half ? "nbv0 == sizeof(ggml_fp16_t)" : "nbv0 == sizeof(float)");
    check_dst_strides (dst);
    // The checks above run in each task phase, but only the compute phase has work to do.
    if (p->type != GGML_TASK_COMPUTE)
        return;
    const bool masked = dst->op_params[0] != 0;
    // The half-float path needs a second row for the weights in half precision, placed behind the
    // Mup floats of scores.
    const size_t floats = half ? (size_t)(2 * s.Mup) : (size_t)s.Mup;
    GGML_ASSERT_TEXT (p->wsize >= slices_bytes (p->nth, floats), "params->wsize >= work size");
    float* S = slice (p, floats);
    auto* S16 = reinterpret_cast<ggml_fp16_t*> (S + s.Mup);
    // Keeps the scores from growing with the row length: D = 64 gives 0.125.
    float scale = 1.0f / std::sqrt ((float)s.D);
    // Each query row writes just its own row of dst, so the tasks need no lock between them.
    const Span r = split (s.N * s.heads * q->ne[3], p->ith, p->nth);
    for (int64_t ir = r.begin; ir < r.end; ++ir)
    {
        // Splits the flat row number into plane, head and row. With N = 3 and 2 heads, ir = 10
        // gives iq3 = 10 / 6 = 1, iq2 = 4 / 3 = 1 and iq1 = 10 - 6 - 3 = 1. The key head wraps
        // round: with 2 key heads, query head 5 reads key head 1.
        const int64_t iq3 = ir / (s.heads * s.N), iq2 = (ir - iq3 * s.heads * s.N) / s.N,
                      iq1 = ir - iq3 * s.heads * s.N - iq2 * s.N, ik2 = iq2 % s.kv_heads;
        fill (S, s.M, s.Mup, -INFINITY);
        // A masked query sees the P earlier keys and those up to its own position. With N = 6 and
        // M = 10, P is 4: row 0 sees 5 keys and row 5 sees all 10.
        const int64_t seen = masked ? s.P + iq1 + 1 : s.M;
        if (! half)
        {
            // Hidden keys are not scored at all here, and the sums below also stop at seen.
            for (int64_t ic = 0; ic < seen; ++ic)
                S[ic] = dot_f32 (s.D, f32 (k, 0, ic, ik2, iq3), f32 (q, 0, iq1, iq2, iq3));
            ggml_vdsp::vsmul (S, 1, &scale, S, 1, (size_t)seen);
            fill (S, seen, s.M, -INFINITY);
            soft_max_row (S, seen, s.Mup, nullptr, exp_f32);
            for (int64_t ic = 0; ic < s.D; ++ic)
                *f32 (dst, ic, iq1, iq2, iq3) = dot_f32 (seen, f32 (v, 0, ic, ik2, iq3), S);
            continue;
        }
        // This path scores all M keys and masks afterwards. The hidden ones become -inf and then
        // weight 0, so the full-length product below gains nothing from them.
        for (int64_t ic = 0; ic < s.M; ++ic)
            S[ic] = dot_f16 (s.D, f16 (k, 0, ic, ik2, iq3), f16 (q, 0, iq1, iq2, iq3));
        ggml_vdsp::vsmul (S, 1, &scale, S, 1, (size_t)s.M);
        if (masked)
            fill (S, s.P + iq1 + 1, s.M, -INFINITY);
        soft_max_row (S, s.M, s.Mup, nullptr, exp_f16);
        // dot_f16 takes both rows in half precision, so the weights are converted to match v.
        for (int64_t i = 0; i < s.M; ++i)
            S16[i] = ggml_fp32_to_fp16 (S[i]);
        for (int64_t ic = 0; ic < s.D; ++ic)
            *f32 (dst, ic, iq1, iq2, iq3) = dot_f16 (s.M, f16 (v, 0, ic, ik2, iq3), S16);
    }
}

void flash_ff (const Params* p, const ggml_tensor* a, const ggml_tensor* b0, const ggml_tensor* b1,
               const ggml_tensor* c0, const ggml_tensor* c1, ggml_tensor* dst)
{
    if (b0->type != GGML_TYPE_F16)
        GGML_ASSERT (false);
    GGML_ASSERT_TEXT (a->type == GGML_TYPE_F16 && c0->type == GGML_TYPE_F16, "a and c0 are F16");
    GGML_ASSERT_TEXT (b1->type == GGML_TYPE_F32 && c1->type == GGML_TYPE_F32, "b1 and c1 are F32");
    GGML_ASSERT (dst->type == GGML_TYPE_F32);
    // M is the width of the hidden layer: b0 takes a row from D to M values and c0 takes it back
    // to D.
    const int64_t D = a->ne[0], M = b0->ne[1];
    GGML_ASSERT_TEXT (dst->ne[0] == a->ne[0], "ne0 == nea0");
    GGML_ASSERT_TEXT (dst->ne[1] == a->ne[1], "ne1 == nea1");
    GGML_ASSERT_TEXT (dst->ne[2] == a->ne[2], "ne2 == nea2");
    GGML_ASSERT_TEXT (dst->ne[3] == a->ne[3], "ne3 == nea3");
    GGML_ASSERT_TEXT (a->nb[0] == sizeof (ggml_fp16_t), "nba0 == sizeof(ggml_fp16_t)");
    GGML_ASSERT_TEXT (b0->nb[0] == sizeof (ggml_fp16_t), "nbb00 == sizeof(ggml_fp16_t)");
    GGML_ASSERT_TEXT (b1->nb[0] == sizeof (float), "nbb10 == sizeof(float)");
    GGML_ASSERT_TEXT (c0->nb[0] == sizeof (ggml_fp16_t), "nbc00 == sizeof(ggml_fp16_t)");
    GGML_ASSERT_TEXT (c1->nb[0] == sizeof (float), "nbc10 == sizeof(float)");
    GGML_ASSERT_TEXT (b0->ne[0] == D, "neb00 == D");
    GGML_ASSERT_TEXT (b1->ne[0] == M, "neb10 == M");
    GGML_ASSERT_TEXT (b1->ne[1] == 1, "neb11 == 1");
    GGML_ASSERT_TEXT (c0->ne[0] == M, "nec00 == M");
    GGML_ASSERT_TEXT (c0->ne[1] == D, "nec01 == D");
    GGML_ASSERT_TEXT (c1->ne[0] == D, "nec10 == D");
    GGML_ASSERT_TEXT (c1->ne[1] == 1, "nec11 == 1");
    // the weights are shared across planes or given per plane
    GGML_ASSERT_TEXT (a->ne[2] % b0->ne[2] == 0 && a->ne[3] % b0->ne[3] == 0 && a->ne[2] % c0->ne[2] == 0
                          && a->ne[3] % c0->ne[3] == 0,
                      "b0 and c0 repeat over the planes of a");
    check_dst_strides (dst);
    if (p->type != GGML_TASK_COMPUTE)
        return;
    // M floats for the hidden values before the activation, and room behind them for the same
    // values in half precision.
    GGML_ASSERT_TEXT (p->wsize >= slices_bytes (p->nth, (size_t)(2 * M)), "params->wsize >= work size");
    float* S = slice (p, (size_t)(2 * M));
    auto* S16 = reinterpret_cast<ggml_fp16_t*> (S + M);
    // One bias row serves all rows and planes, which the checks on ne[1] allow for.
    const float* bias1 = f32 (b1, 0);
    const float* bias2 = f32 (c1, 0);
    const Span r = split (a->ne[1] * a->ne[2] * a->ne[3], p->ith, p->nth);
    for (int64_t ir = r.begin; ir < r.end; ++ir)
    {
        const int64_t i3 = ir / (a->ne[2] * a->ne[1]), i2 = (ir - i3 * a->ne[2] * a->ne[1]) / a->ne[1],
                      i1 = ir - i3 * a->ne[2] * a->ne[1] - i2 * a->ne[1];
        // One hidden value per row of b0. The remainder picks the weight plane, so a single plane
        // is reused for all planes of a and a matching count gives each its own.
        for (int64_t ic = 0; ic < M; ++ic)
            S[ic] = dot_f16 (D, f16 (b0, 0, ic, i2 % b0->ne[2], i3 % b0->ne[3]), f16 (a, 0, i1, i2, i3)) + bias1[ic];
        // The activation comes from a table indexed by the half-float value. Its result stays in
        // half precision and feeds the second product directly.
        for (int64_t i = 0; i < M; ++i)
            S16[i] = ggml_table_gelu_f16 (ggml_fp32_to_fp16 (S[i]));
        for (int64_t ic = 0; ic < D; ++ic)
            *f32 (dst, ic, i1, i2, i3) = dot_f16 (M, f16 (c0, 0, ic, i2 % c0->ne[2], i3 % c0->ne[3]), S16) + bias2[ic];
    }
}

void flash_attn_back (const Params* p, const ggml_tensor* q, const ggml_tensor* k, const ggml_tensor* v,
                      const ggml_tensor* d, ggml_tensor* dst)
{
    if (q->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    GGML_ASSERT_TEXT (k->type == GGML_TYPE_F32 && v->type == GGML_TYPE_F32 && d->type == GGML_TYPE_F32,
                      "k, v and d are F32");
    GGML_ASSERT (dst->type == GGML_TYPE_F32);
    const AttnShape s = attn_shape (q, k, v);
    GGML_ASSERT_TEXT (q->nb[0] == sizeof (float), "nbq0 == sizeof(float)");
    GGML_ASSERT_TEXT (k->nb[0] == sizeof (float), "nbk0 == sizeof(float)");
    GGML_ASSERT_TEXT (v->nb[0] == sizeof (float), "nbv0 == sizeof(float)");
    GGML_ASSERT_TEXT (d->ne[0] == s.D, "ned0 == D");
    GGML_ASSERT_TEXT (d->ne[1] == s.N, "ned1 == N");
    GGML_ASSERT_TEXT (d->ne[2] == q->ne[2] && d->ne[3] == q->ne[3], "d has the shape of q");
    check_dst_strides (dst);
    // dst is one flat row holding the gradient of q at 0, that of k at ok and that of v at ov,
    // each packed without gaps.
    const size_t ok = ggml_flash_attn_back_offset (q, k, 1), ov = ggml_flash_attn_back_offset (q, k, 2);
    const size_t rq = ggml_row_size (GGML_TYPE_F32, s.D), rv = ggml_row_size (GGML_TYPE_F32, s.M);
    const size_t total = ov + rv * (size_t)(v->ne[1] * v->ne[2] * v->ne[3]);
    GGML_ASSERT_TEXT ((size_t)dst->ne[0] * sizeof (float) >= total && ggml_is_contiguous (dst),
                      "dst holds the three gradients");
    // The compute phase only adds into the gradients, so they must be zero first. One task clears
    // them all, and the phase must be over before any task adds.
    if (p->type == GGML_TASK_INIT)
    {
        if (p->ith == 0)
            std::memset (dst->data, 0, (size_t)dst->ne[0] * sizeof (float));
        return;
    }
    if (p->type != GGML_TASK_COMPUTE)
        return;
    const bool masked = dst->op_params[0] != 0;
    // Both scratch rows get the longer of the two lengths. With D = 8 and M = 10, mxDM is 12, the
    // slice has 40 floats, and SM runs from 28 up to 40.
    const int64_t mxDM = std::max (s.D, s.Mup);
    // S, a cache line, then SM: slices 2 * (mxDM + 16) floats apart
    const size_t floats = 2 * (size_t)mxDM + 16;
    GGML_ASSERT_TEXT (p->wsize >= slices_bytes (p->nth, floats), "params->wsize >= work size");
    float* S = slice (p, floats);
    float* SM = S + mxDM + 16;
    char* base = static_cast<char*> (dst->data);
    auto grad_q = [&] (int64_t i1, int64_t i2, int64_t i3)
    { return reinterpret_cast<float*> (base + (size_t)((i3 * s.heads + i2) * s.N + i1) * rq); };
    // Keys are counted by key head, not by query head, so repeated heads land on the same row.
    auto grad_k = [&] (int64_t i1, int64_t i2, int64_t i3)
    { return reinterpret_cast<float*> (base + ok + (size_t)((i3 * s.kv_heads + i2) * s.M + i1) * rq); };
    // Turned like v itself: a row per channel with one entry per key.
    auto grad_v = [&] (int64_t i1, int64_t i2, int64_t i3)
    { return reinterpret_cast<float*> (base + ov + (size_t)((i3 * s.kv_heads + i2) * s.D + i1) * rv); };
    float scale = 1.0f / std::sqrt ((float)s.D);
    // The number of query heads that read each key head.
    const int64_t nrep = s.heads / s.kv_heads;
    // The work is split by key head rather than by query row. All query heads that share a key
    // head add to the same gradients of k and v, so they have to stay in one task or two threads
    // would write the same floats.
    const Span r = split (s.kv_heads * q->ne[3], p->ith, p->nth);
    for (int64_t ir = r.begin; ir < r.end; ++ir)
    {
        const int64_t ik3 = ir / s.kv_heads, ik2 = ir % s.kv_heads;
        for (int64_t rep = 0; rep < nrep; ++rep)
        {
            // With 8 query heads and 2 key heads, nrep is 4 and key head 1 serves query heads 1,
            // 3, 5 and 7.
            const int64_t iq2 = ik2 + rep * s.kv_heads;
            for (int64_t iq1 = 0; iq1 < s.N; ++iq1)
            {
                const float* qr = f32 (q, 0, iq1, iq2, ik3);
                fill (S, s.M, s.Mup, -INFINITY);
                const int64_t seen = masked ? s.P + iq1 + 1 : s.M;
                for (int64_t ic = 0; ic < seen; ++ic)
                    S[ic] = dot_f32 (s.D, f32 (k, 0, ic, ik2, ik3), qr);
                ggml_vdsp::vsmul (S, 1, &scale, S, 1, (size_t)seen);
                fill (S, seen, s.M, -INFINITY);
                // The weights go to SM, because S is needed next as scratch while the weights are
                // read until the end of the row.
                soft_max_row (S, seen, s.Mup, SM, exp_f32);
                // S becomes the gradient of the scores
                fill (S, 0, seen, 0.0f);
                // Passes the incoming gradient back through the values: S[j] becomes the sum over
                // the channels of v times d, the gradient of weight j.
                for (int64_t ic = 0; ic < s.D; ++ic)
                {
                    const float di = *f32 (d, ic, iq1, iq2, ik3);
                    const float* vr = f32 (v, 0, ic, ik2, ik3);
                    for (int64_t j = 0; j < seen; ++j)
                        S[j] += vr[j] * di;
                }
                // Each weight depends on every score through the shared sum. The weighted mean of
                // the gradients accounts for that and must be taken before S is overwritten.
                const float dot = dot_f32 (seen, SM, S);
                // Weights (0.25, 0.75) with gradients (1, 0) give dot = 0.25, so the scores get
                // 0.75 * 0.25 = 0.1875 and -0.25 * 0.75 = -0.1875 before scale. They cancel, as
                // adding a constant to all scores changes no weight.
                for (int64_t j = 0; j < seen; ++j)
                    S[j] = (S[j] - dot) * SM[j] * scale;
                float* gq = grad_q (iq1, iq2, ik3);
                // A score is the product of a key row and the query row, so each side gains the
                // other one times the score's gradient. Keys hidden by the mask are not visited
                // and gain nothing from this query.
                for (int64_t ic = 0; ic < seen; ++ic)
                {
                    const float* kr = f32 (k, 0, ic, ik2, ik3);
                    float* gk = grad_k (ic, ik2, ik3);
                    for (int64_t j = 0; j < s.D; ++j)
                    {
                        gq[j] += S[ic] * kr[j];
                        gk[j] += S[ic] * qr[j];
                    }
                }
                // The output is linear in v, so its gradient is the incoming one times the weight
                // of the key.
                for (int64_t ic = 0; ic < s.D; ++ic)
                {
                    const float di = *f32 (d, ic, iq1, iq2, ik3);
                    float* gv = grad_v (ic, ik2, ik3);
                    for (int64_t j = 0; j < seen; ++j)
                        gv[j] += di * SM[j];
                }
            }
        }
    }
}

void win_part (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    GGML_ASSERT (dst->type == GGML_TYPE_F32);
    // Windows across, windows down and the side of a window, as stored when the node was built.
    const int32_t npx = dst->op_params[0], npy = dst->op_params[1], w = dst->op_params[2];
    const int64_t C = src0->ne[0], W = src0->ne[1], H = src0->ne[2];
    GGML_ASSERT_TEXT (dst->ne[0] == C && dst->ne[1] == w && dst->ne[2] == w && dst->ne[3] == (int64_t)npx * npy
                          && (int64_t)npx * w >= W && (int64_t)npy * w >= H,
                      "dst is (C, w, w, npx * npy)");
    // Task 0 does the whole copy and the others return at once.
    if (p->type != GGML_TASK_COMPUTE || p->ith != 0)
        return;
    for (int64_t py = 0; py < npy; ++py)
        for (int64_t px = 0; px < npx; ++px)
            for (int64_t i2 = 0; i2 < w; ++i2)
                for (int64_t i1 = 0; i1 < w; ++i1)
                {
                    // The position in the source image. Windows past the right or lower edge are
                    // filled with zeros: a width of 10 in windows of 4 makes three across, so x =
                    // 10 and x = 11 are padding.
                    const int64_t x = px * w + i1, y = py * w + i2;
                    float* d = f32 (dst, 0, i1, i2, py * npx + px);
                    for (int64_t i0 = 0; i0 < C; ++i0)
                        d[i0] = (x < W && y < H) ? *f32 (src0, i0, x, y) : 0.0f;
                }
}

void win_unpart (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    GGML_ASSERT (dst->type == GGML_TYPE_F32);
    const int64_t w = dst->op_params[0], C = dst->ne[0], W = dst->ne[1], H = dst->ne[2];
    // The window count is rounded up. A width of 10 with w = 4 pads by 2 and gives 3; the outer
    // remainder turns a pad of w into 0, so a width of 8 gives 2 and not 3.
    const int64_t npx = (W + (w - W % w) % w) / w, npy = (H + (w - H % w) % w) / w;
    GGML_ASSERT_TEXT (src0->ne[0] == C && src0->ne[1] == w && src0->ne[2] == w && src0->ne[3] >= npx * npy,
                      "src0 holds the windows of dst");
    if (p->type != GGML_TASK_COMPUTE || p->ith != 0)
        return;
    // Walks the image instead of the windows, so the padding is never copied. With w = 4 and npx =
    // 3, pixel (9, 5) comes from place (1, 1) of window 1 * 3 + 2 = 5.
    for (int64_t i2 = 0; i2 < H; ++i2)
        for (int64_t i1 = 0; i1 < W; ++i1)
            std::memcpy (f32 (dst, 0, i1, i2), f32 (src0, 0, i1 % w, i2 % w, (i2 / w) * npx + i1 / w),
                         sizeof (float) * (size_t)C);
}

void get_rel_pos (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    if (src0->type != GGML_TYPE_F16)
        GGML_ASSERT (false);
    GGML_ASSERT (dst->type == GGML_TYPE_F16);
    const int64_t C = dst->ne[0], kh = dst->ne[1], qh = dst->ne[2];
    GGML_ASSERT_TEXT (src0->ne[0] == C && src0->ne[1] >= kh + qh - 1, "src0 holds kh + qh - 1 positions");
    if (p->type != GGML_TASK_COMPUTE || p->ith != 0)
        return;
    // The row depends only on i2 - i1, so pairs at the same distance share an entry. With kh = qh
    // = 3 the index 2 - i1 + i2 runs from 0 to 4, the five rows the check asks for.
    for (int64_t i2 = 0; i2 < qh; ++i2)
        for (int64_t i1 = 0; i1 < kh; ++i1)
            std::memcpy (f16 (dst, 0, i1, i2), f16 (src0, 0, kh - 1 - i1 + i2), sizeof (ggml_fp16_t) * (size_t)C);
}

void add_rel_pos (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, const ggml_tensor* src2,
                  ggml_tensor* dst)
{
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    GGML_ASSERT_TEXT (src1->type == GGML_TYPE_F32 && src2->type == GGML_TYPE_F32 && dst->type == GGML_TYPE_F32,
                      "the position terms are F32");
    GGML_ASSERT (ggml_are_same_shape (src1, src2));
    GGML_ASSERT (ggml_are_same_shape (src0, dst));
    const int64_t ne10 = src1->ne[0], ne11 = src1->ne[1], ne12 = src1->ne[2], ne13 = src1->ne[3];
    GGML_ASSERT_TEXT (ggml_nelements (dst) >= ne10 * ne10 * ne11 * ne12 * ne13,
                      "ggml_nelements(dst) >= ne10 * ne10 * ne11 * ne12 * ne13");
    const bool inplace = dst->op_params[0] != 0;
    if (p->type == GGML_TASK_INIT)
    {
        // In place, dst already holds the values of src0. Otherwise task 0 copies them here,
        // before the compute phase adds to them.
        if (! inplace && p->ith == 0)
            for (int64_t r = 0; r < ggml_nrows (dst); ++r)
            {
                const int64_t i1 = r % dst->ne[1], i2 = r / dst->ne[1] % dst->ne[2], i3 = r / (dst->ne[1] * dst->ne[2]);
                std::memcpy (f32 (dst, 0, i1, i2, i3), f32 (src0, 0, i1, i2, i3), sizeof (float) * (size_t)dst->ne[0]);
            }
        return;
    }
    if (p->type != GGML_TASK_COMPUTE)
        return;
    // read as a dense (ne10, ne10, ne11, ne12, ne13) array, dst (a, b, ...) gains
    // src1 (a, ...) + src2 (b, ...)
    const Span r = split (ne13, p->ith, p->nth);
    // Each i13 covers its own stretch of ne10 * ne10 * ne11 * ne12 elements, so tasks never add to
    // the same float.
    for (int64_t i13 = r.begin; i13 < r.end; ++i13)
        for (int64_t i12 = 0; i12 < ne12; ++i12)
            for (int64_t i11 = 0; i11 < ne11; ++i11)
                for (int64_t i10 = 0; i10 < ne10; ++i10)
                {
                    const int64_t jp0 = ((i13 * ne12 + i12) * ne11 + i11) * ne10 + i10;
                    const float e1 = *f32 (src1, i10, i11, i12, i13), e2 = *f32 (src2, i10, i11, i12, i13);
                    // jdh starts the run where the second index is i10, and jdw is element i10 of
                    // the block's first run, from which steps of ne10 keep the first index fixed.
                    // For ne10 = 4 and i10 = 2 in block 0, jdh = 8 and jdw = 8 - 6 = 2, so e2 goes
                    // to 8, 9, 10, 11 and e1 to 2, 6, 10, 14.
                    const int64_t jdh = jp0 * ne10, jdw = jdh - (ne10 - 1) * i10;
                    for (int64_t j = 0; j < ne10; ++j)
                    {
                        *reinterpret_cast<float*> (logical (dst, jdh + j)) += e2;
                        *reinterpret_cast<float*> (logical (dst, jdw + j * ne10)) += e1;
                    }
                }
}

} // namespace ggml_periphery
