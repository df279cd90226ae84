// Graph execution: the kernel, grid and bindings chosen per node, the in-place rule, and a
// small graph run end to end, each node seeing what the ones before it wrote.

#include "WgpuTestSupport.h"

#include "neural_tracer/training/ggml/wgpu/ggml-wgpu-graph.h"

#include <cmath>
#include <cstring>

namespace
{

// Checks how graph nodes become dispatches, first as plans alone and then by running small graphs
// on the device. The plan tests describe tensors by shape and a made-up address, pass a node
// through plan and look at the result, kernel, grid, bindings or error text. The run test uploads
// arena tensors, turns them into descriptors with the function below, computes a whole graph in
// one call and downloads what it compares. Sources are held by pointer, so their descriptors must
// outlive the call that uses the node; the destination is held by value.
ggml_wgpu_tensor_desc desc (const Tensor& t)
{
    ggml_wgpu_tensor_desc d;
    d.type = t.f16 ? 1 : 0;
    for (int i = 0; i < 4; ++i)
        d.ne[i] = t.ne[i], d.nb[i] = t.nb[i];
    d.data = t.data;
    d.nbytes = t.nbytes;
    return d;
}

// Shapes only: the plan never touches data.
ggml_wgpu_tensor_desc shape (int type, std::initializer_list<int64_t> ne, uintptr_t at)
{
    ggml_wgpu_tensor_desc d;
    d.type = type;
    int i = 0;
    for (int64_t n : ne)
        d.ne[i++] = n;
    // Type 1 is the 2-byte half and is padded to 8 elements per row; other types here take 4 bytes
    // and are padded to 4. Both make a row a multiple of 16 bytes.
    const uint64_t size = type == 1 ? 2 : 4, m = type == 1 ? 8 : 4;
    d.nb[0] = size;
    // Rounds the row up to m elements before converting to bytes: 5 halves become 8 elements, so
    // 16 bytes. Higher strides build on the padded row, so nbytes includes the padding.
    d.nb[1] = (static_cast<uint64_t> (d.ne[0]) + m - 1) / m * m * size;
    d.nb[2] = d.nb[1] * d.ne[1];
    d.nb[3] = d.nb[2] * d.ne[2];
    d.nbytes = d.nb[3] * d.ne[3];
    d.data = reinterpret_cast<const void*> (at);
    return d;
}

// Collects the planner's outputs so that a test can look at them after the call. Binding 6 is the
// destination; the slots before it are for sources and scratch.
struct Planned
{
    ggml_wgpu_plan_result result;
    ggml_wgpu_dispatch dispatch { GGML_WGPU_KERNEL_COUNT };
    ggml_wgpu_node_binding bindings[7];
    ggml_wgpu_node_record record;
    std::string error;
};

Planned plan (const ggml_wgpu_node_desc& node)
{
    Planned p;
    p.result = ggml_wgpu_plan_node (node, p.record, p.bindings, p.dispatch, p.error);
    return p;
}

// Gives the planner one node per row and checks which kernel it picks and how many workgroups it
// asks for. Neighbouring rows differ in one property, such as dilation 3 against 4, to pin the
// point where the choice changes.
TEST (WgpuGraphPlan, KernelChoiceAndGrids)
{
    struct Case
    {
        const char* what;
        int op, type;
        std::initializer_list<int64_t> dst, s0, s1;
        int32_t d0;
        ggml_wgpu_kernel kernel;
        uint64_t groups[3];
    };
    // Some grids worked out: the 4x8 filter gradient with 3 batches takes 8 * 3 = 24 groups along
    // z; silu of 3x2 pads rows to 4 and takes one group per element, 8; the add of 70000 columns
    // at 256 per group takes 274. For convolutions the input length decides too: 48 is exactly 40
    // + 4 * 2, while 50 leaves two extra positions and needs the kernel with offsets.
    const Case cases[] = {
        { "filter gradient, one tap, 4x8",
          50,
          0,
          { 4, 8, 1 },
          { 20, 8, 3 },
          { 20, 4, 3 },
          1,
          GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_STAGE1,
          { 1, 4, 24 } },
        { "filter gradient, one tap, 4x9",
          50,
          0,
          { 4, 9, 1 },
          { 20, 9, 3 },
          { 20, 4, 3 },
          1,
          GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_NK1,
          { 4, 9, 1 } },
        { "input gradient, dilation 3",
          49,
          0,
          { 46, 2, 2 },
          { 3, 2, 3 },
          { 40, 3, 2 },
          3,
          GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT,
          { 1, 2, 2 } },
        { "input gradient, dilation 4",
          49,
          0,
          { 48, 2, 2 },
          { 3, 2, 3 },
          { 40, 3, 2 },
          4,
          GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT_LARGE_DIL,
          { 1, 2, 2 } },
        { "input gradient, dilation 6",
          49,
          0,
          { 52, 2, 2 },
          { 3, 2, 3 },
          { 40, 3, 2 },
          6,
          GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT,
          { 1, 2, 2 } },
        { "convolution, dilation 3",
          48,
          0,
          { 40, 3, 2 },
          { 3, 2, 3 },
          { 46, 2, 2 },
          3,
          GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_NO_OFFSET_SMALL_DIL,
          { 1, 3, 2 } },
        { "convolution, dilation 4",
          48,
          0,
          { 40, 3, 2 },
          { 3, 2, 3 },
          { 48, 2, 2 },
          4,
          GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_NO_OFFSETS,
          { 1, 3, 2 } },
        { "convolution, f16, longer input",
          48,
          1,
          { 40, 3, 2 },
          { 3, 2, 3 },
          { 50, 2, 2 },
          4,
          GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_PF16,
          { 1, 3, 2 } },
        { "convolution, f16, even dilation",
          48,
          1,
          { 40, 3, 2 },
          { 3, 2, 3 },
          { 48, 2, 2 },
          4,
          GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_DIV_NO_OFFS_PF16,
          { 1, 3, 2 } },
        { "silu of 3x2", 70, 0, { 3, 2 }, { 3, 2 }, { 1 }, 0, GGML_WGPU_KERNEL_SILU, { 8, 1, 1 } },
        { "sub, f16", 6, 1, { 5, 3 }, { 5, 3 }, { 5, 3 }, 0, GGML_WGPU_KERNEL_SUB_PF16, { 1, 1, 1 } },
        { "add of a wide row", 2, 0, { 70000, 3 }, { 70000, 3 }, { 1, 3 }, 0, GGML_WGPU_KERNEL_ADD, { 274, 3, 1 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        ggml_wgpu_tensor_desc s0 = shape (c.type == 1 && c.op >= 48 && c.op <= 50 ? 1 : c.type, c.s0, 0x10000);
        ggml_wgpu_tensor_desc s1 = shape (c.type, c.s1, 0x20000);
        ggml_wgpu_node_desc node;
        node.op = c.op;
        // For op 70 the first parameter selects the unary function, and 9 gives silu.
        node.op_params[0] = c.op == 70 ? 9 : 1;
        node.op_params[2] = c.d0;
        node.dst = shape (c.type, c.dst, 0x30000);
        node.src[0] = &s0;
        node.src[1] = &s1;
        Planned p = plan (node);
        ASSERT_EQ (p.result, GGML_WGPU_PLAN_RUN) << p.error;
        EXPECT_STREQ (ggml_wgpu_kernel_name (p.dispatch.kernel), ggml_wgpu_kernel_name (c.kernel));
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ (p.dispatch.groups[a], c.groups[a]) << a;
    }
}

// Covers what the planner does with a destination that is also a source, with nodes that need no
// work, and with nodes it can't run. Several refusals are matched by their exact text, so
// rewording a condition in the planner breaks this test.
TEST (WgpuGraphPlan, InPlaceRuleAndRefusals)
{
    ggml_wgpu_tensor_desc t = shape (0, { 8, 2 }, 0x10000), f = shape (0, { 1 }, 0x20000);
    ggml_wgpu_node_desc scale;
    scale.op = 26;
    // The destination and source 0 have the same address, which is what selects the in-place
    // kernel.
    scale.dst = t;
    scale.src[0] = &t;
    scale.src[1] = &f;
    Planned p = plan (scale);
    ASSERT_EQ (p.result, GGML_WGPU_PLAN_RUN) << p.error;
    EXPECT_EQ (p.dispatch.kernel, GGML_WGPU_KERNEL_SCALE_INPLACE);
    EXPECT_EQ (p.bindings[0].data, nullptr); // the placeholder, never the destination twice
    EXPECT_EQ (p.bindings[6].data, t.data);

    ggml_wgpu_node_desc add = scale;
    add.op = 2;
    // The same aliasing on an add is refused, not quietly run with one buffer bound twice.
    EXPECT_EQ (plan (add).result, GGML_WGPU_PLAN_REFUSED);

    ggml_wgpu_node_desc view = scale;
    view.op = 31;
    // A view computes nothing, so skipping it is a success and not a refusal.
    EXPECT_EQ (plan (view).result, GGML_WGPU_PLAN_SKIP);

    ggml_wgpu_node_desc unary = scale;
    unary.op = 70;
    unary.op_params[0] = 6;
    unary.src[0] = &f;
    EXPECT_EQ (plan (unary).error, "false");

    ggml_wgpu_tensor_desc k1 = shape (0, { 4, 4, 1 }, 0x50000), in = shape (0, { 40, 4, 2 }, 0x60000);
    ggml_wgpu_node_desc conv;
    conv.op = 48;
    conv.op_params[0] = 1;
    // Otherwise a valid one-tap convolution, so the nonzero parameter 3 is what the planner
    // objects to.
    conv.op_params[3] = 1;
    conv.dst = shape (0, { 40, 4, 2 }, 0x30000);
    conv.src[0] = &k1;
    conv.src[1] = &in;
    EXPECT_EQ (plan (conv).error, "0 == dst->op_params[3]");

    // Per-batch partials of a one-tap filter gradient must fit placeholder 5.
    ggml_wgpu_tensor_desc many = shape (0, { 20, 8, 70000 }, 0x70000), og = shape (0, { 20, 4, 70000 }, 0x80000);
    ggml_wgpu_node_desc filter;
    filter.op = 50;
    filter.op_params[0] = 1;
    filter.op_params[2] = 1;
    filter.dst = shape (0, { 4, 8, 1 }, 0x90000);
    filter.src[0] = &many;
    filter.src[1] = &og;
    EXPECT_EQ (plan (filter).error, "(ggml_nbytes(dst)*dst->src[0]->ne[2]) <= PLACEHOLDER_BUFFER_SIZE");

    ggml_wgpu_tensor_desc strided = t;
    // Elements 8 bytes apart are not packed floats. The destination gets its own address below, so
    // aliasing can't be the cause of the refusal.
    strided.nb[0] = 8;
    ggml_wgpu_node_desc mul = scale;
    mul.op = 7;
    mul.dst = shape (0, { 8, 2 }, 0x40000);
    mul.src[0] = &strided;
    EXPECT_EQ (plan (mul).result, GGML_WGPU_PLAN_REFUSED);
}

// Convolution, its square, their sum: three nodes in one submission.
TEST_F (WgpuKernels, GraphRunsNodesInOrder)
{
    // An input of 17 with 2 taps at dilation 8 leaves 17 - 8 = 9 outputs.
    Tensor k = arena_->make (false, { 3, 2, 2 }, 1), in = arena_->make (false, { 17, 2, 2 }, 2);
    Tensor out = arena_->make (false, { 9, 3, 2 }, 3), sq = arena_->make (false, { 9, 3, 2 }, 4),
           total = arena_->make (false, { 1 }, 5);
    // The results are uploaded as well, with their start values. If a later node ran on those and
    // not on what the earlier node wrote, the total would be wrong.
    for (Tensor* t : { &k, &in, &out, &sq, &total })
        ASSERT_TRUE (ggml_wgpu_upload (dev_, t->data, t->nbytes));
    ggml_wgpu_tensor_desc dk = desc (k), din = desc (in), dout = desc (out), dsq = desc (sq);
    // Nodes are linked by sharing a descriptor: dout is the destination of the convolution and the
    // source of the square, and dsq links the square to the sum.
    ggml_wgpu_node_desc nodes[4];
    nodes[0].op = 48;
    nodes[0].op_params[0] = 1;
    nodes[0].op_params[2] = 8;
    nodes[0].dst = dout;
    nodes[0].src[0] = &dk;
    nodes[0].src[1] = &din;
    nodes[1].op = 30; // a reshape records nothing
    nodes[1].dst = dout;
    nodes[2].op = 9;
    nodes[2].dst = dsq;
    nodes[2].src[0] = &dout;
    nodes[3].op = 12;
    nodes[3].dst = desc (total);
    nodes[3].src[0] = &dsq;
    ASSERT_TRUE (ggml_wgpu_graph_compute (dev_, 4, nodes)) << dev_->first_error;
    ASSERT_TRUE (ggml_wgpu_download (dev_, total.data, total.nbytes));
    // Repeats the chain on the host. Only the final sum is downloaded, so one number has to vouch
    // for the whole graph.
    double want = 0;
    for (int64_t b = 0; b < 2; ++b)
        for (int64_t oc = 0; oc < 3; ++oc)
            for (int64_t t = 0; t < 9; ++t)
            {
                double v = 0;
                for (int64_t ik = 0; ik < 2; ++ik)
                    for (int64_t ic = 0; ic < 2; ++ic)
                        v += in.get (t + 8 * ik, ic, b) * k.get (oc, ic, ik);
                want += v * v;
            }
    EXPECT_NEAR (total.get (0), want, 1e-5 * std::max (1.0, want));

    // The same in halves, with the packed-half Adam step after it.
    arena_->reset();
    Tensor hk = arena_->make (true, { 3, 2, 2 }, 1), hin = arena_->make (true, { 17, 2, 2 }, 2);
    Tensor hout = arena_->make (true, { 9, 3, 2 }, 3), hg = arena_->make (true, { 9, 3, 2 }, 4);
    Tensor m = arena_->make (false, { 9, 3, 2 }, 5), v = arena_->make (false, { 9, 3, 2 }, 6);
    Tensor master = arena_->make (false, { 9, 3, 2 }, 7);
    // The second moment goes under a square root, so its start values must not be negative.
    for (int64_t i = 0; i < v.elements_with_padding(); ++i)
        v.set_lin (i, std::fabs (v.get_lin (i)));
    // The step overwrites master, and the download replaces the host copy too, so the start values
    // are kept for the reference.
    std::vector<float> master0;
    for (int64_t i = 0; i < master.elements_with_padding(); ++i)
        master0.push_back (master.get_lin (i));
    for (Tensor* t : { &hk, &hin, &hout, &hg, &m, &v, &master })
        ASSERT_TRUE (ggml_wgpu_upload (dev_, t->data, t->nbytes));
    ggml_wgpu_tensor_desc dhk = desc (hk), dhin = desc (hin), dhout = desc (hout), dhg = desc (hg), dm = desc (m),
                          dv = desc (v), dmaster = desc (master);
    ggml_wgpu_node_desc half[2];
    // Copies the operation and its parameters, dilation 8 included; just the tensors are replaced.
    half[0] = nodes[0];
    half[0].dst = dhout;
    half[0].src[0] = &dhk;
    half[0].src[1] = &dhin;
    half[1].op = 61;
    const float beta1 = 0.9f, beta2 = 0.99f, one = 1.0f, eps = 1e-6f;
    // The parameters are integers, so the floats are stored by their bits; an assignment would
    // convert 0.9 to 0.
    std::memcpy (&half[1].op_params[0], &beta1, 4);
    std::memcpy (&half[1].op_params[1], &beta2, 4);
    std::memcpy (&half[1].op_params[2], &one, 4);
    std::memcpy (&half[1].op_params[3], &one, 4);
    std::memcpy (&half[1].op_params[4], &eps, 4);
    std::memcpy (&half[1].op_params[5], &one, 4);
    half[1].dst = dhout; // the parameter updated in place: the convolution's output
    half[1].src[0] = &dhout;
    half[1].src[1] = &dhg;
    half[1].src[2] = &dm;
    half[1].src[3] = &dv;
    half[1].src[4] = &dmaster;
    std::vector<float> m0, v0;
    for (int64_t i = 0; i < m.elements_with_padding(); ++i)
        m0.push_back (m.get_lin (i)), v0.push_back (v.get_lin (i));
    ASSERT_TRUE (ggml_wgpu_graph_compute (dev_, 2, half)) << dev_->first_error;
    ASSERT_TRUE (ggml_wgpu_download (dev_, master.data, master.nbytes));
    ASSERT_TRUE (ggml_wgpu_download (dev_, hout.data, hout.nbytes));
    expect_near (hout,
                 [&] (int64_t x, int64_t y, int64_t z)
                 {
                     // The moments and master are floats while the gradient is in halves, and the
                     // two may pad rows differently. The saved lists are therefore indexed with
                     // the padding of m.
                     const size_t i = static_cast<size_t> (x + y * m.padded() + z * m.padded() * 3);
                     const float g = hg.get (x, y, z);
                     const float mm = beta1 * m0[i] + (1 - beta1) * g, vv = beta2 * v0[i] + (1 - beta2) * g * g;
                     // With both correction factors and the gradient scale set to 1, the Adam step
                     // shrinks to this. It starts from master, so the convolution's output in hout
                     // is replaced and not added to.
                     return master0[i] - mm / (std::sqrt (vv) + eps);
                 });

    // A refused node runs nothing and is reported.
    nodes[2].op = 45;
    EXPECT_FALSE (ggml_wgpu_graph_compute (dev_, 4, nodes));
    std::string why;
    EXPECT_TRUE (ggml_wgpu_take_error (dev_, &why));
    EXPECT_NE (why.find ("node 2"), std::string::npos) << why;
}

} // namespace
