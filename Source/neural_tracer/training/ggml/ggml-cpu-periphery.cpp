// The executor's hooks into the kernels outside the training road, and the block-type paths
// of ADD, ADD1 and OUT_PROD: rows widened into the task's scratch, worked on in floats, and
// converted back into the destination's type.

#include "ggml-periphery.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace ggml_periphery
{

#if defined(__x86_64__) || defined(__i386__)
namespace
{
// The eight four-lane accumulators of the portable sum as four eight-lane registers:
// register j holds accumulators 2j and 2j + 1, each product formed, then added.
__attribute__ ((target ("avx,f16c"))) float dot_f16_converting (int64_t n, const ggml_fp16_t* x, const ggml_fp16_t* y)
{
    // Four registers are summed separately and joined afterwards in a fixed order. Folding them
    // together inside the loop would add the same products in another order and could round to a
    // different float.
    __m256 acc[4] = { _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps() };
    // Rounds n down to a multiple of 32, the number of products one outer step consumes. With n =
    // 70, np is 64: two outer steps cover elements 0 to 63 and the scalar loop at the end takes
    // the last 6.
    const int64_t np = n & ~(int64_t)31;
    for (int64_t i = 0; i < np; i += 32)
        for (int j = 0; j < 4; ++j)
        {
            const __m256 a = _mm256_cvtph_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i + 8 * j)));
            const __m256 b = _mm256_cvtph_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (y + i + 8 * j)));
            acc[j] = _mm256_add_ps (acc[j], _mm256_mul_ps (a, b));
        }
    float v[32]; // accumulator a, lane l at 4 * a + l
    for (int j = 0; j < 4; ++j)
        _mm256_storeu_ps (v + 8 * j, acc[j]);
    float lane[4];
    // With a0 to a7 the eight accumulators, a lane becomes ((a0 + a4) + (a2 + a6)) + ((a1 + a5) +
    // (a3 + a7)). Float addition is not associative, so regrouping these terms can change the last
    // bits of the result.
    for (int l = 0; l < 4; ++l)
        lane[l] = ((v[l] + v[16 + l]) + (v[8 + l] + v[24 + l])) + ((v[4 + l] + v[20 + l]) + (v[12 + l] + v[28 + l]));
    double sum = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    // Each tail product is formed in float and then widened, while the running sum is held in
    // double and narrowed once on return.
    for (int64_t i = np; i < n; ++i)
        sum += (double)(ggml_lookup_fp16_to_fp32 (x[i]) * ggml_lookup_fp16_to_fp32 (y[i]));
    return (float)sum;
}

// F16C from CPUID itself: clang 14's __builtin_cpu_supports does not know the feature.
bool hasF16C()
{
    // __get_cpuid returns 0 when the processor does not offer leaf 1, and the registers then say
    // nothing, so its result is tested before the feature bit in c.
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid (1, &a, &b, &c, &d) != 0 && (c & bit_F16C) != 0;
}

// Evaluated once while the program's statics are initialised. Both features are needed because
// dot_f16_converting is compiled for AVX and F16C whatever the rest of the file is built for, and
// would hit an illegal instruction on a processor that lacks them.
const bool converts_halves = __builtin_cpu_supports ("avx") && hasF16C();
} // namespace
#endif

float dot_f16 (int64_t n, const ggml_fp16_t* x, const ggml_fp16_t* y)
{
#if defined(__x86_64__) || defined(__i386__)
    if (converts_halves)
        return dot_f16_converting (n, x, y);
#endif
    float s;
    ggml_vec_dot_f16 ((int)n, &s, x, y);
    return s;
}

// Zeroes the values of a tensor through its own strides, so bytes between rows are left as they
// are. The quantized outer product calls it in the init pass, because its compute pass adds onto
// what the destination already holds.
void clear_rows (const ggml_tensor* t)
{
    const size_t es = ggml_type_size (t->type);
    for (int64_t i3 = 0; i3 < t->ne[3]; ++i3)
        for (int64_t i2 = 0; i2 < t->ne[2]; ++i2)
            for (int64_t i1 = 0; i1 < t->ne[1]; ++i1)
            {
                if (t->nb[0] == es)
                {
                    std::memset (at (t, 0, i1, i2, i3), 0, es * (size_t)t->ne[0]);
                    continue;
                }
                for (int64_t i0 = 0; i0 < t->ne[0]; ++i0)
                    std::memset (at (t, i0, i1, i2, i3), 0, es);
            }
}

namespace
{

void check_masked_flag (const ggml_tensor* t)
{
    const int32_t flag = t->op_params[0];
    GGML_ASSERT_TEXT (flag == 0 || flag == 1, "t == 0 || t == 1");
}

// Floats of scratch one task needs for the three attention kernels; the planner adds 16 more per
// task and multiplies by the thread count. For GGML_OP_FLASH_FF with src1->ne[1] = 10 the slice is
// 20 floats, so 8 threads ask for 4 * 8 * (20 + 16) = 1152 bytes.
size_t attention_slice (const ggml_tensor* node)
{
    const ggml_tensor* q = node->src[0];
    const size_t Mup = round_up ((size_t)node->src[1]->ne[1], 4);
    switch (node->op)
    {
        case GGML_OP_FLASH_ATTN: return q->type == GGML_TYPE_F16 ? 2 * Mup : Mup;
        case GGML_OP_FLASH_FF: return 2 * (size_t)node->src[1]->ne[1];
        default: return 2 * std::max ((size_t)q->ne[0], Mup) + 16;
    }
}

// Rows of a block-type tensor for the scalar and element-wise additions.
struct BlockRows
{
    ggml_type_traits_t in, out;
    // The calling task's own slice of the shared work buffer, one src0 row long; it is borrowed,
    // not owned, and holds nothing useful between rows.
    float* scratch;
};

// Gathers the conversions and the scratch slice for one task. The callers reach it after their
// early return for other passes, so the work buffer's size is checked when the compute pass is
// about to use it.
BlockRows block_rows (const Params* p, const ggml_tensor* src0, const ggml_tensor* dst)
{
    const ggml_type_traits_t in = ggml_internal_get_type_traits (src0->type);
    const ggml_type_traits_t out = ggml_internal_get_type_traits (dst->type);
    GGML_ASSERT (ggml_is_quantized (src0->type));
    // q8_1 has no dequantiser: there is nothing to widen its rows with
    GGML_ASSERT_TEXT (in.to_float != nullptr, "type without a conversion to float");
    // An F32 destination needs no converter, since store_row copies the floats as they are.
    GGML_ASSERT_TEXT (dst->type == GGML_TYPE_F32 || out.from_float != nullptr, "type without a conversion from float");
    GGML_ASSERT_TEXT (p->wsize >= slices_bytes (p->nth, (size_t)src0->ne[0]), "params->wsize >= work size");
    return { in, out, slice (p, (size_t)src0->ne[0]) };
}

// Growing strides rule out a permuted destination, whose rows could not be written back as one run
// of blocks.
void check_block_strides (const ggml_tensor* src0, const ggml_tensor* dst)
{
    GGML_ASSERT_TEXT (src0->nb[0] == ggml_type_size (src0->type), "nb00 == ggml_type_size(type)");
    GGML_ASSERT_TEXT (dst->nb[0] <= dst->nb[1], "nb0 <= nb1");
    GGML_ASSERT_TEXT (dst->nb[1] <= dst->nb[2], "nb1 <= nb2");
    GGML_ASSERT_TEXT (dst->nb[2] <= dst->nb[3], "nb2 <= nb3");
}

void store_row (const BlockRows& b, const ggml_tensor* dst, const float* row, char* to)
{
    if (dst->type == GGML_TYPE_F32)
        std::memcpy (to, row, sizeof (float) * (size_t)dst->ne[0]);
    else
        b.out.from_float (row, to, (int)dst->ne[0]);
}

} // namespace
} // namespace ggml_periphery

using namespace ggml_periphery;

// Reached from forward_add when src0 is neither F32 nor F16. Blocks cannot be changed one element
// at a time, so a whole row is widened, added to in floats and encoded again. The shape and type
// checks run in each pass, the work in the compute pass.
void ggml_compute_forward_add_q (const ggml_compute_params* p, const ggml_tensor* src0, const ggml_tensor* src1,
                                 ggml_tensor* dst)
{
    GGML_ASSERT (ggml_are_same_shape (src0, src1) && ggml_are_same_shape (src0, dst));
    check_block_strides (src0, dst);
    GGML_ASSERT_TEXT (src1->nb[0] == sizeof (float), "nb10 == sizeof(float)");
    GGML_ASSERT (src1->type == GGML_TYPE_F32);
    if (p->type != GGML_TASK_COMPUTE)
        return;
    const BlockRows b = block_rows (p, src0, dst);
    const Span r = split (ggml_nrows (src0), p->ith, p->nth);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        // Turns a flat row number into three indices. With ne[1] = 4 and ne[2] = 3, row 17 gives
        // i1 = 17 % 4 = 1, i2 = 17 / 4 % 3 = 1 and i3 = 17 / 12 = 1, and back again 1 + 1 * 4 + 1
        // * 12 = 17.
        const int64_t i1 = row % src0->ne[1], i2 = row / src0->ne[1] % src0->ne[2],
                      i3 = row / (src0->ne[1] * src0->ne[2]);
        b.in.to_float (at (src0, 0, i1, i2, i3), b.scratch, (int)src0->ne[0]);
        const float* y = f32 (src1, 0, i1, i2, i3);
        for (int64_t i = 0; i < src0->ne[0]; ++i)
            b.scratch[i] += y[i];
        store_row (b, dst, b.scratch, at (dst, 0, i1, i2, i3));
    }
}

void ggml_compute_forward_add1_q (const ggml_compute_params* p, const ggml_tensor* src0, const ggml_tensor* src1,
                                  ggml_tensor* dst)
{
    GGML_ASSERT (ggml_are_same_shape (src0, dst));
    GGML_ASSERT (ggml_is_scalar (src1));
    check_block_strides (src0, dst);
    // Equal types, together with block_rows insisting on a quantized src0, mean that store_row
    // encodes the row here and does not take its F32 copy.
    GGML_ASSERT (dst->type == src0->type);
    GGML_ASSERT (src1->type == GGML_TYPE_F32);
    if (p->type != GGML_TASK_COMPUTE)
        return;
    const BlockRows b = block_rows (p, src0, dst);
    const float v = *static_cast<const float*> (src1->data);
    const Span r = split (ggml_nrows (src0), p->ith, p->nth);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        const int64_t i1 = row % src0->ne[1], i2 = row / src0->ne[1] % src0->ne[2],
                      i3 = row / (src0->ne[1] * src0->ne[2]);
        b.in.to_float (at (src0, 0, i1, i2, i3), b.scratch, (int)src0->ne[0]);
        for (int64_t i = 0; i < src0->ne[0]; ++i)
            b.scratch[i] += v;
        store_row (b, dst, b.scratch, at (dst, 0, i1, i2, i3));
    }
}

// Computes dst[i0, i1] as the sum over i01 of src0[i0, i01] * src1[i1, i01], separately for each
// (i2, i3) plane. Tasks share out the rows of dst, so no two of them add into the same row.
void ggml_compute_forward_out_prod_q (const ggml_compute_params* p, const ggml_tensor* src0, const ggml_tensor* src1,
                                      ggml_tensor* dst)
{
    GGML_ASSERT_TEXT (src0->ne[2] == src1->ne[2], "ne02 == ne12");
    GGML_ASSERT_TEXT (src0->ne[3] == src1->ne[3], "ne03 == ne13");
    GGML_ASSERT_TEXT (dst->ne[2] == src1->ne[2], "ne2 == ne12");
    GGML_ASSERT_TEXT (dst->ne[3] == src1->ne[3], "ne3 == ne13");
    GGML_ASSERT_TEXT (src0->nb[0] == ggml_type_size (src0->type), "nb00 == ggml_type_size(type)");
    GGML_ASSERT_TEXT (dst->nb[0] == sizeof (float), "nb0 == sizeof(float)");
    GGML_ASSERT_TEXT (dst->ne[0] == src0->ne[0], "ne0 == ne00");
    GGML_ASSERT_TEXT (dst->ne[1] == src1->ne[0], "ne1 == ne10");
    GGML_ASSERT_TEXT (src1->ne[1] == src0->ne[1], "ne11 == ne01");
    GGML_ASSERT (dst->type == GGML_TYPE_F32 && src1->type == GGML_TYPE_F32);
    // The compute pass accumulates with +=, so without this clearing the products would land on
    // whatever the memory held before.
    if (p->type == GGML_TASK_INIT)
        return clear_rows (dst);
    if (p->type != GGML_TASK_COMPUTE)
        return;
    const BlockRows b = block_rows (p, src0, dst);
    const int64_t ne0 = dst->ne[0];
    const Span r = split (ggml_nrows (dst), p->ith, p->nth);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        const int64_t i1 = row % dst->ne[1], i2 = row / dst->ne[1] % dst->ne[2], i3 = row / (dst->ne[1] * dst->ne[2]);
        float* d = f32 (dst, 0, i1, i2, i3);
        // The scratch slice holds one widened row, so the rows of src0 are widened again for each
        // row of dst.
        for (int64_t i01 = 0; i01 < src0->ne[1]; ++i01)
        {
            b.in.to_float (at (src0, 0, i01, i2, i3), b.scratch, (int)ne0);
            const float v = *f32 (src1, i1, i01, i2, i3);
            for (int64_t i0 = 0; i0 < ne0; ++i0)
                d[i0] += b.scratch[i0] * v;
        }
    }
}

// Returns false, with both outputs untouched, for an operation it does not know; ggml_graph_plan
// then settles for one task. Each case that returns true sets both the task count and the bytes of
// work buffer.
bool ggml_periphery_plan (const ggml_tensor* node, int n_threads, int& n_tasks, size_t& work_size)
{
    const ggml_tensor* s0 = node->src[0];
    const ggml_tensor* s1 = node->src[1];
    const size_t nth = (size_t)n_threads;
    switch (node->op)
    {
        case GGML_OP_CONV_TRANSPOSE_1D:
            GGML_ASSERT (node->src[0]->ne[3] == 1);
            GGML_ASSERT (node->src[1]->ne[2] == 1);
            GGML_ASSERT (node->src[1]->ne[3] == 1);
            if ((s0->type != GGML_TYPE_F32 && s0->type != GGML_TYPE_F16) || s1->type != GGML_TYPE_F32)
                GGML_ASSERT (false);
            n_tasks = n_threads;
            // Room for a repacked kernel and a repacked input, both counted in the kernel's
            // element size. A 4 x 2 x 3 F16 kernel with a 10 x 2 input needs (24 + 20) * 2 = 88
            // bytes.
            work_size = ggml_type_size (s0->type) * (size_t)(s0->ne[0] * s0->ne[1] * s0->ne[2] + s1->ne[0] * s1->ne[1]);
            return true;
        case GGML_OP_CONV_2D:
            if ((s0->type != GGML_TYPE_F32 && s0->type != GGML_TYPE_F16) || s1->type != GGML_TYPE_F32)
                GGML_ASSERT (false);
            // For a 3 x 3 x 2 kernel with 4 outputs and an 8 x 8 result of batch 1, the size is 18
            // * (8 * 8 * 1 + 4) = 1224 half floats, or 2448 bytes.
            n_tasks = n_threads;
            // the unrolled rows, then the kernel packed when its rows are padded
            work_size = sizeof (ggml_fp16_t) * (size_t)(s0->ne[0] * s0->ne[1] * s0->ne[2])
                        * (size_t)(node->ne[0] * node->ne[1] * node->ne[3] + s0->ne[3]);
            return true;
        case GGML_OP_CONV_1D_STAGE_1:
        case GGML_OP_CONV_2D_STAGE_1:
            // the kernel packed when its rows are padded
            n_tasks = n_threads;
            work_size = sizeof (ggml_fp16_t) * (size_t)ggml_nelements (s0);
            return true;
        case GGML_OP_CONV_TRANSPOSE_2D:
            n_tasks = n_threads;
            work_size = sizeof (ggml_fp16_t)
                        * (size_t)(s0->ne[0] * s0->ne[1] * s0->ne[2] * s0->ne[3] + s1->ne[0] * s1->ne[1] * s1->ne[2]);
            return true;
        case GGML_OP_FLASH_ATTN:
        case GGML_OP_FLASH_FF:
        case GGML_OP_FLASH_ATTN_BACK:
            n_tasks = n_threads;
            work_size = 0;
            if (s1->type == GGML_TYPE_F32 || s1->type == GGML_TYPE_F16)
                work_size = sizeof (float) * nth * (attention_slice (node) + 16);
            return true;
        case GGML_OP_WIN_PART:
        case GGML_OP_WIN_UNPART:
        case GGML_OP_GET_REL_POS:
            n_tasks = 1;
            work_size = 0;
            return true;
        default: return false;
    }
}

// Runs a node's kernel and returns true, or returns false without touching anything;
// ggml_compute_forward raises its assertion on false.
bool ggml_compute_forward_periphery (const ggml_compute_params* params, ggml_tensor* tensor)
{
    ggml_tensor* const* s = tensor->src;
    switch (tensor->op)
    {
        case GGML_OP_CONV_1D_STAGE_0: conv_1d_stage_0 (params, s[0], s[1], tensor); return true;
        case GGML_OP_CONV_1D_STAGE_1: conv_1d_stage_1 (params, s[0], s[1], tensor); return true;
        case GGML_OP_CONV_TRANSPOSE_1D: conv_transpose_1d (params, s[0], s[1], tensor); return true;
        case GGML_OP_CONV_2D: conv_2d (params, s[0], s[1], tensor); return true;
        case GGML_OP_CONV_2D_STAGE_0: conv_2d_stage_0 (params, s[0], s[1], tensor); return true;
        case GGML_OP_CONV_2D_STAGE_1: conv_2d_stage_1 (params, s[0], s[1], tensor); return true;
        case GGML_OP_CONV_TRANSPOSE_2D: conv_transpose_2d (params, s[0], s[1], tensor); return true;
        case GGML_OP_FLASH_ATTN:
            check_masked_flag (tensor);
            flash_attn (params, s[0], s[1], s[2], tensor);
            return true;
        case GGML_OP_FLASH_FF: flash_ff (params, s[0], s[1], s[2], s[3], s[4], tensor); return true;
        case GGML_OP_FLASH_ATTN_BACK:
            check_masked_flag (tensor);
            flash_attn_back (params, s[0], s[1], s[2], s[3], tensor);
            return true;
        case GGML_OP_WIN_PART: win_part (params, s[0], tensor); return true;
        case GGML_OP_WIN_UNPART: win_unpart (params, s[0], tensor); return true;
        case GGML_OP_GET_REL_POS: get_rel_pos (params, s[0], tensor); return true;
        // Forward rotation and gradient share one kernel; the last argument turns the angle's sign
        // around.
        case GGML_OP_ROPE: rope (params, s[0], s[1], tensor, false); return true;
        case GGML_OP_ROPE_BACK: rope (params, s[0], s[1], tensor, true); return true;
        case GGML_OP_ALIBI: alibi (params, s[0], tensor); return true;
        case GGML_OP_ADD_REL_POS: add_rel_pos (params, s[0], s[1], s[2], tensor); return true;
        default: return false;
    }
}
