/*
 * Turns one compute-graph node into Metal encoder calls: it picks a kernel, binds sources, result
 * and parameters to numbered slots, then dispatches a thread grid sized from the tensor shapes.
 * ggml_metal_encode_node skips nodes that need no work and hands the rest to a short-lived
 * encoding object, which fills the shared parameter block first and then branches on the
 * operation. A node that cannot be encoded yields false plus a condition string, and no failing
 * path has dispatched anything by then. Separate helpers divide a graph among command buffers and
 * keep a table of memory regions, so that a host pointer can be resolved to a buffer and offset.
 */
#include "neural_tracer/training/ggml/metal/ggml-metal-host.h"

#include <algorithm>
#include <cstring>

namespace
{

// Tensor descriptors carry their type as a plain int; these values equal ggml's GGML_TYPE_F32 and
// GGML_TYPE_F16.
constexpr int kF32 = 0, kF16 = 1;

// The divisor must not be zero. ceil_div (1000, 256) is 1255 / 256 = 4, and round_up (100, 32) is
// 4 * 32 = 128.
uint64_t ceil_div (uint64_t a, uint64_t b) { return (a + b - 1) / b; }
uint64_t round_up (uint64_t a, uint64_t m) { return ceil_div (a, m) * m; }
uint64_t u (int64_t v) { return static_cast<uint64_t> (v); }

// Every type other than F16 counts as four bytes, so callers that depend on the size check typed()
// beforehand.
uint64_t element_size (int type) { return type == kF16 ? 2 : 4; }

// 4-vectors of the node's padded storage.
uint64_t vectors (const ggml_metal_tensor_desc& t)
{
    // The padded row is in elements, hence the division by 4. A padded row of 12 with three rows
    // gives 36 / 4 = 9 vectors.
    return u (t.ne[1]) * u (t.ne[2]) * u (t.ne[3]) * ggml_gpu_padded_row (t) / 4;
}

// Mixed pairs such as 8 and 16 qualify too; any other channel count sends the convolutions to
// their general kernels.
bool channels_fit_simdgroup (int64_t a, int64_t b) { return (a == 8 || a == 16) && (b == 8 || b == 16); }

// Lives for one node and holds references only, so encoder, node and error string must outlive it.
// params has to be filled before any method calls block(), which run() takes care of.
struct encoding
{
    ggml_metal_encoder& enc;
    const ggml_metal_node_desc& node;
    std::string& error;
    ggml_metal_tensor_dimension_params params {};

    // Returning false lets callers write "return fail (...)", recording the reason and leaving in
    // one step.
    bool fail (const char* condition)
    {
        error = condition;
        return false;
    }
    const ggml_metal_tensor_desc* src (int k) const { return node.src[k]; }
    // An absent source still gets its slot set, with null data and size zero, so the slot numbers
    // after it do not shift. conv() relies on this for its optional fourth source.
    void tensor (int index, const ggml_metal_tensor_desc* t)
    {
        enc.set_tensor (index, t ? t->data : nullptr, t ? t->nbytes : 0);
    }
    void block (int index) { enc.set_bytes (index, &params, sizeof params); }
    // One thread per element over the first three dimensions; ne[3] does not enter the grid.
    ggml_metal_size node_threads() const { return { u (node.dst.ne[0]), u (node.dst.ne[1]), u (node.dst.ne[2]) }; }
    // The result's type alone selects the variant. Anything but F16 gets the plain name, which is
    // why callers test typed() first.
    std::string by_type (const char* kernel) const
    {
        return std::string (kernel) + (node.dst.type == kF16 ? "_f16" : "");
    }
    bool typed() const { return node.dst.type == kF32 || node.dst.type == kF16; }

    // Sources 0 and 1, the node, the parameter block: the element-wise training kernels.
    bool binary (const char* kernel, bool groups_of_256)
    {
        if (! typed())
            return fail ("false");
        enc.set_pipeline (by_type (kernel).c_str());
        tensor (0, src (0));
        tensor (1, src (1));
        tensor (2, &node.dst);
        block (3);
        // Whole groups can overshoot the row: 1000 elements become 4 groups, or 1024 positions.
        // The other branch asks for exactly 1000 threads.
        if (groups_of_256)
            enc.dispatch_groups ({ ceil_div (u (node.dst.ne[0]), 256), u (node.dst.ne[1]), u (node.dst.ne[2]) },
                                 { 256, 1, 1 });
        else
            enc.dispatch_threads (node_threads(), { 256, 1, 1 });
        return true;
    }

    // Unlike the other operations, this one does not use the parameter block: shapes go in as
    // separate 8-byte values, and strides stay in bytes. The kernel depends on both types, so
    // by_type() cannot name it.
    bool copy()
    {
        const ggml_metal_tensor_desc* s = src (0);
        const char* kernel = nullptr;
        if (s->type == kF32 && node.dst.type == kF32)
            kernel = "kernel_cpy_f32_f32";
        else if (s->type == kF32 && node.dst.type == kF16)
            kernel = "kernel_cpy_f32_f16";
        else if (s->type == kF16 && node.dst.type == kF16)
            kernel = "kernel_cpy_f16_f16";
        else if (s->type == kF16 && node.dst.type == kF32)
            return fail ("false && \"cpy_f16_f32 not implemented\"");
        else
            return fail ("false");
        enc.set_pipeline (kernel);
        tensor (0, s);
        tensor (1, &node.dst);
        const ggml_metal_tensor_desc* shapes[2] = { s, &node.dst };
        // Slots run on from the two tensors: source sizes at 2 to 5, source strides at 6 to 9,
        // then the result's sizes at 10 to 13 and strides at 14 to 17. Changing the loop order
        // would shift what the kernels read.
        int index = 2;
        for (const ggml_metal_tensor_desc* t : shapes)
        {
            for (int64_t v : t->ne)
                enc.set_bytes (index++, &v, 8);
            for (uint64_t v : t->nb)
                enc.set_bytes (index++, &v, 8);
        }
        // One group per source row, as wide as the row up to 1024 threads: a row of 300 gets 300,
        // a row of 4000 gets 1024.
        enc.dispatch_groups ({ u (s->ne[1]), u (s->ne[2]), u (s->ne[3]) },
                             { std::min<uint64_t> (u (s->ne[0]), 1024), 1, 1 });
        return true;
    }

    // Chooses among four kernels, and the order of the tests matters: the simdgroup path wins even
    // for a kernel length of 1. All four share slots 0 to 5, so binding happens once, ahead of the
    // choice.
    bool conv()
    {
        if (! typed())
            return fail ("false");
        const auto& d = node.dst;
        const int64_t nk = src (0)->ne[2], d0 = node.op_params[2];
        for (int k = 0; k < 4; ++k)
            tensor (k, src (k));
        tensor (4, &d);
        block (5);
        uint64_t x = 0, y = u (d.ne[1]);
        if (enc.supports_apple7() && channels_fit_simdgroup (src (0)->ne[1], d.ne[1]))
        {
            enc.set_pipeline (by_type ("kernel_conv_1d_small_kern_nx8kx8m_simdgr").c_str());
            // Sized for the larger channel count: 8 and 16 channels in F32 need 16 * 256 * 4 =
            // 16384 bytes, in F16 half that.
            enc.set_threadgroup_memory (0, u (std::max (src (0)->ne[1], d.ne[1])) * 256 * element_size (d.type));
            // The grid is padded to whole blocks of 32 positions, so 100 outputs become 128
            // threads. y drops to 1 because channels are no longer spread over threads.
            x = round_up (u (d.ne[0]), 32);
            y = 1;
        }
        else if (nk == 1)
        {
            if (node.op_params[3] != 0)
                return fail ("0 == dst->op_params[3]");
            enc.set_pipeline (by_type ("kernel_conv_1d_small_kern_simpl").c_str());
            x = u (d.ne[0]);
        }
        else
        {
            // The input must be longer than the output by the dilated kernel's reach: 100 outputs,
            // kernel length 3 and dilation 4 need 100 + 4 * 2 = 108 input samples. Only this
            // branch checks it.
            if (d.ne[0] + d0 * (nk - 1) != src (1)->ne[0])
                return fail ("real_input_len == dst->src[1]->ne[0]");
            if (src (3) && d.ne[0] != src (3)->ne[0])
                return fail ("output_len == dst->src[3]->ne[0]");
            const bool wide = d0 >= 4;
            enc.set_pipeline (by_type (wide ? "kernel_conv_1d_small_kern_no_offsets"
                                            : "kernel_conv_1d_small_kern_no_offset_small_dil")
                                  .c_str());
            // From dilation 4 upwards a thread stands for four neighbouring outputs, so 102
            // outputs take 26 threads, the last one only partly used.
            x = wide ? ceil_div (u (d.ne[0]), 4) : u (d.ne[0]);
        }
        enc.dispatch_threads ({ x, y, u (d.ne[2]) }, { 256, 1, 1 });
        return true;
    }

    // Follows the same three-way pattern as conv(), but the channel counts come from the filter's
    // first two dimensions, and y counts filter->ne[1] instead of a dimension of the result. There
    // is no special case for kernel length 1.
    bool conv_back_input()
    {
        if (! typed())
            return fail ("false");
        const auto& d = node.dst;
        const ggml_metal_tensor_desc* filter = src (0);
        for (int k = 0; k < 3; ++k)
            tensor (k, src (k));
        tensor (3, &d);
        block (4);
        uint64_t x = 0, y = u (filter->ne[1]);
        if (enc.supports_apple7() && channels_fit_simdgroup (filter->ne[0], filter->ne[1]))
        {
            enc.set_pipeline (by_type ("kernel_conv_1d_small_kern_back_input_simdgr").c_str());
            enc.set_threadgroup_memory (0, u (std::max (filter->ne[0], filter->ne[1])) * 256 * element_size (d.type));
            x = round_up (u (d.ne[0]), 32);
            y = 1;
        }
        else if (node.op_params[2] >= 4)
        {
            enc.set_pipeline (by_type ("kernel_conv_1d_small_kern_back_input_large_dil").c_str());
            x = ceil_div (u (d.ne[0]), 4);
        }
        else
        {
            enc.set_pipeline (by_type ("kernel_conv_1d_small_kern_back_input").c_str());
            x = u (d.ne[0]);
        }
        enc.dispatch_threads ({ x, y, u (d.ne[2]) }, { 256, 1, 1 });
        return true;
    }

    // The result has the filter's shape, so its own first two dimensions decide whether the
    // simdgroup path applies. That path takes two dispatches; the general one takes a single
    // dispatch.
    bool conv_back_filter()
    {
        if (! typed())
            return fail ("false");
        const auto& d = node.dst;
        if (enc.supports_apple7() && channels_fit_simdgroup (d.ne[0], d.ne[1]))
        {
            enc.set_pipeline (by_type ("kernel_conv_1d_small_kern_back_filter_simdgr").c_str());
            tensor (0, src (0));
            tensor (1, src (1));
            // The first stage never sees the result tensor: it writes to scratch memory, which the
            // second stage reads at slot 0. The two dispatches must therefore stay in this order.
            enc.set_scratch (2);
            block (3);
            // 6144 elements, so 24576 bytes for F32 and 12288 for F16.
            enc.set_threadgroup_memory (0, element_size (d.type) * 6144);
            enc.dispatch_groups ({ 1, 1, u (src (0)->ne[2]) }, { 256, 1, 1 });
            enc.set_pipeline (d.type == kF16 ? "kernel_conv_1d_small_kern_back_filter_simdgr_stage2_f16"
                                             : "kernel_conv_1d_small_kern_back_filter_simdgr_stage2");
            enc.set_scratch (0);
            tensor (1, &d);
            // The second stage has one tensor fewer, so the block moves from slot 3 to slot 2.
            block (2);
            enc.dispatch_threads (node_threads(), { 16, 1, 1 });
            return true;
        }
        enc.set_pipeline (by_type ("kernel_conv_1d_small_kern_back_filter").c_str());
        tensor (0, src (0));
        tensor (1, src (1));
        tensor (2, &d);
        block (3);
        enc.set_threadgroup_memory (0, 1024);
        // One group per filter element, with kernel position first: a result of 4 x 6 x 3
        // dispatches a 3 x 4 x 6 grid of groups.
        enc.dispatch_groups ({ u (d.ne[2]), u (d.ne[0]), u (d.ne[1]) }, { 256, 1, 1 });
        return true;
    }

    // The F32 form takes exactly four F32 sources. The F16 form takes five: two F16, then three
    // F32. Both end up with four sources in slots 0 to 3, which lets the result and the block
    // share slots 4 and 5.
    bool adam()
    {
        const auto& d = node.dst;
        if (d.type == kF32)
        {
            for (int k = 0; k < 4; ++k)
                if (! src (k) || src (k)->type != kF32)
                {
                    static const char* const conditions[4] = { "src0->type == GGML_TYPE_F32",
                                                               "src1->type == GGML_TYPE_F32",
                                                               "src2->type == GGML_TYPE_F32",
                                                               "src3->type == GGML_TYPE_F32" };
                    return fail (conditions[k]);
                }
            if (src (4))
                return fail ("src4 == NULL");
            enc.set_pipeline ("kernel_special_adam_step");
            for (int k = 0; k < 4; ++k)
                tensor (k, src (k));
        }
        else if (d.type == kF16)
        {
            if (! src (0) || src (0)->type != kF16)
                return fail ("src0->type == GGML_TYPE_F16");
            if (! src (1) || src (1)->type != kF16)
                return fail ("src1->type == GGML_TYPE_F16");
            for (int k = 2; k < 5; ++k)
                if (! src (k) || src (k)->type != kF32)
                {
                    // Empty entries keep the array indexable by source number; k starts at 2, so
                    // they are never reported.
                    static const char* const conditions[5] = { "", "", "src2->type == GGML_TYPE_F32",
                                                               "src3->type == GGML_TYPE_F32",
                                                               "src4->type == GGML_TYPE_F32" };
                    return fail (conditions[k]);
                }
            enc.set_pipeline ("kernel_special_adam_step_f16");
            for (int k = 1; k < 5; ++k)
                tensor (k - 1, src (k)); // the parameter itself is not bound
        }
        else
        {
            return fail ("false");
        }
        tensor (4, &d);
        block (5);
        enc.dispatch_threads (node_threads(), { 256, 1, 1 });
        return true;
    }

    // The numbers in op_params[0] must agree with whoever builds the node; other kinds are
    // refused.
    bool unary()
    {
        const int kind = node.op_params[0];
        const char* kernel = kind == 6   ? "kernel_relu"
                             : kind == 7 ? "kernel_gelu"
                             : kind == 9 ? "kernel_silu"
                                         : nullptr;
        if (! kernel)
            return fail ("false");
        enc.set_pipeline (kernel);
        tensor (0, src (0));
        tensor (1, &node.dst);
        const auto& d = node.dst;
        // Relu works on single elements, the other two on 4-vectors of padded storage. A 10 x 3
        // tensor means 30 groups for relu, but 9 for gelu if the padded row is 12.
        uint64_t n = kind == 6 ? u (d.ne[0]) * u (d.ne[1]) * u (d.ne[2]) * u (d.ne[3]) : vectors (d);
        enc.dispatch_groups ({ n, 1, 1 }, { 1, 1, 1 });
        return true;
    }

    // Flat 4-vector kernels: sources and node share one padded layout.
    bool linear (const char* kernel, int sources, bool with_block)
    {
        if (! typed())
            return fail ("false");
        enc.set_pipeline (by_type (kernel).c_str());
        for (int k = 0; k < sources; ++k)
            tensor (k, src (k));
        tensor (sources, &node.dst);
        if (with_block)
            block (sources + 1);
        enc.dispatch_threads ({ vectors (node.dst), 1, 1 }, { 256, 1, 1 });
        return true;
    }

    bool run()
    {
        // Has to come first, since every block() call below sends this struct.
        ggml_metal_fill_params (node, params);
        switch (node.op)
        {
            case ggml_gpu_op::dup:
            case ggml_gpu_op::cpy:
            case ggml_gpu_op::cont: return copy();
            case ggml_gpu_op::add: return binary ("kernel_new_add", false);
            case ggml_gpu_op::add_and_trim: return binary ("kernel_add_and_trim", false);
            case ggml_gpu_op::acc: return binary ("kernel_acc", true);
            case ggml_gpu_op::mul: return binary ("kernel_mul", false);
            // No block is passed for these three, so row strides never reach the kernel;
            // contiguity is checked here instead.
            case ggml_gpu_op::sub:
                if (! src (0)->contiguous)
                    return fail ("ggml_is_contiguous(src0)");
                if (! src (1)->contiguous)
                    return fail ("ggml_is_contiguous(src1)");
                return linear ("kernel_sub", 2, false);
            case ggml_gpu_op::sqr:
                if (! src (0)->contiguous)
                    return fail ("ggml_is_contiguous(src0)");
                return linear ("kernel_sqr", 1, false);
            case ggml_gpu_op::scale:
                if (! src (0)->contiguous)
                    return fail ("ggml_is_contiguous(src0)");
                return linear ("kernel_scale", 2, false);
            case ggml_gpu_op::add_and_tanh_back: return linear ("kernel_add_and_tanh_back", 2, true);
            case ggml_gpu_op::sum:
                if (! typed())
                    return fail ("false");
                enc.set_pipeline (by_type ("kernel_sum").c_str());
                tensor (0, src (0));
                tensor (1, &node.dst);
                block (2);
                enc.set_threadgroup_memory (0, 1024);
                // A single group of 256 threads handles the entire tensor, sharing its threadgroup
                // memory.
                enc.dispatch_groups ({ 1, 1, 1 }, { 256, 1, 1 });
                return true;
            case ggml_gpu_op::repeat:
                if (! typed())
                    return fail ("false");
                enc.set_pipeline (by_type ("kernel_repeat").c_str());
                tensor (0, src (0));
                tensor (1, &node.dst);
                block (2);
                enc.dispatch_threads (node_threads(), { 256, 1, 1 });
                return true;
            case ggml_gpu_op::conv_1d_small_kern: return conv();
            case ggml_gpu_op::conv_1d_small_kern_back_input: return conv_back_input();
            case ggml_gpu_op::conv_1d_small_kern_back_filter: return conv_back_filter();
            case ggml_gpu_op::conv_1d_small_kern_back_bias:
                if (! typed())
                    return fail ("false");
                enc.set_pipeline (by_type ("kernel_conv_1d_small_kern_back_bias").c_str());
                tensor (0, src (0));
                tensor (1, &node.dst);
                block (2);
                enc.set_threadgroup_memory (0, 1024);
                // One group for each entry of the result's second dimension.
                enc.dispatch_groups ({ u (node.dst.ne[1]), 1, 1 }, { 256, 1, 1 });
                return true;
            case ggml_gpu_op::special_adam_step: return adam();
            case ggml_gpu_op::unary: return unary();
            default: return fail ("false");
        }
    }
};

} // namespace

void ggml_metal_fill_params (const ggml_metal_node_desc& node, ggml_metal_tensor_dimension_params& out)
{
    // Absent sources keep all-zero sizes and strides, and no stale bytes are sent when the whole
    // struct is bound.
    std::memset (&out, 0, sizeof out);
    auto fill = [] (ggml_metal_tensor_dimension_param& p, const ggml_metal_tensor_desc& t)
    {
        const uint64_t size = element_size (t.type);
        for (int i = 0; i < 4; ++i)
        {
            p.ne[i] = t.ne[i];
            // Byte strides become element strides: F16 strides of 2 and 2400 turn into 1 and 1200.
            // Each tensor uses its own element size, so mixed types in one node work out.
            p.nb[i] = t.nb[i] / size;
        }
    };
    for (int k = 0; k < 6; ++k)
        if (node.src[k])
            fill (out.tensor[k], *node.src[k]);
    // The result is always entry 6, however many sources the node has.
    fill (out.tensor[6], node.dst);
    std::memcpy (out.params, node.op_params, sizeof out.params);
}

bool ggml_metal_encode_node (ggml_metal_encoder& enc, const ggml_metal_node_desc& node, std::string& error)
{
    // These operations succeed without encoding anything. The range test relies on the enum order,
    // so an operation inserted between reshape and transpose would be skipped silently.
    if (node.op == ggml_gpu_op::none || (node.op >= ggml_gpu_op::reshape && node.op <= ggml_gpu_op::transpose))
        return true;
    encoding e { enc, node, error };
    return e.run();
}

// Returns one half-open range per command buffer, together covering every node once. Ten nodes
// over 4 buffers give 0-3, 3-6, 6-9 and 9-10. Five nodes give 0-2, 2-4, 4-5 and an empty 5-5, so
// callers must accept empty ranges. A count of zero or less gives no ranges and avoids the
// division.
std::vector<std::pair<int, int>> ggml_metal_split_nodes (int n_nodes, int n_cb)
{
    std::vector<std::pair<int, int>> ranges;
    const int per = n_cb > 0 ? (n_nodes + n_cb - 1) / n_cb : 0;
    for (int k = 0; k < n_cb; ++k)
    {
        const int first = std::min (k * per, n_nodes);
        const int last = k == n_cb - 1 ? n_nodes : std::min ((k + 1) * per, n_nodes);
        ranges.emplace_back (first, last);
    }
    return ranges;
}

// Registers a memory region, split into overlapping views when it exceeds the buffer limit.
// max_size should be the largest tensor inside the region, since it determines the overlap. Null
// data counts as success and adds nothing, though a full table is reported first.
bool ggml_metal_add_buffer (ggml_metal_buffer_table& table, const char* name, const void* data, uint64_t size,
                            uint64_t max_size)
{
    if (table.n_buffers >= ggml_metal_buffer_table::kMax)
        return false;
    if (! data)
        return true;
    const auto* bytes = static_cast<const uint8_t*> (data);
    // A region that starts inside a registered one is refused, which also catches adding the same
    // non-empty data twice.
    for (int i = 0; i < table.n_buffers; ++i)
        if (bytes >= table.buffers[i].data && bytes < table.buffers[i].data + table.buffers[i].size)
            return false;
    // The limit is compared with the page-rounded size, while an unsplit entry records the exact
    // size.
    const uint64_t aligned = round_up (size, table.page_size);
    if (aligned <= table.max_buffer_length)
    {
        table.buffers[table.n_buffers++] = { name, bytes, size };
        return true;
    }
    // Any tensor of up to max_size bytes that starts before the next view begins also ends inside
    // the current one, so it never straddles all views.
    const uint64_t overlap = round_up (max_size, table.page_size) + table.page_size;
    if (overlap >= table.max_buffer_length)
        return false;
    // The check above keeps the step at 1 or more, so the loop ends. With page 4, limit 40,
    // max_size 6 and size 90, the overlap is 8 + 4 = 12 and the step 28. Views start at 0, 28, 56
    // and 84 with lengths 40, 40, 36 and 8, the last two reaching the rounded end, 92.
    const uint64_t step = table.max_buffer_length - overlap;
    for (uint64_t i = 0; i < size; i += step)
    {
        if (table.n_buffers >= ggml_metal_buffer_table::kMax)
            return false;
        const uint64_t length = i + table.max_buffer_length <= size ? table.max_buffer_length : aligned - i;
        table.buffers[table.n_buffers++] = { name, bytes + i, length };
    }
    return true;
}

// The whole range must fit in one entry. Where views overlap, the earliest match wins. The offset
// is written only on success, and the result points into the table itself.
const ggml_metal_buffer* ggml_metal_find_buffer (const ggml_metal_buffer_table& table, const void* data,
                                                 uint64_t nbytes, uint64_t* offset)
{
    const auto* p = static_cast<const uint8_t*> (data);
    for (int i = 0; i < table.n_buffers; ++i)
    {
        const auto& e = table.buffers[i];
        if (p >= e.data && p + nbytes <= e.data + e.size)
        {
            if (offset)
                *offset = static_cast<uint64_t> (p - e.data);
            return &e;
        }
    }
    return nullptr;
}

#if ! defined(__APPLE__)
// On other platforms an empty type is enough: init always returns null, and deleting null does
// nothing.
struct ggml_metal_context
{
};
ggml_metal_context* ggml_metal_init (int) { return nullptr; }
void ggml_metal_free (ggml_metal_context* ctx) { delete ctx; }
#endif
