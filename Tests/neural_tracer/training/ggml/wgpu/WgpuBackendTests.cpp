// The WebGPU backend on the engine's tensors against the CPU backend: every kernel on the
// same small tensors, one whole training step of the small WaveNet, and the failures the
// trainer must see.

#include "WgpuTestSupport.h"
#include "neural_tracer/training/ggml/ggml-alloc.h"
#include "neural_tracer/training/ggml/training/GgmlTinyWaveNet.h"
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu.h"

#include <array>
#include <set>

namespace
{

using GgmlTest::Context;
using GgmlTest::errorOf;
using GgmlTest::newGraph;

// Runs the same small ggml graphs on the CPU and on WebGPU and compares the numbers. For the
// kernel cases a builder is called twice, the two nodes get matching source values in one host
// arena that the device mirrors, and the device copy is uploaded, run and downloaded before the
// comparison. Host memory and device memory are separate, so a missing upload or download would
// compare stale bytes. The fixture collects the kernels that ran, and the kernel test ends by
// naming those left out. The training and failure tests create backends of their own, and the
// failure test destroys its device at the end.
ggml_backend* cpu_backend()
{
    // Created on the first call and kept for the rest of the process, so the tests share one CPU
    // backend.
    static ggml_backend* cpu = ggml_backend_cpu_init (2);
    return cpu;
}

// The runtime is prepared before the backend is initialised. The result is null when no backend
// can be made, with the reason in why if the caller passed a string; otherwise the caller owns the
// backend and frees it.
ggml_backend* fresh_backend (std::string* why)
{
    prepare_runtime();
    return ggml_backend_wgpu_init (why);
}

ggml_backend* shared_backend()
{
    // A null result is kept as well, so a machine without a device is asked only once through this
    // function. The reason is dropped here, which is why SetUp makes another attempt to learn it.
    static ggml_backend* gpu = fresh_backend (nullptr);
    return gpu;
}

// -------------------------------------------------------------------------------------------
// One node built twice from the same values: in F32 for the CPU, in the case's type for the
// device. Sources are filled alike (halves rounded first), device padding with 1000 so that a
// kernel reading it shows.

struct Built
{
    // Not explicit and with a default for the outputs, so a builder can simply return a node in
    // braces.
    Built (ggml_tensor* n, std::vector<ggml_tensor*> o = {}) : node (n), outputs (std::move (o)) {}
    ggml_tensor* node;
    std::vector<ggml_tensor*> outputs; // compared after the run; the node itself when empty
};
using Builder = std::function<Built (ggml_context*, ggml_type)>;

// One row of the kernel table: the kernel the planner is expected to choose, the type of the
// device's tensors and the builder of the node.
struct KernelCase
{
    KernelCase (ggml_wgpu_kernel k, ggml_type t, Builder b, bool f = false, std::array<uint64_t, 3> g = { 1, 1, 1 })
        : kernel (k)
        , type (t)
        , build (std::move (b))
        , forced (f)
        , groups (g)
    {
    }
    ggml_wgpu_kernel kernel;
    ggml_type type;
    Builder build;
    bool forced; // a kernel graph execution never picks: run in its place
    // Workgroup counts, read only for a forced case; otherwise the plan supplies them.
    std::array<uint64_t, 3> groups;
};

ggml_tensor* t3 (ggml_context* c, ggml_type t, int64_t a, int64_t b = 1, int64_t d = 1)
{
    return ggml_new_tensor_3d (c, t, a, b, d);
}

// Turns an already created tensor into a graph node by setting its operation, sources and integer
// parameters directly. A null source still takes up its slot, so an optional source such as the
// Adam master copy keeps its fixed index.
ggml_tensor* make_node (ggml_context* c, ggml_op op, ggml_tensor* shape, std::initializer_list<ggml_tensor*> src,
                        std::initializer_list<int32_t> params = {})
{
    shape->op = op;
    int k = 0;
    for (ggml_tensor* s : src)
        shape->src[k++] = s;
    k = 0;
    for (int32_t p : params)
        shape->op_params[k++] = p;
    (void)c;
    return shape;
}

ggml_tensor* adam (ggml_context* c, ggml_tensor* dst, ggml_tensor* p, ggml_tensor* g, ggml_tensor* m, ggml_tensor* v,
                   ggml_tensor* master)
{
    make_node (c, GGML_OP_SPECIAL_ADAM_STEP, dst, { p, g, m, v, master });
    // make_node takes its parameters as int32_t, so these floats are copied in as raw bytes
    // afterwards to keep their bit patterns.
    const float params[6] = { 0.9f, 0.999f, 0.1f, 1000.0f, 1e-8f, 1.0f };
    std::memcpy (dst->op_params, params, sizeof params);
    return dst;
}

// Visits elements with i0 running fastest. With padding set, i0 runs over the whole row stride
// instead of the row's length: a row of 5 halves in a 16-byte stride gives 16 / 2 = 8 slots, and
// slots 5 to 7 are padding. Callbacks must then test i0 against ne[0] themselves.
void for_each_element (const ggml_tensor* t, bool padding, const std::function<void (int, int, int, int)>& f)
{
    const int64_t row = padding ? static_cast<int64_t> (t->nb[1] / t->nb[0]) : t->ne[0];
    for (int i3 = 0; i3 < t->ne[3]; ++i3)
        for (int i2 = 0; i2 < t->ne[2]; ++i2)
            for (int i1 = 0; i1 < t->ne[1]; ++i1)
                for (int i0 = 0; i0 < row; ++i0)
                    f (i0, i1, i2, i3);
}

// A repeatable test value between -0.9 and 0.9, taken from the position and the seed alone, so
// both backends can be filled without storing anything. For seed 1 at (1, 1, 0, 0) the angle is
// 1.7 + 0.37 * 8 = 4.66 and the value about -0.899.
float value_at (int i0, int i1, int i2, int i3, int seed)
{
    return std::sin (1.7f * static_cast<float> (seed) + 0.37f * static_cast<float> (i0 + 7 * i1 + 31 * i2 + 67 * i3))
           * 0.9f;
}

// Gives a tensor memory from the allocator unless it has some already, so one reached twice is
// allocated once. A view gets no memory of its own: its source is placed first, because the view's
// address is the source's address plus an offset. The in-place Adam destination thus lands on its
// parameter.
void place (ggml_allocr* alloc, ggml_tensor* t)
{
    if (t == nullptr || t->data != nullptr)
        return;
    if (t->view_src != nullptr)
    {
        place (alloc, t->view_src);
        t->data = static_cast<char*> (t->view_src->data) + t->view_offs;
        t->buffer = t->view_src->buffer;
        return;
    }
    ggml_allocr_alloc (alloc, t);
}

// Null slots are dropped, so an index into the result equals the slot number only while no earlier
// slot is empty. check relies on this for the first four sources of an Adam step.
std::vector<ggml_tensor*> sources_of (const ggml_tensor* n)
{
    std::vector<ggml_tensor*> s;
    for (ggml_tensor* t : n->src)
        if (t != nullptr)
            s.push_back (t);
    return s;
}

// Writes the same values to the reference and the device tensor. The walk follows the device
// tensor's strides, since its padding must be reached too; the reference is addressed by index and
// may have other strides.
void fill (ggml_tensor* ref, ggml_tensor* gpu, int seed, bool positive)
{
    const bool half = gpu->type == GGML_TYPE_F16;
    for_each_element (gpu, true,
                      [&] (int i0, int i1, int i2, int i3)
                      {
                          if (i0 >= gpu->ne[0])
                          {
                              // The address is computed from the byte strides because this slot
                              // lies outside the tensor's shape.
                              char* p = static_cast<char*> (gpu->data) + i0 * gpu->nb[0] + i1 * gpu->nb[1]
                                        + i2 * gpu->nb[2] + i3 * gpu->nb[3];
                              if (half)
                                  *reinterpret_cast<ggml_fp16_t*> (p) = ggml_fp32_to_fp16 (1000.0f);
                              else
                                  *reinterpret_cast<float*> (p) = 1000.0f;
                              return;
                          }
                          float v = value_at (i0, i1, i2, i3, seed);
                          // Moves the values into the range 0.05 to 0.95, clear of zero.
                          if (positive)
                              v = std::fabs (v) + 0.05f;
                          // The F32 reference must start from what the half can hold, or the
                          // rounding of the input would count as a kernel error. For example 0.1
                          // becomes about 0.099976 on both sides.
                          if (half)
                              v = ggml_fp16_to_fp32 (ggml_fp32_to_fp16 (v));
                          ggml_set_f32_nd (ref, i0, i1, i2, i3, v);
                          ggml_set_f32_nd (gpu, i0, i1, i2, i3, v);
                      });
}

class WgpuBackend : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Without a device arena_ stays null and registered_ false; SetUp deals with that before
        // either is used.
        if (shared_backend() == nullptr)
            return;
        arena_ = ggml_backend_alloc_buffer (cpu_backend(), 8 << 20);
        // The offset alignment is tested first, and the arena is registered only if it is at most
        // 256. The outcome is stored rather than asserted here, so that SetUp can report it in the
        // test itself.
        registered_ = ggml_backend_wgpu_device (shared_backend())->limits.minStorageBufferOffsetAlignment <= 256
                      && shared_backend()->iface.add_buffer (shared_backend(), "arena",
                                                             ggml_backend_buffer_get_base (arena_), arena_->size, 0);
    }
    // Frees the arena only. The shared backend is a function's static and outlives the suite.
    static void TearDownTestSuite()
    {
        ggml_backend_buffer_free (arena_);
        arena_ = nullptr;
    }
    void SetUp() override
    {
        gpu_ = shared_backend();
        if (gpu_ == nullptr)
        {
            // The shared attempt threw its reason away, so a second one is made just to obtain it.
            // Should that one succeed, its backend is freed at once.
            std::string why;
            if (ggml_backend* again = fresh_backend (&why))
                ggml_backend_free (again);
            KORVEL_WGPU_NO_DEVICE (why);
        }
        ASSERT_TRUE (registered_);
        // Takes an error left over from earlier work, so that the error count check asserts to be
        // zero speaks for the current test.
        ggml_wgpu_take_error (ggml_backend_wgpu_device (gpu_));
    }

    // Runs the case on both backends and compares every output.
    void check (const KernelCase& c)
    {
        Context context (1 << 20, true);
        // Both nodes come from one builder, which keeps shapes and parameters equal; only the
        // tensor type can differ.
        Built ref = c.build (context.ctx, GGML_TYPE_F32), gpu = c.build (context.ctx, c.type);
        if (ref.outputs.empty())
            ref.outputs.push_back (ref.node);
        if (gpu.outputs.empty())
            gpu.outputs.push_back (gpu.node);
        // A new allocator over the same arena for each case, so cases reuse its memory and no
        // tensor data is carried from one to the next.
        ggml_allocr* alloc = ggml_allocr_new (arena_);
        const auto ref_src = sources_of (ref.node), gpu_src = sources_of (gpu.node);
        // the halves' Adam step alone has a master copy: the parameter in F32
        ggml_tensor* master = gpu.node->op == GGML_OP_SPECIAL_ADAM_STEP ? gpu.node->src[4] : nullptr;
        // Sources are paired by index below, so the two lists must match except for the master
        // copy at the end of the device's list.
        ASSERT_EQ (ref_src.size() + (master ? 1 : 0), gpu_src.size());
        for (size_t k = 0; k < ref_src.size(); ++k)
        {
            // Sources get memory before the nodes, and an in-place node then resolves to memory
            // that is already there.
            place (alloc, ref_src[k]);
            place (alloc, gpu_src[k]);
            // second moments are never negative
            const bool positive = c.kernel >= GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP
                                  && c.kernel <= GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP_INPLACE && k == 3;
            // The seed depends on the source's index, so a pair gets equal values while different
            // sources of one node differ. Index 3 of an Adam step is v.
            fill (ref_src[k], gpu_src[k], static_cast<int> (k) + 1, positive);
        }
        place (alloc, ref.node);
        place (alloc, gpu.node);
        if (master)
        {
            // The loop above runs over the reference's sources and so never reaches the master. It
            // is filled from the reference parameter, which fill has already rounded to half
            // precision, so both steps start from identical numbers.
            place (alloc, master);
            for_each_element (
                master, false,
                [&] (int i0, int i1, int i2, int i3)
                { ggml_set_f32_nd (master, i0, i1, i2, i3, ggml_get_f32_nd (ref_src[0], i0, i1, i2, i3)); });
            // The reference node is entered a second time to be compared with the master. Since
            // the master is F32 it is held to the strict tolerance, while the half parameter gets
            // the loose one.
            ref.outputs.push_back (ref.node);
            gpu.outputs.push_back (master);
        }
        // Only the allocator goes; the tensors keep their addresses in arena_.
        ggml_allocr_free (alloc);
        if (ref.node->view_src == nullptr && ref.node->op == GGML_OP_SPECIAL_ADAM_STEP)
        {
            // out of place: the CPU step reads the parameter through the destination
            std::memcpy (ref.node->data, ref.node->src[0]->data, ggml_nbytes (ref.node));
        }
        // Both filled values and padding are in host memory by now, and the device sees them only
        // through this upload.
        for (ggml_tensor* t : gpu_src)
            gpu_->iface.upload_tensor (gpu_, t);
        ASSERT_EQ (ggml_backend_wgpu_device (gpu_)->error_count, 0);
        // The destination's host bytes go up too, so its memory on the device does not hold the
        // remains of an earlier case.
        gpu_->iface.upload_tensor (gpu_, gpu.node);

        auto g = newGraph();
        ggml_build_forward_expand (g.get(), ref.node);
        ggml_backend_graph_compute (cpu_backend(), g.get());

        ggml_wgpu_device* dev = ggml_backend_wgpu_device (gpu_);
        ggml_wgpu_node_desc desc;
        ggml_wgpu_tensor_desc storage[6];
        ggml_wgpu_describe_node (gpu.node, desc, storage);
        ggml_wgpu_node_record record;
        ggml_wgpu_node_binding bindings[1][7];
        // GGML_WGPU_KERNEL_COUNT stands for no kernel, here and in stage2.
        ggml_wgpu_dispatch dispatch { GGML_WGPU_KERNEL_COUNT };
        std::string error;
        // The node is planned here directly, outside graph execution. That shows which kernel is
        // chosen and yields the record and bindings a forced kernel needs.
        const ggml_wgpu_plan_result planned = ggml_wgpu_plan_node (desc, record, bindings[0], dispatch, error);
        if (c.forced)
        {
            // A forced case keeps the planned record and bindings but replaces the dispatch with
            // its own kernel and workgroup counts, without a second stage.
            dispatch = { c.kernel, GGML_WGPU_KERNEL_COUNT, { c.groups[0], c.groups[1], c.groups[2] } };
            ASSERT_TRUE (ggml_wgpu_run (dev, 1, &record, bindings, &dispatch)) << dev->first_error;
        }
        else
        {
            ASSERT_EQ (planned, GGML_WGPU_PLAN_RUN) << error;
            // Without this test a case could give correct numbers through another kernel and leave
            // the one it names unexercised. The graph itself then runs through the backend's
            // normal entry point.
            ASSERT_EQ (dispatch.kernel, c.kernel) << ggml_wgpu_kernel_name (dispatch.kernel);
            auto gg = newGraph();
            ggml_build_forward_expand (gg.get(), gpu.node);
            ggml_backend_graph_compute (gpu_, gg.get());
        }
        covered_.insert (c.kernel);
        // A kernel that runs as the second stage of another counts as covered without a row of its
        // own.
        if (dispatch.stage2 != GGML_WGPU_KERNEL_COUNT)
            covered_.insert (dispatch.stage2);

        ASSERT_EQ (ref.outputs.size(), gpu.outputs.size());
        for (size_t o = 0; o < gpu.outputs.size(); ++o)
        {
            ggml_tensor *want = ref.outputs[o], *got = gpu.outputs[o];
            // The device wrote to its own memory, so the result must come down before the host can
            // read it.
            gpu_->iface.download_tensor (gpu_, got);
            // The CPU's SiLU reads the engine's half table, so it is a half's precision.
            const bool halfPrecise = got->type == GGML_TYPE_F16 || c.kernel == GGML_WGPU_KERNEL_SILU;
            const double tol = halfPrecise ? 1e-3 : 1e-5;
            std::string first;
            for_each_element (want, false,
                              [&] (int i0, int i1, int i2, int i3)
                              {
                                  const double w = ggml_get_f32_nd (want, i0, i1, i2, i3),
                                               v = ggml_get_f32_nd (got, i0, i1, i2, i3);
                                  // The tolerance is relative above magnitude 1 and absolute
                                  // below: at 1e-5 a wanted 200 may be off by 0.002 and a wanted
                                  // 0.01 by 0.00001. The comparison is negated so that a NaN, for
                                  // which it is false, counts as a mismatch. Only the first
                                  // mismatch of an output is reported.
                                  if (first.empty() && ! (std::fabs (v - w) <= tol * std::max (1.0, std::fabs (w))))
                                      first = "output " + std::to_string (o) + " at (" + std::to_string (i0) + ", "
                                              + std::to_string (i1) + ", " + std::to_string (i2) + ", "
                                              + std::to_string (i3) + "): " + std::to_string (v) + " for "
                                              + std::to_string (w);
                              });
            EXPECT_TRUE (first.empty()) << first;
        }
    }

    // Borrowed from shared_backend, so the fixture does not free it.
    ggml_backend* gpu_ = nullptr;
    static inline ggml_backend_buffer* arena_ = nullptr;
    static inline bool registered_ = false;
    // Kernels run so far, filled by check and read at the end of the kernel test.
    static inline std::set<int> covered_;
};

Built conv (ggml_context* c, ggml_type t, int64_t oc, int64_t ic, int64_t nk, int d0, int64_t out, int64_t extra,
            int64_t inject, bool bias, bool tanh)
{
    // The input length that leaves out outputs after the dilated taps, plus extra unused elements.
    // With nk 2, d0 3, out 7 and extra 1 it is 7 + 3 + 1 = 11. An inject of 0 means no injected
    // tensor; otherwise it is that tensor's length, which in the table is at least out.
    const int64_t in = out + d0 * (nk - 1) + extra;
    return { ggml_conv_1d_small_kern (c, t3 (c, t, oc, ic, nk), t3 (c, t, in, ic, 2), bias ? t3 (c, t, 1, oc) : nullptr,
                                      inject ? t3 (c, t, inject, oc, 2) : nullptr, tanh, d0, static_cast<int> (out)) };
}

// The result has the shape of the convolution's input: with out 7, nk 3 and d0 3 it is 7 + 3 * 2 =
// 13 long. With acc a third source of that same shape is added and the fourth parameter set, and
// the two must agree.
Built back_input (ggml_context* c, ggml_type t, int64_t oc, int64_t ic, int64_t nk, int d0, int64_t out, bool acc)
{
    const int64_t in = out + d0 * (nk - 1);
    return { make_node (c, GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT, t3 (c, t, in, ic, 2),
                        { t3 (c, t, oc, ic, nk), t3 (c, t, out, oc, 2), acc ? t3 (c, t, in, ic, 2) : nullptr },
                        { 1, 0, d0, acc ? 1 : 0 }) };
}

// The result has the filter's shape, and its sources are the convolution's input and a tensor
// shaped like its output. Extra makes the input longer than the output needs: 300 + 2 * 2 + 1 =
// 305 in the first table row.
Built back_filter (ggml_context* c, ggml_type t, int64_t oc, int64_t ic, int64_t nk, int d0, int64_t out,
                   int64_t batches, int64_t extra)
{
    const int64_t in = out + d0 * (nk - 1) + extra;
    return { make_node (c, GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER, t3 (c, t, oc, ic, nk),
                        { t3 (c, t, in, ic, batches), t3 (c, t, out, oc, batches) }, { 1, 0, d0 }) };
}

// Three channels and two batches of len values go in, and one value for each channel comes out.
Built back_bias (ggml_context* c, ggml_type t, int64_t len)
{
    return { make_node (c, GGML_OP_CONV_1D_SMALL_KERN_BACK_BIAS, t3 (c, t, 1, 3), { t3 (c, t, len, 3, 2) }) };
}

// The moments stay F32 for either type, and only the half case has a master copy. In place, the
// destination is a view of the parameter. The moments are listed as outputs beside the
// destination, so what the step leaves in them is compared too.
Built adam_case (ggml_context* c, ggml_type t, bool inplace)
{
    ggml_tensor* p = t3 (c, t, 6, 3);
    ggml_tensor *m = t3 (c, GGML_TYPE_F32, 6, 3), *v = t3 (c, GGML_TYPE_F32, 6, 3);
    ggml_tensor* master = t == GGML_TYPE_F16 ? t3 (c, GGML_TYPE_F32, 6, 3) : nullptr;
    ggml_tensor* dst = inplace ? ggml_view_tensor (c, p) : t3 (c, t, 6, 3);
    Built b { adam (c, dst, p, t3 (c, t, 6, 3), m, v, master), { dst, m, v } };
    return b;
}

TEST_F (WgpuBackend, EveryKernelMatchesTheCpuBackend)
{
    const ggml_type F32 = GGML_TYPE_F32, F16 = GGML_TYPE_F16;
    // One builder serves two cases, so the F32 kernel and its half counterpart are tested on the
    // same shapes.
    auto both = [] (ggml_wgpu_kernel f32, ggml_wgpu_kernel f16, Builder b) {
        return std::vector<KernelCase> { { f32, GGML_TYPE_F32, b }, { f16, GGML_TYPE_F16, b } };
    };
    std::vector<KernelCase> cases;
    auto add = [&] (std::vector<KernelCase> more) { cases.insert (cases.end(), more.begin(), more.end()); };
    add (both (GGML_WGPU_KERNEL_ADD, GGML_WGPU_KERNEL_ADD_PF16,
               [] (ggml_context* c, ggml_type t)
               { return Built { ggml_add (c, t3 (c, t, 5, 3, 2), t3 (c, t, 5, 3, 2)) }; }));
    // The second operand, 1 by 3, is spread over 5 by 3 by 2, which tests broadcasting along the
    // first and third dimensions.
    add ({ { GGML_WGPU_KERNEL_ADD, F32, [] (ggml_context* c, ggml_type t) {
                return Built { ggml_add (c, t3 (c, t, 5, 3, 2), t3 (c, t, 1, 3)) };
            } } });
    add (both (GGML_WGPU_KERNEL_MUL, GGML_WGPU_KERNEL_MUL_PF16,
               [] (ggml_context* c, ggml_type t)
               { return Built { ggml_mul (c, t3 (c, t, 5, 3, 2), t3 (c, t, 5, 1, 2)) }; }));
    add (both (GGML_WGPU_KERNEL_REPEAT, GGML_WGPU_KERNEL_REPEAT_PF16,
               [] (ggml_context* c, ggml_type t)
               { return Built { ggml_repeat (c, t3 (c, t, 1, 3), t3 (c, t, 6, 3, 2)) }; }));
    add (both (GGML_WGPU_KERNEL_ADD_AND_TRIM, GGML_WGPU_KERNEL_ADD_AND_TRIM_PF16,
               [] (ggml_context* c, ggml_type t)
               { return Built { ggml_add_and_trim (c, t3 (c, t, 9, 2), t3 (c, t, 7, 2), 5) }; }));
    // The offset is in bytes and so scales with the type: three elements are 12 bytes in F32 and 6
    // in halves. The 4-wide source lands on elements 3 to 6 of each row of 10. Both values of the
    // flag are run.
    for (bool zero : { false, true })
        add (both (GGML_WGPU_KERNEL_ACC, GGML_WGPU_KERNEL_ACC_PF16,
                   [zero] (ggml_context* c, ggml_type t)
                   {
                       ggml_tensor* a = t3 (c, t, 10, 2);
                       return Built { ggml_acc_impl (c, a, t3 (c, t, 4, 2), a->nb[1], a->nb[2], a->nb[3],
                                                     3 * ggml_type_size (t), zero) };
                   }));
    add (both (GGML_WGPU_KERNEL_SUB, GGML_WGPU_KERNEL_SUB_PF16,
               [] (ggml_context* c, ggml_type t)
               { return Built { ggml_sub (c, t3 (c, t, 3, 5, 2), t3 (c, t, 3, 5, 2)) }; }));
    add (both (GGML_WGPU_KERNEL_SQR, GGML_WGPU_KERNEL_SQR_PF16,
               [] (ggml_context* c, ggml_type t) { return Built { ggml_sqr (c, t3 (c, t, 3, 5, 2)) }; }));
    add (both (GGML_WGPU_KERNEL_SUM, GGML_WGPU_KERNEL_SUM_PF16,
               [] (ggml_context* c, ggml_type t) { return Built { ggml_sum (c, t3 (c, t, 3, 70, 3)) }; }));
    // The factor is a one-element tensor filled like the other sources. As source 1 it gets seed
    // 2, which makes it 0.9 * sin(3.4), about -0.23.
    add (both (GGML_WGPU_KERNEL_SCALE, GGML_WGPU_KERNEL_SCALE_PF16,
               [] (ggml_context* c, ggml_type t)
               { return Built { ggml_scale (c, t3 (c, t, 3, 5, 2), ggml_new_tensor_1d (c, t, 1)) }; }));
    add (both (GGML_WGPU_KERNEL_SCALE_INPLACE, GGML_WGPU_KERNEL_SCALE_INPLACE_PF16,
               [] (ggml_context* c, ggml_type t)
               { return Built { ggml_scale_inplace (c, t3 (c, t, 3, 5, 2), ggml_new_tensor_1d (c, t, 1)) }; }));
    add (both (GGML_WGPU_KERNEL_ADD_AND_TANH_BACK, GGML_WGPU_KERNEL_ADD_AND_TANH_BACK_PF16,
               [] (ggml_context* c, ggml_type t)
               {
                   return Built { make_node (c, GGML_OP_ADD_AND_TANH_BACK, t3 (c, t, 3, 5, 2),
                                             { t3 (c, t, 3, 5, 2), t3 (c, t, 3, 5, 2) }) };
               }));
    add ({ { GGML_WGPU_KERNEL_SILU, F32, [] (ggml_context* c, ggml_type t) {
                return Built { ggml_unary (c, t3 (c, t, 3, 2), GGML_UNARY_OP_SILU) };
            } } });

    // Convolutions: one tap, 4-vector dilations, small dilations, the halves' two forms, and the
    // general kernel (longer inputs) that graph execution leaves to the one-tap form.
    add ({ { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_SIMPL, F32,
             [] (ggml_context* c, ggml_type t) { return conv (c, t, 3, 2, 1, 1, 6, 3, 9, true, false); } },
           { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_NO_OFFSETS, F32,
             [] (ggml_context* c, ggml_type t) { return conv (c, t, 2, 3, 2, 4, 9, 0, 9, true, true); } },
           { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_NO_OFFSET_SMALL_DIL, F32,
             [] (ggml_context* c, ggml_type t) { return conv (c, t, 2, 2, 3, 1, 5, 0, 5, false, true); } },
           { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_PF16, F16,
             [] (ggml_context* c, ggml_type t) { return conv (c, t, 2, 3, 2, 3, 7, 1, 11, true, true); } },
           { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_DIV_NO_OFFS_PF16, F16,
             [] (ggml_context* c, ggml_type t) { return conv (c, t, 3, 2, 3, 2, 7, 0, 7, true, false); } },
           { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN,
             F32,
             [] (ggml_context* c, ggml_type t) { return conv (c, t, 2, 3, 3, 2, 7, 2, 10, true, true); },
             true,
             { 1, 2, 2 } } });
    // The first two rows must be planned as different kernels, the plain one at dilation 3 and the
    // large-dilation one at 4. Each row runs with and without the accumulated source.
    for (bool acc : { false, true })
        add ({ { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT, F32,
                 [acc] (ggml_context* c, ggml_type t) { return back_input (c, t, 3, 2, 3, 3, 7, acc); } },
               { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT_LARGE_DIL, F32,
                 [acc] (ggml_context* c, ggml_type t) { return back_input (c, t, 2, 3, 3, 4, 9, acc); } },
               { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT_PF16, F16,
                 [acc] (ggml_context* c, ggml_type t) { return back_input (c, t, 2, 2, 2, 3, 7, acc); } } });
    // The two rows with a single tap differ in ic, 9 against 8, and in batches, 2 against 3, and
    // the planner must choose a different kernel for each.
    add ({ { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER, F32,
             [] (ggml_context* c, ggml_type t) { return back_filter (c, t, 3, 2, 3, 2, 300, 2, 1); } },
           { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_NK1, F32,
             [] (ggml_context* c, ggml_type t) { return back_filter (c, t, 4, 9, 1, 1, 20, 2, 2); } },
           { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_STAGE1, F32,
             [] (ggml_context* c, ggml_type t) { return back_filter (c, t, 4, 8, 1, 1, 20, 3, 2); } },
           { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_PF16, F16,
             [] (ggml_context* c, ggml_type t) { return back_filter (c, t, 3, 2, 2, 2, 9, 2, 1); } } });
    // Each kernel sees a short and a long row. The last one is forced, with as many workgroups as
    // back_bias has channels.
    for (int64_t len : { 5, 1100 })
        add ({ { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_STAGE1, F32,
                 [len] (ggml_context* c, ggml_type t) { return back_bias (c, t, len); } },
               { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_PF16, F16,
                 [len] (ggml_context* c, ggml_type t) { return back_bias (c, t, len); } },
               { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS,
                 F32,
                 [len] (ggml_context* c, ggml_type t) { return back_bias (c, t, len); },
                 true,
                 { 3, 1, 1 } } });
    // The half case runs in place and with a master copy, so it compares four outputs: the
    // parameter, both moments and the master.
    add ({ { GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP_INPLACE, F32,
             [] (ggml_context* c, ggml_type t) { return adam_case (c, t, true); } },
           { GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP, F32,
             [] (ggml_context* c, ggml_type t) { return adam_case (c, t, false); } },
           { GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP_PF16, F16,
             [] (ggml_context* c, ggml_type t) { return adam_case (c, t, true); } } });

    for (const KernelCase& c : cases)
    {
        SCOPED_TRACE (ggml_wgpu_kernel_name (c.kernel));
        check (c);
        // A failed ASSERT inside check leaves only check, so the loop has to stop by itself. Plain
        // mismatches are EXPECT failures and let the remaining cases run.
        if (HasFatalFailure())
            return;
    }
    // Walks the whole enumeration, so a kernel added to it without a case fails here by name.
    for (int k = 0; k < GGML_WGPU_KERNEL_COUNT; ++k)
        EXPECT_TRUE (covered_.count (k)) << ggml_wgpu_kernel_name (static_cast<ggml_wgpu_kernel> (k)) << " untested";
}

// The trainer's road: CPU buffers mirrored under their names, input and target uploaded, the
// backward graph with its Adam steps run, the weights read back.
TEST (WgpuTraining, StepsOfTheSmallWaveNetMatchTheCpu)
{
    std::string why;
    ggml_backend* gpu = fresh_backend (&why);
    if (gpu == nullptr)
        KORVEL_WGPU_NO_DEVICE (why);
    const int segment = 512, batch = 4;
    GgmlTest::Training cpu (segment, batch), dev (segment, batch);
    // The same seed gives both networks the same starting weights, without which no later
    // comparison would hold.
    for (GgmlTest::Training* t : { &cpu, &dev })
        t->net.initialise (7);
    // Registered before the first transfer, since a tensor outside a mirrored buffer cannot be
    // uploaded. The name is the key read_back_buffer uses below.
    ASSERT_TRUE (gpu->iface.add_buffer (gpu, "mBuffNet", ggml_backend_buffer_get_base (dev.weightBuffer),
                                        dev.weightBuffer->size, 0));
    ASSERT_TRUE (gpu->iface.add_buffer (gpu, "mBuffGraph", ggml_backend_buffer_get_base (dev.graphBuffer),
                                        dev.graphBuffer->size, 0));
    // The second step continues from what the first one left on the device, as no weights are
    // uploaded in between. An error in the stored state would therefore show in step 2 even if
    // step 1 agreed.
    for (int step = 1; step <= 2; ++step)
    {
        for (GgmlTest::Training* t : { &cpu, &dev })
        {
            // The seeds depend on the step, so both trainings see the same data while each step
            // sees new data, and the target differs from the input.
            GgmlTest::fillRandom (t->x, static_cast<uint32_t> (step));
            GgmlTest::fillRandom (t->target, static_cast<uint32_t> (step + 10));
            t->setAdamStep (step);
        }
        gpu->iface.upload_tensor (gpu, dev.x);
        gpu->iface.upload_tensor (gpu, dev.target);
        ggml_backend_graph_compute (cpu.cpu, cpu.gb.get());
        ggml_backend_graph_compute (gpu, dev.gb.get());
        gpu->iface.download_tensor (gpu, dev.loss);
        EXPECT_NEAR (ggml_get_f32_1d (dev.loss), ggml_get_f32_1d (cpu.loss), 1e-5 * ggml_get_f32_1d (cpu.loss));
        // Brings back the whole weight buffer at once, after which dev.net.params can be read on
        // the host.
        gpu->iface.read_back_buffer (gpu, "mBuffNet");
        for (size_t p = 0; p < cpu.net.params.size(); ++p)
            for_each_element (cpu.net.params[p], false,
                              [&] (int i0, int i1, int i2, int i3)
                              {
                                  const float want = ggml_get_f32_nd (cpu.net.params[p], i0, i1, i2, i3),
                                              got = ggml_get_f32_nd (dev.net.params[p], i0, i1, i2, i3);
                                  // Relative, with a small absolute floor for weights near zero: a
                                  // weight of 0.5 may be off by 0.0000501. This ASSERT returns
                                  // from the lambda only, so the other elements are still
                                  // compared.
                                  ASSERT_LE (std::fabs (got - want), 1e-4 * std::fabs (want) + 1e-7)
                                      << "step " << step << ", parameter " << p << " at " << i0 << ", " << i1 << ", "
                                      << i2;
                              });
    }
    // validation: the forward graph alone, then the loss fetched
    for (GgmlTest::Training* t : { &cpu, &dev })
        GgmlTest::fillRandom (t->x, 5);
    // Only x has changed. The target is still the one from step 2 on both sides, so it needs no
    // upload.
    gpu->iface.upload_tensor (gpu, dev.x);
    ggml_backend_graph_compute (cpu.cpu, cpu.gf.get());
    ggml_backend_graph_compute (gpu, dev.gf.get());
    gpu->iface.download_tensor (gpu, dev.loss);
    EXPECT_NEAR (ggml_get_f32_1d (dev.loss), ggml_get_f32_1d (cpu.loss), 1e-5 * ggml_get_f32_1d (cpu.loss));
    // Freed while the buffers it mirrors still exist; dev is destroyed later, at the end of the
    // scope.
    ggml_backend_free (gpu);
}

// Failures reach the trainer as errors, and the backend works on afterwards.
TEST (WgpuTraining, FailuresAreErrorsTheTrainerSees)
{
    ggml_wgpu_options null_backend;
    null_backend.backend_type = kWgpuBackendTypeNull;
    null_backend.compile_kernels = false;
    std::string why;
    prepare_runtime();
    // A null backend type must be refused at creation, with a reason, rather than yield a backend.
    EXPECT_EQ (ggml_backend_wgpu_init (&why, null_backend), nullptr);
    EXPECT_FALSE (why.empty());

    ggml_backend* gpu = fresh_backend (&why);
    if (gpu == nullptr)
        KORVEL_WGPU_NO_DEVICE (why);
    EXPECT_STREQ (ggml_backend_name (gpu), "WebGPU");
    EXPECT_GE (ggml_backend_get_alignment (gpu), 32u);
    // Two buffers of 64 KiB: this one comes from the device backend, so tensors in it have a
    // mirror. The next comes from the CPU backend and is never registered, so tensors in it are
    // unknown to the device.
    ggml_backend_buffer* mirrored = ggml_backend_alloc_buffer (gpu, 1 << 16);
    ggml_backend_buffer* host = ggml_backend_alloc_buffer (cpu_backend(), 1 << 16);
    ggml_allocr* in_mirror = ggml_allocr_new (mirrored);
    ggml_allocr* outside = ggml_allocr_new (host);
    Context context (1 << 20, true);
    ggml_context* ctx = context.ctx;

    // Eight floats are 32 bytes, the size the bounds test further down depends on.
    ggml_tensor* a = t3 (ctx, GGML_TYPE_F32, 8);
    ggml_allocr_alloc (in_mirror, a);
    ggml_tensor* lost = t3 (ctx, GGML_TYPE_F32, 8);
    ggml_allocr_alloc (outside, lost);
    // Computes a single node and returns the error text, or an empty string on success. The node's
    // result is put into the mirrored buffer, so the destination is not what makes a run fail.
    auto run = [&] (ggml_tensor* node)
    {
        node->data = nullptr;
        ggml_allocr_alloc (in_mirror, node);
        auto g = newGraph();
        ggml_build_forward_expand (g.get(), node);
        return errorOf ([&] { ggml_backend_graph_compute (gpu, g.get()); });
    };
    EXPECT_NE (run (ggml_sqr (ctx, lost)).find ("no mirror"), std::string::npos);
    EXPECT_NE (run (ggml_unary (ctx, a, GGML_UNARY_OP_GELU)).find ("false"), std::string::npos);
    // supports_op must give the same answer as the run above, so a caller can ask beforehand.
    EXPECT_FALSE (gpu->iface.supports_op (gpu, ggml_unary (ctx, a, GGML_UNARY_OP_GELU)));
    EXPECT_TRUE (gpu->iface.supports_op (gpu, ggml_sqr (ctx, a)));

    // More workgroups than a dispatch can name, however the grid is folded.
    ggml_tensor* huge = ggml_new_tensor_1d (ctx, GGML_TYPE_F32, int64_t (1) << 33);
    huge->data = a->data;
    ggml_tensor* silu = ggml_unary (ctx, huge, GGML_UNARY_OP_SILU);
    // Moved 256 bytes on, which keeps it inside the mirrored buffer and clear of the 32 bytes of
    // a.
    silu->data = static_cast<char*> (a->data) + 256;
    auto g = newGraph();
    ggml_build_forward_expand (g.get(), silu);
    EXPECT_NE (errorOf ([&] { ggml_backend_graph_compute (gpu, g.get()); }).find ("too large"), std::string::npos);

    // The device's own validation: a binding of no bytes.
    testing::internal::CaptureStdout();
    const std::string invalid = run (ggml_sqr (ctx, t3 (ctx, GGML_TYPE_F32, 0)));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE (invalid.find ("device error"), std::string::npos) << invalid;
    EXPECT_NE (printed.find ("[new_er_log] Error type"), std::string::npos) << printed;

    // Transfers of tensors the device does not hold, and bytes beyond a tensor.
    EXPECT_EQ (errorOf ([&] { gpu->iface.upload_tensor (gpu, lost); }), "id_dst");
    EXPECT_EQ (errorOf ([&] { gpu->iface.download_tensor (gpu, lost); }), "id_src");
    EXPECT_NE (errorOf ([&] { gpu->iface.read_back_buffer (gpu, "nobody"); }).find ("nobody"), std::string::npos);
    float bytes[8] = {};
    // Offset 4 plus 32 bytes ends at 36, past the 32 bytes of a.
    EXPECT_NE (errorOf ([&] { gpu->iface.set_tensor_async (gpu, a, bytes, 4, 32); }).find ("out of bounds"),
               std::string::npos);
    // The range fits this time, so the missing mirror is the only thing left to complain about.
    EXPECT_NE (errorOf ([&] { gpu->iface.get_tensor_async (gpu, lost, bytes, 0, 32); }).find ("on this backend"),
               std::string::npos);

    // Afterwards a graph runs and its result comes back.
    for (int i = 0; i < 8; ++i)
        ggml_set_f32_nd (a, i, 0, 0, 0, static_cast<float> (i));
    gpu->iface.upload_tensor (gpu, a);
    ggml_tensor* sq = ggml_sqr (ctx, a);
    // An empty string shows that none of the failures above stuck to the backend.
    EXPECT_EQ (run (sq), "");
    gpu->iface.download_tensor (gpu, sq);
    // 7 * 7 is exact in a float, so no tolerance is needed.
    EXPECT_EQ (ggml_get_f32_nd (sq, 7, 0, 0, 0), 49.0f);

    // A lost device fails every call after it, never computing nothing in silence.
    ggml_wgpu_device* dev = ggml_backend_wgpu_device (gpu);
    // Destroyed through the backend's own function table while the backend still holds the device,
    // which imitates a loss during use.
    dev->api.DeviceDestroy (dev->device);
    EXPECT_NE (run (ggml_sqr (ctx, a)).find ("lost"), std::string::npos);
    // The same run again: reporting the loss once must not clear it. The download after it shows
    // that transfers fail as well as graphs.
    EXPECT_NE (run (ggml_sqr (ctx, a)).find ("lost"), std::string::npos);
    EXPECT_NE (errorOf ([&] { gpu->iface.download_tensor (gpu, sq); }).find ("lost"), std::string::npos);

    // Released in reverse order of dependence: the allocators before the buffers they hand out,
    // and the mirrored buffer before the backend that made it.
    ggml_allocr_free (outside);
    ggml_allocr_free (in_mirror);
    ggml_backend_buffer_free (host);
    ggml_backend_buffer_free (mirrored);
    ggml_backend_free (gpu);
}

} // namespace
