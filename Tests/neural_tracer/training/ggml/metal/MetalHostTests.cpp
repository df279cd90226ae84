// The Metal backend's host side against a recording encoder: kernel choice, bindings,
// group memory and dispatch sizes per node, the parameter block, the command-buffer split
// and range registration.

#include "neural_tracer/training/ggml/metal/ggml-metal-host.h"
#include "neural_tracer/training/ggml/metal/ggml-metal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include "support/TestMarks.h"

KORVEL_ONE_THREAD_FILE();

namespace
{

// Takes the place of a GPU encoder: calls are recorded and nothing runs. Pipelines and scratch
// indices keep their call order, while bindings, sizes and the dispatch kind keep the last value,
// so after a two-stage node those describe the later call.
class RecordingEncoder : public ggml_metal_encoder
{
public:
    bool apple7 = false;
    std::vector<std::string> pipelines;
    std::map<int, const void*> tensors;
    std::map<int, size_t> bytes;
    std::map<int, uint64_t> group_memory;
    std::vector<int> scratch;
    bool threads = false;
    ggml_metal_size size, group;
    std::vector<uint8_t> block;

    bool supports_apple7() const override { return apple7; }
    void set_pipeline (const char* kernel) override { pipelines.emplace_back (kernel); }
    void set_tensor (int index, const void* data, uint64_t) override { tensors[index] = data; }
    void set_scratch (int index) override { scratch.push_back (index); }
    void set_bytes (int index, const void* b, size_t n) override
    {
        bytes[index] = n;
        if (n == sizeof (ggml_metal_tensor_dimension_params))
            block.assign (static_cast<const uint8_t*> (b), static_cast<const uint8_t*> (b) + n);
    }
    void set_threadgroup_memory (int index, uint64_t n) override { group_memory[index] = n; }
    void dispatch_threads (ggml_metal_size t, ggml_metal_size g) override { threads = true, size = t, group = g; }
    void dispatch_groups (ggml_metal_size t, ggml_metal_size g) override { threads = false, size = t, group = g; }
};

// Lays out a dense tensor whose rows are padded to 16 bytes: 8 halves for type 1, 4 floats
// otherwise. Five floats take (5 + 3) / 4 * 4 * 4 = 32 bytes, five halves 16.
ggml_metal_tensor_desc tensor (int type, std::initializer_list<int64_t> shape)
{
    ggml_metal_tensor_desc t;
    t.type = type;
    int d = 0;
    for (int64_t n : shape)
        t.ne[d++] = n;
    const uint64_t size = type == 1 ? 2 : 4, m = type == 1 ? 8 : 4;
    t.nb[0] = size;
    t.nb[1] = (static_cast<uint64_t> (t.ne[0]) + m - 1) / m * m * size;
    t.nb[2] = t.nb[1] * t.ne[1];
    t.nb[3] = t.nb[2] * t.ne[2];
    t.nbytes = t.nb[3] * t.ne[3];
    static uint8_t arena[1 << 16];
    static size_t used = 0;
    // 64 slots of 1024 bytes are handed out in turn, so addresses repeat after 64 tensors. A
    // larger tensor, such as { 16, 8, 3 } floats with 1536 bytes, reaches into the next slot; the
    // pointers serve to identify bindings, not to hold data.
    t.data = arena + (used++ % 64) * 1024;
    return t;
}

struct Encoded
{
    RecordingEncoder enc;
    bool ok;
    std::string error;
};

// A new encoder per call keeps the records of one node out of the next. On refusal, error carries
// the text of the failed condition.
Encoded encode (const ggml_metal_node_desc& node, bool apple7 = false)
{
    Encoded e;
    e.enc.apple7 = apple7;
    e.ok = ggml_metal_encode_node (e.enc, node, e.error);
    return e;
}

TEST (MetalHost, ConvolutionChoosesItsKernelByShapeDilationAndFamily)
{
    struct Case
    {
        int64_t in_ch, out_ch, nk, d0;
        bool apple7;
        const char* kernel;
        ggml_metal_size threads;
        uint64_t group_memory;
    };
    // Neighbouring rows differ around a limit: 12 input channels in place of 8 lose the simdgr
    // kernel, and dilation 4 in place of 3 moves to a kernel whose first dispatch size is 40 / 4 =
    // 10.
    const Case cases[] = {
        { 8, 16, 3, 2, true, "kernel_conv_1d_small_kern_nx8kx8m_simdgr", { 64, 1, 2 }, 16 * 256 * 4 },
        { 12, 16, 3, 2, true, "kernel_conv_1d_small_kern_no_offset_small_dil", { 40, 16, 2 }, 0 },
        { 4, 4, 3, 3, false, "kernel_conv_1d_small_kern_no_offset_small_dil", { 40, 4, 2 }, 0 },
        { 4, 4, 3, 4, false, "kernel_conv_1d_small_kern_no_offsets", { 10, 4, 2 }, 0 },
        { 4, 4, 1, 1, false, "kernel_conv_1d_small_kern_simpl", { 40, 4, 2 }, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.kernel);
        // The input must be longer than the output by d0 * (nk - 1): for kernel size 3 at dilation
        // 2, 44 samples give 40.
        auto k = tensor (0, { c.out_ch, c.in_ch, c.nk }), in = tensor (0, { 40 + c.d0 * (c.nk - 1), c.in_ch, 2 });
        ggml_metal_node_desc node;
        node.op = 48;
        node.op_params[0] = 1;
        node.op_params[2] = static_cast<int32_t> (c.d0);
        node.dst = tensor (0, { 40, c.out_ch, 2 });
        node.src[0] = &k;
        node.src[1] = &in;
        Encoded e = encode (node, c.apple7);
        ASSERT_TRUE (e.ok) << e.error;
        ASSERT_EQ (e.enc.pipelines, std::vector<std::string> { c.kernel });
        EXPECT_TRUE (e.enc.threads);
        EXPECT_TRUE (e.enc.size == c.threads) << e.enc.size.x << " " << e.enc.size.y << " " << e.enc.size.z;
        EXPECT_TRUE (e.enc.group == (ggml_metal_size { 256, 1, 1 }));
        EXPECT_EQ (e.enc.group_memory.count (0) ? e.enc.group_memory[0] : 0, c.group_memory);
        EXPECT_EQ (e.enc.tensors[0], k.data);
        EXPECT_EQ (e.enc.tensors[4], node.dst.data);
        // operator[] yields null for an index that was not bound, so this passes for a null
        // binding and for none.
        EXPECT_EQ (e.enc.tensors[2], nullptr); // no bias
        EXPECT_EQ (e.enc.bytes[5], 624u);
    }
}

TEST (MetalHost, RefusedConvolutionsNameTheirCondition)
{
    auto k1 = tensor (0, { 4, 4, 1 }), in = tensor (0, { 40, 4, 2 }), k3 = tensor (0, { 4, 4, 3 });
    ggml_metal_node_desc node;
    node.op = 48;
    node.op_params[2] = 2;
    node.op_params[3] = 1;
    node.dst = tensor (0, { 40, 4, 2 });
    node.src[0] = &k1;
    node.src[1] = &in;
    // A kernel of size 1 needs exactly 40 input samples, so the length is right and op_params[3]
    // is what gets refused.
    EXPECT_EQ (encode (node).error, "0 == dst->op_params[3]");
    node.src[0] = &k3; // needs 44 input samples
    EXPECT_EQ (encode (node).error, "real_input_len == dst->src[1]->ne[0]");
    node.op = 45;
    EXPECT_EQ (encode (node).error, "false");
}

TEST (MetalHost, GradientsAndAdamBindWhatTheirKernelsRead)
{
    auto filter = tensor (0, { 16, 8, 3 }), og = tensor (0, { 40, 16, 2 }), in = tensor (0, { 44, 8, 2 });
    ggml_metal_node_desc node;
    node.op = 50;
    node.op_params[2] = 2;
    node.dst = tensor (0, { 16, 8, 3 });
    node.src[0] = &in;
    node.src[1] = &og;
    Encoded simd = encode (node, true);
    ASSERT_TRUE (simd.ok);
    EXPECT_EQ (simd.enc.pipelines,
               (std::vector<std::string> { "kernel_conv_1d_small_kern_back_filter_simdgr",
                                           "kernel_conv_1d_small_kern_back_filter_simdgr_stage2" }));
    EXPECT_EQ (simd.enc.scratch, (std::vector<int> { 2, 0 }));
    // The last dispatch recorded has one thread per element of the 16 by 8 by 3 filter.
    EXPECT_TRUE (simd.enc.size == (ggml_metal_size { 16, 8, 3 }));
    EXPECT_TRUE (simd.enc.group == (ggml_metal_size { 16, 1, 1 }));
    Encoded plain = encode (node, false);
    EXPECT_EQ (plain.enc.pipelines, std::vector<std::string> { "kernel_conv_1d_small_kern_back_filter" });
    EXPECT_FALSE (plain.enc.threads);
    // Without the simdgr kernels the same filter is dispatched in groups, with its third dimension
    // first.
    EXPECT_TRUE (plain.enc.size == (ggml_metal_size { 3, 16, 8 }));

    ggml_metal_node_desc back;
    back.op = 49;
    back.op_params[2] = 4;
    back.dst = tensor (1, { 44, 8, 2 });
    back.src[0] = &filter;
    back.src[1] = &og;
    Encoded large = encode (back);
    EXPECT_EQ (large.enc.pipelines, std::vector<std::string> { "kernel_conv_1d_small_kern_back_input_large_dil_f16" });
    // 44 samples at dilation 4 give 44 / 4 = 11; the half destination goes with the _f16 kernel.
    EXPECT_TRUE (large.enc.size == (ggml_metal_size { 11, 8, 2 }));

    auto p16 = tensor (1, { 6, 3 }), g16 = tensor (1, { 6, 3 }), m = tensor (0, { 6, 3 }), v = tensor (0, { 6, 3 }),
         master = tensor (0, { 6, 3 });
    ggml_metal_node_desc adam;
    adam.op = 61;
    adam.dst = p16;
    adam.src[0] = &p16;
    adam.src[1] = &g16;
    adam.src[2] = &m;
    adam.src[3] = &v;
    // A half parameter needs a float master copy in src[4]: it is bound at index 3, the gradient
    // at 0, and without the master the node is refused.
    adam.src[4] = &master;
    Encoded half = encode (adam);
    ASSERT_TRUE (half.ok) << half.error;
    EXPECT_EQ (half.enc.pipelines, std::vector<std::string> { "kernel_special_adam_step_f16" });
    EXPECT_EQ (half.enc.tensors[0], g16.data);
    EXPECT_EQ (half.enc.tensors[3], master.data);
    adam.src[4] = nullptr;
    EXPECT_EQ (encode (adam).error, "src4->type == GGML_TYPE_F32");
}

// V counts 4-vectors of padded storage: an F16 row of 5 is 8 halves, 2 vectors.
TEST (MetalHost, LinearKernelsDispatchPaddedVectors)
{
    auto a = tensor (1, { 5, 3 }), b = tensor (1, { 5, 3 });
    ggml_metal_node_desc sub;
    sub.op = 6;
    sub.dst = tensor (1, { 5, 3 });
    sub.src[0] = &a;
    sub.src[1] = &b;
    Encoded e = encode (sub);
    ASSERT_TRUE (e.ok);
    EXPECT_EQ (e.enc.pipelines, std::vector<std::string> { "kernel_sub_f16" });
    // Three rows of 2 vectors are dispatched as one flat run of 6, which fits contiguous operands;
    // hence the refusal below. The node holds a pointer to b, so changing b is enough.
    EXPECT_TRUE (e.enc.size == (ggml_metal_size { 6, 1, 1 }));
    b.contiguous = false;
    EXPECT_EQ (encode (sub).error, "ggml_is_contiguous(src1)");
}

TEST (MetalHost, ParameterBlockHoldsElementStridesAndOpParameters)
{
    auto s0 = tensor (1, { 9, 2, 3 });
    ggml_metal_node_desc node;
    node.op = 2;
    node.dst = tensor (0, { 5, 2, 3 });
    node.src[0] = &s0;
    for (int i = 0; i < 10; ++i)
        node.op_params[i] = i + 1;
    ggml_metal_tensor_dimension_params p;
    ggml_metal_fill_params (node, p);
    EXPECT_EQ (p.tensor[0].ne[0], 9);
    // A row of 9 halves is padded to 16, or 32 bytes; strides in the block count elements, so 32 /
    // 2 = 16. The destination sits in slot 6, and its 5 floats pad to 8.
    EXPECT_EQ (p.tensor[0].nb[1], 16u); // halves
    EXPECT_EQ (p.tensor[6].nb[1], 8u);  // floats
    EXPECT_EQ (p.tensor[1].ne[0], 0);   // absent source
    EXPECT_EQ (p.params[7], 8);
    for (uint8_t z : p.zero)
        EXPECT_EQ (z, 0);
}

TEST (MetalHost, NodesSplitOverCommandBuffers)
{
    // Ranges are half open with ceil(nodes / buffers) nodes each until they run out: 3 over 4
    // gives 1 each and leaves the last empty; 10 over 4 gives 3, 3, 3 and 1.
    EXPECT_EQ (ggml_metal_split_nodes (3, 4),
               (std::vector<std::pair<int, int>> { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 3 } }));
    EXPECT_EQ (ggml_metal_split_nodes (10, 4),
               (std::vector<std::pair<int, int>> { { 0, 3 }, { 3, 6 }, { 6, 9 }, { 9, 10 } }));
}

TEST (MetalHost, LargeRangesBecomeOverlappingViews)
{
    static uint8_t memory[1 << 16];
    ggml_metal_buffer_table table;
    table.page_size = 4096;
    table.max_buffer_length = 16384;
    ASSERT_TRUE (ggml_metal_add_buffer (table, "net", memory, 40000, 1000));
    ASSERT_EQ (table.n_buffers, 5);
    // Views of 16384 bytes start every 8192, from 0 to 32768, hence five. The overlap exceeds the
    // 1000 bytes given at registration, so a tensor across one view's end fits in the next: bytes
    // 16000 to 17000 pass the end of view 0 but lie inside view 1.
    EXPECT_EQ (table.buffers[1].data - table.buffers[0].data, 16384 - 8192);
    for (uint64_t at = 0; at + 1000 <= 40000; at += 8)
        ASSERT_NE (ggml_metal_find_buffer (table, memory + at, 1000, nullptr), nullptr) << at;
    // A range inside a registered one is refused, a null one is accepted, and so is one beyond the
    // 40000 bytes.
    EXPECT_FALSE (ggml_metal_add_buffer (table, "inside", memory + 100, 10, 0));
    EXPECT_TRUE (ggml_metal_add_buffer (table, "null", nullptr, 10, 0));
    EXPECT_TRUE (ggml_metal_add_buffer (table, "after", memory + 49152, 100, 0));
}

TEST (MetalHost, NoMetalDeviceOffMacOS)
{
#if ! defined(__APPLE__)
    EXPECT_EQ (ggml_metal_init (4), nullptr);
#endif
    // the trainer's call then falls through to WebGPU, saying why
    std::string why;
    EXPECT_EQ (ggml_backend_metal_init (&why), nullptr);
    EXPECT_FALSE (why.empty());
}

} // namespace
