/*
 * Turns a list of tensor operations into compute dispatches for the WebGPU device. Each node that
 * computes something gets its uniform record and buffer bindings first, then a kernel and a
 * workgroup grid chosen from its op, the destination's type and the shapes. Ops that only relabel
 * data are dropped, and one refused node stops the whole graph before anything is submitted. The
 * planned nodes keep their graph order and go to ggml_wgpu_run in a single call.
 */
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu-graph.h"

#include <array>
#include <vector>

namespace
{

uint64_t u (int64_t v) { return static_cast<uint64_t> (v); }
// Rounds up so that a partly filled last workgroup is still dispatched: 1000 elements at 256 per
// group give 1255 / 256 = 4. A count of zero gives 0, and b must not be zero.
uint64_t ceil_div (uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Plans one node. It holds references to the caller's objects, so it must not outlive them, and a
// fresh one is needed per node because inplace has to start false. fill() must run before
// choose(), which reads inplace.
struct planner
{
    const ggml_wgpu_node_desc& node;
    ggml_wgpu_node_record& record;
    ggml_wgpu_node_binding (&bindings)[7];
    ggml_wgpu_dispatch& dispatch;
    std::string& error;
    bool inplace = false;

    // The text is the condition that had to hold, not a description of what was found: "dst->ne[3]
    // == 1" means ne[3] was something else.
    ggml_wgpu_plan_result fail (const char* condition)
    {
        error = condition;
        return GGML_WGPU_PLAN_REFUSED;
    }
    const ggml_wgpu_tensor_desc* src (int k) const { return node.src[k]; }
    // The destination's type alone decides between the f32 and f16 kernels; a source may have the
    // other type and still pass fill().
    bool f16() const { return node.dst.type == 1; }
    const ggml_wgpu_tensor_desc& dst() const { return node.dst; }
    uint64_t padded_row() const { return ggml_gpu_padded_row (dst()); }
    // Element count with the row length from ggml_gpu_padded_row in place of ne[0], for the
    // kernels that walk a tensor as one run instead of row by row.
    uint64_t padded_count() const { return padded_row() * u (dst().ne[1]) * u (dst().ne[2]) * u (dst().ne[3]); }
    void grid (uint64_t x, uint64_t y, uint64_t z)
    {
        dispatch.groups[0] = x, dispatch.groups[1] = y, dispatch.groups[2] = z;
    }
    // Splits each row into groups and gives every (ne[1], ne[2]) pair its own: a 1000 x 64 x 2
    // destination at 256 per group makes a 4 x 64 x 2 grid. ne[3] does not enter the grid.
    void rows (uint64_t per_group) { grid (ceil_div (u (dst().ne[0]), per_group), u (dst().ne[1]), u (dst().ne[2])); }
    ggml_wgpu_kernel pick (ggml_wgpu_kernel f32, ggml_wgpu_kernel half) const { return f16() ? half : f32; }

    // Converts byte strides to element strides, as an f32 tensor with nb 4 and 4096 becomes 1 and
    // 1024. The result is true only when neighbours in a row are adjacent, which fill() demands of
    // each tensor. Any type but 1 is taken as four bytes wide, so the type has to be checked
    // before this is called.
    bool describe (ggml_wgpu_tensor_dimension_param& p, const ggml_wgpu_tensor_desc& t)
    {
        const uint64_t size = t.type == 1 ? 2 : 4;
        for (int i = 0; i < 4; ++i)
        {
            p.ne[i] = static_cast<int32_t> (t.ne[i]);
            p.nb[i] = static_cast<uint32_t> (t.nb[i] / size);
        }
        return p.nb[0] == 1;
    }

    // Writes everything that does not depend on the kernel: shapes, strides, bindings and op
    // parameters. It also detects in-place use, which choose() relies on.
    ggml_wgpu_plan_result fill()
    {
        record = {};
        // A binding left null here makes ggml_wgpu_run bind a placeholder, so absent and in-place
        // sources need no further step.
        for (auto& b : bindings)
            b = {};
        for (int k = 0; k < 6; ++k)
        {
            auto& p = record.p.tensor_dimension_params[k];
            if (! src (k))
            {
                // An absent source is described as a single element, so the kernel never sees a
                // zero extent or stride for it.
                for (int i = 0; i < 4; ++i)
                    p.ne[i] = 1, p.nb[i] = 1;
                continue;
            }
            if (src (k)->type != 0 && src (k)->type != 1)
                return fail ("src->type == GGML_TYPE_F32 || src->type == GGML_TYPE_F16");
            if (! describe (p, *src (k)))
                return fail (
                    "ctx->tensor_dimension_operation_params_host[i].tensor_dimension_params[src_idx].nb[0] == 1");
            if (src (k)->data == dst().data)
            {
                // In place: only source 0 of a scale or an Adam step, bound once as the destination.
                if (! (k == 0 && ! inplace
                       && (node.op == ggml_gpu_op::scale || node.op == ggml_gpu_op::special_adam_step)))
                    return fail (
                        "src_idx == 0 && is_op_inplace_which_src == -1 && (dst->op == GGML_OP_SCALE || dst->op == "
                        "GGML_OP_SPECIAL_ADAM_STEP)");
                inplace = true;
                // The shape is already in the record, but binding 0 stays null: the same range
                // bound as both source and destination would overlap, and ggml_wgpu_run refuses
                // that.
                continue;
            }
            bindings[k] = { src (k)->data, src (k)->nbytes };
        }
        if (dst().type != 0 && dst().type != 1)
            return fail ("dst->type == GGML_TYPE_F32 || dst->type == GGML_TYPE_F16");
        if (! describe (record.p.tensor_dimension_params[GGML_WGPU_DST_BINDING_INDEX], dst()))
            return fail ("ctx->tensor_dimension_operation_params_host[i].tensor_dimension_params[GGML_WGPU_DST_BINDING_"
                         "INDEX].nb[0] == 1");
        bindings[GGML_WGPU_DST_BINDING_INDEX] = { dst().data, dst().nbytes };
        // Parameters 0 to 7 fill rows 0 and 1, so parameter 5 lands in params[1][1]. Row 2 stays
        // zero here because it belongs to the workgroup grid.
        for (int i = 0; i < 8; ++i)
            record.p.params[i / 4][i % 4] = node.op_params[i];
        return GGML_WGPU_PLAN_RUN;
    }

    // Checks what the op's kernels assume, then sets the kernel and grid. The number given to
    // rows() or flat() is how many elements one workgroup handles, so it has to agree with the
    // chosen kernel; too large a number would leave elements unprocessed.
    ggml_wgpu_plan_result choose()
    {
        const auto& d = dst();
        // One-dimensional grid over the padded count: 3000 elements at 256 per group need 12
        // groups, at 512 they need 6. Row boundaries are ignored, which only works on contiguous
        // tensors.
        auto flat = [&] (uint64_t f32_per, uint64_t f16_per)
        { grid (ceil_div (padded_count(), f16() ? f16_per : f32_per), 1, 1); };
        switch (node.op)
        {
            case ggml_gpu_op::add:
            case ggml_gpu_op::add_and_trim:
            case ggml_gpu_op::acc:
            case ggml_gpu_op::mul:
            case ggml_gpu_op::repeat:
            {
                // rows() leaves ne[3] out of the grid, so a fourth dimension would not be
                // computed.
                if (d.ne[3] != 1)
                    return fail ("dst->ne[3] == 1");
                // Each op of the case labels above needs an entry; without one, dispatch.kernel
                // would stay at GGML_WGPU_KERNEL_COUNT, which is no kernel.
                static const std::pair<int, std::pair<ggml_wgpu_kernel, ggml_wgpu_kernel>> table[] = {
                    { ggml_gpu_op::add, { GGML_WGPU_KERNEL_ADD, GGML_WGPU_KERNEL_ADD_PF16 } },
                    { ggml_gpu_op::add_and_trim,
                      { GGML_WGPU_KERNEL_ADD_AND_TRIM, GGML_WGPU_KERNEL_ADD_AND_TRIM_PF16 } },
                    { ggml_gpu_op::acc, { GGML_WGPU_KERNEL_ACC, GGML_WGPU_KERNEL_ACC_PF16 } },
                    { ggml_gpu_op::mul, { GGML_WGPU_KERNEL_MUL, GGML_WGPU_KERNEL_MUL_PF16 } },
                    { ggml_gpu_op::repeat, { GGML_WGPU_KERNEL_REPEAT, GGML_WGPU_KERNEL_REPEAT_PF16 } }
                };
                for (const auto& [op, kernels] : table)
                    if (op == node.op)
                        dispatch.kernel = pick (kernels.first, kernels.second);
                rows (f16() ? 512 : 256);
                return GGML_WGPU_PLAN_RUN;
            }
            case ggml_gpu_op::sub:
                if (! d.contiguous)
                    return fail ("ggml_is_contiguous(dst)");
                if (! src (0)->contiguous)
                    return fail ("ggml_is_contiguous(dst->src[0])");
                if (! src (1)->contiguous)
                    return fail ("ggml_is_contiguous(dst->src[1])");
                dispatch.kernel = pick (GGML_WGPU_KERNEL_SUB, GGML_WGPU_KERNEL_SUB_PF16);
                flat (256, 512);
                return GGML_WGPU_PLAN_RUN;
            case ggml_gpu_op::sqr:
                if (! d.contiguous)
                    return fail ("ggml_is_contiguous(dst)");
                if (! src (0)->contiguous)
                    return fail ("ggml_is_contiguous(dst->src[0])");
                dispatch.kernel = pick (GGML_WGPU_KERNEL_SQR, GGML_WGPU_KERNEL_SQR_PF16);
                flat (256, 512);
                return GGML_WGPU_PLAN_RUN;
            case ggml_gpu_op::sum:
                if (! src (0)->contiguous)
                    return fail ("ggml_is_contiguous(dst->src[0])");
                dispatch.kernel = pick (GGML_WGPU_KERNEL_SUM, GGML_WGPU_KERNEL_SUM_PF16);
                // A single workgroup does the whole reduction, whatever the size of the source.
                grid (1, 1, 1);
                return GGML_WGPU_PLAN_RUN;
            case ggml_gpu_op::scale:
                if (! d.contiguous)
                    return fail ("ggml_is_contiguous(dst)");
                if (! src (0)->contiguous)
                    return fail ("ggml_is_contiguous(dst->src[0])");
                // The in-place kernels go with the null binding 0 that fill() leaves; the others
                // read source 0 from its own binding.
                dispatch.kernel = inplace ? pick (GGML_WGPU_KERNEL_SCALE_INPLACE, GGML_WGPU_KERNEL_SCALE_INPLACE_PF16)
                                          : pick (GGML_WGPU_KERNEL_SCALE, GGML_WGPU_KERNEL_SCALE_PF16);
                flat (1024, 2048);
                return GGML_WGPU_PLAN_RUN;
            case ggml_gpu_op::add_and_tanh_back:
                // One message stands for all three tensors, so the one at fault may be a source.
                if (! d.contiguous || ! src (0)->contiguous || ! src (1)->contiguous)
                    return fail ("ggml_is_contiguous(dst)");
                if (d.ne[3] != 1)
                    return fail ("dst->ne[3] == 1");
                dispatch.kernel = pick (GGML_WGPU_KERNEL_ADD_AND_TANH_BACK, GGML_WGPU_KERNEL_ADD_AND_TANH_BACK_PF16);
                flat (1024, 2048);
                return GGML_WGPU_PLAN_RUN;
            case ggml_gpu_op::special_adam_step:
                if (! d.contiguous || ! src (0)->contiguous || ! src (1)->contiguous)
                    return fail ("ggml_is_contiguous(dst)");
                if (! src (2) || ! src (2)->contiguous)
                    return fail ("ggml_is_contiguous(dst->src[2])");
                if (! src (3) || ! src (3)->contiguous)
                    return fail ("ggml_is_contiguous(dst->src[3])");
                if (f16())
                {
                    // The f16 step needs a fifth source, which the f32 step does not ask for.
                    if (! src (4) || ! src (4)->contiguous)
                        return fail ("ggml_is_contiguous(dst->src[4])");
                    dispatch.kernel = GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP_PF16;
                    rows (512);
                }
                else
                {
                    dispatch.kernel =
                        inplace ? GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP_INPLACE : GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP;
                    flat (256, 256);
                }
                return GGML_WGPU_PLAN_RUN;
            case ggml_gpu_op::unary:
                // SiLU is the only unary op with a kernel; op_params[0] holds the unary kind.
                if (node.op_params[0] != ggml_gpu_op::unary_silu)
                    return fail ("false");
                dispatch.kernel = GGML_WGPU_KERNEL_SILU;
                // One workgroup per element of the padded count, unlike the other element-wise
                // ops.
                grid (padded_count(), 1, 1);
                return GGML_WGPU_PLAN_RUN;
            case ggml_gpu_op::conv_1d_small_kern: return conv();
            case ggml_gpu_op::conv_1d_small_kern_back_input:
            {
                if (d.ne[3] != 1)
                    return fail ("dst->ne[3] == 1");
                // The dilation. For f32, 8 takes the 4-vector kernel at 1024 elements per group,
                // while 2 or 6 takes the scalar one at 256. The test for at least 4 is needed as
                // well, since 0 is also divisible by 4.
                const int32_t d0 = node.op_params[2];
                // The 4-vector form needs whole vectors: dilations that are multiples of 4.
                if (f16())
                {
                    dispatch.kernel = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT_PF16;
                    rows (512);
                }
                else if (d0 >= 4 && d0 % 4 == 0)
                {
                    dispatch.kernel = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT_LARGE_DIL;
                    rows (1024);
                }
                else
                {
                    dispatch.kernel = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT;
                    rows (256);
                }
                return GGML_WGPU_PLAN_RUN;
            }
            case ggml_gpu_op::conv_1d_small_kern_back_filter:
            {
                if (d.ne[3] != 1)
                    return fail ("dst->ne[3] == 1");
                // Scales the scratch space and the first pass of the two-stage form below.
                const uint64_t batches = u (src (0)->ne[2]);
                if (f16())
                {
                    dispatch.kernel = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_PF16;
                    // Two neighbouring elements of ne[0] share a group in f16, and an odd last one
                    // gets its own: ne[0] = 5 gives 3.
                    grid (u (d.ne[2]), ceil_div (u (d.ne[0]), 2), u (d.ne[1]));
                }
                else if (d.ne[2] > 1)
                {
                    dispatch.kernel = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER;
                    grid (u (d.ne[2]), u (d.ne[0]), u (d.ne[1]));
                }
                else if (d.ne[0] * d.ne[1] > 32)
                {
                    // Reached only with ne[2] at 1, so the grid needs two dimensions. More than 32
                    // filter elements give enough groups to do without the two-stage form.
                    dispatch.kernel = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_NK1;
                    grid (u (d.ne[0]), u (d.ne[1]), 1);
                }
                else
                {
                    // Small filters would give few groups, so stage 1 spreads the work over the
                    // batches as well and stage 2 combines the partial results. The partial
                    // results, one filter's worth per batch, must fit in placeholder 5.
                    if (d.nbytes * batches > PLACEHOLDER_BUFFER_SIZE)
                        return fail ("(ggml_nbytes(dst)*dst->src[0]->ne[2]) <= PLACEHOLDER_BUFFER_SIZE");
                    // The scratch buffer takes the binding of source 5, so the node cannot have
                    // one of its own.
                    if (src (5))
                        return fail ("dst->src[5] == NULL");
                    dispatch.kernel = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_STAGE1;
                    // For a 4 x 8 x 1 filter and 16 batches, stage 1 runs 1 x 4 x 128 groups and
                    // stage 2 runs 1 x 4 x 8, with 4 * 32 * 16 = 2048 bytes of scratch.
                    grid (u (d.ne[2]), u (d.ne[0]), batches * u (d.ne[1]));
                    dispatch.stage2 = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_STAGE2;
                    dispatch.stage2_groups[0] = u (d.ne[2]), dispatch.stage2_groups[1] = u (d.ne[0]),
                    dispatch.stage2_groups[2] = u (d.ne[1]);
                    dispatch.scratch_bytes = 4 * u (d.ne[0]) * u (d.ne[1]) * u (d.ne[2]) * batches;
                }
                return GGML_WGPU_PLAN_RUN;
            }
            case ggml_gpu_op::conv_1d_small_kern_back_bias:
            {
                // With the other three extents at 1 the destination is one value per ne[1], which
                // is why the final grids have a single dimension.
                if (d.ne[0] != 1)
                    return fail ("dst->ne[0] == 1");
                if (d.ne[2] != 1)
                    return fail ("dst->ne[2] == 1");
                if (d.ne[3] != 1)
                    return fail ("dst->ne[3] == 1");
                const uint64_t batches = u (src (0)->ne[2]);
                if (f16())
                {
                    dispatch.kernel = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_PF16;
                    grid (u (d.ne[1]), 1, 1);
                    return GGML_WGPU_PLAN_RUN;
                }
                // The bound is four times the scratch_bytes set below, so a node that passes fits
                // in the placeholder.
                if (4 * u (d.ne[1]) * batches * 4 > PLACEHOLDER_BUFFER_SIZE)
                    return fail (
                        "(4*dst->ne[1]*dst->src[0]->ne[2] *ggml_element_size(dst)) <= PLACEHOLDER_BUFFER_SIZE");
                if (src (5))
                    return fail ("dst->src[5] == NULL");
                dispatch.kernel = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_STAGE1;
                grid (u (d.ne[1]), batches, 1);
                // Stage 1 has a group for each pair of ne[1] and batch, stage 2 one for each
                // ne[1]. The other stage 2 counts keep their default of 1.
                dispatch.stage2 = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_STAGE2;
                dispatch.stage2_groups[0] = u (d.ne[1]);
                dispatch.scratch_bytes = 4 * u (d.ne[1]) * batches;
                return GGML_WGPU_PLAN_RUN;
            }
            default: return fail ("false");
        }
    }

    // Chooses among the forward convolution kernels. The f16 path falls back to a general kernel
    // when the lengths do not match, whereas the f32 path refuses the node unless the kernel width
    // is 1.
    ggml_wgpu_plan_result conv()
    {
        const auto& d = dst();
        if (node.op_params[0] != 1)
            return fail ("1 == dst->op_params[0]");
        if (node.op_params[1] != 0)
            return fail ("0 == dst->op_params[1]");
        const int64_t nk = src (0)->ne[2], d0 = node.op_params[2];
        // True when the input is exactly as long as the output plus the kernel's reach: width 3,
        // dilation 8 and 1000 outputs need (3 - 1) * 8 + 1000 = 1016 inputs.
        const bool exact = (nk - 1) * d0 + d.ne[0] == src (1)->ne[0];
        // Source 3 is optional; when present, its rows must be as long as the output's.
        const bool inject_fits = ! src (3) || src (3)->ne[0] == d.ne[0];
        if (f16())
        {
            // The kernel without offsets needs all three conditions, an even dilation among them;
            // any other f16 node takes the general one.
            dispatch.kernel = exact && d0 % 2 == 0 && inject_fits ? GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_DIV_NO_OFFS_PF16
                                                                  : GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_PF16;
            rows (512);
            return GGML_WGPU_PLAN_RUN;
        }
        // Width 1 is settled before the length checks, so neither exact nor inject_fits is
        // required of it.
        if (nk == 1)
        {
            if (node.op_params[3] != 0)
                return fail ("0 == dst->op_params[3]");
            dispatch.kernel = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_SIMPL;
            rows (256);
            return GGML_WGPU_PLAN_RUN;
        }
        if (! exact)
            return fail ("real_input_len == dst->src[1]->ne[0]");
        if (! inject_fits)
            return fail ("output_len == dst->src[3]->ne[0]");
        // The 4-vector form reads whole input vectors: dilations that are multiples of 4.
        if (d0 >= 4 && d0 % 4 == 0)
        {
            dispatch.kernel = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_NO_OFFSETS;
            rows (1024);
        }
        else
        {
            dispatch.kernel = GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_NO_OFFSET_SMALL_DIL;
            rows (256);
        }
        return GGML_WGPU_PLAN_RUN;
    }
};

} // namespace

// On a skip nothing is written to the outputs, so the caller must not read them. After a refusal
// the record and bindings may be half filled, and only the error text counts.
ggml_wgpu_plan_result ggml_wgpu_plan_node (const ggml_wgpu_node_desc& node, ggml_wgpu_node_record& record,
                                           ggml_wgpu_node_binding (&bindings)[7], ggml_wgpu_dispatch& dispatch,
                                           std::string& error)
{
    switch (node.op)
    {
        case ggml_gpu_op::none:
        case ggml_gpu_op::reshape:
        case ggml_gpu_op::view:
        case ggml_gpu_op::permute:
        case ggml_gpu_op::transpose: return GGML_WGPU_PLAN_SKIP;
        default: break;
    }
    // Clears what an earlier node may have left, a second stage or scratch size above all.
    // GGML_WGPU_KERNEL_COUNT stands for no kernel until choose() sets one.
    dispatch = ggml_wgpu_dispatch { GGML_WGPU_KERNEL_COUNT };
    planner p { node, record, bindings, dispatch, error };
    ggml_wgpu_plan_result r = p.fill();
    return r == GGML_WGPU_PLAN_RUN ? p.choose() : r;
}

// Plans all nodes before running any, so a refusal leaves the device's data as it was. False means
// the failure has been recorded on the device.
bool ggml_wgpu_graph_compute (ggml_wgpu_device* dev, int n_nodes, const ggml_wgpu_node_desc* nodes)
{
    // Counts skipped nodes too, so a graph can be refused although fewer records would be used.
    if (n_nodes > GGML_WGPU_MAX_NODES)
    {
        ggml_wgpu_fail (dev, "a graph has more nodes than records");
        return false;
    }
    std::vector<ggml_wgpu_node_record> records;
    // std::array because a vector cannot hold plain arrays; the seven entries are six sources and
    // the destination.
    std::vector<std::array<ggml_wgpu_node_binding, 7>> bindings;
    std::vector<ggml_wgpu_dispatch> dispatches;
    records.reserve (static_cast<size_t> (n_nodes));
    for (int i = 0; i < n_nodes; ++i)
    {
        ggml_wgpu_node_record record;
        ggml_wgpu_node_binding b[7];
        ggml_wgpu_dispatch d { GGML_WGPU_KERNEL_COUNT };
        std::string error;
        switch (ggml_wgpu_plan_node (nodes[i], record, b, d, error))
        {
            // This continues the for loop, so a skipped node adds nothing and the three vectors
            // stay in step.
            case GGML_WGPU_PLAN_SKIP: continue;
            case GGML_WGPU_PLAN_REFUSED:
                // The index is the node's place in the graph, not among the records, which are
                // fewer once nodes have been skipped.
                ggml_wgpu_fail (dev, "node " + std::to_string (i) + ": " + error);
                return false;
            case GGML_WGPU_PLAN_RUN: break;
        }
        records.push_back (record);
        bindings.push_back ({ b[0], b[1], b[2], b[3], b[4], b[5], b[6] });
        dispatches.push_back (d);
    }
    using row = const ggml_wgpu_node_binding (*)[7];
    // The cast relies on std::array<ggml_wgpu_node_binding, 7> being laid out like a plain array
    // of seven, so the rows follow each other without gaps.
    return ggml_wgpu_run (dev, static_cast<int> (records.size()), records.data(),
                          reinterpret_cast<row> (bindings.data()), dispatches.data());
}
