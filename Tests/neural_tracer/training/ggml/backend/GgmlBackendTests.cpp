#include "neural_tracer/training/TrainingDataset.h"
#include "neural_tracer/training/ggml/ggml-alloc.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <functional>
#include <gtest/gtest.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct Context
{
    explicit Context (bool no_alloc = true) : ctx (ggml_init (1 << 20, no_alloc)) {}
    ~Context() { ggml_free (ctx); }
    ggml_context* ctx;
};

template <class F>
std::string errorOf (F&& f)
{
    try
    {
        f();
    }
    catch (const ggml_error& e)
    {
        return e.what();
    }
    return {};
}

std::unique_ptr<ggml_cgraph> newGraph()
{
    auto g = std::make_unique<ggml_cgraph>();
    std::memset (g.get(), 0, sizeof (ggml_cgraph));
    return g;
}

TEST (GgmlBackend, CpuBackendSlotsAndTransfers)
{
    ggml_backend* cpu = ggml_backend_cpu_init (4);
    EXPECT_EQ (std::string (ggml_backend_name (cpu)), "CPU");
    EXPECT_EQ (ggml_backend_get_alignment (cpu), 256u);
    ggml_backend_buffer* buffer = ggml_backend_alloc_buffer (cpu, 1000);
    const auto base = (uintptr_t)ggml_backend_buffer_get_base (buffer);
    EXPECT_EQ (base % 256, 0u);
    EXPECT_LT (base - (uintptr_t)buffer->context, 256u);
    EXPECT_TRUE (cpu->iface.add_buffer (cpu, "mBuffNet", (void*)base, 1000, 64));

    Context c;
    auto* t = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 5); // 32 bytes with padding
    EXPECT_EQ (errorOf ([&] { cpu->iface.set_tensor_async (cpu, t, nullptr, 0, 33); }),
               "offset + size <= ggml_nbytes(tensor) && \"tensor write out of bounds\"");
    EXPECT_EQ (errorOf ([&] { cpu->iface.set_tensor_async (cpu, t, nullptr, 0, 4); }),
               "tensor->data != NULL && \"tensor not allocated\"");
    ggml_allocr* alloc = ggml_allocr_new (buffer);
    ggml_allocr_alloc (alloc, t);
    const float in[5] = { 1, 2, 3, 4, 5 };
    ggml_backend_tensor_set (t, in, 0, sizeof (in));
    float out[5] = {};
    ggml_backend_tensor_get (t, out, 0, sizeof (out));
    EXPECT_EQ (std::memcmp (in, out, sizeof (in)), 0);
    EXPECT_EQ (errorOf ([&] { ggml_backend_tensor_get (t, out, 16, 20); }),
               "offset + size <= ggml_nbytes(tensor) && \"tensor read out of bounds\"");

    // the work buffer only grows
    auto gOwner = newGraph();
    auto* g = gOwner.get();
    auto* q = ggml_cpy (c.ctx, t, ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 5));
    ggml_allocr_alloc (alloc, q->src[1]);
    q->data = q->src[1]->data;
    ggml_build_forward_expand (g, q);
    ggml_backend_graph_compute (cpu, g);
    EXPECT_EQ (static_cast<const float*> (q->data)[4], 5.0f);
    auto* ctx = static_cast<ggml_backend_cpu_context*> (cpu->context);
    EXPECT_EQ (ctx->work_size, 0u);

    auto plan = cpu->iface.graph_plan_create (cpu, g);
    cpu->iface.graph_plan_compute (cpu, plan);
    cpu->iface.graph_plan_free (cpu, plan);

    ggml_allocr_free (alloc);
    ggml_backend_buffer_free (buffer);
    ggml_backend_free (cpu);
}

// Padding is never cleared by the kernels that leave it: every buffer, small or large (a large
// one lies on huge pages), starts zeroed and aligned, also where it takes over a block that an
// earlier buffer filled and gave back.
TEST (GgmlBackend, CpuBuffersStartZeroedAndAlignedWhateverTheirSize)
{
#if defined(__GLIBC__)
    // freed blocks stay in the heap, to be handed out again with what they held
    mallopt (M_MMAP_THRESHOLD, 32 << 20);
    mallopt (M_TRIM_THRESHOLD, 256 << 20);
#endif
    ggml_backend* cpu = ggml_backend_cpu_init (1);
    for (const size_t size : { size_t (1000), (size_t (2) << 20) - 256, (size_t (5) << 20) + 100 })
        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE (std::to_string (size) + " bytes, round " + std::to_string (round));
            ggml_backend_buffer* buffer = ggml_backend_alloc_buffer (cpu, size);
            auto* base = static_cast<unsigned char*> (ggml_backend_buffer_get_base (buffer));
            EXPECT_EQ ((uintptr_t)base % 256, 0u);
            size_t nonzero = 0;
            for (size_t i = 0; i < size; ++i)
                nonzero += base[i] != 0 ? 1 : 0;
            EXPECT_EQ (nonzero, 0u);
            std::memset (base, 0xA5, size);
            ggml_backend_buffer_free (buffer);
        }
    ggml_backend_free (cpu);
}

// The CPU setter and getter stay inside the storage a tensor lies in, a view's being its
// source's. Each source is a heap block of exactly its size, so that a byte past it is a fault
// AddressSanitizer sees.
TEST (GgmlBackend, TransfersStayInTheStorageATensorLiesIn)
{
    ggml_backend* cpu = ggml_backend_cpu_init (1);
    Context c;
    std::vector<float> sixStorage (8), gridStorage (24);
    auto* six = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 6); // 32 bytes
    six->data = sixStorage.data();
    auto* grid = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 5, 3); // rows of 32 bytes, 96 in all
    grid->data = gridStorage.data();
    auto* tail = ggml_view_1d (c.ctx, six, 1, 16); // bytes 16 to 32 with its padding
    auto* pair = ggml_view_1d (c.ctx, six, 2, 8);  // bytes 8 to 24
    auto* turned = ggml_transpose (c.ctx, grid);   // its own size (116) runs past the 96
    const std::string write = "offset + size <= ggml_nbytes(tensor) && \"tensor write out of bounds\"";
    const std::string room = "offset + size <= ggml_tensor_room(tensor) && \"tensor write out of bounds\"";
    const struct
    {
        const char* what;
        ggml_tensor* t;
        size_t offset, size;
        std::string error;
    } cases[] = {
        { "all of [6]", six, 0, 32, "" },
        { "a byte past [6]", six, 0, 33, write },
        { "the last element's view, padding and all", tail, 0, ggml_nbytes (tail), "" },
        { "a byte past that view", tail, 1, ggml_nbytes (tail), write },
        { "a view inside", pair, 4, 12, "" },
        { "a transposed view, as big as it says", turned, 0, ggml_nbytes (turned), room },
        { "a transposed view, as big as its source", turned, 0, 96, "" },
    };
    std::vector<char> bytes (256, 7);
    for (const auto& k : cases)
    {
        EXPECT_EQ (errorOf ([&] { cpu->iface.set_tensor_async (cpu, k.t, bytes.data(), k.offset, k.size); }), k.error)
            << k.what;
        std::string read = k.error;
        if (const auto at = read.find ("write"); at != std::string::npos)
            read.replace (at, 5, "read");
        EXPECT_EQ (errorOf ([&] { cpu->iface.get_tensor_async (cpu, k.t, bytes.data(), k.offset, k.size); }), read)
            << k.what;
    }
    ggml_backend_free (cpu);
}

// The threads of the process, by id.
std::set<std::string> threadIds()
{
    std::set<std::string> ids;
    for (const auto& e : std::filesystem::directory_iterator ("/proc/self/task"))
        ids.insert (e.path().filename().string());
    return ids;
}

// The same once `count` are left: a joined thread can stay listed for a moment while the
// kernel reaps it, longer on a loaded machine.
std::set<std::string> threadIdsOnceSettled (std::size_t count)
{
    auto ids = threadIds();
    for (int wait = 0; wait < 2000 && ids.size() != count; ++wait)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ids = threadIds();
    }
    return ids;
}

// A CPU back end starts its workers once and keeps them, parked, for its life: a training
// session ran hundreds of graph runs, each starting threads of its own, and an idle trainer
// must not spin. The results are those of the threads started per run.
TEST (GgmlBackend, CpuBackendKeepsItsWorkersAcrossRuns)
{
    Context c (false);
    auto* a = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 4096);
    auto* b = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 4096);
    for (int i = 0; i < 4096; ++i)
    {
        ggml_set_f32_nd (a, i, 0, 0, 0, 0.25f * (float)i);
        ggml_set_f32_nd (b, i, 0, 0, 0, 1.0f / (float)(i + 1));
    }
    auto gOwner = newGraph();
    auto* sum = ggml_add (c.ctx, a, b);
    ggml_build_forward_expand (gOwner.get(), sum);
    auto direct = ggml_graph_plan (gOwner.get(), 4);
    std::vector<uint8_t> work (direct.work_size);
    direct.work_data = work.data();
    ggml_graph_compute (gOwner.get(), &direct);
    std::vector<float> expected (4096);
    for (int i = 0; i < 4096; ++i)
        expected[(size_t)i] = ggml_get_f32_nd (sum, i, 0, 0, 0);

    ggml_backend* cpu = ggml_backend_cpu_init (4);
    const auto before = threadIds();
    ggml_backend_graph_compute (cpu, gOwner.get());
    const auto started = threadIds();
    EXPECT_EQ (started.size(), before.size() + 3);
    for (int run = 0; run < 50; ++run)
        ggml_backend_graph_compute (cpu, gOwner.get());
    EXPECT_EQ (threadIds(), started);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (ggml_get_f32_nd (sum, i, 0, 0, 0), expected[(size_t)i]) << i;
    // another count restarts them; the back end's end takes them away
    ggml_backend_cpu_set_n_threads (cpu, 2);
    ggml_backend_graph_compute (cpu, gOwner.get());
    EXPECT_EQ (threadIdsOnceSettled (before.size() + 1).size(), before.size() + 1);
    ggml_backend_free (cpu);
    EXPECT_EQ (threadIdsOnceSettled (before.size()), before);
}

// ---------------------------------------------------------------------------------------------

struct Fixture
{
    ggml_backend* cpu = ggml_backend_cpu_init (1);
    ggml_backend_buffer* buffer = ggml_backend_alloc_buffer (cpu, 4096);
    ggml_allocr* alloc = ggml_allocr_new (buffer);
    Context c;
    ~Fixture()
    {
        ggml_allocr_free (alloc);
        ggml_backend_buffer_free (buffer);
        ggml_backend_free (cpu);
    }
    ggml_tensor* tensorOf (size_t bytes) { return ggml_new_tensor_1d (c.ctx, GGML_TYPE_I8, (int64_t)bytes); }
};

TEST (GgmlAllocator, BestFitPrefersTheLaterOfEqualBlocksAndKeepsTheReserve)
{
    Fixture f;
    // carve blocks: 256 | 256 used | 256 | 256 used | rest
    ggml_tensor* t[4];
    for (auto*& x : t)
    {
        x = f.tensorOf (256);
        ggml_allocr_alloc (f.alloc, x);
    }
    // free 0 and 2 by hand through graph allocation is heavy: emulate with the free list
    f.alloc->free_blocks[2] = f.alloc->free_blocks[0];
    f.alloc->free_blocks[0] = { t[0]->data, 256 };
    f.alloc->free_blocks[1] = { t[2]->data, 256 };
    f.alloc->n_free_blocks = 3;
    auto* a = f.tensorOf (200);
    ggml_allocr_alloc (f.alloc, a);
    EXPECT_EQ (a->data, t[2]->data);
    auto* b = f.tensorOf (256);
    ggml_allocr_alloc (f.alloc, b);
    EXPECT_EQ (b->data, t[0]->data);
    EXPECT_EQ (f.alloc->n_free_blocks, 1);
    auto* big = f.tensorOf (100000);
    EXPECT_EQ (errorOf ([&] { ggml_allocr_alloc (f.alloc, big); }), "not enough space in the buffer");
    EXPECT_EQ (errorOf ([&] { ggml_allocr_alloc (f.alloc, a); }), "tensor->data == NULL");
    EXPECT_EQ (errorOf ([&] { ggml_allocr_alloc (f.alloc, ggml_view_tensor (f.c.ctx, big)); }),
               "!ggml_is_view(tensor)");
}

// loss = sum of ((... (x + p)^2 ...) + p)^2 over six steps, with p a parameter placed in a
// weight buffer of its own, and the loss's forward and backward graphs
struct SquaredChain
{
    ggml_backend* cpu;
    ggml_backend_buffer* weightBuffer;
    ggml_allocr* weights;
    Context c;
    ggml_tensor *p, *x, *loss;
    std::unique_ptr<ggml_cgraph> gf = newGraph(), gb = newGraph();

    SquaredChain (int threads, float value)
        : cpu (ggml_backend_cpu_init (threads))
        , weightBuffer (ggml_backend_alloc_buffer (cpu, 1 << 16))
        , weights (ggml_allocr_new (weightBuffer))
    {
        p = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 30, 4);
        ggml_allocr_alloc (weights, p);
        ggml_set_param (c.ctx, p);
        ggml_set_f32 (p, value);
        x = ggml_new_tensor_2d (c.ctx, GGML_TYPE_F32, 30, 4);
        ggml_tensor* y = x;
        for (int i = 0; i < 6; ++i)
            y = ggml_sqr (c.ctx, ggml_add (c.ctx, y, p));
        loss = ggml_sum (c.ctx, y);
        ggml_build_forward_expand (gf.get(), loss);
        *gb = *gf;
        ggml_build_backward_expand (c.ctx, gf.get(), gb.get());
    }
    ~SquaredChain()
    {
        ggml_allocr_free (weights);
        ggml_backend_buffer_free (weightBuffer);
        ggml_backend_free (cpu);
    }
};

TEST (GgmlAllocator, IntermediatesAreReusedAndAdamStateComesFirstAndZeroed)
{
    SquaredChain s (1, 0.5f);
    auto& [cpu, weightBuffer, weights, c, p, x, loss, gf, gb] = s;
    ggml_allocr_alloc (weights, loss->grad);
    ggml_add_special_adam_steps (c.ctx, gb.get());

    ggml_backend_buffer* graphBuffer = ggml_backend_alloc_buffer (cpu, 1 << 20);
    std::memset (ggml_backend_buffer_get_base (graphBuffer), 0x55, 1 << 20);
    ggml_allocr* graph = ggml_allocr_new (graphBuffer);
    ggml_allocr_alloc (graph, x);
    ggml_allocr_alloc_graph (graph, gf.get(), gb.get());

    ggml_tensor* adam = gb->nodes[gb->n_nodes - 1];
    ASSERT_EQ (adam->op, GGML_OP_SPECIAL_ADAM_STEP);
    EXPECT_EQ (adam->data, p->data);
    EXPECT_EQ (adam->src[4], nullptr);
    // the moments are the first places after the input, and hold zeros
    const char* graphBase = (const char*)ggml_backend_buffer_get_base (graphBuffer);
    EXPECT_EQ ((const char*)adam->src[2]->data, graphBase + 512);
    EXPECT_EQ ((const char*)adam->src[3]->data, graphBase + 1024);
    for (int i = 0; i < 30; ++i)
    {
        EXPECT_EQ (ggml_get_f32_nd (adam->src[2], i, 3, 0, 0), 0.0f);
        EXPECT_EQ (ggml_get_f32_nd (adam->src[3], i, 0, 0, 0), 0.0f);
    }
    // reuse: the buffer needed is well below the sum of every tensor's size
    size_t total = 0;
    for (int i = 0; i < gb->n_nodes; ++i)
        if (gb->nodes[i]->view_src == nullptr && gb->nodes[i]->buffer == graphBuffer)
            total += ggml_nbytes (gb->nodes[i]);
    EXPECT_LT (graph->max_size, total);
    // every tensor placed in the graph buffer lies inside it
    for (int i = 0; i < gb->n_nodes; ++i)
    {
        const ggml_tensor* t = gb->nodes[i];
        if (t->buffer != graphBuffer)
            continue;
        const char* base = (const char*)ggml_backend_buffer_get_base (graphBuffer);
        EXPECT_GE ((const char*)t->data, base);
        EXPECT_LE ((const char*)t->data + ggml_nbytes (t), base + (1 << 20));
    }

    // a measuring allocator writes nothing and reports at least what the real one used
    ggml_allocr_free (graph);
    ggml_backend_buffer_free (graphBuffer);
}

TEST (GgmlAllocator, TheBackwardSeedKeepsItsPlaceSoASecondStepRepeatsTheFirst)
{
    SquaredChain s (2, 0.25f);
    auto& [cpu, weightBuffer, weights, c, p, x, loss, gf, gb] = s;

    // the seed is left to the graph allocator, in the buffer whose places it reuses
    ggml_backend_buffer* graphBuffer = ggml_backend_alloc_buffer (cpu, 1 << 20);
    ggml_allocr* graph = ggml_allocr_new (graphBuffer);
    ggml_allocr_alloc (weights, x);
    ggml_set_f32 (x, 0.5f);
    ggml_allocr_alloc_graph (graph, gf.get(), gb.get());
    ASSERT_EQ (loss->grad->buffer, graphBuffer);
    ggml_set_f32 (loss->grad, 1.0f);
    std::vector<std::vector<float>> gradients;
    for (int step = 0; step < 2; ++step)
    {
        ggml_backend_graph_compute (cpu, gb.get());
        const auto* g = static_cast<const float*> (p->grad->data);
        gradients.emplace_back (g, g + ggml_nbytes (p->grad) / 4);
    }
    EXPECT_EQ (gradients[0], gradients[1]);
    EXPECT_NE (gradients[0][0], 0.0f);
    EXPECT_EQ (ggml_get_f32_1d (loss->grad), 1.0f);

    ggml_allocr_free (graph);
    ggml_backend_buffer_free (graphBuffer);
}

TEST (GgmlAllocator, MeasureModeWritesNothing)
{
    Context c;
    ggml_allocr* measure = ggml_allocr_new_measure (256);
    auto* p = ggml_new_tensor_1d (c.ctx, GGML_TYPE_F32, 10);
    ggml_allocr_alloc (measure, p); // an imaginary address: any write would crash
    ggml_set_param (c.ctx, p);
    auto* loss = ggml_sum (c.ctx, ggml_sqr (c.ctx, p));
    auto gf = newGraph(), gb = newGraph();
    ggml_build_forward_expand (gf.get(), loss);
    *gb = *gf;
    ggml_build_backward_expand (c.ctx, gf.get(), gb.get());
    ggml_add_special_adam_steps (c.ctx, gb.get());
    const size_t size = ggml_allocr_alloc_graph (measure, gf.get(), gb.get());
    EXPECT_GT (size, 2 * 256u);
    EXPECT_EQ (size % 256, 0u);
    ggml_allocr_free (measure);
}

// ---------------------------------------------------------------------------------------------

Tavrin::FloatArray column (std::initializer_list<float> v)
{
    Tavrin::FloatArray a (v.size(), 1, 1);
    int i = 0;
    for (float x : v)
        a.data[i++] = x;
    return a;
}

std::string runtimeErrorOf (const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return {};
}

TEST (TrainingDataset, RefusesArraysThatAreNotOneSplit)
{
    const auto five = column ({ 1, 2, 3, 4, 5 });
    EXPECT_EQ (runtimeErrorOf (
                   [&] {
                       Tavrin::TrainingDataset (five, column ({ 1, 2, 3, 4 }));
                   }),
               "Data in and out have different number of samples");
    Tavrin::FloatArray wide (5, 2, 1);
    EXPECT_EQ (runtimeErrorOf ([&] { Tavrin::TrainingDataset (wide, five); }), "Data in has wrong shape");
    EXPECT_EQ (runtimeErrorOf ([&] { Tavrin::TrainingDataset (five, wide); }), "Data out has wrong shape");
}

TEST (TrainingDataset, CopiesStridedViewsCompactly)
{
    float interleaved[] = { 0, 10, 1, 11, 2, 12 };
    Tavrin::FloatArray view;
    view.dim0 = 3, view.dim1 = 1, view.dim2 = 1;
    view.stride0 = 2, view.stride1 = 6, view.stride2 = 6;
    view.data = interleaved;
    view.isView = true;
    Tavrin::TrainingDataset d (view, view);
    interleaved[0] = 99;
    EXPECT_EQ (d.data_in.data[0], 0.0f);
    EXPECT_EQ (d.data_in.data[2], 2.0f);
    EXPECT_EQ (runtimeErrorOf ([&] { view.resize (4, 1, 1); }), "Cannot resize a view");
}

TEST (TrainingDataset, FillsSlotsWithThePrefixAndZerosPastTheEnd)
{
    std::vector<float> in (10), out (10);
    Tavrin::FloatArray a (10, 1, 1), b (10, 1, 1);
    for (int i = 0; i < 10; ++i)
    {
        a.data[i] = (float)i + 1;
        b.data[i] = -(float)i - 1;
    }
    Tavrin::TrainingDataset d (a, b);
    Context c (false);
    for (ggml_type type : { GGML_TYPE_F32, GGML_TYPE_F16 })
    {
        auto* X = ggml_new_tensor_3d (c.ctx, type, 7, 1, 2);
        auto* Y = ggml_new_tensor_3d (c.ctx, type, 4, 1, 2);
        d.fillBatch (X, Y, 1, 2);
        const float x2[] = { 6, 7, 8, 9, 10, 0, 0 }, y2[] = { -9, -10, 0, 0 };
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (ggml_get_f32_nd (X, i, 0, 1, 0), x2[i]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (ggml_get_f32_nd (Y, i, 0, 1, 0), y2[i]);
        d.fillBatch (X, Y, 0, 0);
        const float x0[] = { 0, 0, 0, 1, 2, 3, 4 };
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (ggml_get_f32_nd (X, i, 0, 0, 0), x0[i]);
        // outside the tensors or the recording: refused, nothing written
        EXPECT_EQ (runtimeErrorOf ([&] { d.fillBatch (X, Y, 2, 0); }), "Batch slot out of range");
        EXPECT_EQ (runtimeErrorOf ([&] { d.fillBatch (X, Y, 0, 3); }), "Segment starts past the end of the data");
        EXPECT_EQ (runtimeErrorOf ([&] { d.fillBatch (Y, X, 0, 0); }), "Batch tensors have wrong shape");
    }
}

} // namespace
