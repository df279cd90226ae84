// CPU kernels of the general convolutions: the 1-D unrolling and product stages, the
// transposed 1-D convolution, the 2-D convolution in one node and in two stages, and the
// transposed 2-D convolution. Every output value is one half-precision dot product over a
// rearranged input row. Tensors are read and written through their strides, so rows padded
// to 16 bytes come out right for any extent.

#include "ggml-periphery.h"

#include <cstring>

namespace ggml_periphery
{
namespace
{

// Kernel rows read in segments: the values of output channel i are `segs` runs of `len`
// halves, run s at base + i*row + (s / inner)*outer + (s % inner)*step.
struct HalfKernel
{
    // The strides row, outer and step count bytes, because base is a char pointer, while len
    // counts halves. A segment number g splits into g / inner, which moves by outer, and g %
    // inner, which moves by step, so inner must not be zero wherever segments are walked.
    const char* base;
    size_t row, outer, step;
    int64_t inner, len, segs;
    // True when the segments of one row follow each other without a gap. It says nothing about the
    // distance between two rows, which is still taken from row.
    bool dense;

    float dot (int64_t i, const ggml_fp16_t* b) const
    {
        // Only the kernel side can have gaps; b is always read as len * segs consecutive halves. A
        // dense row therefore needs a single call over the full length.
        const char* r = base + (size_t)i * row;
        if (dense)
            return dot_f16 (len * segs, reinterpret_cast<const ggml_fp16_t*> (r), b);
        float s = 0.0f;
        for (int64_t g = 0; g < segs; ++g)
            s += dot_f16 (
                len,
                reinterpret_cast<const ggml_fp16_t*> (r + (size_t)(g / inner) * outer + (size_t)(g % inner) * step),
                b + g * len);
        return s;
    }

    // every row as k = len * segs consecutive halves
    void pack (ggml_fp16_t* to, int64_t m) const
    {
        // Segment g of row i lands at (i * segs + g) * len, so the gaps vanish and the order
        // stays. With len 3, inner 2 and segs 4, segment 3 of row 0 is read from outer + step and
        // written at half 9 of the 12 in that row. The target needs room for m * segs * len
        // halves.
        for (int64_t i = 0; i < m; ++i)
            for (int64_t g = 0; g < segs; ++g)
                std::memcpy (to + (i * segs + g) * len,
                             base + (size_t)i * row + (size_t)(g / inner) * outer + (size_t)(g % inner) * step,
                             sizeof (ggml_fp16_t) * (size_t)len);
    }

    static HalfKernel dense_rows (const ggml_fp16_t* data, int64_t k)
    {
        // One segment per row, with inner set to 1 so that the segment arithmetic stays defined
        // and always gives offset zero.
        return { reinterpret_cast<const char*> (data), sizeof (ggml_fp16_t) * (size_t)k, 0, 0, 1, k, 1, true };
    }
};

// Kernels whose rows are padded are packed once in the init pass, so that every output
// value is one dot product of k halves.
size_t packed_bytes (const HalfKernel& a, int64_t m)
{
    // Dense kernels are used in place and need no room. A padded one with len 3, segs 2 and m 4
    // needs 24 halves, which is 48 bytes.
    return a.dense ? 0 : sizeof (ggml_fp16_t) * (size_t)(m * a.len * a.segs);
}

// Must be called with the same buffer in the init and the compute pass: the first fills it, the
// second only describes what is already there. A dense kernel never touches the buffer, so its
// pointer then does not matter.
HalfKernel packed_or_own (const Params* p, const HalfKernel& a, int64_t m, ggml_fp16_t* to)
{
    if (a.dense)
        return a;
    if (p->type == GGML_TASK_INIT)
        a.pack (to, m);
    return HalfKernel::dense_rows (to, a.len * a.segs);
}

// (K, IC, OC): channel c of output channel oc is row (c, oc)
HalfKernel kernel_1d (const ggml_tensor* k)
{
    // Three halves take 6 bytes, so rows 16 bytes apart are not dense, while eight halves fill the
    // 16 bytes and are. With a single input channel there is no second segment to reach, so
    // padding after it does no harm.
    const bool dense = k->nb[1] == (size_t)k->ne[0] * sizeof (ggml_fp16_t) || k->ne[1] == 1;
    // Since inner equals segs here, g / inner is zero for every segment and the outer stride of 0
    // is never used to move.
    return { static_cast<const char*> (k->data), k->nb[2], 0, k->nb[1], k->ne[1], k->ne[0], k->ne[1], dense };
}

// (KW, KH, IC, OC): run c*KH + kh of output channel oc is row (kh, c, oc)
HalfKernel kernel_2d (const ggml_tensor* k)
{
    // Both levels have to be gapless: tap rows within a channel, and channels within an output
    // channel. The second condition drops out when there is just one input channel.
    const bool dense = k->nb[1] == (size_t)k->ne[0] * sizeof (ggml_fp16_t)
                       && (k->nb[2] == k->nb[1] * (size_t)k->ne[1] || k->ne[2] == 1);
    return {
        static_cast<const char*> (k->data), k->nb[3], k->nb[2], k->nb[1], k->ne[1], k->ne[0], k->ne[1] * k->ne[2], dense
    };
}

// C(i, j) = dot (A row i, B row j) in 16 x 16 tiles; the tasks share the longer side.
template <class Dot, class Store>
void tiled_product (int64_t m, int64_t n, int ith, int nth, Dot dot, Store store)
{
    // Each task walks the whole of the shorter side and its own span of the longer one. Equal
    // sides split the columns. No two tasks store the same (i, j) as long as their spans are
    // disjoint, so the stores need no locking.
    Span rows { 0, m }, cols { 0, n };
    if (m > n)
        rows = split (m, ith, nth);
    else
        cols = split (n, ith, nth);
    // Tiling lets a group of 16 kernel rows and 16 input rows be reused while they are still
    // likely to be in cache. The last tile is cut by std::min: a span of 40 gives tiles of 16, 16
    // and 8.
    for (int64_t j0 = cols.begin; j0 < cols.end; j0 += 16)
        for (int64_t i0 = rows.begin; i0 < rows.end; i0 += 16)
            for (int64_t i = i0; i < std::min (i0 + 16, rows.end); ++i)
                for (int64_t j = j0; j < std::min (j0 + 16, cols.end); ++j)
                    store (i, j, dot (i, j));
}

void check_work (const Params* p, size_t bytes) { GGML_ASSERT_TEXT (p->wsize >= bytes, "params->wsize >= work size"); }

// Result (row j, channel i) of batch b for every batch: the kernel rows, packed in the init
// pass when padded, against the unrolled rows.
template <class Row, class Place>
void product_stage (const Params* p, const HalfKernel& own, int64_t m, int64_t n, int64_t N, Row row, Place place)
{
    check_work (p, packed_bytes (own, m));
    // Has to come before the early return below, because in the init pass this call is what packs
    // the kernel.
    const HalfKernel A = packed_or_own (p, own, m, static_cast<ggml_fp16_t*> (p->wdata));
    if (p->type != GGML_TASK_COMPUTE)
        return;
    // Every task goes through all the batches and takes its share of each. Different batches write
    // to different output places, so tasks need not wait for each other between them.
    for (int64_t b = 0; b < N; ++b)
        tiled_product (
            m, n, p->ith, p->nth, [&] (int64_t i, int64_t j) { return A.dot (i, row (j, b)); },
            [&] (int64_t i, int64_t j, float v) { *place (i, j, b) = v; });
}

// The product stages: half kernel and unrolled input, float result; the init pass packs the
// kernel, the compute pass forms the products.
bool product_stage_pass (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, const ggml_tensor* dst)
{
    // The type checks run in every pass, the finalize pass included; the stride checks further
    // down are reached only when there is work to do. A false result tells the caller to return at
    // once.
    if (kernel->type != GGML_TYPE_F16)
        GGML_ASSERT (false);
    GGML_ASSERT (src1->type == GGML_TYPE_F16);
    GGML_ASSERT (dst->type == GGML_TYPE_F32);
    if (p->type == GGML_TASK_FINALIZE)
        return false;
    GGML_ASSERT_TEXT (kernel->nb[0] == sizeof (ggml_fp16_t), "nb00 == sizeof(ggml_fp16_t)");
    GGML_ASSERT_TEXT (src1->nb[0] == sizeof (ggml_fp16_t), "nb10 == sizeof(ggml_fp16_t)");
    GGML_ASSERT_TEXT (dst->nb[0] == sizeof (float), "nb0 == sizeof(float)");
    return true;
}

} // namespace

// Returns true for a half kernel and false for a float one; any other kernel type aborts. The
// element strides must be tight because the kernels read runs through plain pointers.
bool check_conv_1d_operands (const ggml_tensor* kernel, const ggml_tensor* src1, const ggml_tensor* dst)
{
    const bool half = kernel->type == GGML_TYPE_F16;
    if (! half && kernel->type != GGML_TYPE_F32)
        GGML_ASSERT (false);
    GGML_ASSERT (src1->type == GGML_TYPE_F32);
    GGML_ASSERT (dst->type == GGML_TYPE_F32);
    GGML_ASSERT_TEXT (kernel->nb[0] == ggml_type_size (kernel->type),
                      half ? "nb00 == sizeof(ggml_fp16_t)" : "nb00 == sizeof(float)");
    GGML_ASSERT_TEXT (src1->nb[0] == sizeof (float), "nb10 == sizeof(float)");
    return half;
}

// Unrolls the input so that row o of a batch holds all K * IC values that output position o needs,
// channel after channel. The kernel contributes only its length here; its values are not read
// until the product stage.
void conv_1d_stage_0 (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst)
{
    if (kernel->type != GGML_TYPE_F16)
        GGML_ASSERT (false);
    GGML_ASSERT (src1->type == GGML_TYPE_F32);
    GGML_ASSERT (dst->type == GGML_TYPE_F16);
    GGML_ASSERT_TEXT (kernel->nb[0] == sizeof (ggml_fp16_t), "nb00 == sizeof(ggml_fp16_t)");
    GGML_ASSERT_TEXT (src1->nb[0] == sizeof (float), "nb10 == sizeof(float)");
    const int64_t K = kernel->ne[0], IC = src1->ne[1], IL = src1->ne[0], OL = dst->ne[1], N = src1->ne[2];
    GGML_ASSERT_TEXT (dst->ne[0] == K * IC && dst->ne[2] == N, "dst->ne[0] == K * IC && dst->ne[2] == N");
    GGML_ASSERT_TEXT (dst->nb[0] == sizeof (ggml_fp16_t), "nb0 == sizeof(ggml_fp16_t)");
    if (p->type == GGML_TASK_FINALIZE)
        return;
    // The compute pass skips taps that fall outside the input, so those slots keep whatever the
    // init pass left. Without this clearing they would feed stale values into the products.
    if (p->type == GGML_TASK_INIT)
        return clear_rows (dst);
    const int32_t s0 = dst->op_params[0], p0 = dst->op_params[1], d0 = dst->op_params[2];
    for (int64_t b = 0; b < N; ++b)
        for (int64_t o = 0; o < OL; ++o)
        {
            ggml_fp16_t* row = f16 (dst, 0, o, b);
            // Tasks interleave by input channel: with 4 tasks, task 1 takes channels 1, 5, 9 and
            // so on. Each writes only the K slots of its own channels, so tasks can fill the same
            // row at once.
            for (int64_t c = p->ith; c < IC; c += p->nth)
                for (int64_t k = 0; k < K; ++k)
                {
                    // With stride 1, padding 1, dilation 1 and K = 3, output position 0 gives i =
                    // -1, 0, 1: the first tap is skipped and stays zero, the other two read inputs
                    // 0 and 1.
                    const int64_t i = o * s0 + k * d0 - p0;
                    if (i >= 0 && i < IL)
                        row[c * K + k] = ggml_fp32_to_fp16 (*f32 (src1, i, c, b));
                }
        }
}

void conv_1d_stage_1 (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst)
{
    if (! product_stage_pass (p, kernel, src1, dst))
        return;
    // m counts output channels and n output positions; k is the length of one unrolled row, which
    // has to match the kernel row tap for tap.
    const int64_t m = kernel->ne[2], n = src1->ne[1], k = kernel->ne[0] * kernel->ne[1], N = src1->ne[2];
    GGML_ASSERT_TEXT (src1->ne[0] == k, "ne10 == K * IC");
    GGML_ASSERT_TEXT (dst->ne[0] == n && dst->ne[1] == m && dst->ne[2] == N, "dst is (OL, OC, N)");
    // The product has channels as rows and positions as columns, but position is the fastest axis
    // in dst, hence the swapped j and i when placing a value.
    product_stage (
        p, kernel_1d (kernel), m, n, N, [&] (int64_t j, int64_t b) { return f16 (src1, 0, j, b); },
        [&] (int64_t i, int64_t j, int64_t b) { return f32 (dst, j, i, b); });
}

// Works in two passes: init rearranges kernel and input so that input channels lie next to each
// other, then compute adds, for each input position and tap, one dot product over those channels
// to the output. The element type of the kernel decides the type of both work areas.
void conv_transpose_1d (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst)
{
    const bool half = check_conv_1d_operands (kernel, src1, dst);
    if (p->type == GGML_TASK_FINALIZE)
        return;
    const int64_t K = kernel->ne[0], Cout = kernel->ne[1], Cin = kernel->ne[2], L = src1->ne[0];
    const int32_t s0 = dst->op_params[0];
    GGML_ASSERT_TEXT (src1->ne[1] == Cin, "ne11 == Cin");
    // The last input position starts at (L - 1) * s0 and covers K outputs. With L = 3, s0 = 2 and
    // K = 4 that takes 8 positions; in a longer dst the rest stays zero.
    GGML_ASSERT_TEXT (dst->ne[1] == Cout && dst->ne[0] >= (L - 1) * s0 + K, "dst holds (L - 1) * s0 + K positions");
    const size_t es = ggml_type_size (kernel->type);
    check_work (p, es * (size_t)(K * Cout * Cin + L * Cin));
    char* wk = static_cast<char*> (p->wdata);
    // The input area follows the kernel area directly. Both use the kernel's element size, since
    // the input is converted to half when the kernel is half.
    char* wi = wk + es * (size_t)(K * Cout * Cin);
    if (p->type == GGML_TASK_INIT)
    {
        for (int64_t c = 0; c < Cin; ++c)
            for (int64_t o = 0; o < Cout; ++o)
                for (int64_t k = 0; k < K; ++k)
                    std::memcpy (wk + es * (size_t)((o * K + k) * Cin + c), at (kernel, k, o, c), es);
        // Transposes the input from one run per channel to one run of Cin values per position,
        // matching the channel order of the packed kernel above.
        for (int64_t l = 0; l < L; ++l)
            for (int64_t c = 0; c < Cin; ++c)
            {
                const float v = *f32 (src1, l, c);
                if (half)
                    reinterpret_cast<ggml_fp16_t*> (wi)[l * Cin + c] = ggml_fp32_to_fp16 (v);
                else
                    reinterpret_cast<float*> (wi)[l * Cin + c] = v;
            }
        return;
    }
    // Tasks are split by output channel because neighbouring input positions add into the same
    // outputs when s0 < K. Giving a channel to one task keeps these additions free of races.
    const Span r = split (Cout, p->ith, p->nth);
    for (int64_t o = r.begin; o < r.end; ++o)
    {
        float* d = f32 (dst, 0, o);
        // Must precede the accumulation below. It clears the full length of dst, including
        // positions that no kernel tap reaches.
        for (int64_t i = 0; i < dst->ne[0]; ++i)
            d[i] = 0.0f;
        for (int64_t l = 0; l < L; ++l)
            for (int64_t k = 0; k < K; ++k)
            {
                const size_t x = (size_t)(l * Cin), w = (size_t)((o * K + k) * Cin);
                // With s0 = 2 and K = 4, output position 2 receives tap 2 of input position 0 and
                // tap 0 of input position 1.
                d[l * s0 + k] += half ? dot_f16 (Cin, reinterpret_cast<const ggml_fp16_t*> (wi) + x,
                                                 reinterpret_cast<const ggml_fp16_t*> (wk) + w)
                                      : dot_f32 (Cin, reinterpret_cast<const float*> (wi) + x,
                                                 reinterpret_cast<const float*> (wk) + w);
            }
    }
}

namespace
{
// Extents and parameters shared by the one-node form and the unrolling stage. In the parameters,
// index 0 belongs to the width and index 1 to the height.
struct Conv2dShape
{
    int64_t KW, KH, IC, IW, IH, N, OW, OH;
    int32_t s0, s1, p0, p1, d0, d1;
    int64_t k() const { return IC * KH * KW; }
};

// The output extents are passed in because they sit on different axes of dst: the first two in the
// one-node form, the second and third in the unrolling stage, where the row itself is the first.
Conv2dShape conv_2d_shape (const ggml_tensor* kernel, const ggml_tensor* src1, int64_t OW, int64_t OH,
                           const ggml_tensor* params)
{
    const int32_t* q = params->op_params;
    // The values are matched to the fields by position, so the order here has to follow the
    // declaration, with the strides first, then the paddings, then the dilations.
    return { kernel->ne[0], kernel->ne[1], src1->ne[2], src1->ne[0], src1->ne[1], src1->ne[3], OW, OH,
             q[0],          q[1],          q[2],        q[3],        q[4],        q[5] };
}

// The unrolled row of output position (ox, oy) of batch n: input channel c, tap (kw, kh) at
// c*KH*KW + kh*KW + kw; positions outside the input are left as they are (zero).
void unroll_2d (const Conv2dShape& s, const ggml_tensor* src1, int64_t n, int64_t ox, int64_t oy, int64_t c,
                ggml_fp16_t* row)
{
    // Writes only the KH * KW slots of channel c, which is what lets several tasks share one row
    // by channel. The caller must have zeroed the row first.
    for (int64_t kh = 0; kh < s.KH; ++kh)
    {
        // With stride 1, padding 1 and dilation 1, output row 0 and tap row 0 give iy = -1, so the
        // whole tap row is skipped and its KW slots stay zero.
        const int64_t iy = oy * s.s1 + kh * s.d1 - s.p1;
        if (iy < 0 || iy >= s.IH)
            continue;
        for (int64_t kw = 0; kw < s.KW; ++kw)
        {
            const int64_t ix = ox * s.s0 + kw * s.d0 - s.p0;
            if (ix >= 0 && ix < s.IW)
                row[c * s.KH * s.KW + kh * s.KW + kw] = ggml_fp32_to_fp16 (*f32 (src1, ix, iy, c, n));
        }
    }
}

void check_conv_2d_types (const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst, ggml_type dst_type)
{
    if (kernel->type != GGML_TYPE_F16)
        GGML_ASSERT (false);
    GGML_ASSERT (src1->type == GGML_TYPE_F32);
    if (dst_type == GGML_TYPE_F16)
        GGML_ASSERT (dst->type == GGML_TYPE_F16);
    else
        GGML_ASSERT (dst->type == GGML_TYPE_F32);
    GGML_ASSERT_TEXT (kernel->nb[0] == sizeof (ggml_fp16_t), "nb00 == sizeof(ggml_fp16_t)");
    GGML_ASSERT_TEXT (src1->nb[0] == sizeof (float), "nb10 == sizeof(float)");
    GGML_ASSERT_TEXT (dst->nb[0] == ggml_type_size (dst_type), "nb0 == sizeof(dst element)");
}
} // namespace

// Does both stages in one node: the init pass unrolls the whole input into the work buffer, and
// packs the kernel if it is padded, then the compute pass only forms products. The tasks therefore
// share the products but not the unrolling.
void conv_2d (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst)
{
    check_conv_2d_types (kernel, src1, dst, GGML_TYPE_F32);
    if (p->type == GGML_TASK_FINALIZE)
        return;
    const Conv2dShape s = conv_2d_shape (kernel, src1, dst->ne[0], dst->ne[1], dst);
    const int64_t OC = kernel->ne[3], k = s.k(), rows = s.OW * s.OH;
    GGML_ASSERT_TEXT (kernel->ne[2] == s.IC, "ne02 == ne12");
    GGML_ASSERT_TEXT (dst->ne[2] == OC && dst->ne[3] == s.N, "dst is (OW, OH, OC, N)");
    const HalfKernel own = kernel_2d (kernel);
    // The unrolled rows come first and the packed kernel after them. A 3 x 3 kernel with 4 input
    // channels has k = 36; an 8 x 8 output of one batch then takes 64 * 36 = 2304 halves, and a
    // padded kernel with 8 output channels another 288.
    check_work (p, sizeof (ggml_fp16_t) * (size_t)(k * rows * s.N) + packed_bytes (own, OC));
    auto* work = static_cast<ggml_fp16_t*> (p->wdata);
    const HalfKernel A = packed_or_own (p, own, OC, work + k * rows * s.N);
    if (p->type == GGML_TASK_INIT)
    {
        // Covers the unrolled rows only, up to where the packed kernel begins. The kernel has
        // already been packed by this point, so a larger range would wipe it out.
        std::memset (work, 0, sizeof (ggml_fp16_t) * (size_t)(k * rows * s.N));
        for (int64_t n = 0; n < s.N; ++n)
            for (int64_t oy = 0; oy < s.OH; ++oy)
                for (int64_t ox = 0; ox < s.OW; ++ox)
                    for (int64_t c = 0; c < s.IC; ++c)
                        unroll_2d (s, src1, n, ox, oy, c, work + ((n * s.OH + oy) * s.OW + ox) * k);
        return;
    }
    // Column j of the product is an output position counted row by row: with OW = 8, j = 19 goes
    // to ox = 3, oy = 2. The work rows use the same numbering, (n * OH + oy) * OW + ox.
    for (int64_t n = 0; n < s.N; ++n)
        tiled_product (
            OC, rows, p->ith, p->nth, [&] (int64_t i, int64_t j) { return A.dot (i, work + (n * rows + j) * k); },
            [&] (int64_t i, int64_t j, float v) { *f32 (dst, j % s.OW, j / s.OW, i, n) = v; });
}

void conv_2d_stage_0 (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst)
{
    check_conv_2d_types (kernel, src1, dst, GGML_TYPE_F16);
    if (p->type == GGML_TASK_FINALIZE)
        return;
    const Conv2dShape s = conv_2d_shape (kernel, src1, dst->ne[1], dst->ne[2], dst);
    GGML_ASSERT_TEXT (dst->ne[0] == s.k() && dst->ne[3] == s.N, "dst is (IC * KH * KW, OW, OH, N)");
    // The unrolling leaves positions outside the input untouched, so the padding zeros come from
    // this pass.
    if (p->type == GGML_TASK_INIT)
        return clear_rows (dst);
    // Here the unrolling is shared among the tasks by input channel, each filling its own KH * KW
    // block in every row.
    for (int64_t n = 0; n < s.N; ++n)
        for (int64_t oy = 0; oy < s.OH; ++oy)
            for (int64_t ox = 0; ox < s.OW; ++ox)
                for (int64_t c = p->ith; c < s.IC; c += p->nth)
                    unroll_2d (s, src1, n, ox, oy, c, f16 (dst, 0, ox, oy, n));
}

void conv_2d_stage_1 (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst)
{
    if (! product_stage_pass (p, kernel, src1, dst))
        return;
    // The two spatial axes are folded into one side of n positions, so the same product code
    // serves the 1-D and the 2-D stage.
    const int64_t m = kernel->ne[3], OW = src1->ne[1], OH = src1->ne[2], n = OW * OH,
                  k = kernel->ne[0] * kernel->ne[1] * kernel->ne[2], N = src1->ne[3];
    GGML_ASSERT_TEXT (src1->ne[0] == k, "ne10 == IC * KH * KW");
    GGML_ASSERT_TEXT (dst->ne[0] == OW && dst->ne[1] == OH && dst->ne[2] == m && dst->ne[3] == N,
                      "dst is (OW, OH, OC, N)");
    // Position j is unfolded again on both sides, for the input row and for the output value.
    // Going through the strides of each tensor keeps this right even if their rows are spaced
    // differently.
    product_stage (
        p, kernel_2d (kernel), m, n, N, [&] (int64_t j, int64_t b) { return f16 (src1, 0, j % OW, j / OW, b); },
        [&] (int64_t i, int64_t j, int64_t b) { return f32 (dst, j % OW, j / OW, i, b); });
}

void conv_transpose_2d (const Params* p, const ggml_tensor* kernel, const ggml_tensor* src1, ggml_tensor* dst)
{
    GGML_ASSERT_TEXT (kernel->type == GGML_TYPE_F16, "src0->type == GGML_TYPE_F16");
    GGML_ASSERT (src1->type == GGML_TYPE_F32);
    GGML_ASSERT (dst->type == GGML_TYPE_F32);
    GGML_ASSERT_TEXT (kernel->nb[0] == sizeof (ggml_fp16_t), "nb00 == sizeof(ggml_fp16_t)");
    GGML_ASSERT_TEXT (src1->nb[0] == sizeof (float), "nb10 == sizeof(float)");
    if (p->type == GGML_TASK_FINALIZE)
        return;
    const int64_t KW = kernel->ne[0], KH = kernel->ne[1], Cout = kernel->ne[2], Cin = kernel->ne[3], W = src1->ne[0],
                  H = src1->ne[1];
    // A single stride serves both axes; the extent checks below use it for width and height alike.
    const int32_t st = dst->op_params[0];
    GGML_ASSERT_TEXT (src1->ne[2] == Cin, "ne12 == Cin");
    // With W = 2, st = 2 and KW = 3 the width must be at least 5. This bound also keeps the writes
    // through d[kw] below inside their row.
    GGML_ASSERT_TEXT (dst->ne[2] == Cout && dst->ne[0] >= (W - 1) * st + KW && dst->ne[1] >= (H - 1) * st + KH,
                      "dst holds the transposed extents");
    check_work (p, sizeof (ggml_fp16_t) * (size_t)(KW * KH * Cout * Cin + W * H * Cin));
    auto* wk = static_cast<ggml_fp16_t*> (p->wdata);
    ggml_fp16_t* wi = wk + KW * KH * Cout * Cin;
    if (p->type == GGML_TASK_INIT)
    {
        // Moves the input channel from the slowest kernel axis to the fastest, so the Cin weights
        // of one tap and output channel form a single run for the dot product.
        for (int64_t c = 0; c < Cin; ++c)
            for (int64_t o = 0; o < Cout; ++o)
                for (int64_t kh = 0; kh < KH; ++kh)
                    for (int64_t kw = 0; kw < KW; ++kw)
                        wk[((o * KH + kh) * KW + kw) * Cin + c] = *f16 (kernel, kw, kh, o, c);
        for (int64_t y = 0; y < H; ++y)
            for (int64_t x = 0; x < W; ++x)
                for (int64_t c = 0; c < Cin; ++c)
                    wi[(y * W + x) * Cin + c] = ggml_fp32_to_fp16 (*f32 (src1, x, y, c));
        return;
    }
    // Each output channel belongs to one task, which both clears it and adds to it, so overlapping
    // kernel windows never meet across tasks.
    const Span r = split (Cout, p->ith, p->nth);
    for (int64_t o = r.begin; o < r.end; ++o)
    {
        // Cleared row by row, since rows of dst may have padding between them and a channel need
        // not be one block.
        for (int64_t y = 0; y < dst->ne[1]; ++y)
            std::memset (f32 (dst, 0, y, o), 0, sizeof (float) * (size_t)dst->ne[0]);
        for (int64_t y = 0; y < H; ++y)
            for (int64_t x = 0; x < W; ++x)
                for (int64_t kh = 0; kh < KH; ++kh)
                {
                    // Points at the first output that input (x, y) reaches in tap row kh; the KW
                    // taps then follow along the row. Windows overlap when st is smaller than the
                    // kernel, hence the addition instead of a plain store.
                    float* d = f32 (dst, x * st, y * st + kh, o);
                    for (int64_t kw = 0; kw < KW; ++kw)
                        d[kw] += dot_f16 (Cin, wi + (y * W + x) * Cin, wk + ((o * KH + kh) * KW + kw) * Cin);
                }
    }
}

} // namespace ggml_periphery
