// Graph planning, the CPU executor and its kernels.

#include "ggml-impl.h"
#include "ggml-gemm.h"
#include "ggml-periphery.h"
#include "ggml-pool.h"
#include "ggml-vdsp.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{

using Params = ggml_compute_params;

inline bool compute_pass (const Params* p) { return p->type == GGML_TASK_COMPUTE; }

// Address of an element from its four indices. Strides are in bytes, so this also works for
// padded, permuted and broadcast layouts; no index is checked against the tensor's shape.
inline char* ptr (const ggml_tensor* t, int64_t i0, int64_t i1, int64_t i2, int64_t i3)
{
    return static_cast<char*> (t->data) + i0 * (int64_t)t->nb[0] + i1 * (int64_t)t->nb[1] + i2 * (int64_t)t->nb[2]
           + i3 * (int64_t)t->nb[3];
}

// Assumes the tensor stores F32 and drops constness even for a const tensor, so a caller must
// check the type and must not write through the pointer of a source.
inline float* fptr (const ggml_tensor* t, int64_t i0, int64_t i1 = 0, int64_t i2 = 0, int64_t i3 = 0)
{
    return reinterpret_cast<float*> (ptr (t, i0, i1, i2, i3));
}

struct Range
{
    // Half-open: begin is included, end is not, and begin == end means the task has nothing to do.
    int64_t begin, end;
};

// Consecutive shares of at most ceil(n / nth) items. With n = 10 and 4 tasks they are [0, 3), [3,
// 6), [6, 9) and [9, 10); with n = 2 the last two tasks get empty ranges. When nth equals n, task
// i gets exactly item i, which run_tile_group relies on to have a kernel make a single tile.
inline Range block_split (int64_t n, const Params* p)
{
    const int64_t c = (n + p->nth - 1) / p->nth;
    const int64_t b = std::min (n, c * p->ith);
    return { b, std::min (n, b + c) };
}

// Time tiles of the convolutions: fixed lengths, never derived from the task count, so results
// do not depend on it. A convolution tile of 16 channels keeps its inputs and what the nodes
// that share it make from it in a core's second-level cache; a filter-gradient tile costs one
// slot of partial sums in the work buffer. The input gradient's edge rows are found in blocks of
// edge_block, so the tile's length changes no result. With the buffers on huge pages, tiles of
// 1024 samples make a step a little faster than tiles of 512: fewer turns through each chain.
constexpr int64_t conv_tile = 1024, edge_block = 256, filter_tile = 1024, max_tile_channels = 4096;
// A convolution tile then starts on an edge-block boundary, so the input gradient cuts its blocks
// at the same samples whatever the tile length is.
static_assert (conv_tile % edge_block == 0, "a tile is made of whole edge blocks");

// Rounds up, so a shorter last tile is counted: 2500 samples in tiles of 1024 make 3 tiles.
inline int64_t tiles_of (int64_t n, int64_t tile) { return (n + tile - 1) / tile; }

// The items of the element-wise nodes that follow the convolutions: tiles of time of every batch
// with all the rows of a tile, split as the convolutions split theirs, so that each task reads
// what it made itself in a convolution just before. A task's tiles of one batch are consecutive
// and go to tile (i2, i3, lo, hi) as one stretch of time, whose rows are then read end to end.
template <class Tile>
void for_time_tiles (const Params* p, const ggml_tensor* dst, Tile&& tile)
{
    // Example with rows of 2500 and two planes: 3 tiles per plane, 6 items. Two tasks get one
    // whole plane each and one call of tile with [0, 2500). With four tasks, task 1 holds items 2
    // and 3 and gets two calls: [2048, 2500) of plane 0, then [0, 1024) of plane 1.
    const int64_t per_plane = tiles_of (dst->ne[0], conv_tile);
    const Range r = block_split (dst->ne[2] * dst->ne[3] * per_plane, p);
    for (int64_t item = r.begin; item < r.end;)
    {
        const int64_t plane = item / per_plane, last = std::min (r.end, (plane + 1) * per_plane);
        tile (plane % dst->ne[2], plane / dst->ne[2], (item - plane * per_plane) * conv_tile,
              std::min (dst->ne[0], (last - plane * per_plane) * conv_tile));
        item = last;
    }
}

// row r of a tensor as (i1, i2, i3)
inline void row_index (const ggml_tensor* t, int64_t r, int64_t& i1, int64_t& i2, int64_t& i3)
{
    // The outermost index is peeled off first. With ne[1] = 4 and ne[2] = 3, row 23 gives i3 = 23
    // / 12 = 1, i2 = 11 / 4 = 2 and i1 = 3.
    i3 = r / (t->ne[2] * t->ne[1]);
    i2 = (r - i3 * t->ne[2] * t->ne[1]) / t->ne[1];
    i1 = r - i3 * t->ne[2] * t->ne[1] - i2 * t->ne[1];
}

// Whatever is not F16 is read as F32, so callers have to reject other types before they come here.
inline float load (const ggml_tensor* t, const char* p)
{
    return t->type == GGML_TYPE_F16 ? ggml_lookup_fp16_to_fp32 (*reinterpret_cast<const ggml_fp16_t*> (p))
                                    : *reinterpret_cast<const float*> (p);
}

// The counterpart of load: a value going into an F16 tensor is rounded to half precision at this
// point.
inline void store (const ggml_tensor* t, char* p, float v)
{
    if (t->type == GGML_TYPE_F16)
        *reinterpret_cast<ggml_fp16_t*> (p) = ggml_fp32_to_fp16 (v);
    else
        *reinterpret_cast<float*> (p) = v;
}

// ---------------------------------------------------------------------------------------------
// Copy and conversion

void forward_dup_same_cont (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    // Copy between two contiguous tensors of one type, which may still differ in shape. Rows can
    // be padded, so the storage can be copied straight through when the rows have the same length,
    // and element by element otherwise.
    GGML_ASSERT (ggml_nelements (dst) == ggml_nelements (src0));
    GGML_ASSERT (ggml_is_contiguous (dst) && ggml_is_contiguous (src0));
    GGML_ASSERT (src0->type == dst->type);
    if (! compute_pass (p))
        return;
    // Block types take this way whatever their row lengths, because single elements of a block
    // cannot be addressed.
    if (src0->ne[0] == dst->ne[0] || ggml_is_quantized (src0->type))
    {
        // same row layout: one copy of the task's share of the storage
        const size_t n = std::min (ggml_nbytes (src0), ggml_nbytes (dst));
        const size_t rows = (size_t)ggml_nrows (src0);
        const Range r = block_split ((int64_t)rows, p);
        if (r.begin >= r.end)
            return;
        const size_t b = (size_t)r.begin * src0->nb[1];
        // The end is cut at the smaller tensor's size, since the last row's stride may reach past
        // the bytes the tensors really have.
        const size_t e = std::min (n, (size_t)r.end * src0->nb[1]);
        std::memcpy (static_cast<char*> (dst->data) + b, static_cast<const char*> (src0->data) + b, e - b);
        return;
    }
    const int64_t ne = ggml_nelements (dst);
    const Range r = block_split (ne, p);
    const size_t es = ggml_type_size (src0->type);
    for (int64_t k = r.begin; k < r.end; ++k)
    {
        // k counts values in logical order, and each side turns it into its own row and column.
        // From rows of 6 to rows of 4, k = 7 is read at row 1, column 1 and written at row 1,
        // column 3.
        const int64_t s1 = k / src0->ne[0], s0 = k % src0->ne[0];
        const int64_t d1 = k / dst->ne[0], d0 = k % dst->ne[0];
        std::memcpy (static_cast<char*> (dst->data) + d1 * (int64_t)dst->nb[1] + d0 * (int64_t)es,
                     static_cast<const char*> (src0->data) + s1 * (int64_t)src0->nb[1] + s0 * (int64_t)es, es);
    }
}

// Chooses among three ways: a storage copy for matching contiguous tensors, an encoding of whole
// rows for a quantized destination, and an element loop that handles strides, a change of shape
// and conversion between F32 and F16.
void forward_dup (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    if (ggml_is_contiguous (src0) && ggml_is_contiguous (dst) && src0->type == dst->type)
        return forward_dup_same_cont (p, src0, dst);
    if (src0->type != GGML_TYPE_F32 && src0->type != GGML_TYPE_F16)
        GGML_ASSERT (false);
    GGML_ASSERT (ggml_nelements (dst) == ggml_nelements (src0));
    if (! compute_pass (p))
        return;
    const int64_t ne00 = src0->ne[0], ne01 = src0->ne[1];
    // Tasks share out the rows inside a plane, and each goes through the planes with the same row
    // range.
    const Range r = block_split (ne01, p);
    if (r.begin >= r.end)
        return;

    if (ggml_is_quantized (dst->type))
    {
        const auto traits = ggml_internal_get_type_traits (dst->type);
        GGML_ASSERT (ggml_is_contiguous (dst) && src0->nb[0] == ggml_type_size (src0->type)
                     && traits.from_float != nullptr && "false");
        // the scratch row holds ne00 floats per task
        GGML_ASSERT (p->wsize >= (size_t)(p->ith + 1) * (size_t)(ne00 + 16) * sizeof (float)
                     || src0->type == GGML_TYPE_F32);
        // Each task has ne00 + 16 floats at its own place in the work buffer; ggml_graph_plan
        // reserves at least that much per thread for this case. F32 rows are handed to the encoder
        // directly and leave the scratch untouched.
        float* scratch = static_cast<float*> (p->wdata) + (size_t)p->ith * (size_t)(ne00 + 16);
        const size_t rowBytes = ggml_row_size (dst->type, ne00);
        for (int64_t i03 = 0; i03 < src0->ne[3]; ++i03)
            for (int64_t i02 = 0; i02 < src0->ne[2]; ++i02)
                for (int64_t i01 = r.begin; i01 < r.end; ++i01)
                {
                    const char* s = ptr (src0, 0, i01, i02, i03);
                    const float* row = reinterpret_cast<const float*> (s);
                    if (src0->type == GGML_TYPE_F16)
                    {
                        ggml_fp16_to_fp32_row (reinterpret_cast<const ggml_fp16_t*> (s), scratch, (int)ne00);
                        row = scratch;
                    }
                    // Rows are numbered in source order and written at the encoded row size, so
                    // tasks with different rows write to different bytes.
                    const int64_t rowIndex = (i03 * src0->ne[2] + i02) * ne01 + i01;
                    traits.from_float (row, static_cast<char*> (dst->data) + rowIndex * (int64_t)rowBytes, (int)ne00);
                }
        return;
    }
    if (dst->type != GGML_TYPE_F32 && dst->type != GGML_TYPE_F16)
        GGML_ASSERT (false);

    for (int64_t i03 = 0; i03 < src0->ne[3]; ++i03)
        for (int64_t i02 = 0; i02 < src0->ne[2]; ++i02)
        {
            // Logical number of the task's first value in this plane. With rows of 4, 3 rows per
            // plane and r.begin = 1, plane 1 starts at (1 * 3 + 1) * 4 = 16. It is worked out anew
            // for each plane because the rows of other tasks lie in between.
            int64_t k = ((i03 * src0->ne[2] + i02) * ne01 + r.begin) * ne00;
            for (int64_t i01 = r.begin; i01 < r.end; ++i01)
                for (int64_t i00 = 0; i00 < ne00; ++i00, ++k)
                {
                    // k is taken apart in the destination's own shape, innermost dimension first,
                    // which is what lets the copy reshape as it goes: only the element counts must
                    // agree.
                    int64_t q = k;
                    const int64_t i10 = q % dst->ne[0];
                    q /= dst->ne[0];
                    const int64_t i11 = q % dst->ne[1];
                    q /= dst->ne[1];
                    const int64_t i12 = q % dst->ne[2];
                    q /= dst->ne[2];
                    const int64_t i13 = q % dst->ne[3];
                    const char* s = ptr (src0, i00, i01, i02, i03);
                    char* d = ptr (dst, i10, i11, i12, i13);
                    // Equal types are copied bit for bit, so a half float does not take a round
                    // trip through float.
                    if (src0->type == dst->type)
                        std::memcpy (d, s, ggml_type_size (dst->type));
                    else
                        store (dst, d, load (src0, s));
                }
        }
}

// ---------------------------------------------------------------------------------------------
// Element-wise arithmetic

void forward_add (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst)
{
    // For F32, src1 may be smaller than src0 and is repeated over it. The fast row paths come
    // first; the element loop at the end takes whatever strides or repeats they do not cover.
    if (src0->type == GGML_TYPE_F32)
    {
        GGML_ASSERT (ggml_can_repeat (src1, src0) && ggml_are_same_shape (src0, dst));
        if (! compute_pass (p))
            return;
        const int64_t ne0 = src0->ne[0];
        const int32_t nr = (int32_t)ggml_nrows (src0);
        if (src0->nb[0] == 4 && dst->nb[0] == 4 && src1->ne[0] == ne0)
        {
            const Range r = block_split (nr, p);
            for (int64_t row = r.begin; row < r.end; ++row)
            {
                int64_t i1, i2, i3;
                row_index (src0, row, i1, i2, i3);
                // The modulo wraps src1's indices in each outer dimension, so a src1 with a single
                // row is added to the rows of every plane.
                const float* b = fptr (src1, 0, i1 % src1->ne[1], i2 % src1->ne[2], i3 % src1->ne[3]);
                ggml_vdsp::vadd (fptr (src0, 0, i1, i2, i3), 1, b, (ptrdiff_t)(src1->nb[0] / 4),
                                 fptr (dst, 0, i1, i2, i3), 1, (size_t)ne0);
            }
            return;
        }
        // One value of src1 serves a whole row, as when a per-channel bias is added to a signal.
        if (src0->nb[0] == 4 && dst->nb[0] == 4 && src1->nb[0] == 4 && src1->ne[0] == 1)
        {
            const Range r = block_split (nr, p);
            for (int64_t row = r.begin; row < r.end; ++row)
            {
                int64_t i1, i2, i3;
                row_index (src0, row, i1, i2, i3);
                const float b = *fptr (src1, 0, i1 % src1->ne[1], i2 % src1->ne[2], i3 % src1->ne[3]);
                const float* a = fptr (src0, 0, i1, i2, i3);
                float* d = fptr (dst, 0, i1, i2, i3);
                for (int64_t i = 0; i < ne0; ++i)
                    d[i] = a[i] + b;
            }
            return;
        }
        const int32_t n = (int32_t)ggml_nelements (src0);
        // The general path splits single elements among the tasks and wraps src1's index in the
        // row as well.
        const Range r = block_split (n, p);
        for (int64_t e = r.begin; e < r.end; ++e)
        {
            const int64_t i0 = e % ne0, i1 = (e / ne0) % src0->ne[1], i2 = (e / (ne0 * src0->ne[1])) % src0->ne[2],
                          i3 = e / (ne0 * src0->ne[1] * src0->ne[2]);
            *fptr (dst, i0, i1, i2, i3) =
                *fptr (src0, i0, i1, i2, i3)
                + *fptr (src1, i0 % src1->ne[0], i1 % src1->ne[1], i2 % src1->ne[2], i3 % src1->ne[3]);
        }
        return;
    }
    // Half-float addition does not repeat: both operands have the shape of dst. src1 may be F16 or
    // F32, the sum is formed in float, and it is rounded to half when stored.
    if (src0->type == GGML_TYPE_F16)
    {
        GGML_ASSERT (ggml_are_same_shape (src0, src1) && ggml_are_same_shape (src0, dst));
        GGML_ASSERT (dst->type == GGML_TYPE_F16);
        GGML_ASSERT_TEXT (dst->nb[0] == sizeof (ggml_fp16_t), "nb0 == sizeof(ggml_fp16_t)");
        GGML_ASSERT_TEXT (src0->nb[0] == sizeof (ggml_fp16_t), "nb00 == sizeof(ggml_fp16_t)");
        if (! ((src1->type == GGML_TYPE_F32 && src1->nb[0] == 4) || (src1->type == GGML_TYPE_F16 && src1->nb[0] == 2)))
            GGML_ASSERT (false);
        if (! compute_pass (p))
            return;
        const Range r = block_split (ggml_nrows (src0), p);
        for (int64_t row = r.begin; row < r.end; ++row)
        {
            int64_t i1, i2, i3;
            row_index (src0, row, i1, i2, i3);
            for (int64_t i = 0; i < src0->ne[0]; ++i)
                store (dst, ptr (dst, i, i1, i2, i3),
                       load (src0, ptr (src0, i, i1, i2, i3)) + load (src1, ptr (src1, i, i1, i2, i3)));
        }
        return;
    }
    return ggml_compute_forward_add_q (p, src0, src1, dst);
}

void forward_add_and_trim (const Params* p, const ggml_tensor* a, const ggml_tensor* b, ggml_tensor* dst)
{
    GGML_ASSERT (ggml_is_contiguous (a) && ggml_is_contiguous (b) && ggml_is_contiguous (dst));
    if (! compute_pass (p))
        return;
    // The last T samples of both operands are added, so signals of different lengths are aligned
    // at their ends. With rows of 10 and 8 and T = 6, the sum starts at sample 4 of a and sample 2
    // of b.
    const int64_t T = dst->ne[0];
    const Range r = block_split (ggml_nrows (a), p);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        const float* x = reinterpret_cast<const float*> (static_cast<const char*> (a->data) + row * (int64_t)a->nb[1])
                         + (a->ne[0] - T);
        const float* y = reinterpret_cast<const float*> (static_cast<const char*> (b->data) + row * (int64_t)b->nb[1])
                         + (b->ne[0] - T);
        float* d = reinterpret_cast<float*> (static_cast<char*> (dst->data) + row * (int64_t)dst->nb[1]);
        ggml_vdsp::vadd (x, 1, y, 1, d, 1, (size_t)T);
    }
}

// Adds one number to a whole tensor. Quantized inputs are handed on before the type check, which
// accepts nothing but F32 and F16; the scalar itself is read through load and may also be either
// of the two.
void forward_add1 (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst)
{
    GGML_ASSERT (ggml_are_same_shape (src0, dst));
    GGML_ASSERT (ggml_is_scalar (src1));
    if (ggml_is_quantized (src0->type))
        return ggml_compute_forward_add1_q (p, src0, src1, dst);
    if (src0->type != GGML_TYPE_F32 && src0->type != GGML_TYPE_F16)
        GGML_ASSERT (false);
    if (! compute_pass (p))
        return;
    const float v = load (src1, static_cast<const char*> (src1->data));
    const Range r = block_split (ggml_nrows (src0), p);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        int64_t i1, i2, i3;
        row_index (src0, row, i1, i2, i3);
        for (int64_t i = 0; i < src0->ne[0]; ++i)
            store (dst, ptr (dst, i, i1, i2, i3), load (src0, ptr (src0, i, i1, i2, i3)) + v);
    }
}

void forward_acc (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst)
{
    GGML_ASSERT (ggml_are_same_shape (src0, dst));
    GGML_ASSERT (ggml_is_contiguous (dst) && ggml_is_contiguous (src0));
    if (src0->type != GGML_TYPE_F32 || src1->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    // The window's strides and its byte offset inside dst come from the node's parameters, not
    // from src1, which supplies just the values and the shape.
    const size_t nb1 = (size_t)dst->op_params[0], nb2 = (size_t)dst->op_params[1], nb3 = (size_t)dst->op_params[2];
    const size_t offset = (size_t)dst->op_params[3];
    const bool inplace = dst->op_params[4] != 0;
    const bool zero_target = dst->op_params[5] != 0;
    const int64_t ne10 = src1->ne[0];
    // a window inside every row of dst, on dst's own strides: each task builds whole rows, so
    // the copy or clearing of dst is shared by the tasks instead of done on one thread first
    const bool by_rows = nb1 == dst->nb[1] && nb2 == dst->nb[2] && nb3 == dst->nb[3] && offset % sizeof (float) == 0
                         && src1->ne[1] == dst->ne[1] && src1->ne[2] == dst->ne[2] && src1->ne[3] == dst->ne[3]
                         && offset + (size_t)ne10 * sizeof (float) <= (size_t)dst->ne[0] * sizeof (float);
    // The worker gives an init pass to one thread before the tasks start, so dst is fully prepared
    // here when the compute pass adds the window. Where rows are built whole, there is nothing to
    // prepare.
    if (p->type == GGML_TASK_INIT)
    {
        if (by_rows)
            return;
        if (zero_target)
            std::memset (dst->data, 0, ggml_nbytes (dst));
        else if (! inplace)
            std::memcpy (dst->data, src0->data, ggml_nbytes (dst));
        return;
    }
    if (! compute_pass (p))
        return;
    // The index of the last element in each dimension, held at zero for an empty one so that the
    // reach computed below does not go negative.
    const int64_t im0 = ne10 > 0 ? ne10 - 1 : 0, im1 = src1->ne[1] > 0 ? src1->ne[1] - 1 : 0,
                  im2 = src1->ne[2] > 0 ? src1->ne[2] - 1 : 0, im3 = src1->ne[3] > 0 ? src1->ne[3] - 1 : 0;
    GGML_ASSERT (offset + im0 * 4 + im1 * nb1 + im2 * nb2 + im3 * nb3 <= ggml_nbytes (dst));
    GGML_ASSERT_TEXT (src1->nb[0] == sizeof (float), "nb10 == sizeof(float)");
    const Range r = block_split (ggml_nrows (src1), p);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        int64_t i1, i2, i3;
        row_index (src1, row, i1, i2, i3);
        const size_t off = offset + (size_t)i1 * nb1 + (size_t)i2 * nb2 + (size_t)i3 * nb3;
        float* d = reinterpret_cast<float*> (static_cast<char*> (dst->data) + off);
        if (by_rows)
        {
            float* dstRow = fptr (dst, 0, i1, i2, i3);
            // each element of the row is written once: the window from src1 (plus src0), the
            // rest zeros or src0's
            const int64_t w0 = (int64_t)(offset / sizeof (float)), w1 = w0 + ne10;
            const float* a = fptr (src0, 0, i1, i2, i3);
            const float* b = fptr (src1, 0, i1, i2, i3);
            if (zero_target)
            {
                // With rows of 10, an offset of 12 bytes and a src1 row of 4, w0 = 3 and w1 = 7:
                // values 0 to 2 become zero, 3 to 6 are src1's, and 7 to 9 become zero.
                std::memset (dstRow, 0, (size_t)w0 * sizeof (float));
                std::memcpy (d, b, (size_t)ne10 * sizeof (float));
                std::memset (dstRow + w1, 0, (size_t)(dst->ne[0] - w1) * sizeof (float));
                continue;
            }
            // In place, the values outside the window are src0's already, since both tensors share
            // the memory.
            if (! inplace)
            {
                std::memcpy (dstRow, a, (size_t)w0 * sizeof (float));
                std::memcpy (dstRow + w1, a + w1, (size_t)(dst->ne[0] - w1) * sizeof (float));
            }
            ggml_vdsp::vadd (a + w0, 1, b, 1, d, 1, (size_t)ne10);
            continue;
        }
        // Adds onto dst as the init pass left it. Rows of src1 are split among the tasks, each
        // going to its own place in the window.
        ggml_vdsp::vadd (d, 1, fptr (src1, 0, i1, i2, i3), 1, d, 1, (size_t)ne10);
    }
}

// Applies f to pairs of F32 values. Tasks take rows in turn, row ith, ith + nth and so on, rather
// than one consecutive share. With repeat_rows the row indices of src1 wrap around, but the rows
// themselves must be as long as src0's, since nothing wraps along a row.
template <class F>
void elementwise_binary (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst, F f,
                         bool repeat_rows)
{
    if (src0->type != GGML_TYPE_F32 || src1->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    if (! compute_pass (p))
        return;
    const int64_t nr = ggml_nrows (src0);
    for (int64_t row = p->ith; row < nr; row += p->nth)
    {
        int64_t i1, i2, i3;
        row_index (src0, row, i1, i2, i3);
        const float* a = fptr (src0, 0, i1, i2, i3);
        const float* b = repeat_rows ? fptr (src1, 0, i1 % src1->ne[1], i2 % src1->ne[2], i3 % src1->ne[3])
                                     : fptr (src1, 0, i1, i2, i3);
        float* d = fptr (dst, 0, i1, i2, i3);
        // Strides are turned from bytes into floats once per row, so values that do not lie next
        // to each other are handled by the same loop.
        const ptrdiff_t sa = (ptrdiff_t)(src0->nb[0] / 4), sb = (ptrdiff_t)(src1->nb[0] / 4),
                        sd = (ptrdiff_t)(dst->nb[0] / 4);
        for (int64_t i = 0; i < src0->ne[0]; ++i)
            d[i * sd] = f (a[i * sa], b[i * sb]);
    }
}

// Applies f to each F32 value, with consecutive shares of rows. f sees one value at a time and its
// result goes to the same index, so dst may be the memory of src0.
template <class F>
void elementwise_unary (const Params* p, const ggml_tensor* src0, ggml_tensor* dst, F f)
{
    GGML_ASSERT (ggml_are_same_shape (src0, dst));
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    if (! compute_pass (p))
        return;
    const Range r = block_split (ggml_nrows (src0), p);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        int64_t i1, i2, i3;
        row_index (src0, row, i1, i2, i3);
        const float* a = fptr (src0, 0, i1, i2, i3);
        float* d = fptr (dst, 0, i1, i2, i3);
        const ptrdiff_t sa = (ptrdiff_t)(src0->nb[0] / 4), sd = (ptrdiff_t)(dst->nb[0] / 4);
        for (int64_t i = 0; i < src0->ne[0]; ++i)
            d[i * sd] = f (a[i * sa]);
    }
}

void forward_sum (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    // One task sums the whole tensor, so the order of additions, and with it the rounding, does
    // not depend on the number of threads.
    GGML_ASSERT (ggml_is_scalar (dst));
    if (! compute_pass (p) || p->ith != 0)
        return;
    const int64_t nr = ggml_nrows (src0);
    if (src0->type == GGML_TYPE_F32)
    {
        double total = 0.0;
        for (int64_t row = 0; row < nr; ++row)
        {
            int64_t i1, i2, i3;
            row_index (src0, row, i1, i2, i3);
            // F32 values are summed per row in double, the row sums are added in double, and the
            // total is narrowed once. The F16 branch keeps its sums in float.
            double s = 0.0;
            const float* a = fptr (src0, 0, i1, i2, i3);
            for (int64_t i = 0; i < src0->ne[0]; ++i)
                s += (double)a[i * (int64_t)(src0->nb[0] / 4)];
            total += s;
        }
        *static_cast<float*> (dst->data) = (float)total;
        return;
    }
    if (src0->type == GGML_TYPE_F16)
    {
        float total = 0.0f;
        for (int64_t row = 0; row < nr; ++row)
        {
            int64_t i1, i2, i3;
            row_index (src0, row, i1, i2, i3);
            float s = 0.0f;
            for (int64_t i = 0; i < src0->ne[0]; ++i)
                s += load (src0, ptr (src0, i, i1, i2, i3));
            total += s;
        }
        store (dst, static_cast<char*> (dst->data), total);
        return;
    }
    GGML_ASSERT (false);
}

// Sums or averages each row into one value. The rows are not shared out among tasks:
// ggml_graph_plan leaves both operations at one task.
void forward_sum_rows (const Params* p, const ggml_tensor* src0, ggml_tensor* dst, bool mean)
{
    if (! mean)
        GGML_ASSERT_TEXT (p->ith == 0, "params->ith == 0");
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    if (! compute_pass (p))
        return;
    if (! mean)
    {
        GGML_ASSERT (src0->nb[0] == sizeof (float));
        GGML_ASSERT (dst->nb[0] == sizeof (float));
        GGML_ASSERT_TEXT (dst->ne[0] == 1, "ne0 == 1");
        GGML_ASSERT_TEXT (dst->ne[1] == src0->ne[1], "ne1 == ne01");
        GGML_ASSERT_TEXT (dst->ne[2] == src0->ne[2], "ne2 == ne02");
        GGML_ASSERT_TEXT (dst->ne[3] == src0->ne[3], "ne3 == ne03");
    }
    const int64_t nr = ggml_nrows (src0);
    for (int64_t row = 0; row < nr; ++row)
    {
        int64_t i1, i2, i3;
        row_index (src0, row, i1, i2, i3);
        float s;
        ggml_vdsp::sve (fptr (src0, 0, i1, i2, i3), (ptrdiff_t)(src0->nb[0] / 4), &s, (size_t)src0->ne[0]);
        *fptr (dst, 0, i1, i2, i3) = mean ? s / (float)src0->ne[0] : s;
    }
}

void forward_argmax (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    if (! compute_pass (p))
        return;
    for (int64_t i = 0; i < src0->ne[1]; ++i)
    {
        float mx = -INFINITY;
        int32_t idx = 0;
        for (int64_t j = 0; j < src0->ne[0]; ++j)
        {
            const float x = *fptr (src0, j, i);
            // The maximum is updated first and compared afterwards, so an equal later value takes
            // over the index: for 1, 3, 3 the result is 2. A row of nothing but minus infinity
            // gives its last index for the same reason.
            mx = mx > x ? mx : x;
            if (mx == x)
                idx = (int32_t)j;
        }
        *reinterpret_cast<int32_t*> (static_cast<char*> (dst->data) + i * (int64_t)dst->nb[0]) = idx;
    }
}

void forward_repeat (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    GGML_ASSERT_TEXT (p->ith == 0, "params->ith == 0");
    GGML_ASSERT (ggml_can_repeat (src0, dst));
    if (src0->type != GGML_TYPE_F32 && src0->type != GGML_TYPE_F16)
        GGML_ASSERT (false);
    if (! compute_pass (p))
        return;
    const size_t es = ggml_type_size (src0->type);
    GGML_ASSERT_TEXT (dst->nb[0] == es && src0->nb[0] == es, "nb0 == sizeof(float)");
    // How often src0 fits into dst in each dimension; ggml_can_repeat has been asserted, so the
    // divisions leave no remainder.
    const int64_t nr0 = dst->ne[0] / src0->ne[0], nr1 = dst->ne[1] / src0->ne[1], nr2 = dst->ne[2] / src0->ne[2],
                  nr3 = dst->ne[3] / src0->ne[3];
    // Each dimension has a loop over the copies and one over src0's own indices, nested so that
    // dst is filled in the order of its rows. With 2 source rows and 6 destination rows, i1 = 2
    // and k1 = 1 write row 5.
    for (int64_t i3 = 0; i3 < nr3; ++i3)
        for (int64_t k3 = 0; k3 < src0->ne[3]; ++k3)
            for (int64_t i2 = 0; i2 < nr2; ++i2)
                for (int64_t k2 = 0; k2 < src0->ne[2]; ++k2)
                    for (int64_t i1 = 0; i1 < nr1; ++i1)
                        for (int64_t k1 = 0; k1 < src0->ne[1]; ++k1)
                        {
                            if (src0->ne[0] == 1 && src0->type == GGML_TYPE_F32)
                            {
                                // one value along the row, as the gradient of a sum is
                                std::fill_n (
                                    fptr (dst, 0, i1 * src0->ne[1] + k1, i2 * src0->ne[2] + k2, i3 * src0->ne[3] + k3),
                                    nr0, *fptr (src0, 0, k1, k2, k3));
                                continue;
                            }
                            for (int64_t i0 = 0; i0 < nr0; ++i0)
                                std::memcpy (ptr (dst, i0 * src0->ne[0], i1 * src0->ne[1] + k1, i2 * src0->ne[2] + k2,
                                                  i3 * src0->ne[3] + k3),
                                             ptr (src0, 0, k1, k2, k3), (size_t)src0->ne[0] * es);
                        }
}

// The gradient of a repeat: all copies of a value are added back into the one it came from. It is
// written for a single task, because the clearing and the sums happen in the same pass and on the
// same rows.
void forward_repeat_back (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    GGML_ASSERT_TEXT (p->ith == 0, "params->ith == 0");
    GGML_ASSERT (ggml_can_repeat (dst, src0));
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    if (! compute_pass (p))
        return;
    GGML_ASSERT_TEXT (dst->nb[0] == sizeof (float), "nb0 == sizeof(float)");
    GGML_ASSERT_TEXT (src0->nb[0] == sizeof (float), "nb00 == sizeof(float)");
    // Cleared row by row through the strides, so padding is not touched and the sums below start
    // from zero.
    for (int64_t r = 0; r < ggml_nrows (dst); ++r)
    {
        int64_t i1, i2, i3;
        row_index (dst, r, i1, i2, i3);
        std::memset (ptr (dst, 0, i1, i2, i3), 0, (size_t)dst->ne[0] * 4);
    }
    const int64_t nr0 = src0->ne[0] / dst->ne[0], nr1 = src0->ne[1] / dst->ne[1], nr2 = src0->ne[2] / dst->ne[2],
                  nr3 = src0->ne[3] / dst->ne[3];
    for (int64_t i3 = 0; i3 < nr3; ++i3)
        for (int64_t k3 = 0; k3 < dst->ne[3]; ++k3)
            for (int64_t i2 = 0; i2 < nr2; ++i2)
                for (int64_t k2 = 0; k2 < dst->ne[2]; ++k2)
                    for (int64_t i1 = 0; i1 < nr1; ++i1)
                        for (int64_t k1 = 0; k1 < dst->ne[1]; ++k1)
                            for (int64_t i0 = 0; i0 < nr0; ++i0)
                            {
                                // The destination row depends on the k indices alone, so the steps
                                // of the i loops keep adding to the same rows.
                                float* d = fptr (dst, 0, k1, k2, k3);
                                ggml_vdsp::vadd (d, 1,
                                                 fptr (src0, i0 * dst->ne[0], i1 * dst->ne[1] + k1,
                                                       i2 * dst->ne[2] + k2, i3 * dst->ne[3] + k3),
                                                 1, d, 1, (size_t)dst->ne[0]);
                            }
}

void forward_scale (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst)
{
    GGML_ASSERT (ggml_is_contiguous (src0));
    GGML_ASSERT (ggml_is_contiguous (dst));
    GGML_ASSERT (ggml_are_same_shape (src0, dst));
    GGML_ASSERT (ggml_is_scalar (src1));
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    if (! compute_pass (p))
        return;
    // The factor is read before any row is written.
    const float v = *static_cast<const float*> (src1->data);
    const Range r = block_split (ggml_nrows (src0), p);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        const float* s =
            reinterpret_cast<const float*> (static_cast<const char*> (src0->data) + row * (int64_t)src0->nb[1]);
        float* d = reinterpret_cast<float*> (static_cast<char*> (dst->data) + row * (int64_t)dst->nb[1]);
        // The scaling runs in place on dst, so the source row is copied there first, unless both
        // are the same memory.
        if (d != s)
            std::memcpy (d, s, (size_t)src0->ne[0] * 4);
        ggml_vdsp::vsmul (d, 1, &v, d, 1, (size_t)src0->ne[0]);
    }
}

// Copies the rows of src0 that src1 lists, in that order, widening them to F32. src1 is taken as
// one flat list of int32 indices, and an index may occur more than once.
void forward_get_rows (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst)
{
    if (! compute_pass (p) || p->ith != 0)
        return;
    const auto traits = ggml_internal_get_type_traits (src0->type);
    if (src0->type != GGML_TYPE_F32 && src0->type != GGML_TYPE_F16 && traits.to_float == nullptr)
        GGML_ASSERT (false);
    const int64_t n = ggml_nelements (src1);
    const int nc = (int)src0->ne[0];
    for (int64_t i = 0; i < n; ++i)
    {
        const int32_t r = static_cast<const int32_t*> (src1->data)[i];
        // indices come from the graph's data: refuse rather than read outside the tensor
        GGML_ASSERT_TEXT (r >= 0 && r < src0->ne[1], "row index out of range");
        // The number of indices is bounded by the rows of dst as well, since row i of the result
        // is written without another check.
        GGML_ASSERT_TEXT (i < dst->ne[1], "row index out of range");
        float* d = fptr (dst, 0, i);
        const char* s = ptr (src0, 0, r, 0, 0);
        if (src0->type == GGML_TYPE_F32)
            std::memcpy (d, s, (size_t)nc * 4);
        else if (src0->type == GGML_TYPE_F16)
            ggml_fp16_to_fp32_row (reinterpret_cast<const ggml_fp16_t*> (s), d, nc);
        else
            traits.to_float (s, d, nc);
    }
}

void forward_get_rows_back (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst)
{
    if (src0->type != GGML_TYPE_F32 && src0->type != GGML_TYPE_F16)
        GGML_ASSERT (false);
    GGML_ASSERT_TEXT (p->ith == 0, "params->ith == 0");
    GGML_ASSERT (ggml_is_contiguous (dst));
    // Rows are added in the compute pass because an index can repeat: with indices 2, 2 both rows
    // of src0 end up summed in row 2 of dst, and rows that no index names stay zero. That needs a
    // dst cleared beforehand.
    if (p->type == GGML_TASK_INIT)
    {
        std::memset (dst->data, 0, ggml_nbytes (dst));
        return;
    }
    if (! compute_pass (p))
        return;
    const int64_t nc = src0->ne[0];
    GGML_ASSERT (dst->ne[0] == nc);
    GGML_ASSERT_TEXT (src0->nb[0] == ggml_type_size (src0->type), "src0->nb[0] == sizeof(float)");
    const int64_t n = ggml_nelements (src1);
    for (int64_t i = 0; i < n; ++i)
    {
        const int32_t r = static_cast<const int32_t*> (src1->data)[i];
        GGML_ASSERT_TEXT (r >= 0 && r < dst->ne[1], "row index out of range");
        GGML_ASSERT_TEXT (i < src0->ne[1], "row index out of range");
        float* d = fptr (dst, 0, r);
        for (int64_t j = 0; j < nc; ++j)
            d[j] += load (src0, ptr (src0, j, i, 0, 0));
    }
}

void forward_diag (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    GGML_ASSERT_TEXT (p->ith == 0, "params->ith == 0");
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    if (! compute_pass (p))
        return;
    GGML_ASSERT_TEXT (src0->ne[0] == dst->ne[0], "ne00 == ne0");
    GGML_ASSERT_TEXT (src0->ne[0] == dst->ne[1], "ne00 == ne1");
    GGML_ASSERT_TEXT (src0->ne[1] == 1, "ne01 == 1");
    GGML_ASSERT_TEXT (src0->ne[2] == dst->ne[2], "ne02 == ne2");
    GGML_ASSERT_TEXT (src0->ne[3] == dst->ne[3], "ne03 == ne3");
    // Each plane's diagonal comes from that plane's single source row, and the zeros are written
    // too, so dst needs no clearing first.
    for (int64_t i3 = 0; i3 < dst->ne[3]; ++i3)
        for (int64_t i2 = 0; i2 < dst->ne[2]; ++i2)
            for (int64_t i1 = 0; i1 < dst->ne[1]; ++i1)
                for (int64_t i0 = 0; i0 < dst->ne[0]; ++i0)
                    *fptr (dst, i0, i1, i2, i3) = i0 == i1 ? *fptr (src0, i1, 0, i2, i3) : 0.0f;
}

// GELU, quick GELU and SiLU come from the engine's half tables
void table_unary (const Params* p, const ggml_tensor* src0, ggml_tensor* dst, ggml_fp16_t (*table) (ggml_fp16_t))
{
    GGML_ASSERT (ggml_is_contiguous_except_dim_1 (src0));
    GGML_ASSERT (ggml_is_contiguous_except_dim_1 (dst));
    // The table takes and returns half floats, so the activation is computed at half precision
    // even though the tensors hold F32.
    elementwise_unary (p, src0, dst, [table] (float x) { return ggml_table_lookup (table, x); });
}

void forward_unary (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    switch ((ggml_unary_op)dst->op_params[0])
    {
        case GGML_UNARY_OP_ABS: return elementwise_unary (p, src0, dst, [] (float x) { return std::fabs (x); });
        case GGML_UNARY_OP_SGN:
            return elementwise_unary (p, src0, dst,
                                      [] (float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); });
        case GGML_UNARY_OP_NEG: return elementwise_unary (p, src0, dst, [] (float x) { return -x; });
        case GGML_UNARY_OP_STEP:
            return elementwise_unary (p, src0, dst, [] (float x) { return x > 0.0f ? 1.0f : 0.0f; });
        case GGML_UNARY_OP_TANH: return elementwise_unary (p, src0, dst, [] (float x) { return std::tanh (x); });
        case GGML_UNARY_OP_ELU:
            // expm1 keeps its precision for x close to zero, where exp(x) - 1 would cancel most
            // digits.
            return elementwise_unary (p, src0, dst, [] (float x) { return x > 0.0f ? x : std::expm1 (x); });
        case GGML_UNARY_OP_RELU: return elementwise_unary (p, src0, dst, [] (float x) { return x > 0.0f ? x : 0.0f; });
        case GGML_UNARY_OP_GELU: return table_unary (p, src0, dst, ggml_table_gelu_f16);
        case GGML_UNARY_OP_GELU_QUICK: return table_unary (p, src0, dst, ggml_table_gelu_quick_f16);
        case GGML_UNARY_OP_SILU: return table_unary (p, src0, dst, ggml_table_silu_f16);
        default: GGML_ASSERT (false);
    }
}

void forward_silu_back (const Params* p, const ggml_tensor* src0, const ggml_tensor* grad, ggml_tensor* dst)
{
    GGML_ASSERT (ggml_is_contiguous_except_dim_1 (grad));
    GGML_ASSERT (ggml_is_contiguous_except_dim_1 (src0));
    GGML_ASSERT (ggml_is_contiguous_except_dim_1 (dst));
    GGML_ASSERT (ggml_are_same_shape (src0, dst));
    GGML_ASSERT (ggml_are_same_shape (src0, grad));
    elementwise_binary (
        p, src0, grad, dst,
        [] (float x, float dy)
        {
            // The input is rounded to half first, as the forward table's argument is, so the
            // derivative is taken at the value the activation was really looked up for.
            const float xh = ggml_fp16_to_fp32 (ggml_fp32_to_fp16 (x));
            const float s = 1.0f / (1.0f + std::exp (-xh));
            // With s the sigmoid of x, the derivative of x * s is s * (1 + x * (1 - s)). At x = 0,
            // s is 0.5 and the gradient passed on is half of dy.
            return ((1.0f - s) * xh + 1.0f) * (s * dy);
        },
        false);
}

// ---------------------------------------------------------------------------------------------
// Training operations

void zero_row_padding (ggml_tensor* t);

// The rows of trimmed addition t that come from rows [j0, j0 + len) of batch n of its operand z,
// added in the operands' order as the addition's own kernel does.
void trim_tile (ggml_tensor* t, const ggml_tensor* z, int64_t n, int64_t j0, int64_t len)
{
    // The addition keeps the last T samples of z, so z's sample j lands at j - first. With rows of
    // 3000 and T = 2000, first is 1000: the tile [0, 1024) contributes just its last 24 samples,
    // to places 0 to 23, and the next tile continues at place 24.
    const int64_t T = t->ne[0], first = z->ne[0] - T;
    const int64_t from = std::max (j0, first), to = j0 + len;
    // A tile that lies wholly in the part that is trimmed away writes nothing.
    if (to <= from)
        return;
    const bool z_first = t->src[0] == z;
    const ggml_tensor* other = z_first ? t->src[1] : t->src[0];
    for (int64_t o = 0; o < t->ne[1]; ++o)
    {
        const float* zr = fptr (z, from, o, n);
        // The other operand may have a different length and is aligned at its end too, which is
        // why its offset uses its own row length.
        const float* xr = fptr (other, other->ne[0] - T + (from - first), o, n);
        float* d = fptr (t, from - first, o, n);
        if (z_first)
            ggml_vdsp::vadd (zr, 1, xr, 1, d, 1, (size_t)(to - from));
        else
            ggml_vdsp::vadd (xr, 1, zr, 1, d, 1, (size_t)(to - from));
        // the row's last tile also clears its padding, as every node's run does
        if (to == z->ne[0])
            std::fill (fptr (t, T, o, n), fptr (t, 0, o, n) + ggml_padded_row_length (t->type, T), 0.0f);
    }
}

// One convolution node's tiles: its operands checked and its per-channel constants packed once,
// then any tile of time of any batch made on its own, so a tile's result does not depend on who
// makes it or what else is made beside it.
// inject_conv: the injected signal is not stored but made here from that node's operands, a
// one-channel signal and a 1x1 filter (a layer's conditioning input)
struct ConvTiles
{
    // All of these are borrowed from the graph and must outlive the object. For a fused
    // conditioning input, inject names the node that was not stored and inject_conv the same node,
    // whose operands are used in its place.
    const ggml_tensor *filter, *signal, *bias, *inject, *inject_conv;
    ggml_tensor* dst;
    // Set by prepare, so they have no value before it. s is the number of leading signal samples
    // that the output does not use; the strides are counted in floats, not bytes.
    int64_t input_channels, output_channels, K, OL, s, lda, ldb, ldc, bStep;
    int32_t d0;
    bool apply_tanh, packed_bias;
    // Held inside the object, so no heap memory is needed, but one object takes 2 * 4096 * 4 =
    // 32768 bytes of stack for these two arrays.
    float bias_values[max_tile_channels], inject_scale[max_tile_channels];

    // Checks types, element strides and parameters without looking at shapes or data, so it can
    // run in any pass. tile must not be called until prepare has run.
    ConvTiles (const ggml_tensor* filter_, const ggml_tensor* signal_, const ggml_tensor* bias_,
               const ggml_tensor* inject_, ggml_tensor* dst_, const ggml_tensor* inject_conv_)
        : filter (filter_)
        , signal (signal_)
        , bias (bias_)
        , inject (inject_)
        , inject_conv (inject_conv_)
        , dst (dst_)
    {
        GGML_ASSERT_TEXT (filter->type == GGML_TYPE_F32, "src0->type == GGML_TYPE_F32");
        GGML_ASSERT_TEXT (signal->type == GGML_TYPE_F32, "src1->type == GGML_TYPE_F32");
        GGML_ASSERT (dst->type == GGML_TYPE_F32);
        if (bias != nullptr)
            GGML_ASSERT_TEXT (bias->type == GGML_TYPE_F32, "src2->type == GGML_TYPE_F32");
        if (inject != nullptr)
            GGML_ASSERT_TEXT (inject->type == GGML_TYPE_F32, "src3->type == GGML_TYPE_F32");
        const int32_t s0 = dst->op_params[0], p0 = dst->op_params[1];
        d0 = dst->op_params[2];
        GGML_ASSERT (s0 == 1);
        GGML_ASSERT (p0 == 0);
        GGML_ASSERT_TEXT (filter->nb[0] == sizeof (float), "nb00 == sizeof(float)");
        GGML_ASSERT_TEXT (signal->nb[0] == sizeof (float), "nb10 == sizeof(float)");
        GGML_ASSERT_TEXT (dst->nb[0] == sizeof (float), "nb0 == sizeof(float)");
    }

    // the checks that need the shapes, and the constants, for a compute pass
    void prepare()
    {
        input_channels = filter->ne[1];
        output_channels = filter->ne[0];
        K = filter->ne[2];
        GGML_ASSERT_TEXT (input_channels == signal->ne[1], "input_channels == ne11");
        GGML_ASSERT_TEXT (output_channels == dst->ne[1], "output_channels == ne1");
        GGML_ASSERT_TEXT (signal->ne[2] == dst->ne[2], "nr == ne2");
        OL = dst->ne[0];
        // Samples left over at the front when the output is aligned with the end of the signal.
        // With a signal of 5000, 3 taps, dilation 2 and an output of 4000, s = 5000 - 4 - 4000 =
        // 996. Output sample j then reads signal samples 996 + j, 998 + j and 1000 + j.
        s = signal->ne[0] - (int64_t)d0 * (K - 1) - OL;
        GGML_ASSERT_TEXT (s >= 0, "output_len <= OL");
        apply_tanh = dst->op_params[3] != 0;
        lda = (int64_t)(signal->nb[1] / 4);
        ldb = (int64_t)(filter->nb[1] / 4);
        ldc = (int64_t)(dst->nb[1] / 4);
        bStep = (int64_t)(filter->nb[2] / 4);
        // Beyond max_tile_channels the bias does not fit in the array; tile then reads it from the
        // tensor on its slower way.
        packed_bias = bias != nullptr && output_channels <= max_tile_channels;
        if (packed_bias)
            for (int64_t o = 0; o < output_channels; ++o)
                bias_values[o] = *fptr (bias, 0, o);
        if (inject_conv != nullptr)
        {
            // The conditioning filter holds one weight per output channel, and the fused path has
            // no fallback without the array, so a larger channel count is refused.
            GGML_ASSERT (output_channels <= max_tile_channels && inject_conv->src[0]->ne[0] == output_channels);
            for (int64_t o = 0; o < output_channels; ++o)
                inject_scale[o] = *fptr (inject_conv->src[0], o);
        }
    }

    // rows [j0, j0 + len) of batch n, all output channels at once
    void tile (int64_t n, int64_t j0, int64_t len) const
    {
        // The tile needs samples before it and after it just from the signal, not from other tiles
        // of the output, so tiles can be made in any order and by any thread.
        const float* x0 = fptr (signal, s + j0, 0, n);
        float* out = fptr (dst, j0, 0, n);
        // Collects what convTaps should do to each result before storing it: add the bias, add an
        // injected signal, apply tanh.
        ggml_gemm::Epilogue e;
        e.bias = packed_bias ? bias_values : nullptr;
        if (inject_conv != nullptr)
        {
            const ggml_tensor* condition = inject_conv->src[1];
            // The one-channel input is aligned at its end, as stored signals are; each output
            // channel adds this same row times its own weight.
            e.addRow = fptr (condition, condition->ne[0] - OL + j0, 0, n);
            e.addScale = inject_scale;
        }
        else if (inject != nullptr)
        {
            e.add = fptr (inject, inject->ne[0] - OL + j0, 0, n);
            e.ldAdd = (int64_t)(inject->nb[1] / 4);
        }
        e.tanh = apply_tanh;
        // convTaps answers with false when it has not done the work, and an unpacked bias rules it
        // out from the start. In both cases the code below makes the same tile by separate matrix
        // products.
        if ((bias == nullptr || packed_bias)
            && ggml_gemm::convTaps (true, len, output_channels, input_channels, K, x0, lda, d0, fptr (filter, 0, 0, 0),
                                    ldb, bStep, e, out, ldc))
            return;
        // too many channels to pack: the rows are filled first, then one product per tap
        const bool prefilled = bias != nullptr || inject != nullptr;
        // Bias and injected signal are written first, so that the products can be added on top.
        // Without either, the rows are left unset, and the first product overwrites them.
        for (int64_t o = 0; o < output_channels && prefilled; ++o)
        {
            const float B = bias != nullptr ? *fptr (bias, 0, o) : 0.0f;
            float* d = out + o * ldc;
            for (int64_t j = 0; j < len; ++j)
                d[j] = e.addRow != nullptr ? B + e.addRow[j] * e.addScale[o]
                       : inject != nullptr ? B + e.add[j + o * e.ldAdd]
                                           : B;
        }
        // One product per tap, each reading the signal d0 samples further on. The factor for the
        // existing output is 0 for the first tap of an unfilled tile and 1 otherwise; getting it
        // wrong would either add old memory or drop the bias.
        for (int64_t k = 0; k < K; ++k)
            ggml_gemm::sgemm (false, true, len, output_channels, input_channels, 1.0f, x0 + k * d0, lda,
                              fptr (filter, 0, 0, k), ldb, (prefilled || k > 0) ? 1.0f : 0.0f, out, ldc);
        // tanh has to wait until the last tap has been added.
        for (int64_t o = 0; o < output_channels && apply_tanh; ++o)
            ggml_gemm::vtanh (out + o * ldc, out + o * ldc, len);
    }
};

// trim: a trimmed addition of dst and another signal, made from each tile while it is in the cache
// then: a 1x1 convolution of dst over the same time (a layer's mix-down and residual), made from
// each tile while it is in the cache too
void forward_conv_small_kern (const Params* p, const ggml_tensor* filter, const ggml_tensor* signal,
                              const ggml_tensor* bias, const ggml_tensor* inject, ggml_tensor* dst,
                              const ggml_tensor* inject_conv = nullptr, ggml_tensor* trim = nullptr,
                              ggml_tensor* then = nullptr)
{
    // The optionals let the second convolution's large object stay unbuilt when there is none.
    // emplace runs the constructor's checks in each pass, prepare follows in the compute pass.
    std::optional<ConvTiles> conv, next;
    conv.emplace (filter, signal, bias, inject, dst, inject_conv);
    if (then != nullptr)
        next.emplace (then->src[0], then->src[1], then->src[2], then->src[3], then, nullptr);
    if (! compute_pass (p))
        return;
    conv->prepare();
    if (next)
    {
        next->prepare();
        // The second convolution must read exactly what the first has just written: the same
        // tensor, the same length, no samples skipped, one tap. Then its tile depends on nothing
        // but the tile at hand.
        GGML_ASSERT (next->signal == dst && next->OL == conv->OL && next->s == 0 && next->K == 1);
    }
    // items are tiles of time of every batch, all output channels at once, so a tile's inputs
    // and outputs stay in the core's cache and every task gets a like share
    const int64_t OL = conv->OL, per_batch = tiles_of (OL, conv_tile);
    // With an output of 2500 and 2 batches there are 3 tiles per batch and 6 items. Item 4 is
    // batch 1, samples 1024 to 2047; item 5 is its last tile, with 2500 - 2048 = 452 samples.
    const Range r = block_split (dst->ne[2] * per_batch, p);
    for (int64_t item = r.begin; item < r.end; ++item)
    {
        const int64_t n = item / per_batch, j0 = (item % per_batch) * conv_tile;
        const int64_t len = std::min (conv_tile, OL - j0);
        // The convolution's tile is made first, because both the trimmed addition and the second
        // convolution read it.
        conv->tile (n, j0, len);
        if (trim != nullptr)
            trim_tile (trim, dst, n, j0, len);
        if (next)
            next->tile (n, j0, len);
    }
}

// The convolution's gradient with respect to its signal: sample t of the result is base[t] plus,
// over the taps k, the gradient at t - k * d0 times the filter of tap k. Filter channels change
// roles compared with the forward direction.
void forward_conv_small_kern_back_input (const Params* p, const ggml_tensor* filter, const ggml_tensor* gradient,
                                         const ggml_tensor* base, ggml_tensor* dst)
{
    GGML_ASSERT_TEXT (filter->type == GGML_TYPE_F32, "src0->type == GGML_TYPE_F32");
    GGML_ASSERT_TEXT (gradient->type == GGML_TYPE_F32, "src1->type == GGML_TYPE_F32");
    GGML_ASSERT (dst->type == GGML_TYPE_F32);
    const int32_t s0 = dst->op_params[0], p0 = dst->op_params[1], d0 = dst->op_params[2];
    const bool accumulate = dst->op_params[3] != 0;
    // The flag and the operand must agree, since below only the presence of base decides whether
    // the sum starts from it or from zero.
    GGML_ASSERT_TEXT ((accumulate == (base != NULL)), "(accumulate == (src2 != NULL))");
    GGML_ASSERT (s0 == 1);
    GGML_ASSERT (p0 == 0);
    GGML_ASSERT_TEXT (filter->nb[0] == sizeof (float), "nb00 == sizeof(float)");
    GGML_ASSERT_TEXT (gradient->nb[0] == sizeof (float), "nb10 == sizeof(float)");
    GGML_ASSERT_TEXT (dst->nb[0] == sizeof (float), "nb0 == sizeof(float)");
    if (! compute_pass (p))
        return;
    const int64_t input_channels = filter->ne[1], output_channels = filter->ne[0], K = filter->ne[2];
    GGML_ASSERT_TEXT (input_channels == dst->ne[1], "input_channels == ne1");
    GGML_ASSERT_TEXT (output_channels == gradient->ne[1], "output_channels == ne11");
    GGML_ASSERT_TEXT (gradient->ne[2] == dst->ne[2], "nr == ne2");
    const int64_t OL = gradient->ne[0];
    GGML_ASSERT_TEXT (dst->ne[0] >= OL + (int64_t)d0 * (K - 1), "dst->ne[0] >= OL + d0 * (K - 1)");
    // Both are addressed at the same time and channel, so base must have the strides of dst.
    if (base != nullptr)
        GGML_ASSERT_TEXT (base->nb[1] == dst->nb[1] && base->nb[2] == dst->nb[2], "src2 has the layout of dst");
    // span is how far the last tap reaches back. From sample span up to OL, each tap finds a
    // gradient sample.
    const int64_t P = dst->ne[0], span = (K - 1) * d0;
    const int64_t lda = (int64_t)(gradient->nb[1] / 4), ldb = (int64_t)(filter->nb[1] / 4);
    const int64_t ldc = (int64_t)(dst->nb[1] / 4), bStep = (int64_t)(filter->nb[2] / 4);
    const int64_t per_batch = tiles_of (P, conv_tile);
    const Range r = block_split (dst->ne[2] * per_batch, p);
    for (int64_t item = r.begin; item < r.end; ++item)
    {
        const int64_t n = item / per_batch, t0 = (item % per_batch) * conv_tile, t1 = std::min (P, t0 + conv_tile);
        const float* g0 = fptr (gradient, 0, 0, n);
        float* plane = fptr (dst, 0, 0, n);
        // in blocks of their own length, whatever the tile's: which rows take the edges' way, and
        // so how they round, does not change with it
        for (int64_t p0 = t0; p0 < t1; p0 += edge_block)
        {
            // This p0 is a sample position and hides the padding parameter of the same name. With
            // a gradient of 4000 and span = 8, the dst has 4008 samples: block [256, 512) is
            // reached by all taps, while [0, 256) and [3840, 4008) are edge blocks and go tap by
            // tap.
            const int64_t p1 = std::min (t1, p0 + edge_block);
            // rows every tap reaches: all taps in registers, the base added on the way out
            if (p0 >= span && p1 <= OL)
            {
                ggml_gemm::Epilogue e;
                if (base != nullptr)
                {
                    e.add = fptr (base, p0, 0, n);
                    e.ldAdd = (int64_t)(base->nb[1] / 4);
                }
                // The tap step is negative because tap k reads the gradient k * d0 samples
                // earlier. The test above keeps these reads inside the row.
                if (ggml_gemm::convTaps (false, p1 - p0, input_channels, output_channels, K, g0 + p0, lda, -(int64_t)d0,
                                         fptr (filter, 0, 0, 0), ldb, bStep, e, plane + p0, ldc))
                    continue;
            }
            // the edges, where some taps fall outside the gradient: tap by tap onto the base
            for (int64_t c = 0; c < input_channels; ++c)
            {
                float* d = plane + p0 + c * ldc;
                // Started from base or from zero within the block itself, so no init pass is
                // needed and each task touches just its own tiles.
                if (base != nullptr)
                    std::memcpy (d, fptr (base, p0, c, n), (size_t)(p1 - p0) * sizeof (float));
                else
                    std::memset (d, 0, (size_t)(p1 - p0) * sizeof (float));
            }
            for (int64_t k = 0; k < K; ++k)
            {
                // Tap k contributes to samples k * d0 up to k * d0 + OL, cut to the block. With
                // block [0, 256), d0 = 4 and k = 2, it writes from sample 8 on; a tap that misses
                // the block gives an empty range and is skipped.
                const int64_t from = std::max (p0, k * d0), to = std::min (p1, k * d0 + OL);
                if (to > from)
                    ggml_gemm::sgemm (false, false, to - from, input_channels, output_channels, 1.0f,
                                      g0 + (from - k * d0), lda, fptr (filter, 0, 0, k), ldb, 1.0f, plane + from, ldc);
            }
        }
    }
}

// bias_dst: the bias gradient of the same gradient, summed from the same tiles while they are in
// the cache, in the order the bias kernel sums (the node of that gradient is then not run)
void forward_conv_small_kern_back_filter (const Params* p, const ggml_tensor* signal, const ggml_tensor* gradient,
                                          ggml_tensor* dst, ggml_tensor* bias_dst = nullptr,
                                          ggml_tensor* mix_dst = nullptr)
{
    GGML_ASSERT_TEXT (signal->type == GGML_TYPE_F32, "src0->type == GGML_TYPE_F32");
    GGML_ASSERT_TEXT (gradient->type == GGML_TYPE_F32, "src1->type == GGML_TYPE_F32");
    GGML_ASSERT (dst->type == GGML_TYPE_F32);
    const int32_t s0 = dst->op_params[0], p0 = dst->op_params[1], d0 = dst->op_params[2];
    GGML_ASSERT (s0 == 1);
    GGML_ASSERT (p0 == 0);
    GGML_ASSERT_TEXT (signal->nb[0] == sizeof (float), "nb00 == sizeof(float)");
    GGML_ASSERT_TEXT (gradient->nb[0] == sizeof (float), "nb10 == sizeof(float)");
    GGML_ASSERT_TEXT (dst->nb[0] == sizeof (float), "nb0 == sizeof(float)");
    if (p->type == GGML_TASK_INIT)
        return;
    const int64_t K = dst->ne[2];
    GGML_ASSERT_TEXT (signal->ne[1] == dst->ne[1], "input_channels == ne1");
    GGML_ASSERT_TEXT (gradient->ne[1] == dst->ne[0], "output_channels == ne0");
    GGML_ASSERT_TEXT (gradient->ne[2] == signal->ne[2], "nr == ne02");
    const int64_t OL = gradient->ne[0], N = gradient->ne[2];
    // The same alignment at the end of the signal as in the forward convolution, so each gradient
    // sample meets the signal samples that produced it.
    const int64_t s = signal->ne[0] - (int64_t)d0 * (K - 1) - OL;
    GGML_ASSERT_TEXT (s >= 0, "output_len <= OL");
    if (N < 1)
        return;
    // items are tiles of time of every batch, each summed into its own slot of the work buffer
    // and the slots added in tile order at the end: the same sums in the same order for any
    // number of tasks, and every task reads only its own stretch of the signal
    const int64_t OC = dst->ne[0], IC = dst->ne[1], per_batch = tiles_of (OL, filter_tile), tiles = N * per_batch;
    // Floats in one tile's partial filter. With 16 x 16 channels and 3 taps it is 768; 2 batches
    // of 8192 samples make 16 tiles, so the sums take 12288 floats, and 2 * 16 * 16 = 512 more
    // when bias or mix gradients are made too.
    const int64_t slot = OC * IC * K;
    const size_t needed =
        (size_t)(tiles * slot) + (bias_dst != nullptr || mix_dst != nullptr ? (size_t)(2 * tiles * OC) : 0);
    GGML_ASSERT_TEXT (p->wsize >= sizeof (float) * needed, "params->wsize is too small");
    // The buffer holds the filter sums of all tiles, then the bias sums, then the mix sums.
    // filter_gradient_work computes the same size for the planner, and the two have to change
    // together.
    float* partial = reinterpret_cast<float*> (p->wdata);
    float* bias_partial = partial + tiles * slot;
    float* mix_partial = bias_partial + tiles * OC;
    // in the finalize pass task 0 sums the bias and mix gradients, and the filter's rows are split
    // among the tasks that share the pass
    if (p->type == GGML_TASK_FINALIZE && p->ith == 0)
        for (auto [t_dst, t_partial, o_row] :
             { std::tuple { bias_dst, bias_partial, true }, std::tuple { mix_dst, mix_partial, false } })
        {
            // Either gradient may be absent, and its part of the buffer was then not written in
            // the compute pass.
            if (t_dst == nullptr)
                continue;
            // in tile order, as the kernels of these gradients add their own tiles
            for (int64_t o = 0; o < OC; ++o)
            {
                // The bias gradient has one row per output channel, while the mix filter has its
                // output channels along a row; o_row selects between the two ways of addressing.
                float acc = 0.0f;
                for (int64_t t = 0; t < tiles; ++t)
                    acc += t_partial[t * OC + o];
                *(o_row ? fptr (t_dst, 0, o) : fptr (t_dst, o)) = acc;
            }
            // finish_node skips nodes that were made inside another, so their padding has to be
            // cleared here.
            zero_row_padding (t_dst);
        }
    if (p->type == GGML_TASK_FINALIZE)
    {
        // A row is one pair of tap and input channel. The tasks write different rows and read the
        // partial sums, which nobody changes any more.
        const Range rows = block_split (K * IC, p);
        for (int64_t row = rows.begin; row < rows.end; ++row)
        {
            const int64_t k = row / IC, c = row % IC;
            float* d = fptr (dst, 0, c, k);
            for (int64_t o = 0; o < OC; ++o)
                d[o] = 0.0f;
            // Adding tile after tile in one order makes the rounding independent of which task
            // made which tile.
            for (int64_t t = 0; t < tiles; ++t)
            {
                const float* q = partial + t * slot + (k * IC + c) * OC;
                for (int64_t o = 0; o < OC; ++o)
                    d[o] += q[o];
            }
        }
        return;
    }
    if (! compute_pass (p))
        return;
    const Range r = block_split (tiles, p);
    for (int64_t item = r.begin; item < r.end; ++item)
    {
        // An item number is batch and tile in one, and also the slot it writes, so tasks with
        // different items do not share any memory in the buffer.
        const int64_t n = item / per_batch, j0 = (item % per_batch) * filter_tile;
        const int64_t len = std::min (filter_tile, OL - j0);
        // The factor 0 makes the product overwrite the slot, so the work buffer needs no clearing.
        // Tap k multiplies the gradient by the signal shifted by k * d0, starting after the s
        // unused samples.
        for (int64_t k = 0; k < K; ++k)
            ggml_gemm::sgemm (true, false, OC, IC, len, 1.0f, fptr (gradient, j0, 0, n), (int64_t)(gradient->nb[1] / 4),
                              fptr (signal, s + k * d0 + j0, 0, n), (int64_t)(signal->nb[1] / 4), 0.0f,
                              partial + item * slot + k * IC * OC, OC);
        for (int64_t o = 0; o < OC && bias_dst != nullptr; ++o)
            bias_partial[item * OC + o] = ggml_gemm::sum (fptr (gradient, j0, o, n), len);
        if (mix_dst != nullptr)
        {
            // The conditioning input is aligned at its end with x->ne[0] - OL, which is what s
            // amounts to for that filter's single tap, so the sums are those its own node would
            // form.
            const ggml_tensor* x = mix_dst->src[0];
            ggml_gemm::sgemm (true, false, OC, 1, len, 1.0f, fptr (gradient, j0, 0, n), (int64_t)(gradient->nb[1] / 4),
                              fptr (x, x->ne[0] - OL + j0, 0, n), (int64_t)(x->nb[1] / 4), 0.0f,
                              mix_partial + item * OC, OC);
        }
    }
}

void forward_conv_small_kern_back_bias (const Params* p, const ggml_tensor* gradient, ggml_tensor* dst)
{
    GGML_ASSERT_TEXT (gradient->type == GGML_TYPE_F32, "src0->type == GGML_TYPE_F32");
    GGML_ASSERT (dst->type == GGML_TYPE_F32);
    GGML_ASSERT_TEXT (gradient->nb[0] == sizeof (float), "nb00 == sizeof(float)");
    GGML_ASSERT_TEXT (dst->nb[0] == sizeof (float), "nb0 == sizeof(float)");
    if (! compute_pass (p))
        return;
    // Output channels are split among the tasks, and each channel is summed over all batches by
    // one task.
    const Range r = block_split (dst->ne[1], p);
    for (int64_t o = r.begin; o < r.end; ++o)
    {
        // in stretches of the filter gradient's tiles, so that sums made there are the same
        float acc = 0.0f;
        for (int64_t n = 0; n < gradient->ne[2]; ++n)
            for (int64_t j0 = 0; j0 < gradient->ne[0]; j0 += filter_tile)
                acc += ggml_gemm::sum (fptr (gradient, j0, o, n), std::min (filter_tile, gradient->ne[0] - j0));
        *fptr (dst, 0, o) = acc;
    }
}

void forward_add_and_tanh (const Params* p, const ggml_tensor* a, const ggml_tensor* b, ggml_tensor* dst, bool back)
{
    if (! compute_pass (p))
        return;
    const int64_t ne0 = a->ne[0];
    // With back set, a holds the tanh output x and b its gradient y, and the result is (1 - x * x)
    // * y. For x = 0.5 the gradient is multiplied by 0.75.
    if (back)
    {
        // Split into the convolutions' time tiles, as time_tiled promises for this operation. The
        // forward direction below splits by rows and is not listed there.
        for_time_tiles (p, dst,
                        [&] (int64_t i2, int64_t i3, int64_t lo, int64_t hi)
                        {
                            for (int64_t i1 = 0; i1 < dst->ne[1]; ++i1)
                            {
                                const float* x = fptr (a, 0, i1, i2, i3);
                                const float* y = fptr (b, 0, i1, i2, i3);
                                float* d = fptr (dst, 0, i1, i2, i3);
                                for (int64_t i = lo; i < hi; ++i)
                                    d[i] = (1.0f - x[i] * x[i]) * y[i];
                            }
                        });
        return;
    }
    const int count = (int)ne0;
    const Range r = block_split (ggml_nrows (a), p);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        const float* x = reinterpret_cast<const float*> (static_cast<const char*> (a->data) + row * (int64_t)a->nb[1]);
        const float* y = reinterpret_cast<const float*> (static_cast<const char*> (b->data) + row * (int64_t)b->nb[1]);
        float* d = reinterpret_cast<float*> (static_cast<char*> (dst->data) + row * (int64_t)dst->nb[1]);
        // The sum is stored in dst first and tanh is applied there in place, so no scratch is
        // needed. Rows are found with nb[1] alone, which assumes that planes follow one another
        // without gaps.
        ggml_vdsp::vadd (x, 1, y, 1, d, 1, (size_t)ne0);
        ggml_vdsp::vvtanhf (d, d, &count);
    }
}

void forward_special_adam_step (const Params* p, ggml_tensor* dst)
{
    const ggml_tensor* x = dst->src[0];
    const ggml_tensor* g = dst->src[1];
    const ggml_tensor* m = dst->src[2];
    const ggml_tensor* v = dst->src[3];
    GGML_ASSERT_TEXT (x->nb[0] == sizeof (float), "src0->nb[0] == sizeof(float)");
    // One task updates the whole tensor; the moments are read and written in place, so a second
    // task repeating the work would apply the step twice.
    if (! compute_pass (p) || p->ith != 0)
        return;
    const float beta1 = ggml_get_op_params_f32 (dst, 0), beta2 = ggml_get_op_params_f32 (dst, 1);
    const float beta1h = ggml_get_op_params_f32 (dst, 2), beta2h = ggml_get_op_params_f32 (dst, 3);
    const float eps = ggml_get_op_params_f32 (dst, 4), scale = ggml_get_op_params_f32 (dst, 5);
    for (int64_t i3 = 0; i3 < x->ne[3]; ++i3)
        for (int64_t i2 = 0; i2 < x->ne[2]; ++i2)
            for (int64_t i1 = 0; i1 < x->ne[1]; ++i1)
            {
                // The strides of x are used for the gradient, both moments and dst alike, so these
                // tensors must have x's layout.
                const size_t off = (size_t)i1 * x->nb[1] + (size_t)i2 * x->nb[2] + (size_t)i3 * x->nb[3];
                const float* gr = reinterpret_cast<const float*> (static_cast<const char*> (g->data) + off);
                float* mr = reinterpret_cast<float*> (static_cast<char*> (m->data) + off);
                float* vr = reinterpret_cast<float*> (static_cast<char*> (v->data) + off);
                // The parameter is read and written through dst, not through x, so dst has to hold
                // the current values before the step.
                float* xr = reinterpret_cast<float*> (static_cast<char*> (dst->data) + off);
                for (int64_t i0 = 0; i0 < x->ne[0]; ++i0)
                {
                    // The gradient is scaled before it enters either moment. With beta1 = 0.9, a
                    // first moment of 0 and a scaled gradient of 1, the new moment is 0.1.
                    const float gi = gr[i0] * scale;
                    mr[i0] = beta1 * mr[i0] + (1.0f - beta1) * gi;
                    vr[i0] = beta2 * vr[i0] + (1.0f - beta2) * gi * gi;
                    // Uses the moments just updated, multiplied by their correction factors from
                    // the parameters. eps stands outside the root and keeps the divisor above zero
                    // while the second moment is zero.
                    xr[i0] = xr[i0] - (mr[i0] * beta1h) / (std::sqrt (vr[i0] * beta2h) + eps);
                }
            }
}

// Padding holds zeros: a place reused from an earlier tensor would otherwise leak into sums.
void zero_row_padding (ggml_tensor* t)
{
    // A view's bytes after a row belong to the tensor it looks into and may hold real values
    // there, so they are left alone.
    if (t->view_src != nullptr || t->data == nullptr)
        return;
    if (t->type != GGML_TYPE_F32 && t->type != GGML_TYPE_F16 && t->type != GGML_TYPE_I32)
        return;
    const size_t es = ggml_type_size (t->type);
    const int64_t padded = ggml_padded_row_length (t->type, t->ne[0]);
    // Nothing is cleared unless the row stride really leaves room for the padded length; otherwise
    // the write would run into the next row.
    if (padded == t->ne[0] || t->nb[0] != es || t->nb[1] < (size_t)padded * es)
        return;
    const int64_t nr = ggml_nrows (t);
    for (int64_t r = 0; r < nr; ++r)
    {
        int64_t i1, i2, i3;
        row_index (t, r, i1, i2, i3);
        std::memset (ptr (t, t->ne[0], i1, i2, i3), 0, (size_t)(padded - t->ne[0]) * es);
    }
}


// ---------------------------------------------------------------------------------------------
// Normalisation and matrix products

void forward_norm (const Params* p, const ggml_tensor* src0, ggml_tensor* dst, bool rms)
{
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    GGML_ASSERT (ggml_are_same_shape (src0, dst));
    if (! compute_pass (p))
        return;
    GGML_ASSERT (src0->nb[0] == sizeof (float));
    const float eps = ggml_get_op_params_f32 (dst, 0);
    const int64_t ne00 = src0->ne[0];
    // Each task goes through all planes and takes rows ith, ith + nth and so on in each of them.
    for (int64_t i03 = 0; i03 < src0->ne[3]; ++i03)
        for (int64_t i02 = 0; i02 < src0->ne[2]; ++i02)
            for (int64_t i01 = p->ith; i01 < src0->ne[1]; i01 += p->nth)
            {
                const float* x = fptr (src0, 0, i01, i02, i03);
                float* y = fptr (dst, 0, i01, i02, i03);
                float scale;
                if (rms)
                {
                    // Squares are formed in float and summed in double, so a long row does not
                    // lose small terms.
                    double sum = 0.0;
                    for (int64_t i = 0; i < ne00; ++i)
                        sum += (double)(x[i] * x[i]);
                    const float mean = (float)(sum / (double)ne00);
                    // memmove also copes with dst being the same memory as src0.
                    std::memmove (y, x, (size_t)ne00 * sizeof (float));
                    scale = 1.0f / std::sqrt (mean + eps);
                }
                else
                {
                    double sum = 0.0;
                    for (int64_t i = 0; i < ne00; ++i)
                        sum += (double)x[i];
                    const float mean = (float)(sum / (double)ne00);
                    double sum2 = 0.0;
                    for (int64_t i = 0; i < ne00; ++i)
                    {
                        // The centred value is stored as it is computed, and the variance comes
                        // from it in the same loop. x[i] is not read again after y[i] has been
                        // written, so this works in place.
                        const float v = x[i] - mean;
                        y[i] = v;
                        sum2 += (double)(v * v);
                    }
                    const float variance = (float)(sum2 / (double)ne00);
                    // eps under the root keeps the scale finite for a row of equal values, whose
                    // centred values are zero and stay zero.
                    scale = 1.0f / std::sqrt (variance + eps);
                }
                ggml_vdsp::vsmul (y, 1, &scale, y, 1, (size_t)ne00);
            }
}

// Entry (i0, i1) of dst is the dot product of row i0 of src0 and row i1 of src1. Large contiguous
// F32 products go to one matrix product; the others are done as single dot products in the form
// src0's type asks for.
void forward_mul_mat (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst)
{
    GGML_ASSERT_TEXT (dst->ne[0] == src0->ne[1], "ne0 == ne01");
    GGML_ASSERT_TEXT (dst->ne[1] == src1->ne[1], "ne1 == ne11");
    GGML_ASSERT_TEXT (dst->ne[2] == src1->ne[2], "ne2 == ne12");
    GGML_ASSERT_TEXT (dst->ne[3] == src1->ne[3], "ne3 == ne13");
    GGML_ASSERT_TEXT (src0->nb[0] == ggml_type_size (src0->type), "nb00 == ggml_type_size(type)");
    GGML_ASSERT_TEXT (src1->nb[0] == sizeof (float), "nb10 == sizeof(float)");
    GGML_ASSERT_TEXT (dst->nb[0] == sizeof (float), "nb0 == sizeof(float)");
    GGML_ASSERT_TEXT (dst->nb[0] <= dst->nb[1], "nb0 <= nb1");
    GGML_ASSERT_TEXT (dst->nb[1] <= dst->nb[2], "nb1 <= nb2");
    GGML_ASSERT_TEXT (dst->nb[2] <= dst->nb[3], "nb2 <= nb3");
    if (src1->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    const auto traits = ggml_internal_get_type_traits (src0->type);
    if (traits.vec_dot == nullptr || (src0->type != GGML_TYPE_F32 && traits.to_float == nullptr))
        GGML_ASSERT (false);
    if (! compute_pass (p))
        return;
    // src0 may have fewer planes than src1 and is then reused: with 6 planes against 2, r2 is 3,
    // and planes 0 to 2 of src1 meet plane 0 of src0.
    const int64_t r2 = src1->ne[2] / src0->ne[2], r3 = src1->ne[3] / src0->ne[3];
    const int64_t ne00 = src0->ne[0];
    if (src0->type == GGML_TYPE_F32 && ggml_mul_mat_use_blas (src0, src1, src0->ne[1], src1->ne[1]))
    {
        // The planner asks the same question and gives such a node one task; the test also holds
        // if more tasks arrive.
        if (p->ith != 0)
            return;
        // row-major dst = y x^T as column-major dst^T = x^T y, on our own stateless GEMM
        for (int64_t i13 = 0; i13 < src1->ne[3]; ++i13)
            for (int64_t i12 = 0; i12 < src1->ne[2]; ++i12)
                ggml_gemm::sgemm (true, false, src0->ne[1], src1->ne[1], ne00, 1.0f,
                                  fptr (src0, 0, 0, i12 / r2, i13 / r3), (int64_t)(src0->nb[1] / 4),
                                  fptr (src1, 0, 0, i12, i13), (int64_t)(src1->nb[1] / 4), 0.0f,
                                  fptr (dst, 0, 0, i12, i13), (int64_t)(dst->nb[1] / 4));
        return;
    }
    // dot products of src0 rows with src1 rows widened or converted per product: rows split over tasks
    const int64_t nr = ggml_nrows (dst);
    // Each task has its own buffer for one converted row, so nothing from the shared work buffer
    // is needed. It stays empty when the dot product takes floats.
    std::vector<uint8_t> converted;
    const ggml_type vdt = traits.vec_dot_type;
    const auto vt = ggml_internal_get_type_traits (vdt);
    const size_t rowBytes = ggml_row_size (vdt, ne00);
    if (vdt != GGML_TYPE_F32)
        converted.resize (rowBytes + 64);
    for (int64_t row = p->ith; row < nr; row += p->nth)
    {
        int64_t i1, i2, i3;
        row_index (dst, row, i1, i2, i3);
        const void* y = fptr (src1, 0, i1, i2, i3);
        if (vdt != GGML_TYPE_F32)
        {
            // A row of src1 is converted once and then used for all dot products of this dst row.
            vt.from_float (static_cast<const float*> (y), converted.data(), (int)ne00);
            y = converted.data();
        }
        for (int64_t i0 = 0; i0 < dst->ne[0]; ++i0)
            traits.vec_dot ((int)ne00, fptr (dst, i0, i1, i2, i3), ptr (src0, 0, i0, i2 / r2, i3 / r3), y);
    }
}

void forward_out_prod (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst)
{
    if (ggml_is_quantized (src0->type))
        return ggml_compute_forward_out_prod_q (p, src0, src1, dst);
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    // Unlike the block-type variant, src0's rows are used where they are. In both, dst is the sum
    // over i01 of row i01 of src0 times one value of src1.
    GGML_ASSERT_TEXT (src0->ne[2] == src1->ne[2], "ne02 == ne12");
    GGML_ASSERT_TEXT (src0->ne[3] == src1->ne[3], "ne03 == ne13");
    GGML_ASSERT_TEXT (dst->ne[2] == src1->ne[2], "ne2 == ne12");
    GGML_ASSERT_TEXT (dst->ne[3] == src1->ne[3], "ne3 == ne13");
    GGML_ASSERT_TEXT (src0->nb[0] == sizeof (float), "nb00 == sizeof(float)");
    GGML_ASSERT_TEXT (dst->nb[0] == sizeof (float), "nb0 == sizeof(float)");
    GGML_ASSERT_TEXT (dst->ne[0] == src0->ne[0], "ne0 == ne00");
    GGML_ASSERT_TEXT (dst->ne[1] == src1->ne[0], "ne1 == ne10");
    if (p->type == GGML_TASK_INIT)
    {
        // Clears the sums' starting values, row by row so that padding is left alone.
        for (int64_t r = 0; r < ggml_nrows (dst); ++r)
        {
            int64_t i1, i2, i3;
            row_index (dst, r, i1, i2, i3);
            std::memset (fptr (dst, 0, i1, i2, i3), 0, (size_t)dst->ne[0] * sizeof (float));
        }
        return;
    }
    if (! compute_pass (p))
        return;
    const Range r = block_split (ggml_nrows (dst), p);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        int64_t i1, i2, i3;
        row_index (dst, row, i1, i2, i3);
        float* d = fptr (dst, 0, i1, i2, i3);
        for (int64_t i01 = 0; i01 < src0->ne[1]; ++i01)
        {
            // Row i1 of dst takes its factor from column i1 of src1, so a task needs the whole of
            // src0's plane but writes just its own rows.
            const float v = *fptr (src1, i1, i01, i2, i3);
            const float* a = fptr (src0, 0, i01, i2, i3);
            for (int64_t i0 = 0; i0 < dst->ne[0]; ++i0)
                d[i0] += a[i0] * v;
        }
    }
}


// ---------------------------------------------------------------------------------------------
// Masks, soft max, clamp, cross-entropy

void forward_diag_mask (const Params* p, const ggml_tensor* src0, ggml_tensor* dst, float value)
{
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    const int n_past = dst->op_params[0];
    GGML_ASSERT (n_past >= 0);
    // Equal addresses, not a parameter, decide whether dst still has to be filled with src0's
    // values.
    const bool inplace = src0->data == dst->data;
    if (p->type == GGML_TASK_INIT)
    {
        if (! inplace)
        {
            GGML_ASSERT (ggml_nelements (dst) == ggml_nelements (src0));
            GGML_ASSERT (ggml_is_contiguous (dst) && ggml_is_contiguous (src0));
            // Copied in the init pass by one thread, since the compute pass writes masked places
            // alone and would otherwise leave the others unset.
            std::memcpy (dst->data, src0->data, ggml_nbytes (dst));
        }
        return;
    }
    if (! compute_pass (p))
        return;
    GGML_ASSERT (dst->nb[0] == sizeof (float));
    GGML_ASSERT (src0->nb[0] == sizeof (float));
    const int64_t nc = src0->ne[0], nr = src0->ne[1], nz = ggml_nrows (src0) / nr;
    // In row j the columns after n_past + j get the value. With n_past = 2, row 1 keeps columns 0
    // to 3 and is masked from column 4 on.
    for (int64_t k = 0; k < nz; ++k)
        for (int64_t j = p->ith; j < nr; j += p->nth)
            for (int64_t i = n_past; i < nc; ++i)
                if (i > n_past + j)
                    *reinterpret_cast<float*> (static_cast<char*> (dst->data) + k * (int64_t)dst->nb[2]
                                               + j * (int64_t)dst->nb[1] + 4 * i) = value;
}

void forward_soft_max (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    GGML_ASSERT (ggml_is_contiguous (src0));
    GGML_ASSERT (ggml_is_contiguous (dst));
    GGML_ASSERT (ggml_are_same_shape (src0, dst));
    if (! compute_pass (p))
        return;
    const int64_t nc = src0->ne[0];
    const Range r = block_split (ggml_nrows (src0), p);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        const float* x =
            reinterpret_cast<const float*> (static_cast<const char*> (src0->data) + row * (int64_t)src0->nb[1]);
        float* y = reinterpret_cast<float*> (static_cast<char*> (dst->data) + row * (int64_t)dst->nb[1]);
        float mx = -INFINITY;
        // The row's maximum is subtracted before the exponential, so the largest term is exp(0) =
        // 1 and nothing overflows; the common factor cancels in the division by the sum.
        ggml_vdsp::maxv (x, 1, &mx, (size_t)nc);
        double sum = 0.0;
        for (int64_t i = 0; i < nc; ++i)
        {
            // A masked entry gets exactly zero and does not enter the sum or the table lookup.
            if (x[i] == -INFINITY)
            {
                y[i] = 0.0f;
                continue;
            }
            // The exponential comes from a half-float table, so both its argument and its result
            // have half precision, while the sum is kept in double.
            const float e = ggml_lookup_fp16_to_fp32 (ggml_table_exp_f16 (ggml_fp32_to_fp16 (x[i] - mx)));
            sum += (double)e;
            y[i] = e;
        }
        const float scale = (float)(1.0 / sum);
        ggml_vdsp::vsmul (y, 1, &scale, y, 1, (size_t)nc);
    }
}

void forward_soft_max_back (const Params* p, const ggml_tensor* dy, const ggml_tensor* y, ggml_tensor* dst)
{
    GGML_ASSERT (ggml_are_same_shape (dy, y) && ggml_are_same_shape (dy, dst));
    if (dy->type != GGML_TYPE_F32 || y->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    if (! compute_pass (p))
        return;
    const Range r = block_split (ggml_nrows (dy), p);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        int64_t i1, i2, i3;
        row_index (dy, row, i1, i2, i3);
        const float* g = fptr (dy, 0, i1, i2, i3);
        const float* s = fptr (y, 0, i1, i2, i3);
        float* d = fptr (dst, 0, i1, i2, i3);
        float dot = 0.0f;
        ggml_vec_dot_f32 ((int)dy->ne[0], &dot, s, g);
        // The product of the soft max Jacobian and the gradient, without building the matrix. With
        // s = (0.5, 0.5) and g = (1, 0) the dot product is 0.5 and the result (0.25, -0.25), which
        // sums to zero.
        for (int64_t i = 0; i < dy->ne[0]; ++i)
            d[i] = s[i] * (g[i] - dot);
    }
}

void forward_clamp (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    GGML_ASSERT_TEXT (dst->nb[0] == sizeof (float), "nb0 == sizeof(float)");
    GGML_ASSERT_TEXT (src0->nb[0] == sizeof (float), "nb00 == sizeof(float)");
    const float mn = ggml_get_op_params_f32 (dst, 0), mx = ggml_get_op_params_f32 (dst, 1);
    elementwise_unary (p, src0, dst,
                       [mn, mx] (float x)
                       {
                           // The upper bound is applied first and the lower one second. A NaN
                           // fails the first comparison and becomes mx, so it does not pass
                           // through.
                           const float y = x < mx ? x : mx;
                           return y > mn ? y : mn;
                       });
}

// Per-task sums in the work buffer's first floats; the loss is summed in task order.
void forward_cross_entropy_loss (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst)
{
    GGML_ASSERT (ggml_is_contiguous (src0));
    GGML_ASSERT (ggml_is_contiguous (src1));
    GGML_ASSERT (ggml_is_scalar (dst));
    GGML_ASSERT (ggml_are_same_shape (src0, src1));
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    float* sums = static_cast<float*> (p->wdata);
    // One float per task is enough here; the planner reserves more for this operation.
    GGML_ASSERT_TEXT (p->wsize >= sizeof (float) * (size_t)p->nth, "cplan->work_data");
    const int64_t nc = src0->ne[0], nr = ggml_nrows (src0);
    if (p->type == GGML_TASK_INIT)
    {
        std::memset (sums, 0, sizeof (float) * (size_t)p->nth);
        return;
    }
    if (p->type == GGML_TASK_FINALIZE)
    {
        // Minus the sum over all rows, divided by the number of rows. For one row with two equal
        // scores and the target (1, 0), the loss is -log(0.5), about 0.693.
        float total = 0.0f;
        for (int i = 0; i < p->nth; ++i)
            total += sums[i];
        *static_cast<float*> (dst->data) = -total / (float)nr;
        return;
    }
    // Mixed into each probability so that the logarithm stays finite when a probability underflows
    // to zero.
    const float eps = 1e-9f;
    const Range r = block_split (nr, p);
    float acc = 0.0f;
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        const float* x =
            reinterpret_cast<const float*> (static_cast<const char*> (src0->data) + row * (int64_t)src0->nb[1]);
        const float* t =
            reinterpret_cast<const float*> (static_cast<const char*> (src1->data) + row * (int64_t)src1->nb[1]);
        float mx = -INFINITY;
        ggml_vdsp::maxv (x, 1, &mx, (size_t)nc);
        double sum = 0.0;
        for (int64_t i = 0; i < nc; ++i)
            sum += std::exp ((double)(x[i] - mx));
        for (int64_t i = 0; i < nc; ++i)
        {
            const float q = (1.0f - eps) * (float)(std::exp ((double)(x[i] - mx)) / sum) + eps;
            acc += t[i] * std::log (q);
        }
    }
    // Summed in a local variable and stored once, into the slot that belongs to this task.
    sums[p->ith] = acc;
}

void forward_cross_entropy_loss_back (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1,
                                      const ggml_tensor* g, ggml_tensor* dst)
{
    GGML_ASSERT (ggml_is_contiguous (dst) && ggml_is_contiguous (src0) && ggml_is_contiguous (src1));
    GGML_ASSERT (ggml_is_scalar (g));
    if (! compute_pass (p))
        return;
    const int64_t nc = src0->ne[0], nr = ggml_nrows (src0);
    // The incoming gradient is divided by the row count, because the loss is the mean over rows.
    const float d = *static_cast<const float*> (g->data) / (float)nr;
    const Range r = block_split (nr, p);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        const float* x =
            reinterpret_cast<const float*> (static_cast<const char*> (src0->data) + row * (int64_t)src0->nb[1]);
        const float* t =
            reinterpret_cast<const float*> (static_cast<const char*> (src1->data) + row * (int64_t)src1->nb[1]);
        float* y = reinterpret_cast<float*> (static_cast<char*> (dst->data) + row * (int64_t)dst->nb[1]);
        float mx = -INFINITY;
        ggml_vdsp::maxv (x, 1, &mx, (size_t)nc);
        double sum = 0.0;
        for (int64_t i = 0; i < nc; ++i)
            sum += std::exp ((double)(x[i] - mx));
        // The gradient with respect to a score is probability minus target. With two equal scores,
        // the target (1, 0) and d = 1 the result is (-0.5, 0.5). The small eps of the forward loss
        // does not appear in it.
        for (int64_t i = 0; i < nc; ++i)
            y[i] = ((float)(std::exp ((double)(x[i] - mx)) / sum) - t[i]) * d;
    }
}


// ---------------------------------------------------------------------------------------------
// Window writes, concatenation and caller-supplied functions

void forward_set (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst)
{
    GGML_ASSERT (ggml_are_same_shape (src0, dst));
    GGML_ASSERT (ggml_is_contiguous (dst) && ggml_is_contiguous (src0));
    if (src0->type != GGML_TYPE_F32 || src1->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    // As in forward_acc, the window's strides and byte offset are parameters of the node. Here the
    // window's values are replaced, not added to.
    const size_t nb1 = (size_t)dst->op_params[0], nb2 = (size_t)dst->op_params[1], nb3 = (size_t)dst->op_params[2];
    const size_t offset = (size_t)dst->op_params[3];
    const bool inplace = dst->op_params[4] != 0;
    if (p->type == GGML_TASK_INIT)
    {
        // Outside the window dst must hold src0's values; the init pass puts them there before any
        // task writes a row of the window.
        if (! inplace)
            std::memcpy (dst->data, src0->data, ggml_nbytes (dst));
        return;
    }
    if (! compute_pass (p))
        return;
    const size_t nb0 = ggml_type_size (src0->type);
    const size_t im0 = src1->ne[0] > 0 ? (size_t)src1->ne[0] - 1 : 0,
                 im1 = src1->ne[1] > 0 ? (size_t)src1->ne[1] - 1 : 0,
                 im2 = src1->ne[2] > 0 ? (size_t)src1->ne[2] - 1 : 0,
                 im3 = src1->ne[3] > 0 ? (size_t)src1->ne[3] - 1 : 0;
    GGML_ASSERT_TEXT (offset + im0 * nb0 + im1 * nb1 + im2 * nb2 + im3 * nb3 <= ggml_nbytes (dst),
                      "offset + im0*nb0 + im1*nb1 + im2*nb2 + im3*nb3 <= ggml_nbytes(dst)");
    GGML_ASSERT_TEXT (src1->nb[0] == sizeof (float), "nb10 == sizeof(float)");
    const Range r = block_split (ggml_nrows (src1), p);
    for (int64_t row = r.begin; row < r.end; ++row)
    {
        int64_t i1, i2, i3;
        row_index (src1, row, i1, i2, i3);
        std::memcpy (static_cast<char*> (dst->data) + offset + (size_t)i1 * nb1 + (size_t)i2 * nb2 + (size_t)i3 * nb3,
                     fptr (src1, 0, i1, i2, i3), (size_t)src1->ne[0] * sizeof (float));
    }
}

void forward_concat (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst)
{
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    if (! compute_pass (p))
        return;
    GGML_ASSERT (src0->nb[0] == sizeof (float));
    GGML_ASSERT_TEXT (dst->nb[0] == sizeof (float), "nb0 == sizeof(float)");
    GGML_ASSERT_TEXT (src1->nb[0] == sizeof (float), "nb10 == sizeof(float)");
    // Joins the tensors along dimension 2. With 3 planes in src0, plane 4 of dst is plane 1 of
    // src1. Tasks take the planes of dst in turn.
    for (int64_t i3 = 0; i3 < dst->ne[3]; ++i3)
        for (int64_t i2 = p->ith; i2 < dst->ne[2]; i2 += p->nth)
            for (int64_t i1 = 0; i1 < dst->ne[1]; ++i1)
                for (int64_t i0 = 0; i0 < dst->ne[0]; ++i0)
                    *fptr (dst, i0, i1, i2, i3) =
                        i2 < src0->ne[2] ? *fptr (src0, i0, i1, i2, i3) : *fptr (src1, i0, i1, i2 - src0->ne[2], i3);
}

// The function pointer lies in the first bytes of the integer parameters and is copied out with
// memcpy, which needs no alignment. The caller names the type, and it must be the one the pointer
// was stored with.
template <class F>
F stored_function (const ggml_tensor* t)
{
    void* f;
    std::memcpy (&f, t->op_params, sizeof (f));
    return reinterpret_cast<F> (f);
}

void* stored_userdata (const ggml_tensor* t)
{
    void* u;
    // Starts at the fifth parameter, after the function pointer and the task count that
    // ggml_graph_plan reads from the third.
    std::memcpy (&u, t->op_params + 4, sizeof (u));
    return u;
}

void forward_map (const Params* p, ggml_tensor* dst)
{
    ggml_tensor* const* s = dst->src;
    if ((dst->op == GGML_OP_MAP_UNARY || dst->op == GGML_OP_MAP_BINARY) && s[0]->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    if (dst->op == GGML_OP_MAP_UNARY)
        GGML_ASSERT (ggml_are_same_shape (s[0], dst));
    if (! compute_pass (p))
        return;
    // Unary and binary functions are called row by row by task 0. The F32 custom functions get
    // whole tensors and no task number, so they rely on the planner's single task. The remaining
    // ones get ith and nth and share out the work themselves.
    switch (dst->op)
    {
        case GGML_OP_MAP_UNARY:
        case GGML_OP_MAP_BINARY:
            if (p->ith != 0)
                return;
            for (int64_t r = 0; r < ggml_nrows (s[0]); ++r)
            {
                int64_t i1, i2, i3;
                row_index (s[0], r, i1, i2, i3);
                if (dst->op == GGML_OP_MAP_UNARY)
                    stored_function<ggml_unary_op_f32_t> (dst) ((int)s[0]->ne[0], fptr (dst, 0, i1, i2, i3),
                                                                fptr (s[0], 0, i1, i2, i3));
                else
                    stored_function<ggml_binary_op_f32_t> (dst) ((int)s[0]->ne[0], fptr (dst, 0, i1, i2, i3),
                                                                 fptr (s[0], 0, i1, i2, i3),
                                                                 fptr (s[1], 0, i1, i2, i3));
            }
            return;
        case GGML_OP_MAP_CUSTOM1_F32: return stored_function<ggml_custom1_op_f32_t> (dst) (dst, s[0]);
        case GGML_OP_MAP_CUSTOM2_F32: return stored_function<ggml_custom2_op_f32_t> (dst) (dst, s[0], s[1]);
        case GGML_OP_MAP_CUSTOM3_F32: return stored_function<ggml_custom3_op_f32_t> (dst) (dst, s[0], s[1], s[2]);
        case GGML_OP_MAP_CUSTOM1:
            return stored_function<ggml_custom1_op_t> (dst) (dst, s[0], p->ith, p->nth, stored_userdata (dst));
        case GGML_OP_MAP_CUSTOM2:
            return stored_function<ggml_custom2_op_t> (dst) (dst, s[0], s[1], p->ith, p->nth, stored_userdata (dst));
        case GGML_OP_MAP_CUSTOM3:
            return stored_function<ggml_custom3_op_t> (dst) (dst, s[0], s[1], s[2], p->ith, p->nth,
                                                             stored_userdata (dst));
        default: GGML_ASSERT (false);
    }
}


// ---------------------------------------------------------------------------------------------
// More normalisations, pooling and upscale

void forward_rms_norm_back (const Params* p, const ggml_tensor* src0, const ggml_tensor* src1, ggml_tensor* dst)
{
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    GGML_ASSERT (ggml_are_same_shape (src0, dst) && ggml_are_same_shape (src0, src1));
    if (! compute_pass (p))
        return;
    GGML_ASSERT (src0->nb[0] == sizeof (float));
    const float eps = ggml_get_op_params_f32 (dst, 0);
    const int64_t ne00 = src0->ne[0];
    for (int64_t i03 = 0; i03 < src0->ne[3]; ++i03)
        for (int64_t i02 = 0; i02 < src0->ne[2]; ++i02)
            for (int64_t i01 = p->ith; i01 < src0->ne[1]; i01 += p->nth)
            {
                const float* x = fptr (src0, 0, i01, i02, i03);
                const float* dz = fptr (src1, 0, i01, i02, i03);
                float* dx = fptr (dst, 0, i01, i02, i03);
                double sum_xx = 0.0, sum_xdz = 0.0;
                for (int64_t i = 0; i < ne00; ++i)
                {
                    // Both sums are taken in double over one row: the squares of the input, and
                    // the input times the incoming gradient.
                    sum_xx += (double)(x[i] * x[i]);
                    sum_xdz += (double)(x[i] * dz[i]);
                }
                const float mean_eps = (float)sum_xx / (float)ne00 + eps;
                const float sum_eps = (float)sum_xx + eps * (float)ne00;
                const float rrms = 1.0f / std::sqrt (mean_eps);
                // For y = x / rms, the gradient is (dz - x * (x . dz) / (x . x + n * eps)) / rms.
                // k is the negative quotient of the sums, and rrms is one over the root mean
                // square, with the same eps the forward kernel adds.
                const float k = -(float)sum_xdz / sum_eps;
                for (int64_t i = 0; i < ne00; ++i)
                    dx[i] = (x[i] * k + dz[i]) * rrms;
            }
}

void forward_group_norm (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    GGML_ASSERT (ggml_are_same_shape (src0, dst));
    if (! compute_pass (p))
        return;
    GGML_ASSERT (src0->nb[0] == sizeof (float));
    const int32_t n_groups = dst->op_params[0];
    GGML_ASSERT_TEXT (n_groups > 0, "n_groups > 0");
    const int32_t ne02 = (int32_t)src0->ne[2];
    // Rounded up, so the last groups can be smaller or empty. 10 channels in 4 groups give 3, 3, 3
    // and 1. 5 channels in 4 groups give 2, 2 and 1, and the fourth group, with c0 = 6 and c1 = 5,
    // is skipped.
    const int32_t cpg = (ne02 + n_groups - 1) / n_groups;
    for (int32_t g = p->ith; g < n_groups; g += p->nth)
    {
        const int32_t c0 = g * cpg, c1 = std::min (c0 + cpg, ne02);
        if (c1 <= c0)
            continue;
        const double n = (double)(src0->ne[0] * src0->ne[1] * (c1 - c0));
        // Mean and variance are taken over the whole of a group's channels, separately for each
        // batch.
        for (int64_t i03 = 0; i03 < src0->ne[3]; ++i03)
        {
            double sum = 0.0;
            for (int32_t c = c0; c < c1; ++c)
                for (int64_t i1 = 0; i1 < src0->ne[1]; ++i1)
                    for (int64_t i0 = 0; i0 < src0->ne[0]; ++i0)
                        sum += (double)*fptr (src0, i0, i1, c, i03);
            const float mean = (float)(sum / n);
            double sum2 = 0.0;
            for (int32_t c = c0; c < c1; ++c)
                for (int64_t i1 = 0; i1 < src0->ne[1]; ++i1)
                    for (int64_t i0 = 0; i0 < src0->ne[0]; ++i0)
                    {
                        // The centred value goes into dst while the squares are summed, and a last
                        // loop scales dst in place.
                        const float v = *fptr (src0, i0, i1, c, i03) - mean;
                        *fptr (dst, i0, i1, c, i03) = v;
                        sum2 += (double)(v * v);
                    }
            const float scale = 1.0f / std::sqrt ((float)(sum2 / n) + 1e-6f);
            for (int32_t c = c0; c < c1; ++c)
                for (int64_t i1 = 0; i1 < src0->ne[1]; ++i1)
                    ggml_vdsp::vsmul (fptr (dst, 0, i1, c, i03), 1, &scale, fptr (dst, 0, i1, c, i03), 1,
                                      (size_t)src0->ne[0]);
        }
    }
}

// Output rows are reached through the destination's own row stride: its rows are padded.
void forward_pool (const Params* p, const ggml_tensor* src0, ggml_tensor* dst, bool two_d)
{
    const int32_t* o = dst->op_params;
    const int kind = o[0];
    // The one- and two-dimensional nodes lay out their parameters differently. A one-dimensional
    // pool is treated as two-dimensional with a window height and step of 1.
    const int k0 = o[1], k1 = two_d ? o[2] : 1, s0 = two_d ? o[3] : o[2], s1 = two_d ? o[4] : 1;
    const int p0 = two_d ? o[5] : o[3], p1 = two_d ? o[6] : 0;
    GGML_ASSERT (p0 == 0);
    if (two_d)
        GGML_ASSERT (p1 == 0);
    // The step equals the window, so windows lie side by side and do not overlap: output ox covers
    // inputs ox * k0 to ox * k0 + k0 - 1.
    GGML_ASSERT (k0 == s0);
    if (two_d)
        GGML_ASSERT (k1 == s1);
    if (src0->type != GGML_TYPE_F32 || (kind != GGML_OP_POOL_MAX && kind != GGML_OP_POOL_AVG))
        GGML_ASSERT (false);
    if (! compute_pass (p) || p->ith != 0)
        return;
    const float lowest = -3.4028235e38f;
    for (int64_t i3 = 0; i3 < dst->ne[3]; ++i3)
        for (int64_t i2 = 0; i2 < dst->ne[2]; ++i2)
            for (int64_t oy = 0; oy < dst->ne[1]; ++oy)
                for (int64_t ox = 0; ox < dst->ne[0]; ++ox)
                {
                    float acc = kind == GGML_OP_POOL_MAX ? lowest : 0.0f;
                    for (int ky = 0; ky < k1; ++ky)
                        for (int kx = 0; kx < k0; ++kx)
                        {
                            const int64_t ix = ox * k0 + kx, iy = two_d ? oy * k1 + ky : oy;
                            // A window that reaches past the input just leaves those places out.
                            // The average still divides by the full window size.
                            if (ix >= src0->ne[0] || iy >= src0->ne[1])
                                continue;
                            const float v = *fptr (src0, ix, iy, i2, i3);
                            acc = kind == GGML_OP_POOL_MAX ? (v > acc ? v : acc) : acc + v;
                        }
                    *fptr (dst, ox, oy, i2, i3) = kind == GGML_OP_POOL_MAX ? acc : acc / (float)(k0 * k1);
                }
}

void forward_upscale (const Params* p, const ggml_tensor* src0, ggml_tensor* dst)
{
    if (src0->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    if (! compute_pass (p))
        return;
    GGML_ASSERT (src0->nb[0] == sizeof (float));
    // Each source value fills a block of sf by sf: with sf = 2, outputs 0 and 1 read source 0, and
    // outputs 2 and 3 read source 1. Integer division does the mapping.
    const int sf = dst->op_params[0];
    for (int64_t i3 = 0; i3 < src0->ne[3]; ++i3)
        for (int64_t i2 = p->ith; i2 < src0->ne[2]; i2 += p->nth)
            for (int64_t i1 = 0; i1 < dst->ne[1]; ++i1)
                for (int64_t i0 = 0; i0 < dst->ne[0]; ++i0)
                    *fptr (dst, i0, i1, i2, i3) = *fptr (src0, i0 / sf, i1 / sf, i2, i3);
}


// ---------------------------------------------------------------------------------------------
// One-piece 1-D convolution: the input unrolled into the work buffer, then dot products

void forward_conv_1d (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst)
{
    // The init pass lays out, for each output sample, the input values that all taps and input
    // channels meet there. The compute pass then has plain dot products to form, with the output
    // channels split among the tasks.
    const bool half = ggml_periphery::check_conv_1d_operands (kernel, src1, dst);
    if (p->type == GGML_TASK_FINALIZE)
        return;
    const int32_t s0 = dst->op_params[0], p0 = dst->op_params[1], d0 = dst->op_params[2];
    const int64_t K = kernel->ne[0], IC = kernel->ne[1], OC = kernel->ne[2], IL = src1->ne[0], OL = dst->ne[0];
    const int64_t ew0 = K * IC;
    const size_t es = ggml_type_size (kernel->type);
    GGML_ASSERT_TEXT (p->wsize >= (size_t)(OL * ew0) * es, "cplan->work_data");
    if (p->type == GGML_TASK_INIT)
    {
        // Taps that fall outside the input are skipped below, so the zeros written here stand for
        // the padding.
        std::memset (p->wdata, 0, (size_t)(OL * ew0) * es);
        for (int64_t c = 0; c < IC; ++c)
            for (int64_t o = 0; o < OL; ++o)
                for (int64_t k = 0; k < K; ++k)
                {
                    // Input sample for output o and tap k. With step 1, dilation 1 and padding 1,
                    // the first output's first tap is at -1, outside the input.
                    const int64_t i = o * s0 + k * d0 - p0;
                    if (i < 0 || i >= IL)
                        continue;
                    const float v = *fptr (src1, i, c);
                    // Outputs are K * IC values apart, and within one output the taps of a channel
                    // lie together. The compute pass repeats this formula and must match it.
                    const int64_t at = o * ew0 + c * K + k;
                    if (half)
                        static_cast<ggml_fp16_t*> (p->wdata)[at] = ggml_fp32_to_fp16 (v);
                    else
                        static_cast<float*> (p->wdata)[at] = v;
                }
        return;
    }
    // the kernel is read through its own strides: its rows are padded
    const Range r = block_split (OC, p);
    for (int64_t oc = r.begin; oc < r.end; ++oc)
        for (int64_t o = 0; o < OL; ++o)
        {
            float acc = 0.0f;
            for (int64_t c = 0; c < IC; ++c)
                for (int64_t k = 0; k < K; ++k)
                {
                    const int64_t at = o * ew0 + c * K + k;
                    const float w = load (kernel, ptr (kernel, k, c, oc, 0));
                    // The unrolled input has the kernel's type, so for half-float kernels it was
                    // rounded to half in the init pass.
                    const float x = half ? ggml_fp16_to_fp32 (static_cast<const ggml_fp16_t*> (p->wdata)[at])
                                         : static_cast<const float*> (p->wdata)[at];
                    acc += w * x;
                }
            *fptr (dst, o, oc) = acc;
        }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Nodes run with their reader

namespace
{

// Fusions of a plan: the window accumulation (ACC) that only one element-wise reader uses is not
// written out; the reader takes its values from the accumulation's own operands.
constexpr uint8_t fused_none = GGML_FUSED_NONE, fused_into_reader = GGML_FUSED_INTO_READER,
                  fused_window_src0 = GGML_FUSED_WINDOW_SRC0, fused_window_src1 = GGML_FUSED_WINDOW_SRC1,
                  fused_inject_conv = GGML_FUSED_INJECT_CONV, fused_trim_in_conv = GGML_FUSED_TRIM_IN_CONV,
                  fused_inject_and_trim = GGML_FUSED_INJECT_AND_TRIM_IN_CONV,
                  fused_gradients_in_filter = GGML_FUSED_GRADIENTS_IN_FILTER,
                  fused_filter_in_tiles = GGML_FUSED_FILTER_IN_TILES,
                  fused_gradients_in_tiles = GGML_FUSED_GRADIENTS_IN_TILES;

// Filter gradients with these marks are computed by run_tile_group together with the gradient they
// read, so the ordinary turn of such a node passes over it.
inline bool made_in_tiles (uint8_t fused)
{
    return fused == fused_filter_in_tiles || fused == fused_gradients_in_tiles;
}

// An accumulation whose window lies inside every row on its own strides, as the gradients of
// trimmed and shortened signals are.
bool window_by_rows (const ggml_tensor* acc)
{
    const ggml_tensor* a = acc->src[0];
    const ggml_tensor* b = acc->src[1];
    if (acc->type != GGML_TYPE_F32 || a == nullptr || b == nullptr || a->type != GGML_TYPE_F32
        || b->type != GGML_TYPE_F32 || acc->nb[0] != 4 || a->nb[0] != 4 || b->nb[0] != 4)
        return false;
    if (! ggml_is_contiguous (acc) || ! ggml_is_contiguous (a) || ! ggml_are_same_shape (a, acc))
        return false;
    // The remaining conditions are those of by_rows in forward_acc: the window has dst's strides,
    // as many rows as dst, and does not leave the row.
    const size_t offset = (size_t)acc->op_params[3];
    return (size_t)acc->op_params[0] == acc->nb[1] && (size_t)acc->op_params[1] == acc->nb[2]
           && (size_t)acc->op_params[2] == acc->nb[3] && offset % sizeof (float) == 0 && b->ne[1] == acc->ne[1]
           && b->ne[2] == acc->ne[2] && b->ne[3] == acc->ne[3]
           && offset + (size_t)b->ne[0] * sizeof (float) <= (size_t)acc->ne[0] * sizeof (float);
}

// one row of an accumulation that was not written: (zero or a) plus b inside [w0, w1)
struct WindowRow
{
    const float* a;
    const float* b;
    int64_t w0, w1;
    bool zero;

    // Parameter 5 says that the accumulation starts from zero; a is then null and must not be
    // read. The byte offset becomes a position in floats.
    WindowRow (const ggml_tensor* acc, int64_t i1, int64_t i2, int64_t i3)
        : a (acc->op_params[5] != 0 ? nullptr : fptr (acc->src[0], 0, i1, i2, i3))
        , b (fptr (acc->src[1], 0, i1, i2, i3))
        , w0 ((int64_t)((size_t)acc->op_params[3] / sizeof (float)))
        , w1 (w0 + acc->src[1]->ne[0])
        , zero (acc->op_params[5] != 0)
    {
    }

    // f (j0, j1, v) for consecutive stretches of [lo, hi) of the row, v[j - j0] being the value
    // the accumulation would have stored at j: zero or a's outside the window, the sum inside
    template <class F>
    void stretches (int64_t lo, int64_t hi, float* scratch, F&& f) const
    {
        // Shared by all threads and never written. Its length, like that of the scratch buffer, is
        // what limits these stretches to 256 values.
        static const float zeros[256] = {};
        auto plain = [&] (int64_t j0, int64_t j1)
        {
            for (int64_t j = j0; j < j1; j += 256)
                f (j, std::min (j1, j + 256), zero ? zeros : a + j);
        };
        // The range falls into the part before the window, the part in it and the part after it,
        // any of which may be empty. For [0, 1024) and a window [300, 900), f sees [0, 256), [256,
        // 300), then [300, 556), [556, 812), [812, 900), and at last [900, 1024).
        plain (lo, std::min (hi, w0));
        const int64_t in0 = std::max (lo, w0), in1 = std::min (hi, w1);
        // Over a zero start, the window's values are src1's own, so they are handed on without a
        // copy and without the limit of 256.
        if (zero && in1 > in0)
            f (in0, in1, b + (in0 - w0));
        else
            for (int64_t j = in0; j < in1; j += 256)
            {
                const int64_t e = std::min (in1, j + 256);
                // The sum is formed in scratch and is valid until the next call of f, so f has to
                // use it at once.
                ggml_vdsp::vadd (a + j, 1, b + (j - w0), 1, scratch, 1, (size_t)(e - j));
                f (j, e, scratch);
            }
        plain (std::max (lo, w1), hi);
    }
};

void forward_fused (const Params* p, ggml_tensor* dst, int windowed)
{
    if (! compute_pass (p))
        return;
    // windowed is the operand, 0 or 1, that is an accumulation whose node did not run. Its tensor
    // holds no valid data, and just its operands and parameters may be used.
    const ggml_tensor* acc = dst->src[windowed];
    const ggml_tensor* other = dst->src[1 - windowed];
    // Lives on the stack of the calling task, so tasks do not share it.
    float scratch[256];
    for_time_tiles (p, dst,
                    [&] (int64_t i2, int64_t i3, int64_t lo, int64_t hi)
                    {
                        for (int64_t i1 = 0; i1 < dst->ne[1]; ++i1)
                        {
                            const float* x = fptr (other, 0, i1, i2, i3);
                            float* d = fptr (dst, 0, i1, i2, i3);
                            const WindowRow w (acc, i1, i2, i3);
                            if (dst->op == GGML_OP_ADD)
                                w.stretches (lo, hi, scratch,
                                             [&] (int64_t j0, int64_t j1, const float* v)
                                             {
                                                 for (int64_t j = j0; j < j1; ++j)
                                                     d[j] = x[j] + v[j - j0];
                                             });
                            else // ADD_AND_TANH_BACK: src0 is the tanh output, the accumulation its gradient
                                w.stretches (lo, hi, scratch,
                                             [&] (int64_t j0, int64_t j1, const float* v)
                                             {
                                                 for (int64_t j = j0; j < j1; ++j)
                                                     d[j] = (1.0f - x[j] * x[j]) * v[j - j0];
                                             });
                        }
                    });
}

// While the allocator asks which pairs may run together, before any place is known, places
// count as apart.
thread_local bool places_unknown = false;

// Memory a tensor's values occupy; none before it is placed.
struct Span
{
    // A half-open range of addresses. Both ends stay zero for a null or unplaced tensor.
    uintptr_t lo = 0, hi = 0;

    explicit Span (const ggml_tensor* t)
    {
        if (t != nullptr && t->data != nullptr && ! places_unknown)
        {
            lo = (uintptr_t)t->data;
            hi = lo + ggml_nbytes (t);
        }
    }
    // An empty span overlaps nothing, not even a span around it, because no range begins below
    // address zero. Planning without known places relies on that.
    bool overlaps (const Span& o) const { return lo < o.hi && o.lo < hi; }
};

// Operations that merely describe existing memory in another way store nothing themselves.
inline bool writes (const ggml_tensor* t)
{
    return t->op != GGML_OP_NONE && t->op != GGML_OP_VIEW && t->op != GGML_OP_RESHAPE && t->op != GGML_OP_PERMUTE
           && t->op != GGML_OP_TRANSPOSE;
}

// Places are reused once their last reader is placed, so moving a read or a write to another
// node's turn is safe only where no node in between touches that memory: no node strictly
// between lo and hi writes s (nor reads it, with reads).
bool untouched_between (const ggml_cgraph* g, int lo, int hi, const Span& s, bool reads)
{
    // lo and hi themselves are not examined. A caller that wants node a included passes a - 1.
    for (int k = lo + 1; k < hi; ++k)
    {
        const ggml_tensor* t = g->nodes[k];
        if (writes (t) && Span (t).overlaps (s))
            return false;
        for (const ggml_tensor* src : t->src)
            if (reads && src != nullptr && Span (src).overlaps (s))
                return false;
    }
    return true;
}

// A node made inside the convolution before it: unlike other fused nodes, it is stored.
bool carried (const ggml_cplan& plan, int n)
{
    // Zero in plan.carries means that nothing is carried, so node 0 cannot be found there. Just
    // the entries before n are searched, because the carrying convolution comes first in the
    // graph.
    return n > 0 && std::find (plan.carries, plan.carries + n, (int16_t)n) != plan.carries + n;
}

// Reads of the operands of node `from` moved to node `to`, which writes `out`: the operands must
// keep their values until then and not share memory with what `to` writes.
bool reads_can_move (const ggml_cgraph* g, const ggml_cplan& plan,
                     const std::unordered_map<const ggml_tensor*, int>& index, int from, int to, const ggml_tensor* out,
                     std::initializer_list<const ggml_tensor*> operands)
{
    // Null operands are passed over, which lets callers list optional ones without testing them.
    for (const ggml_tensor* o : operands)
    {
        if (o == nullptr)
            continue;
        const auto at = index.find (o);
        // A node made inside its reader may have no stored result to read. One carried by a
        // convolution is stored, so it is allowed.
        if (at != index.end() && plan.fused[at->second] == GGML_FUSED_INTO_READER && ! carried (plan, at->second))
            return false;
        if (! untouched_between (g, from, to, Span (o), false) || Span (o).overlaps (Span (out)))
            return false;
    }
    return true;
}

// The work buffer a filter gradient sums its tiles in (and, with sums, the tiles of the bias and
// mix gradients it makes too).
size_t filter_gradient_work (const ggml_tensor* f, bool with_sums)
{
    // Must stay equal to the size the kernel checks: one filter per tile, plus two rows of output
    // channels per tile when the bias and mix gradients are summed along with it.
    const ggml_tensor* grad = f->src[1];
    return sizeof (float) * (size_t)(f->ne[0] * f->ne[1] * f->ne[2] + (with_sums ? 2 * f->ne[0] : 0))
           * (size_t)(grad->ne[2] * tiles_of (grad->ne[0], filter_tile));
}

ggml_tensor* fused_trim_of (const ggml_cgraph* g, const ggml_cplan* plan, int n);

// off only to compare with the layer's nodes run one by one
std::atomic<bool> fuse_layers { true };

// Marks every accumulation that one element-wise reader alone uses, and that reader.
void plan_fusions (const ggml_cgraph* g, ggml_cplan& plan, size_t& work_size)
{
    // readers counts uses, so a node that reads a tensor twice counts twice. index gives a node's
    // place in the graph, and first_reader the earliest node that reads a tensor, since emplace
    // keeps the first entry.
    std::unordered_map<const ggml_tensor*, int> readers, index, first_reader;
    std::unordered_set<const ggml_tensor*> kept;
    for (int i = 0; i < g->n_nodes; ++i)
    {
        const ggml_tensor* t = g->nodes[i];
        index[t] = i;
        for (const ggml_tensor* s : t->src)
            if (s != nullptr)
            {
                readers[s]++;
                first_reader.emplace (s, i);
            }
        // A view reads its source's memory without naming it as an operand, so it is counted as
        // one more reader.
        if (t->view_src != nullptr)
            readers[t->view_src]++;
        if (t->grad != nullptr && t->is_param)
            kept.insert (t->grad);
    }
    // gradients that callers read after a run
    for (int i = 0; i < g->n_leafs; ++i)
        if (g->leafs[i]->grad != nullptr)
            kept.insert (g->leafs[i]->grad);
    // the bias gradient and a one-channel 1x1 filter gradient (a conditioning mix's) summed by the
    // first filter gradient of the same gradient, when nothing reads them before it has run
    // (they are still written, so callers may read them)
    for (int i = 0; i < g->n_nodes; ++i)
    {
        const ggml_tensor* f = g->nodes[i];
        // Looks for filter gradients that can take other gradients along. The channel limit and
        // the test for at least one batch exclude nodes whose kernel would return early or whose
        // sums are too large.
        if (f->op != GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER || f->src[1] == nullptr || f->type != GGML_TYPE_F32
            || f->src[1]->ne[2] < 1 || plan.fused[i] != fused_none || f->ne[0] > max_tile_channels)
            continue;
        bool bias = false, mix = false;
        for (int j = 0; j < g->n_nodes; ++j)
        {
            const ggml_tensor* b = g->nodes[j];
            if (j == i || b->src[0] == nullptr || plan.fused[j] != fused_none || b->type != GGML_TYPE_F32
                || b->view_src != nullptr || b->ne[0] == 0)
                continue;
            // At most one bias gradient and one mix gradient are taken, both of the very same
            // gradient tensor.
            const bool is_bias = ! bias && b->op == GGML_OP_CONV_1D_SMALL_KERN_BACK_BIAS && b->src[0] == f->src[1]
                                 && b->ne[1] == f->ne[0] && b->nb[0] == 4;
            const bool is_mix = ! mix && b->op == GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER && b->src[1] == f->src[1]
                                && b->ne[0] == f->ne[0] && b->ne[1] == 1 && b->ne[2] == 1 && b->src[0]->ne[1] == 1
                                && b->src[0]->type == GGML_TYPE_F32 && b->src[0]->nb[0] == 4
                                && b->src[0]->ne[2] == f->src[1]->ne[2] && b->src[0]->ne[0] >= f->src[1]->ne[0];
            if (! is_bias && ! is_mix)
                continue;
            // The result will exist from node i on, so a reader at or before i would see it
            // unfinished.
            const auto r = first_reader.find (b);
            if (r != first_reader.end() && r->second <= i)
                continue;
            // written at the filter gradient's turn: nothing up to its own turn may use its memory
            const Span bs (b);
            if (j > i
                && (! untouched_between (g, i, j, bs, true) || Span (f).overlaps (bs) || Span (f->src[0]).overlaps (bs)
                    || Span (f->src[1]).overlaps (bs) || (is_mix && Span (b->src[0]).overlaps (bs))))
                continue;
            // The node's own turn then does nothing, and with one task it does not cause a meeting
            // of the threads.
            plan.fused[j] = fused_into_reader;
            plan.n_tasks[j] = 1;
            bias = bias || is_bias;
            mix = mix || is_mix;
        }
        if (! bias && ! mix)
            continue;
        // Work for the extra sums is added to the plan at once, because the size computed per node
        // left them out.
        plan.fused[i] = fused_gradients_in_filter;
        work_size = std::max (work_size, filter_gradient_work (f, true));
    }
    // a layer's conditioning mix, a 1x1 convolution of a one-channel input, read only as the
    // injected signal of the next convolution: made there from the input, never stored
    for (int i = 0; i < g->n_nodes; ++i)
    {
        // m is the convolution whose result c adds to its own. If m is a plain one-channel,
        // one-tap mix, c can compute that addend from m's filter and input as it goes.
        const ggml_tensor* c = g->nodes[i];
        const ggml_tensor* m = c->src[3];
        if (c->op != GGML_OP_CONV_1D_SMALL_KERN || m == nullptr || m->op != GGML_OP_CONV_1D_SMALL_KERN
            || plan.fused[i] != fused_none)
            continue;
        const auto at = index.find (m);
        const ggml_tensor* f = m->src[0];
        const ggml_tensor* x = m->src[1];
        // The mix will not be stored, so it may have one reader alone and must not be a gradient
        // that callers read. It also must have no bias, injected signal or tanh, since the fused
        // path computes just weight times input.
        if (at == index.end() || readers[m] != 1 || kept.count (m) != 0 || plan.fused[at->second] != fused_none
            || m->src[2] != nullptr || m->src[3] != nullptr || m->op_params[3] != 0 || f->type != GGML_TYPE_F32
            || x->type != GGML_TYPE_F32 || m->type != GGML_TYPE_F32 || f->ne[1] != 1 || f->ne[2] != 1 || x->ne[1] != 1
            || f->nb[0] != 4 || x->nb[0] != 4 || f->ne[0] != c->ne[1] || f->ne[0] > max_tile_channels
            || x->ne[2] != c->ne[2] || m->ne[0] < c->ne[0] || x->ne[0] < m->ne[0]
            || ! reads_can_move (g, plan, index, at->second, i, c, { f, x }))
            continue;
        plan.fused[at->second] = fused_into_reader;
        plan.n_tasks[at->second] = 1;
        plan.fused[i] = fused_inject_conv;
    }
    // a trimmed addition of a convolution's result, made by the convolution from each tile; its
    // write moves to the convolution's turn, and its other operand must be ready by then (an
    // earlier head sum made by its own convolution is)
    for (int j = 0; j < g->n_nodes; ++j)
    {
        const ggml_tensor* t = g->nodes[j];
        if (t->op != GGML_OP_ADD_AND_TRIM || plan.fused[j] != fused_none || t->type != GGML_TYPE_F32)
            continue;
        // Either operand may be the convolution; the search ends with the first one that fits.
        for (int k = 0; k < 2; ++k)
        {
            const ggml_tensor* z = t->src[k];
            const ggml_tensor* other = t->src[1 - k];
            const auto zi = index.find (z);
            if (z->op != GGML_OP_CONV_1D_SMALL_KERN || zi == index.end()
                || (plan.fused[zi->second] != fused_none && plan.fused[zi->second] != fused_inject_conv))
                continue;
            // The addition will be written during node i. Its other operand therefore has to be
            // complete before i, nobody may read the sum at or before i, and its memory must be
            // free from there to its own turn.
            const int i = zi->second;
            const auto oi = index.find (other);
            const auto r = first_reader.find (t);
            if (other->type != GGML_TYPE_F32 || ! ggml_is_contiguous (other) || ! ggml_is_contiguous (t)
                || ! ggml_is_contiguous (z) || other->ne[1] != z->ne[1] || other->ne[2] != z->ne[2]
                || t->ne[1] != z->ne[1] || t->ne[2] != z->ne[2] || other->ne[3] != 1 || z->ne[3] != 1
                || (oi != index.end()
                    && (oi->second >= i
                        || (plan.fused[oi->second] == fused_into_reader && other->op != GGML_OP_ADD_AND_TRIM)))
                || (r != first_reader.end() && r->second <= i) || ! untouched_between (g, i, j, Span (t), true)
                || Span (t).overlaps (Span (z)) || Span (t).overlaps (Span (other)))
                continue;
            // The convolution still reads its operands for later tiles while the sum of earlier
            // tiles is being written, so the sum must not lie on any of them.
            bool clear = true;
            for (const ggml_tensor* src : z->src)
                clear = clear && (src == nullptr || ! Span (t).overlaps (Span (src)));
            if (! clear)
                continue;
            plan.fused[j] = fused_into_reader;
            plan.n_tasks[j] = 1;
            // A convolution that already makes its conditioning mix gets the mark for both, so
            // neither fusion is lost.
            plan.fused[i] = plan.fused[i] == fused_inject_conv ? fused_inject_and_trim : fused_trim_in_conv;
            break;
        }
    }
    // a layer's 1x1 convolution of a convolution's result over the same time, with its bias and
    // residual: made by that convolution from each tile, so its result is written at the
    // convolution's turn and its operands must be ready by then
    if (fuse_layers.load (std::memory_order_relaxed))
        for (int j = 0; j < g->n_nodes; ++j)
        {
            // c is the candidate that would be made inside the convolution z producing its signal.
            // It needs one tap and the same length and batch count, so that one tile of z is all
            // that a tile of c reads.
            const ggml_tensor* c = g->nodes[j];
            const ggml_tensor* z = c->src[1];
            if (c->op != GGML_OP_CONV_1D_SMALL_KERN || plan.fused[j] != fused_none || z == nullptr
                || z->op != GGML_OP_CONV_1D_SMALL_KERN || c->type != GGML_TYPE_F32 || c->src[0]->type != GGML_TYPE_F32
                || c->src[0]->ne[2] != 1 || c->ne[0] != z->ne[0] || c->ne[2] != z->ne[2] || c->ne[3] != 1
                || z->ne[3] != 1 || c->ne[1] > max_tile_channels || c->view_src != nullptr)
                continue;
            const auto zi = index.find (z);
            if (zi == index.end())
                continue;
            const int i = zi->second;
            // z may already have other fusions, but it can carry one further convolution at most.
            const uint8_t zf = plan.fused[i];
            if ((zf != fused_none && zf != fused_inject_conv && zf != fused_trim_in_conv && zf != fused_inject_and_trim)
                || plan.carries[i] != 0)
                continue;
            // weights (nodes of their own in a training graph) or results made before it
            bool clear = reads_can_move (g, plan, index, i, j, c, { c->src[0], c->src[2], c->src[3] });
            // An operand that is a node of the graph must come before the carrying convolution,
            // unless it is a plain tensor that no operation computes.
            for (const ggml_tensor* o : { c->src[0], c->src[2], c->src[3] })
            {
                const auto oi = index.find (o);
                clear = clear && (o == nullptr || oi == index.end() || oi->second < i || o->op == GGML_OP_NONE);
            }
            // its place is its own from the convolution's turn on: nothing in between uses it,
            // and no tile of the convolution reads or writes it
            const Span cs (c);
            // The early write is allowed if the first reader comes after c's own turn and nothing
            // in between uses the memory.
            const auto r = first_reader.find (c);
            clear = clear && (r == first_reader.end() || r->second > j) && untouched_between (g, i, j, cs, true)
                    && ! cs.overlaps (Span (z));
            for (const ggml_tensor* src : z->src)
                clear = clear && (src == nullptr || ! cs.overlaps (Span (src)));
            // With a fused conditioning mix, z also reads that mix's filter and input, which do
            // not appear among its own operands, so c must not overlap them either.
            if (clear && zf != fused_none && zf != fused_trim_in_conv)
                for (const ggml_tensor* src : z->src[3]->src)
                    clear = clear && (src == nullptr || ! cs.overlaps (Span (src)));
            if (clear && (zf == fused_trim_in_conv || zf == fused_inject_and_trim))
            {
                // The trimmed addition is made from the same tiles, so its result and both its
                // operands must be clear of c.
                const ggml_tensor* trim = fused_trim_of (g, &plan, i);
                clear = ! cs.overlaps (Span (trim)) && ! cs.overlaps (Span (trim->src[0]))
                        && ! cs.overlaps (Span (trim->src[1]));
            }
            if (! clear)
                continue;
            plan.fused[j] = fused_into_reader;
            plan.n_tasks[j] = 1;
            // c is marked as made elsewhere, and this entry tells the executor which convolution
            // makes it. finish_node uses the entry to clear the padding of c.
            plan.carries[i] = (int16_t)j;
        }
    for (int i = 0; i < g->n_nodes; ++i)
    {
        const ggml_tensor* c = g->nodes[i];
        const bool add = c->op == GGML_OP_ADD, tanh_back = c->op == GGML_OP_ADD_AND_TANH_BACK;
        if ((! add && ! tanh_back) || c->type != GGML_TYPE_F32 || c->src[0] == nullptr || c->src[1] == nullptr)
            continue;
        if (! ggml_are_same_shape (c->src[0], c) || ! ggml_are_same_shape (c->src[1], c) || c->nb[0] != 4)
            continue;
        // An addition may have the accumulation on either side. For the tanh gradient just operand
        // 1, the incoming gradient, qualifies, since operand 0 is used in the square.
        for (int k = tanh_back ? 1 : 0; k < 2 && plan.fused[i] == fused_none; ++k)
        {
            const ggml_tensor* a = c->src[k];
            const ggml_tensor* o = c->src[1 - k];
            const auto at = index.find (a);
            // The accumulation will not be stored: it needs this one reader, must not be read by
            // callers and must not work in place. Its operands have to keep their values until
            // node i reads them.
            if (a->op != GGML_OP_ACC || at == index.end() || readers[a] != 1 || kept.count (a) != 0
                || plan.fused[at->second] != fused_none || o->type != GGML_TYPE_F32 || o->nb[0] != 4
                || ! window_by_rows (a) || a->op_params[4] != 0
                || ! reads_can_move (g, plan, index, at->second, i, c,
                                     { a->op_params[5] != 0 ? nullptr : a->src[0], a->src[1] }))
                continue;
            plan.fused[at->second] = fused_into_reader;
            plan.n_tasks[at->second] = 1;
            // The mark records which operand is the accumulation, and run_pass turns it back into
            // the operand's number.
            plan.fused[i] = k == 0 ? fused_window_src0 : fused_window_src1;
        }
    }
}

// the gradients that planning gave to filter gradient n: its bias's and a conditioning filter's
void fused_gradients_of (const ggml_cgraph* g, const ggml_cplan* plan, int n, ggml_tensor*& bias, ggml_tensor*& mix)
{
    // The plan has no direct link from a filter gradient to what it makes, so the nodes are found
    // again by the gradient they share and by their mark.
    const ggml_tensor* grad = g->nodes[n]->src[1];
    bias = mix = nullptr;
    for (int j = 0; j < g->n_nodes; ++j)
    {
        ggml_tensor* t = g->nodes[j];
        if (plan->fused[j] != fused_into_reader)
            continue;
        if (t->op == GGML_OP_CONV_1D_SMALL_KERN_BACK_BIAS && t->src[0] == grad)
            bias = t;
        if (t->op == GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER && t->src[1] == grad)
            mix = t;
    }
}

// the trimmed addition that planning gave to convolution n
ggml_tensor* fused_trim_of (const ggml_cgraph* g, const ggml_cplan* plan, int n)
{
    // To be called for convolutions whose mark includes a trimmed addition; for others the search
    // ends in the assertion. The addition comes later in the graph than the convolution it reads.
    const ggml_tensor* z = g->nodes[n];
    for (int j = n + 1; j < g->n_nodes; ++j)
        if (g->nodes[j]->op == GGML_OP_ADD_AND_TRIM && plan->fused[j] == fused_into_reader
            && (g->nodes[j]->src[0] == z || g->nodes[j]->src[1] == z))
            return g->nodes[j];
    GGML_ASSERT (false);
}

} // namespace

namespace
{
// What node i of a planned graph reads or writes through the fusions besides its own operands
// and result.
void hints_of_node (const ggml_cgraph* g, const ggml_cplan* plan, int i, std::vector<ggml_fusion_hint>& hints)
{
    {
        // In each hint the flag says whether the tensor is written at this node's turn, earlier
        // than its own, or read there.
        const ggml_tensor* c = g->nodes[i];
        switch (plan->fused[i])
        {
            case fused_window_src0:
            case fused_window_src1:
            {
                const ggml_tensor* acc = c->src[plan->fused[i] == fused_window_src0 ? 0 : 1];
                // An accumulation that starts from zero does not read its first operand, so no
                // hint is given for it.
                if (acc->op_params[5] == 0)
                    hints.push_back ({ c, acc->src[0], false });
                hints.push_back ({ c, acc->src[1], false });
                break;
            }
            case fused_inject_conv:
            case fused_inject_and_trim:
            case fused_trim_in_conv:
                if (plan->fused[i] != fused_trim_in_conv)
                {
                    // The mix itself is not stored, so what counts are its filter and its input,
                    // which are read at this node's turn.
                    hints.push_back ({ c, c->src[3]->src[0], false });
                    hints.push_back ({ c, c->src[3]->src[1], false });
                }
                if (plan->fused[i] != fused_inject_conv)
                    hints.push_back ({ c, fused_trim_of (g, plan, i), true });
                break;
            case fused_gradients_in_filter:
            case fused_gradients_in_tiles:
            {
                ggml_tensor *bias, *mix;
                fused_gradients_of (g, plan, i, bias, mix);
                for (const ggml_tensor* t : { bias, mix })
                    if (t != nullptr)
                        hints.push_back ({ c, t, true });
                break;
            }
            default: break;
        }
        // A carried convolution is written here too, and reads its filter, bias and injected
        // signal. Its signal is this node's own result and needs no hint.
        if (plan->carries[i] != 0)
        {
            const ggml_tensor* then = g->nodes[plan->carries[i]];
            hints.push_back ({ c, then, true });
            for (const ggml_tensor* src : { then->src[0], then->src[2], then->src[3] })
                if (src != nullptr)
                    hints.push_back ({ c, src, false });
        }
    }
}
} // namespace

// Planning reads the switch, so a plan that already exists keeps the fusions it was made with.
void ggml_cpu_fuse_layers (bool on) { fuse_layers.store (on); }

// Tells the allocator which tensors would be touched at another node's turn, before memory is
// assigned. It plans the fusions on a throwaway plan whose marks start at zero, and collects the
// hints of each node.
void ggml_fusion_hints (const ggml_cgraph* g, std::vector<ggml_fusion_hint>& hints)
{
    auto plan = std::make_unique<ggml_cplan>();
    std::memset (plan.get(), 0, sizeof (ggml_cplan));
    size_t work_size = 0;
    // Set for the duration of the call and reset by the destructor, also when planning throws;
    // otherwise later plans on this thread would take overlapping tensors for separate ones.
    struct Unknown
    {
        Unknown() { places_unknown = true; }
        ~Unknown() { places_unknown = false; }
    } unknown;
    plan_fusions (g, *plan, work_size);
    hints.clear();
    for (int i = 0; i < g->n_nodes; ++i)
        hints_of_node (g, plan.get(), i, hints);
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void ggml_compute_forward (ggml_compute_params* params, ggml_tensor* tensor)
{
    // Called for one task and one pass. The kernels decide for themselves which passes they act
    // on, and most return at once outside the compute pass. Fused nodes mostly do not come this
    // way: run_pass calls their kernels directly.
    GGML_ASSERT (params);
    ggml_tensor* const* s = tensor->src;
    switch (tensor->op)
    {
        case GGML_OP_NONE:
        case GGML_OP_RESHAPE:
        case GGML_OP_VIEW:
        case GGML_OP_PERMUTE:
        case GGML_OP_TRANSPOSE: return;
        case GGML_OP_DUP:
        case GGML_OP_CONT: return forward_dup (params, s[0], tensor);
        case GGML_OP_CPY: return forward_dup (params, s[0], tensor);
        case GGML_OP_ADD: return forward_add (params, s[0], s[1], tensor);
        case GGML_OP_ADD_AND_TRIM: return forward_add_and_trim (params, s[0], s[1], tensor);
        case GGML_OP_ADD1: return forward_add1 (params, s[0], s[1], tensor);
        case GGML_OP_ACC: return forward_acc (params, s[0], s[1], tensor);
        case GGML_OP_SUB:
            return elementwise_binary (
                params, s[0], s[1], tensor, [] (float a, float b) { return a - b; }, false);
        case GGML_OP_MUL:
            // Here src1 may repeat over the rows of src0; subtraction and division take it row for
            // row.
            GGML_ASSERT (ggml_can_repeat_rows (s[1], s[0]));
            return elementwise_binary (
                params, s[0], s[1], tensor, [] (float a, float b) { return a * b; }, true);
        case GGML_OP_DIV:
            return elementwise_binary (
                params, s[0], s[1], tensor, [] (float a, float b) { return a / b; }, false);
        case GGML_OP_SQR: return elementwise_unary (params, s[0], tensor, [] (float x) { return x * x; });
        case GGML_OP_SQRT: return elementwise_unary (params, s[0], tensor, [] (float x) { return std::sqrt (x); });
        case GGML_OP_LOG:
            // The element kernel could be split, but this operation is accepted from a single task
            // only.
            GGML_ASSERT_TEXT (params->ith == 0, "params->ith == 0");
            return elementwise_unary (params, s[0], tensor, [] (float x) { return std::log (x); });
        case GGML_OP_SUM: return forward_sum (params, s[0], tensor);
        case GGML_OP_SUM_ROWS: return forward_sum_rows (params, s[0], tensor, false);
        case GGML_OP_MEAN: return forward_sum_rows (params, s[0], tensor, true);
        case GGML_OP_ARGMAX: return forward_argmax (params, s[0], tensor);
        case GGML_OP_REPEAT: return forward_repeat (params, s[0], tensor);
        case GGML_OP_REPEAT_BACK: return forward_repeat_back (params, s[0], tensor);
        case GGML_OP_SILU_BACK: return forward_silu_back (params, s[0], s[1], tensor);
        case GGML_OP_NORM: return forward_norm (params, s[0], tensor, false);
        case GGML_OP_RMS_NORM: return forward_norm (params, s[0], tensor, true);
        case GGML_OP_MUL_MAT: return forward_mul_mat (params, s[0], s[1], tensor);
        case GGML_OP_OUT_PROD: return forward_out_prod (params, s[0], s[1], tensor);
        case GGML_OP_DIAG_MASK_INF: return forward_diag_mask (params, s[0], tensor, -INFINITY);
        case GGML_OP_DIAG_MASK_ZERO: return forward_diag_mask (params, s[0], tensor, 0.0f);
        case GGML_OP_SOFT_MAX: return forward_soft_max (params, s[0], tensor);
        case GGML_OP_SOFT_MAX_BACK: return forward_soft_max_back (params, s[0], s[1], tensor);
        case GGML_OP_CLAMP: return forward_clamp (params, s[0], tensor);
        case GGML_OP_CROSS_ENTROPY_LOSS: return forward_cross_entropy_loss (params, s[0], s[1], tensor);
        case GGML_OP_CROSS_ENTROPY_LOSS_BACK: return forward_cross_entropy_loss_back (params, s[0], s[1], s[2], tensor);
        case GGML_OP_CONV_1D: return forward_conv_1d (params, s[0], s[1], tensor);
        case GGML_OP_RMS_NORM_BACK: return forward_rms_norm_back (params, s[0], s[1], tensor);
        case GGML_OP_GROUP_NORM: return forward_group_norm (params, s[0], tensor);
        case GGML_OP_POOL_1D: return forward_pool (params, s[0], tensor, false);
        case GGML_OP_POOL_2D: return forward_pool (params, s[0], tensor, true);
        case GGML_OP_UPSCALE: return forward_upscale (params, s[0], tensor);
        case GGML_OP_SET: return forward_set (params, s[0], s[1], tensor);
        case GGML_OP_CONCAT: return forward_concat (params, s[0], s[1], tensor);
        case GGML_OP_MAP_UNARY:
        case GGML_OP_MAP_BINARY:
        case GGML_OP_MAP_CUSTOM1_F32:
        case GGML_OP_MAP_CUSTOM2_F32:
        case GGML_OP_MAP_CUSTOM3_F32:
        case GGML_OP_MAP_CUSTOM1:
        case GGML_OP_MAP_CUSTOM2:
        case GGML_OP_MAP_CUSTOM3: return forward_map (params, tensor);
        case GGML_OP_SCALE: return forward_scale (params, s[0], s[1], tensor);
        case GGML_OP_GET_ROWS: return forward_get_rows (params, s[0], s[1], tensor);
        case GGML_OP_GET_ROWS_BACK: return forward_get_rows_back (params, s[0], s[1], tensor);
        case GGML_OP_DIAG: return forward_diag (params, s[0], tensor);
        case GGML_OP_UNARY: return forward_unary (params, s[0], tensor);
        case GGML_OP_CONV_1D_SMALL_KERN: return forward_conv_small_kern (params, s[0], s[1], s[2], s[3], tensor);
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT:
            return forward_conv_small_kern_back_input (params, s[0], s[1], s[2], tensor);
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER:
            return forward_conv_small_kern_back_filter (params, s[0], s[1], tensor);
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_BIAS: return forward_conv_small_kern_back_bias (params, s[0], tensor);
        case GGML_OP_ADD_AND_TANH: return forward_add_and_tanh (params, s[0], s[1], tensor, false);
        case GGML_OP_ADD_AND_TANH_BACK: return forward_add_and_tanh (params, s[0], s[1], tensor, true);
        case GGML_OP_SPECIAL_ADAM_STEP: return forward_special_adam_step (params, tensor);
        default:
            // The periphery gets the operations not listed above, and the assertion follows if it
            // does not know the node either.
            if (tensor->op > GGML_OP_COUNT || ggml_compute_forward_periphery (params, tensor))
                return;
            // operations of the periphery that this engine does not carry
            GGML_ASSERT_TEXT (false, "operation not supported");
    }
}

// ---------------------------------------------------------------------------------------------
// Planning

bool ggml_mul_mat_use_blas (const ggml_tensor* src0, const ggml_tensor* src1, int64_t ne0, int64_t ne1)
{
    // Asked by the planner to choose one task and by forward_mul_mat to let task 0 do the whole
    // product. The two answers must agree, or several threads would be planned for a product that
    // one of them computes.
    return ggml_is_contiguous (src0) && ggml_is_contiguous (src1) && ne0 >= 32 && ne1 >= 32 && src1->ne[0] >= 32;
}

namespace
{
// Kernels that split their work by task alone and use no scratch, or (the filter gradient) only
// scratch of their own that their finalize pass sums, after which nothing joins them.
bool chainable (const ggml_tensor* t)
{
    switch (t->op)
    {
        case GGML_OP_CONV_1D_SMALL_KERN:
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT:
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER:
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_BIAS:
        case GGML_OP_ADD:
        case GGML_OP_ADD_AND_TRIM:
        case GGML_OP_ADD_AND_TANH:
        case GGML_OP_ADD_AND_TANH_BACK: break;
        default: return false;
    }
    // Other types could bring in kernels that use scratch at the start of the work buffer, which
    // nodes of a run would then share.
    if (t->type != GGML_TYPE_F32)
        return false;
    for (const ggml_tensor* src : t->src)
        if (src != nullptr && src->type != GGML_TYPE_F32)
            return false;
    return true;
}

// A node that takes no turn of its own: nothing computed, no padding cleared.
bool takes_no_turn (const ggml_tensor* t, uint8_t fused)
{
    // Covers nodes made inside another one, plain tensors and views. Worker and planner may step
    // over these without ending a run.
    return fused == fused_into_reader || (! writes (t) && (t->op == GGML_OP_NONE || t->view_src != nullptr));
}

// Memory a node touches (a tensor's span holds its rows' padding).
struct Touches
{
    // Kept as lists of address ranges, not tensors, because two different tensors can lie in the
    // same place.
    std::vector<Span> reads, writes;

    // written: t's operands are read, but for inner, which t computes itself from operands of
    // inner's own (they come with the fusion hints)
    void add (const ggml_tensor* t, bool written, const ggml_tensor* inner = nullptr)
    {
        if (t == nullptr)
            return;
        const Span s (t);
        if (s.hi == s.lo)
            return;
        (written ? writes : reads).push_back (s);
        // For a written tensor its operands are added as reads, one level deep. inner is left out
        // because it holds no data; what is read in its stead arrives through the hints.
        if (written)
            for (const ggml_tensor* src : t->src)
                if (src != inner)
                    add (src, false);
    }
    bool meets (const Touches& o) const
    {
        for (const Span& w : writes)
        {
            for (const Span& x : o.reads)
                if (w.overlaps (x))
                    return true;
            for (const Span& x : o.writes)
                if (w.overlaps (x))
                    return true;
        }
        for (const Span& r : reads)
            for (const Span& x : o.writes)
                if (r.overlaps (x))
                    return true;
        return false;
    }
};

// A node whose tasks take the convolutions' items: every batch's time in tiles of conv_tile, all
// rows of a tile at once, the items split by block_split.
bool time_tiled (const ggml_tensor* t, uint8_t fused)
{
    // The convolutions number their items by batch and tile and know no fourth dimension, so a
    // tensor that has one is not split the same way.
    if (t->ne[3] != 1)
        return false;
    switch (t->op)
    {
        case GGML_OP_CONV_1D_SMALL_KERN:
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT:
        case GGML_OP_ADD_AND_TANH_BACK: return true;
        // A plain addition splits its rows among the tasks; just the fused form goes through
        // for_time_tiles.
        case GGML_OP_ADD: return fused == fused_window_src0 || fused == fused_window_src1;
        default: return false;
    }
}

// The operands of time-tiled node t that it reads only at its own time and batch: where one of
// them is made tile by tile in the same run, each task reads only the tiles it made itself.
void same_place_reads (const ggml_tensor* t, uint8_t fused, std::vector<const ggml_tensor*>& out)
{
    // Takes an operand if its length and batch count match t's, so that the same item number means
    // the same stretch of time in both.
    auto same = [&] (const ggml_tensor* s)
    {
        if (s != nullptr && s->ne[0] == t->ne[0] && s->ne[2] == t->ne[2] && s->ne[3] == 1)
            out.push_back (s);
    };
    switch (t->op)
    {
        case GGML_OP_CONV_1D_SMALL_KERN:
            // a 1x1 reads its signal where it writes, and a plain injected signal too
            if (t->src[0]->ne[2] == 1)
                same (t->src[1]);
            // Where the injected signal comes from a fused mix, src[3] is not stored and must not
            // be listed.
            if (fused == fused_none || fused == fused_trim_in_conv)
                same (t->src[3]);
            break;
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT:
            // With one tap the gradient is read exactly at the time written. With more taps,
            // earlier samples are needed that another task may have made.
            if (t->src[0]->ne[2] == 1)
                same (t->src[1]);
            same (t->src[2]);
            break;
        case GGML_OP_ADD:
        case GGML_OP_ADD_AND_TANH_BACK:
            if (fused == fused_window_src0 || fused == fused_window_src1)
            {
                // The accumulation itself is replaced by its operands. Its window is listed only
                // if it is as long as the row, since a shorter one is shifted against it.
                const int w = fused == fused_window_src0 ? 0 : 1;
                const ggml_tensor* acc = t->src[w];
                same (t->src[1 - w]);
                if (acc->op_params[5] == 0)
                    same (acc->src[0]);
                same (acc->src[1]);
            }
            else
            {
                same (t->src[0]);
                same (t->src[1]);
            }
            break;
        default: break;
    }
}

// The tensors a node of a run made tile by tile, with the node's task count.
struct TileMade
{
    const ggml_tensor* t;
    int tasks;
};

bool same_layout (const ggml_tensor* a, const ggml_tensor* b)
{
    // Same type, same address and the same extent and stride in each dimension: then a given tile
    // covers the same bytes in both tensors.
    for (int k = 0; k < 4; ++k)
        if (a->ne[k] != b->ne[k] || a->nb[k] != b->nb[k])
            return false;
    return a->type == b->type && a->data == b->data;
}

// Runs of nodes whose tasks need not wait for one another: each node of a run reads nothing the
// others of the run write and writes nothing they touch, so a task goes on to its share of the
// next node at once. The exceptions are tiles: a node split into the same time tiles among the
// same tasks as one before it in the run may read what that node made where it writes, and may
// write over it where the allocator gave it the same place, since each task then touches only
// the tiles it made itself. Every node still computes what it computes alone: results do not
// change.
// The filter gradients of a run sum their tiles in shares of the work buffer of their own, and
// their finalize passes wait for the run's end; the shares of a run stay within a bound.
// With one thread only time-tiled nodes are chained: that thread makes each tile through the
// nodes that share it, and no filter gradient needs a share of the work buffer of its own.
void plan_chains (const ggml_cgraph* g, ggml_cplan& plan, size_t& work_size, int n_threads)
{
    // A run may use the work buffer up to 32 MiB, or up to what some single node needs anyway if
    // that is more. Past the bound a new run begins, so chaining does not enlarge the buffer
    // without limit.
    const size_t bound = std::max<size_t> (work_size, size_t (32) << 20);
    std::vector<ggml_fusion_hint> hints;
    Touches run; // its reads leave out the reads of tiles made in the run
    std::vector<TileMade> made;
    std::vector<const ggml_tensor*> same_place;
    size_t run_work = 0;
    int open = -1; // the run's last node, or -1 where the next node must wait
    for (int i = 0; i < g->n_nodes; ++i)
    {
        const ggml_tensor* t = g->nodes[i];
        // Nodes without a turn leave a run open, and finish_run passes over them later. One whose
        // operation has an init pass closes it, since that pass is run between the meetings of the
        // threads.
        if (takes_no_turn (t, plan.fused[i]))
        {
            if (GGML_OP_HAS_INIT[t->op] && plan.fused[i] != fused_into_reader)
                open = -1;
            continue;
        }
        // A node with one task, with an init pass or outside the list of chainable kernels ends
        // the run and does not begin another.
        if ((plan.n_tasks[i] <= 1 && n_threads > 1) || ! chainable (t) || GGML_OP_HAS_INIT[t->op]
            || (n_threads == 1 && ! time_tiled (t, plan.fused[i])))
        {
            open = -1;
            continue;
        }
        const int tasks = plan.n_tasks[i];
        const bool tiled = time_tiled (t, plan.fused[i]);
        // The task count has to match as well: with another count the items are shared out
        // differently, and a task would read tiles that another thread may still be making.
        auto made_here = [&] (const ggml_tensor* m) {
            return std::any_of (made.begin(), made.end(),
                                [&] (const TileMade& e) { return e.t == m && e.tasks == tasks; });
        };
        // an operand computed inside this node is not read: what it reads comes with the hints
        const uint8_t f = plan.fused[i];
        const ggml_tensor* inner = f == fused_window_src0                                 ? t->src[0]
                                   : f == fused_window_src1                               ? t->src[1]
                                   : f == fused_inject_conv || f == fused_inject_and_trim ? t->src[3]
                                                                                          : nullptr;
        // Gathers all memory this node touches: its result, its stored operands and whatever the
        // fusions make it read or write in addition.
        Touches own;
        own.add (t, true, inner);
        hints.clear();
        hints_of_node (g, &plan, i, hints);
        for (const ggml_fusion_hint& h : hints)
            own.add (h.tensor, h.early);
        // Partial sums stay in the buffer until the run's end, so each filter gradient gets bytes
        // of its own, rounded up to 64: a need of 100 bytes takes 128.
        const size_t share = t->op == GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER
                                 ? (filter_gradient_work (t, plan.fused[i] == fused_gradients_in_filter) + 63) / 64 * 64
                                 : 0;
        bool clear = open >= 0 && run_work + share <= bound;
        // its reads of tiles the same task made in the run meet nothing
        Touches checked = own;
        if (clear && tiled)
        {
            same_place.clear();
            same_place_reads (t, plan.fused[i], same_place);
            for (const ggml_tensor* m : same_place)
                if (made_here (m))
                {
                    const Span read (m);
                    // Reads of tiles made by the same task cannot come too early, so these ranges
                    // are taken out before the comparison. The full list in own is kept for the
                    // tests of writes.
                    std::erase_if (checked.reads, [&] (const Span& r) { return r.lo == read.lo && r.hi == read.hi; });
                }
        }
        // A read of something the run writes would have to wait for all tasks of the writer, so
        // the node cannot join.
        for (const Span& r : checked.reads)
            for (const Span& w : run.writes)
                clear = clear && ! r.overlaps (w);
        // A write must not hit what an earlier node of the run may still be reading on another
        // thread.
        for (const Span& w : own.writes)
        {
            for (const Span& r : run.reads)
                clear = clear && ! w.overlaps (r);
            for (const Span& x : run.writes)
            {
                // Two writes to the same memory are refused, except where each task would replace
                // just the tiles it made itself.
                if (! clear || ! w.overlaps (x))
                    continue;
                // its own result in the place of tiles made in the run, laid out as they are, and
                // none of them read by the node itself
                const bool over_tiles =
                    tiled && w.lo == Span (t).lo && w.hi == Span (t).hi && x.lo == w.lo && x.hi == w.hi
                    && std::any_of (made.begin(), made.end(),
                                    [&] (const TileMade& e) { return e.tasks == tasks && same_layout (e.t, t); })
                    && std::none_of (own.reads.begin(), own.reads.end(),
                                     [&] (const Span& r) { return r.overlaps (w); });
                clear = over_tiles;
            }
        }
        if (clear)
        {
            // Links the run's last node to this one. Zero means the end of a run, which is
            // unambiguous because node 0 has no predecessor.
            plan.chained[open] = (int16_t)i;
            plan.work_offset[i] = (uint32_t)run_work;
            run_work += share;
        }
        else
        {
            // This node opens a new run: everything recorded about the old one is dropped, its
            // reads count in full, and its share of the buffer starts at offset 0.
            run = Touches {};
            made.clear();
            checked = own;
            run_work = share;
        }
        if (tiled)
            made.push_back ({ t, tasks });
        // The buffer must hold the shares of the longest run side by side, not just the largest
        // single one.
        work_size = std::max (work_size, run_work);
        run.reads.insert (run.reads.end(), checked.reads.begin(), checked.reads.end());
        run.writes.insert (run.writes.end(), own.writes.begin(), own.writes.end());
        open = i;
    }
}

// A chained node split into the same time tiles as the one before it in the run: it reads that
// node's tiles only where they were made, so one thread can make each tile through both before
// it goes on to the next, while the tile is in its cache.
bool same_tiles (const ggml_cgraph* g, const ggml_cplan& plan, int a, int b)
{
    // Equal length and batch count give equal item numbers, so item i stands for the same stretch
    // of time in both nodes.
    const ggml_tensor* x = g->nodes[a];
    const ggml_tensor* y = g->nodes[b];
    return time_tiled (x, plan.fused[a]) && time_tiled (y, plan.fused[b]) && x->ne[0] == y->ne[0]
           && x->ne[2] == y->ne[2];
}

// the last node of the run from node a whose nodes up to it share a's tiles (a itself if none)
int tile_group_end (const ggml_cgraph* g, const ggml_cplan& plan, int a)
{
    // Follows the chain as long as each node shares its tiles with the next. For a node that is
    // not chained, the result is the node itself.
    int end = a;
    while (plan.chained[end] != 0 && same_tiles (g, plan, end, plan.chained[end]))
        end = plan.chained[end];
    return end;
}

constexpr int max_filters_in_group = 8;

// the filter gradients planning gave to the tile group of nodes a to end, in graph order
void filters_in_group (const ggml_cgraph* g, const ggml_cplan& plan, int a, int end,
                       int (&filters)[max_filters_in_group], int& count)
{
    count = 0;
    // Collected anew at run time from the marks in the plan. The search starts behind the group,
    // because planning considers just filter gradients that come after it.
    for (int f = end + 1; f < g->n_nodes && count < max_filters_in_group; ++f)
    {
        if (! made_in_tiles (plan.fused[f]))
            continue;
        for (int m = a;; m = plan.chained[m])
        {
            // The filter gradient belongs to the group if one of the group's nodes made the
            // gradient it reads; the walk stops at the first match, so it is listed once.
            if (g->nodes[f]->src[1] == g->nodes[m])
            {
                filters[count++] = f;
                break;
            }
            if (m == end)
                break;
        }
    }
}

// With one thread, a filter gradient of a gradient that a tile group makes is summed inside that
// group from each of its tiles, while the gradient and the signal's stretch are in the cache,
// instead of from memory at the end of the step. Its tiles and the order they are added in are
// its own kernel's, so its result is the same to the bit. Its reads move earlier, to operands
// made before the group that nothing writes until its own turn; its results (and those of the
// bias and mix gradients it sums) are written when the group ends, so nothing from the group's
// first node up to its own turn may touch their memory.
void plan_filters_in_tiles (const ggml_cgraph* g, ggml_cplan& plan, size_t& work_size)
{
    static_assert (filter_tile % conv_tile == 0, "a filter gradient's tile is made of whole convolution tiles");
    std::unordered_map<const ggml_tensor*, int> index;
    for (int i = 0; i < g->n_nodes; ++i)
        index[g->nodes[i]] = i;
    // A tensor without a place has an empty span, which would pass each overlap test below, so
    // unplaced tensors are refused here outright.
    auto placed = [] (const ggml_tensor* t) { return t == nullptr || t->data != nullptr; };
    for (int a = 0; a < g->n_nodes; ++a)
    {
        // A group needs at least two nodes; for a single one there are no shared tiles to join.
        const int end = tile_group_end (g, plan, a);
        if (end == a)
            continue;
        size_t group_work = 0;
        int given = 0;
        for (int m = a; given < max_filters_in_group; m = plan.chained[m])
        {
            const ggml_tensor* grad = g->nodes[m];
            // Filter gradients that read the result of group node m. They come later in the graph,
            // and their work is brought forward into the group.
            for (int f = end + 1; f < g->n_nodes && given < max_filters_in_group; ++f)
            {
                const ggml_tensor* t = g->nodes[f];
                if (t->op != GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER || t->src[1] != grad || t->type != GGML_TYPE_F32
                    || (plan.fused[f] != fused_none && plan.fused[f] != fused_gradients_in_filter)
                    || plan.n_tasks[f] != 1 || plan.carries[f] != 0 || t->view_src != nullptr)
                    continue;
                const ggml_tensor* signal = t->src[0];
                ggml_tensor *bias = nullptr, *mix = nullptr;
                if (plan.fused[f] == fused_gradients_in_filter)
                    fused_gradients_of (g, &plan, f, bias, mix);
                const ggml_tensor* condition = mix != nullptr ? mix->src[0] : nullptr;
                const auto si = index.find (signal);
                const auto ci = index.find (condition);
                // The signal and the conditioning input must be complete before node a and
                // unchanged up to f. The gradient itself just has to survive from node m to f,
                // since the group makes it.
                bool clear = plan.fused[m] != fused_into_reader && grad->ne[3] == 1 && signal->type == GGML_TYPE_F32
                             && placed (signal) && placed (grad) && placed (t) && placed (bias) && placed (mix)
                             && placed (condition) && (si == index.end() || si->second < a)
                             && (condition == nullptr || ci == index.end() || ci->second < a)
                             && untouched_between (g, a - 1, f, Span (signal), false)
                             && untouched_between (g, a - 1, f, Span (condition), false)
                             && untouched_between (g, m, f, Span (grad), false);
                for (const ggml_tensor* out :
                     { (const ggml_tensor*)t, (const ggml_tensor*)bias, (const ggml_tensor*)mix })
                {
                    if (out == nullptr)
                        continue;
                    const Span os (out);
                    // Starting from a - 1 includes node a in the search. The results are written
                    // when the group ends, so a node from a on that used their memory would lose
                    // its data.
                    clear = clear && untouched_between (g, a - 1, f, os, true) && ! os.overlaps (Span (signal))
                            && ! os.overlaps (Span (grad)) && ! os.overlaps (Span (condition));
                }
                if (! clear)
                    continue;
                const bool sums = plan.fused[f] == fused_gradients_in_filter;
                // Two marks are needed because run_pass still has to know whether this node sums
                // the bias and mix gradients as well.
                plan.fused[f] = sums ? fused_gradients_in_tiles : fused_filter_in_tiles;
                // The filter gradients of one group are summed side by side, each in its own part.
                // The next group starts from offset 0 again, as the earlier one is finished by
                // then.
                plan.work_offset[f] = (uint32_t)group_work;
                group_work += (filter_gradient_work (t, sums) + 63) / 64 * 64;
                ++given;
            }
            if (m == end)
                break;
        }
        work_size = std::max (work_size, group_work);
        // Continues behind the group, so that its later nodes do not open a group of their own.
        a = end;
    }
}
} // namespace

// Decides for each node how many tasks it gets and how large the shared work buffer must be, then
// joins nodes: fusions first, runs of nodes next, and filter gradients in tiles last. Each step
// reads the marks of the one before, so the order matters. The plan depends on the tensors'
// addresses and is valid while these stay.
ggml_cplan ggml_graph_plan (ggml_cgraph* cgraph, int n_threads)
{
    // A count below 1 asks for the default of 4 threads.
    if (n_threads < 1)
        n_threads = 4;
    ggml_cplan plan;
    // Zero is the neutral value in the tables: not fused, not chained, nothing carried, offset 0.
    std::memset (&plan, 0, sizeof (plan));
    size_t work_size = 0;
    for (int i = 0; i < cgraph->n_nodes; ++i)
    {
        const ggml_tensor* node = cgraph->nodes[i];
        const ggml_tensor* s0 = node->src[0];
        const ggml_tensor* s1 = node->src[1];
        int n_tasks = 1;
        size_t cur = 0;
        switch (node->op)
        {
            case GGML_OP_DUP:
            case GGML_OP_CPY:
                n_tasks = n_threads;
                // One row of floats per thread for encoding. With source rows of 256 and a
                // destination of the same length it is 4 * (256 + 16) = 1088 bytes each.
                if (ggml_is_quantized (node->type))
                    cur = 4 * (size_t)std::max (node->ne[0], s0->ne[0] + 16) * (size_t)n_threads;
                break;
            case GGML_OP_ADD:
            case GGML_OP_ADD_AND_TRIM:
            case GGML_OP_ADD1:
            case GGML_OP_OUT_PROD:
                n_tasks = n_threads;
                if (ggml_is_quantized (s0->type))
                    cur = 4 * (size_t)s0->ne[0] * (size_t)n_threads;
                break;
            case GGML_OP_ACC:
                n_tasks = n_threads;
                if (ggml_is_quantized (s0->type))
                    cur = 4 * (size_t)s1->ne[0] * (size_t)n_threads;
                break;
            case GGML_OP_CONCAT:
            case GGML_OP_MUL_MAT:
                n_tasks = ggml_mul_mat_use_blas (s0, s1, node->ne[0], node->ne[1]) ? 1 : n_threads;
                break;
            case GGML_OP_CONV_1D:
                GGML_ASSERT (node->src[0]->ne[3] == 1);
                GGML_ASSERT (node->src[1]->ne[2] == 1);
                GGML_ASSERT (node->src[1]->ne[3] == 1);
                if (s0->type != GGML_TYPE_F32 && s0->type != GGML_TYPE_F16)
                    GGML_ASSERT (false);
                n_tasks = n_threads;
                cur = ggml_type_size (s0->type) * (size_t)(s0->ne[0] * s0->ne[1]) * (size_t)(node->ne[0] * node->ne[1]);
                break;
            case GGML_OP_MAP_CUSTOM1:
            case GGML_OP_MAP_CUSTOM2:
            case GGML_OP_MAP_CUSTOM3:
            {
                const int t = node->op_params[2];
                // A requested count is honoured up to the number of threads; the special value
                // asks for as many as there are.
                n_tasks = t == GGML_N_TASKS_MAX || t >= n_threads ? n_threads : t;
                break;
            }
            case GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER:
                n_tasks = n_threads;
                cur = filter_gradient_work (node, false);
                break;
            case GGML_OP_CROSS_ENTROPY_LOSS:
                n_tasks = n_threads;
                cur = ggml_type_size (node->type) * (size_t)n_threads * (size_t)(s0->ne[0] + 1);
                break;
            case GGML_OP_UNARY:
            {
                const int k = node->op_params[0];
                // The unary kernels split their rows by whatever count they are given, so this
                // choice affects speed, not results.
                n_tasks = (k == 4 || k == 7 || k == 8 || k == 9) ? n_threads : 1;
                break;
            }
            case GGML_OP_MUL:
            case GGML_OP_SILU_BACK:
            case GGML_OP_NORM:
            case GGML_OP_RMS_NORM:
            case GGML_OP_RMS_NORM_BACK:
            case GGML_OP_GROUP_NORM:
            case GGML_OP_DIAG_MASK_INF:
            case GGML_OP_DIAG_MASK_ZERO:
            case GGML_OP_SOFT_MAX:
            case GGML_OP_SOFT_MAX_BACK:
            case GGML_OP_ROPE:
            case GGML_OP_ROPE_BACK:
            case GGML_OP_CONV_1D_STAGE_0:
            case GGML_OP_CONV_1D_SMALL_KERN:
            case GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT:
            case GGML_OP_CONV_1D_SMALL_KERN_BACK_BIAS:
            case GGML_OP_CONV_2D_STAGE_0:
            case GGML_OP_ADD_AND_TANH:
            case GGML_OP_ADD_AND_TANH_BACK:
            case GGML_OP_UPSCALE:
            case GGML_OP_ADD_REL_POS:
            case GGML_OP_CROSS_ENTROPY_LOSS_BACK: n_tasks = n_threads; break;
            case GGML_OP_COUNT: GGML_ASSERT (false);
            default:
                // Operations of the other kernel file plan themselves; what it does not know runs
                // as one task without scratch.
                if (! ggml_periphery_plan (node, n_threads, n_tasks, cur))
                    n_tasks = 1;
                break;
        }
        plan.n_tasks[i] = n_tasks;
        // The nodes use the buffer one after another, so the largest need counts, not the sum. The
        // shares of a run are the exception, which plan_chains adds up itself.
        work_size = std::max (work_size, cur);
    }
    plan_fusions (cgraph, plan, work_size);
    plan_chains (cgraph, plan, work_size, n_threads);
    // With several threads the tasks of a run share the tiles among themselves, so this step is
    // for a single thread alone.
    if (n_threads == 1 && fuse_layers.load (std::memory_order_relaxed))
        plan_filters_in_tiles (cgraph, plan, work_size);
    if (work_size > 0)
        work_size += 64 * (size_t)(n_threads - 1);
    plan.work_size = work_size;
    plan.n_threads = n_threads;
    // The caller has to supply the buffer before the graph is run; graph_compute asserts it when
    // the size is not zero.
    plan.work_data = nullptr;
    return plan;
}

// ---------------------------------------------------------------------------------------------
// Execution

namespace
{
struct SharedState
{
    ggml_cgraph* cgraph;
    ggml_cplan* cplan;
    int n_threads;
    // Counts the threads still to arrive at the meeting point. The one that brings it to zero does
    // the work between the nodes.
    std::atomic<int> n_active;
    // The node whose tasks may start: -1 before the first one, n_nodes when the graph is done, and
    // values below -1 for a shared finalize pass.
    std::atomic<int> node_n;
    // Set by the first failure. Passes are skipped from then on, but the threads go on meeting, so
    // that none is left waiting.
    std::atomic<bool> failed { false };
    std::mutex error_lock;
    std::exception_ptr error;
    double* node_seconds = nullptr;
    // Time of the last stamp; time_node charges what has passed since to the node just finished.
    std::chrono::steady_clock::time_point opened;
    ggml_phase_log* log = nullptr;
};

// the slot of thread ith's current turn in the run's log, null where nothing is logged, and the
// wall and CPU times of now
ggml_phase_time* turn_stamp (SharedState& st, int ith, double& wall, double& cpu)
{
    // A full log is not an error: further turns of this thread are simply not recorded.
    if (st.log == nullptr || st.log->counts[ith] >= st.log->capacity)
        return nullptr;
    timespec c {};
    // CPU time of the calling thread alone, so that waiting can be told from working when it is
    // compared with the wall time.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &c);
    wall = std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    cpu = (double)c.tv_sec + 1e-9 * (double)c.tv_nsec;
    // Each thread has a row of capacity entries of its own, so threads write without locking.
    return st.log->turns + (size_t)ith * (size_t)st.log->capacity + (size_t)st.log->counts[ith];
}

// a thread's turn opens at node n (for a shared finalize, at the run's first node) ...
inline void turn_opens (SharedState& st, int ith, int n)
{
    double wall, cpu;
    // The end is set equal to the start until turn_ends fills it in. The thread's count is not
    // raised yet, so both calls address the same slot.
    if (ggml_phase_time* t = turn_stamp (st, ith, wall, cpu))
        *t = { wall, cpu, wall, cpu, n };
}

// ... and ends where it arrives at the barrier
inline void turn_ends (SharedState& st, int ith)
{
    double wall, cpu;
    if (ggml_phase_time* t = turn_stamp (st, ith, wall, cpu))
    {
        t->wall1 = wall;
        t->cpu1 = cpu;
        ++st.log->counts[ith];
    }
}

inline void time_node (SharedState& st, int n)
{
    if (st.node_seconds == nullptr)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Added, not assigned, so a caller can collect several runs in one array. It is called by the
    // one thread that is between two meetings, so no lock is needed.
    st.node_seconds[n] += std::chrono::duration<double> (now - st.opened).count();
    st.opened = now;
}

// Runs one pass of one node for one task, with its fusions. It does not let an exception out: in a
// thread of its own that would end the program, and in the others it would leave the meeting point
// short of a thread.
void run_pass (SharedState& st, int n, ggml_task_type type, int ith, int nth)
{
    if (st.failed.load (std::memory_order_relaxed))
        return;
    ggml_tensor* node = st.cgraph->nodes[n];
    const uint8_t fused = st.cplan->fused[n];
    if (fused == fused_into_reader)
        return;
    // Filter gradients in a run or a tile group have parts of the buffer of their own. The
    // remaining size is reduced by the same offset, so the kernels' size checks stay right.
    const size_t offset = st.cplan->work_offset[n];
    ggml_compute_params params { type, ith, nth, st.cplan->work_size - offset,
                                 st.cplan->work_data == nullptr ? nullptr : st.cplan->work_data + offset };
    try
    {
        // The convolution that planning attached to this one, if any; its own turn is skipped
        // because it carries the mark of a node made elsewhere.
        ggml_tensor* then = st.cplan->carries[n] != 0 ? st.cgraph->nodes[st.cplan->carries[n]] : nullptr;
        if (fused == fused_none && then == nullptr)
            ggml_compute_forward (&params, node);
        else if (fused == fused_none)
            forward_conv_small_kern (&params, node->src[0], node->src[1], node->src[2], node->src[3], node, nullptr,
                                     nullptr, then);
        else if (fused == fused_filter_in_tiles)
            ggml_compute_forward (&params, node);
        else if (fused == fused_gradients_in_filter || fused == fused_gradients_in_tiles)
        {
            ggml_tensor *bias, *mix;
            // The bias and mix gradients are looked up for each pass, and the kernel writes them
            // in its finalize pass.
            fused_gradients_of (st.cgraph, st.cplan, n, bias, mix);
            forward_conv_small_kern_back_filter (&params, node->src[0], node->src[1], node, bias, mix);
        }
        else if (fused == fused_inject_conv || fused == fused_trim_in_conv || fused == fused_inject_and_trim)
            forward_conv_small_kern (&params, node->src[0], node->src[1], node->src[2], node->src[3], node,
                                     fused == fused_trim_in_conv ? nullptr : node->src[3],
                                     fused == fused_inject_conv ? nullptr : fused_trim_of (st.cgraph, st.cplan, n),
                                     then);
        else
            forward_fused (&params, node, fused == fused_window_src0 ? 0 : 1);
    }
    catch (...)
    {
        // The first exception is kept for graph_compute to throw again; later ones are dropped.
        std::lock_guard<std::mutex> guard (st.error_lock);
        if (! st.error)
            st.error = std::current_exception();
        st.failed.store (true);
    }
}

// finalized: the tasks have shared its finalize pass already
void finish_node (SharedState& st, int n, int n_tasks, bool finalized = false)
{
    // Completes a node once all its tasks are through: the finalize pass, unless the tasks have
    // shared it, then clearing the padding of whatever the node has stored. It runs on one thread.
    ggml_tensor* node = st.cgraph->nodes[n];
    // one task alone does a filter gradient's whole finalize pass
    if (GGML_OP_HAS_FINALIZE[node->op] && ! finalized)
        run_pass (st, n, GGML_TASK_FINALIZE, 0, node->op == GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER ? 1 : n_tasks);
    if (! st.failed.load (std::memory_order_relaxed) && node->op != GGML_OP_NONE
        && st.cplan->fused[n] != fused_into_reader)
    {
        // Must come after the last write to the rows and before any other node reads them, since
        // kernels may write or leave anything beyond a row's end.
        zero_row_padding (node);
        if (st.cplan->carries[n] != 0)
            zero_row_padding (st.cgraph->nodes[st.cplan->carries[n]]);
    }
    node->perf_runs++;
}

inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The nodes of the run that started at node first, in graph order, the ones between its nodes
// (which take no turn of their own) included; up to node last only, where one is given.
void finish_run (SharedState& st, int first, bool finalized, int last = -1)
{
    int n = first;
    for (;;)
    {
        // Nodes of a run are finished in graph order, though their tasks ran without meeting in
        // between.
        finish_node (st, n, st.cplan->n_tasks[n], finalized);
        time_node (st, n);
        const int next = st.cplan->chained[n];
        if (next == 0 || n == last)
            return;
        // Nodes between two members of the run were not visited by the tasks. They store nothing
        // of their own, so the passes run here serve bookkeeping, not computing.
        for (int b = n + 1; b < next; ++b)
        {
            if (made_in_tiles (st.cplan->fused[b]))
                continue;
            run_pass (st, b, GGML_TASK_COMPUTE, 0, 1);
            finish_node (st, b, 1);
        }
        n = next;
    }
}

// A run whose finalize passes are all filter gradients' of every task: the tasks can share them,
// where the partial sums are enough to be worth one more meeting.
bool shares_finalize (const SharedState& st, int first)
{
    size_t sums = 0;
    for (int n = first;; n = st.cplan->chained[n])
    {
        const ggml_tensor* node = st.cgraph->nodes[n];
        if (GGML_OP_HAS_FINALIZE[node->op])
        {
            // Another kind of finalize pass, or a node not given to all threads, means that one
            // thread finishes the run alone.
            if (node->op != GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER || st.cplan->n_tasks[n] != st.n_threads)
                return false;
            sums += filter_gradient_work (node, st.cplan->fused[n] == fused_gradients_in_filter);
        }
        // The bytes of partial sums of the whole run must reach 256 KiB.
        if (st.cplan->chained[n] == 0)
            return sums >= (size_t (256) << 10);
    }
}

void finalize_share (SharedState& st, int first, int ith)
{
    for (int n = first;; n = st.cplan->chained[n])
    {
        // The kernel splits the rows of the filter by ith, so the threads write different parts of
        // each result.
        if (GGML_OP_HAS_FINALIZE[st.cgraph->nodes[n]->op])
            run_pass (st, n, GGML_TASK_FINALIZE, ith, st.cplan->n_tasks[n]);
        if (st.cplan->chained[n] == 0)
            return;
    }
}

// The nodes from a to end of a run, each tile through every node in turn: a kernel given one
// task per tile makes just that tile, as it would among the tiles of a larger share. A filter
// gradient made in the group sums each of its own (longer) tiles once the group has made every
// short tile of it, and its sums are added up when the group is done.
void run_tile_group (SharedState& st, int a, int end)
{
    const ggml_tensor* t = st.cgraph->nodes[a];
    // Counted as the kernels count: with 2500 samples and 2 batches there are 3 tiles per batch
    // and 6 items.
    const int64_t per_batch = tiles_of (t->ne[0], conv_tile), items = t->ne[2] * per_batch;
    const int64_t filter_per_batch = tiles_of (t->ne[0], filter_tile), filter_items = t->ne[2] * filter_per_batch;
    int filters[max_filters_in_group], n_filters = 0;
    filters_in_group (st.cgraph, *st.cplan, a, end, filters, n_filters);
    for (int64_t item = 0; item < items; ++item)
    {
        for (int n = a;; n = st.cplan->chained[n])
        {
            // Passing the item as the task number and the number of items as the task count makes
            // block_split return exactly this one tile. The nodes follow in chain order, so each
            // finds the tile its predecessor has just made.
            run_pass (st, n, GGML_TASK_COMPUTE, (int)item, (int)items);
            if (n == end)
                break;
        }
        const int64_t k = item % per_batch;
        // A filter tile is due when the last short tile in it is done, or at the end of a batch,
        // where the filter tile may be shorter. At equal tile lengths, it is due after each item.
        if (n_filters == 0 || ((k + 1) % (filter_tile / conv_tile) != 0 && k + 1 != per_batch))
            continue;
        // The item is renumbered in filter tiles: batch times filter tiles per batch, plus the
        // filter tile within the batch. That is also the slot its sums go to.
        const int64_t filter_item = item / per_batch * filter_per_batch + k / (filter_tile / conv_tile);
        for (int i = 0; i < n_filters; ++i)
            run_pass (st, filters[i], GGML_TASK_COMPUTE, (int)filter_item, (int)filter_items);
    }
    for (int i = 0; i < n_filters; ++i)
    {
        // All slots are filled by now, so the sums can be added up, by one task in tile order.
        run_pass (st, filters[i], GGML_TASK_FINALIZE, 0, 1);
        if (! st.failed.load (std::memory_order_relaxed))
            zero_row_padding (st.cgraph->nodes[filters[i]]);
        // finish_run leaves these nodes out, so their padding and run count are dealt with here.
        st.cgraph->nodes[filters[i]]->perf_runs++;
    }
}

// After a run whose filter gradients every task can finalize, the tasks meet twice: once with
// their tiles summed, when node_n turns to the run's finalize mark (-2 - first), and once more
// with their shares of the sums made.
void worker (SharedState& st, int ith)
{
    // first and last are the ends of the run this thread took part in, -1 before any. seen is the
    // value of node_n it acted on last, and a change from it is the signal to go on.
    int first = -1, last = -1, seen = -1;
    bool finalized = false;
    ggml_cgraph* g = st.cgraph;
    const int n_nodes = g->n_nodes;
    for (;;)
    {
        if (first >= 0)
            turn_ends (st, ith);
        // The last thread to arrive sees 1 and takes over: it finishes the run, does the nodes
        // that need one task, and releases the others. Until then it is alone, so nothing it
        // touches needs a lock.
        if (st.n_active.fetch_sub (1) == 1)
        {
            if (first >= 0 && ! finalized && st.n_threads > 1 && shares_finalize (st, first))
            {
                // The count is restored before node_n changes. In the other order, a released
                // thread could arrive at the next meeting and count down from the old value.
                st.n_active.exchange (st.n_threads);
                // Maps node 0 to -2, node 1 to -3 and so on, which cannot be mistaken for a node
                // or for the starting value -1.
                seen = -2 - first;
                st.node_n.exchange (seen);
                st.node_n.notify_all();
                finalized = true;
                turn_opens (st, ith, first);
                finalize_share (st, first, ith);
                continue;
            }
            if (first >= 0)
                finish_run (st, first, finalized);
            int n = last + 1;
            for (; n < n_nodes; ++n)
            {
                ggml_tensor* node = g->nodes[n];
                const int n_tasks = st.cplan->n_tasks[n];
                // Run before the node is published, so cleared or copied destinations are ready
                // when the tasks begin.
                if (GGML_OP_HAS_INIT[node->op])
                    run_pass (st, n, GGML_TASK_INIT, 0, n_tasks);
                // A node for several tasks ends this loop and is handed to all threads; the ones
                // before it were done here without a meeting.
                if (n_tasks != 1)
                    break;
                // Its tile group has computed and finished it already. Stamping the time keeps the
                // clock moving.
                if (made_in_tiles (st.cplan->fused[n]))
                {
                    time_node (st, n);
                    continue;
                }
                // one thread alone makes the nodes that share tiles tile by tile
                const int end = st.n_threads == 1 ? tile_group_end (g, *st.cplan, n) : n;
                if (end != n)
                {
                    // The group is computed in one go and then finished as the part of a run that
                    // ends at end, after which the loop continues behind it.
                    run_tile_group (st, n, end);
                    finish_run (st, n, false, end);
                    n = end;
                    continue;
                }
                run_pass (st, n, GGML_TASK_COMPUTE, 0, 1);
                finish_node (st, n, 1);
                time_node (st, n);
            }
            // Same order as above: first the full count, then the new node, then the wake-up call
            // for threads that have parked.
            st.n_active.exchange (st.n_threads);
            st.node_n.exchange (n);
            st.node_n.notify_all();
            // The value just published tells the other threads to leave as well.
            if (n >= n_nodes)
                return;
        }
        else
        {
            // most nodes last well under a millisecond: spin a little, then park until the node
            // changes (a core given back with sched_yield was taken again at once, and a busy
            // machine left the thread queued behind whoever else runs there)
            int cur, spins = 0;
            // The acquiring load pairs with the exchange by the releasing thread, so everything
            // written before the release, results included, is visible here.
            while ((cur = st.node_n.load (std::memory_order_acquire)) == seen)
                if (++spins < 4096)
                    cpu_relax();
                else
                    st.node_n.wait (seen, std::memory_order_acquire);
            if (cur >= n_nodes)
                return;
            // Not a node but the mark for a shared finalize pass. first still names the run this
            // thread has just worked on, so the mark's value need not be decoded.
            if (cur < -1)
            {
                seen = cur;
                finalized = true;
                turn_opens (st, ith, first);
                finalize_share (st, first, ith);
                continue;
            }
        }
        finalized = false;
        // The releasing thread reads the value too, and so enters the node like any other.
        first = last = seen = st.node_n.load();
        turn_opens (st, ith, first);
        for (;;)
        {
            // A thread whose number is beyond the node's task count has no share of it, but it
            // follows the chain and comes to the next meeting.
            if (ith < st.cplan->n_tasks[last])
                run_pass (st, last, GGML_TASK_COMPUTE, ith, st.cplan->n_tasks[last]);
            if (st.cplan->chained[last] == 0)
                break;
            last = st.cplan->chained[last];
        }
    }
}
} // namespace

namespace
{
// Runs a planned graph to its end on the calling thread and the helpers. An exception from a
// kernel is thrown again here, after all threads have finished, so the state on this stack is no
// longer in use.
void graph_compute (ggml_cgraph* cgraph, ggml_cplan* cplan, double* node_seconds, ggml_phase_log* log)
{
    GGML_ASSERT (cplan);
    GGML_ASSERT (cplan->n_threads > 0);
    if (cplan->work_size > 0)
        GGML_ASSERT (cplan->work_data);
    // A plan that was not filled in for this graph would show a zero count here, and the kernels
    // divide by the count.
    for (int i = 0; i < cgraph->n_nodes; ++i)
        if (cgraph->nodes[i]->op != GGML_OP_NONE)
            GGML_ASSERT (cplan->n_tasks[i] > 0);

    SharedState st;
    st.cgraph = cgraph;
    st.cplan = cplan;
    st.n_threads = cplan->n_threads;
    // Both values are set before any worker starts; the first meeting needs all threads to arrive,
    // and -1 makes them wait for the first node.
    st.n_active.store (cplan->n_threads);
    st.node_n.store (-1);
    st.node_seconds = node_seconds;
    st.log = log;
    // The counts start from zero for each run, so a log shows the turns of the latest one.
    if (log != nullptr)
        std::fill (log->counts, log->counts + cplan->n_threads, 0);
    st.opened = std::chrono::steady_clock::now();

    // The pool is used only if its size is the plan's: the meeting point waits for exactly
    // n_threads arrivals, and with fewer it would wait for ever.
    if (cplan->pool != nullptr && cplan->pool->n_threads() == cplan->n_threads)
    {
        // The pool takes a plain function and a pointer, so the lambda captures nothing and gets
        // the state through that pointer.
        cplan->pool->run ([] (void* state, int ith) { worker (*static_cast<SharedState*> (state), ith); }, &st);
        cgraph->perf_runs++;
        if (st.error)
            std::rethrow_exception (st.error);
        return;
    }

    std::vector<std::thread> threads;
    threads.reserve ((size_t)cplan->n_threads - 1);
    bool created = true;
    try
    {
        // Threads 1 and up are created here, since the calling thread becomes worker 0.
        for (int j = 1; j < cplan->n_threads; ++j)
            threads.emplace_back ([&st, j] { worker (st, j); });
    }
    catch (...)
    {
        created = false;
    }
    if (! created)
    {
        // the barrier counts every thread: without all of them the run cannot proceed
        st.failed.store (true);
        st.node_n.store (cgraph->n_nodes);
        for (auto& t : threads)
            t.join();
        throw ggml_error ("rc == 0");
    }
    worker (st, 0);
    // The helpers use the state on this stack, so all must be joined before it can go.
    for (auto& t : threads)
        t.join();
    cgraph->perf_runs++;
    if (st.error)
        std::rethrow_exception (st.error);
}
} // namespace

void ggml_graph_compute (ggml_cgraph* cgraph, ggml_cplan* cplan) { graph_compute (cgraph, cplan, nullptr, nullptr); }

// node_seconds needs an entry per node, and the times are added to what it holds, so the caller
// clears it for a fresh measurement.
void ggml_graph_compute_timed (ggml_cgraph* cgraph, ggml_cplan* cplan, double* node_seconds)
{
    graph_compute (cgraph, cplan, node_seconds, nullptr);
}

// The log must have room for the plan's thread count, with a count and a row of turns for each.
void ggml_graph_compute_logged (ggml_cgraph* cgraph, ggml_cplan* cplan, ggml_phase_log* log)
{
    graph_compute (cgraph, cplan, nullptr, log);
}
