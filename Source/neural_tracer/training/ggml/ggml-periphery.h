#pragma once

// CPU kernels of the operations outside the training road: convolutions in one and two
// dimensions with their unrolling stages, fused attention and feed-forward, windows and
// relative positions, and the block-type paths of the additions and the outer product.
// The executor reaches them through the two hooks below.

#include "ggml-impl.h"

#include <algorithm>
#include <cstdint>

// Task count and work size of a node whose operation lives here; false for any other.
bool ggml_periphery_plan (const ggml_tensor* node, int n_threads, int& n_tasks, size_t& work_size);

// Runs one pass of a node whose operation lives here; false for any other.
bool ggml_compute_forward_periphery (const ggml_compute_params* params, ggml_tensor* tensor);

// Block-type sources of the additions and of the outer product.
void ggml_compute_forward_add_q (const ggml_compute_params* params, const ggml_tensor* src0, const ggml_tensor* src1,
                                 ggml_tensor* dst);
void ggml_compute_forward_add1_q (const ggml_compute_params* params, const ggml_tensor* src0, const ggml_tensor* src1,
                                  ggml_tensor* dst);
void ggml_compute_forward_out_prod_q (const ggml_compute_params* params, const ggml_tensor* src0,
                                      const ggml_tensor* src1, ggml_tensor* dst);

namespace ggml_periphery
{

using Params = ggml_compute_params;

inline char* at (const ggml_tensor* t, int64_t i0, int64_t i1 = 0, int64_t i2 = 0, int64_t i3 = 0)
{
    return static_cast<char*> (t->data) + i0 * (int64_t)t->nb[0] + i1 * (int64_t)t->nb[1] + i2 * (int64_t)t->nb[2]
           + i3 * (int64_t)t->nb[3];
}

inline float* f32 (const ggml_tensor* t, int64_t i0, int64_t i1 = 0, int64_t i2 = 0, int64_t i3 = 0)
{
    return reinterpret_cast<float*> (at (t, i0, i1, i2, i3));
}

inline ggml_fp16_t* f16 (const ggml_tensor* t, int64_t i0, int64_t i1 = 0, int64_t i2 = 0, int64_t i3 = 0)
{
    return reinterpret_cast<ggml_fp16_t*> (at (t, i0, i1, i2, i3));
}

struct Span
{
    int64_t begin, end;
};

// rows [ith * dr, min (ith * dr + dr, n)) with dr = ceil (n / nth)
inline Span split (int64_t n, int ith, int nth)
{
    const int64_t dr = (n + nth - 1) / nth;
    const int64_t b = std::min (n, dr * ith);
    return { b, std::min (n, b + dr) };
}

// Element e of a tensor counted in row-major order over its extents, reached through its
// strides: the place a dense layout would put it, wherever padding puts it.
inline char* logical (const ggml_tensor* t, int64_t e)
{
    const int64_t i0 = e % t->ne[0];
    e /= t->ne[0];
    const int64_t i1 = e % t->ne[1];
    e /= t->ne[1];
    const int64_t i2 = e % t->ne[2];
    return at (t, i0, i1, i2, e / t->ne[2]);
}

// Clears the elements of every row; the padding is the executor's.
void clear_rows (const ggml_tensor* t);

// The engine's half dot product, the same sum bit for bit, eight lanes at a time where the
// processor converts halves itself.
float dot_f16 (int64_t n, const ggml_fp16_t* x, const ggml_fp16_t* y);

inline float dot_f32 (int64_t n, const float* x, const float* y)
{
    float s;
    ggml_vec_dot_f32 ((int)n, &s, x, y);
    return s;
}

// The work-buffer slice of one task: `floats` floats, 16 floats (a cache line) apart.
inline float* slice (const Params* p, size_t floats)
{
    return static_cast<float*> (p->wdata) + (size_t)p->ith * (floats + 16);
}

inline size_t round_up (size_t n, size_t m) { return (n + m - 1) / m * m; }

// Bytes the slices of `nth` tasks need, the gaps between them included.
inline size_t slices_bytes (int nth, size_t floats)
{
    return sizeof (float) * ((size_t)(nth - 1) * (floats + 16) + floats);
}

} // namespace ggml_periphery

namespace ggml_periphery
{

// Types and element strides of the 1-D convolutions with an F16 or F32 kernel; true for F16.
bool check_conv_1d_operands (const ggml_tensor* kernel, const ggml_tensor* src1, const ggml_tensor* dst);
void conv_1d_stage_0 (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst);
void conv_1d_stage_1 (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst);
void conv_transpose_1d (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst);
void conv_2d (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst);
void conv_2d_stage_0 (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst);
void conv_2d_stage_1 (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst);
void conv_transpose_2d (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst);

void flash_attn (const Params* p, const ggml_tensor* q, const ggml_tensor* k, const ggml_tensor* v, ggml_tensor* dst);
void flash_ff (const Params* p, const ggml_tensor* a, const ggml_tensor* b0, const ggml_tensor* b1,
               const ggml_tensor* c0, const ggml_tensor* c1, ggml_tensor* dst);
void flash_attn_back (const Params* p, const ggml_tensor* q, const ggml_tensor* k, const ggml_tensor* v,
                      const ggml_tensor* d, ggml_tensor* dst);
void win_part (const Params* p, const ggml_tensor* src0, ggml_tensor* dst);
void win_unpart (const Params* p, const ggml_tensor* src0, ggml_tensor* dst);
void get_rel_pos (const Params* p, const ggml_tensor* src0, ggml_tensor* dst);
void add_rel_pos (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, const ggml_tensor* src2,
                  ggml_tensor* dst);
void rope (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst, bool back);
void alibi (const Params* p, const ggml_tensor* src0, ggml_tensor* dst);

} // namespace ggml_periphery
