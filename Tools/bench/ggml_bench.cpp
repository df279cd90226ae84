// Tensor engine figures: one training step (forward, backward, Adam) of the trainer's
// EWA_STANDARD WaveNet on the CPU backend with 1, 4 and 8 threads (each with the layers' 1x1
// convolutions made inside their dilated ones, layers:1, and as nodes of their own), and the
// small-kernel convolution with its gradients alone. Peak is this core's fused products at its
// widest vectors, measured in the same run; a large single-threaded OpenBLAS sgemm is beside it.
// The breakdown prints where a step's time goes by operation (GGML_BREAKDOWN_SHAPES=1 splits the
// convolutions by channels and taps). The convolution's kernels alone on one tile of the layers'
// shapes, at each vector width, against this core's own peak of fused products.
//   build/Tools/bench/korvel_bench --benchmark_filter=Ggml

#include "MachineRates.h"
#include "neural_tracer/training/ggml/ggml-alloc.h"
#include "neural_tracer/training/ggml/ggml-gemm.h"
#include "neural_tracer/training/ggml/ggml-impl.h"
#include "neural_tracer/training/ggml/ggml-pool.h"

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <memory>
#include <random>
#include <vector>

namespace
{

// this core's fused products at full rate, at a width
double fmaPeakGflops (ggml_gemm::Width width)
{
    static const double avx2 = fusedProductPeak (false);
    static const double avx512 = hasFusedProducts (true) ? fusedProductPeak (true) : avx2;
    return width == ggml_gemm::Width::avx512 ? avx512 : avx2;
}

// a large single-threaded OpenBLAS sgemm, beside the step's figures
double sgemmGflops()
{
    static const double peak = []
    {
        const int n = 1024;
        std::vector<float> a ((size_t)n * n, 0.5f), b ((size_t)n * n, 0.25f), c ((size_t)n * n);
        double best = 1e30;
        for (int r = 0; r < 4; ++r)
        {
            const auto t0 = std::chrono::steady_clock::now();
            cblas_sgemm (CblasColMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0f, a.data(), n, b.data(), n, 0.0f,
                         c.data(), n);
            best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
        }
        return 2.0 * n * n * n / best * 1e-9;
    }();
    return peak;
}

// one thread's peak: this core's fused products at the widest vectors it has
double peakGflops()
{
    return fmaPeakGflops (__builtin_cpu_supports ("avx512f") ? ggml_gemm::Width::avx512 : ggml_gemm::Width::avx2);
}

struct ArrayConfig
{
    int input, channels, head;
    bool headBias;
};

// The trainer's model for EWA_STANDARD: two arrays of ten layers, kernel 3, dilations 1 to 512.
struct StandardModel
{
    static constexpr int kernel = 3, layers = 10;
    ArrayConfig arrays[2] = { { 1, 16, 8, false }, { 16, 8, 1, true } };
    std::vector<ggml_tensor*> params;
    double convFlops = 0.0; // per forward pass

    static int receptiveField() { return 1 + 2 * (2 * 1023); }

    ggml_tensor* param (ggml_context* ctx, ggml_allocr* w, int64_t a, int64_t b, int64_t c)
    {
        auto* t = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, a, b, c);
        ggml_allocr_alloc (w, t);
        ggml_set_param (ctx, t);
        params.push_back (t);
        return t;
    }

    ggml_tensor* conv (ggml_context* ctx, ggml_tensor* f, ggml_tensor* x, ggml_tensor* b, ggml_tensor* inj, bool act,
                       int d, int len)
    {
        auto* y = ggml_conv_1d_small_kern (ctx, f, x, b, inj, act, d, len);
        convFlops += 2.0 * (double)y->ne[0] * (double)y->ne[1] * (double)y->ne[2] * (double)f->ne[1] * (double)f->ne[2];
        return y;
    }

    ggml_tensor* forward (ggml_context* ctx, ggml_allocr* w, ggml_tensor* input)
    {
        ggml_tensor* x = input;
        ggml_tensor* head = nullptr;
        for (const auto& a : arrays)
        {
            ggml_tensor* h = conv (ctx, param (ctx, w, a.channels, a.input, 1), x, nullptr, nullptr, false, 1, 0);
            const int64_t headLen = x->ne[0] - (2 * 1023);
            for (int l = 0; l < layers; ++l)
            {
                const int d = 1 << l;
                auto* f = param (ctx, w, a.channels, a.channels, kernel);
                auto* fb = param (ctx, w, 1, a.channels, 1);
                auto* mixer = param (ctx, w, a.channels, 1, 1);
                auto* one = param (ctx, w, a.channels, a.channels, 1);
                auto* ob = param (ctx, w, 1, a.channels, 1);
                const int m = (int)(h->ne[0] - d * (kernel - 1));
                auto* mix = conv (ctx, mixer, input, nullptr, nullptr, false, 1, m);
                auto* z = conv (ctx, f, h, fb, mix, true, d, 0);
                h = conv (ctx, one, z, ob, h, false, 1, 0);
                head = head == nullptr ? z : ggml_add_and_trim (ctx, head, z, headLen);
            }
            head = conv (ctx, param (ctx, w, a.head, a.channels, 1), head,
                         a.headBias ? param (ctx, w, 1, a.head, 1) : nullptr, nullptr, false, 1, 0);
            x = h;
        }
        return head;
    }
};

struct Step
{
    ggml_context* ctx = ggml_init (4 << 20, true);
    ggml_backend* cpu;
    ggml_backend_buffer *wbuf, *gbuf = nullptr;
    ggml_allocr *w, *g = nullptr;
    StandardModel model;
    ggml_tensor *x, *y, *loss;
    std::unique_ptr<ggml_cgraph> gf { new ggml_cgraph() }, gb { new ggml_cgraph() };

    Step (int threads, int segment, int batch)
    {
        std::memset (gf.get(), 0, sizeof (ggml_cgraph));
        std::memset (gb.get(), 0, sizeof (ggml_cgraph));
        cpu = ggml_backend_cpu_init (threads);
        wbuf = ggml_backend_alloc_buffer (cpu, 4 << 20); // weights, input and target
        w = ggml_allocr_new (wbuf);
        x = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, segment + StandardModel::receptiveField() - 1, 1, batch);
        y = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, segment, 1, batch);
        auto* out = model.forward (ctx, w, x);
        auto* scale = ggml_new_tensor_1d (ctx, GGML_TYPE_F32, 1);
        ggml_allocr_alloc (w, scale);
        ggml_set_f32 (scale, 1.0f / (float)(segment * batch));
        loss = ggml_scale (ctx, ggml_sum (ctx, ggml_sqr (ctx, ggml_sub (ctx, out, y))), scale);
        ggml_build_forward_expand (gf.get(), loss);
        *gb = *gf;
        ggml_build_backward_expand (ctx, gf.get(), gb.get());
        ggml_add_special_adam_steps (ctx, gb.get());
        ggml_allocr_alloc (w, loss->grad);
        gbuf = ggml_backend_alloc_buffer (cpu, (size_t)3 << 30);
        g = ggml_allocr_new (gbuf);
        ggml_allocr_alloc (w, x);
        ggml_allocr_alloc (w, y);
        ggml_allocr_alloc_graph (g, gf.get(), gb.get());
        ggml_set_f32 (loss->grad, 1.0f);
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> u (-0.1f, 0.1f);
        for (auto* p : model.params)
            for (int k = 0; k < p->ne[2]; ++k)
                for (int c = 0; c < p->ne[1]; ++c)
                    for (int o = 0; o < p->ne[0]; ++o)
                        ggml_set_f32_nd (p, o, c, k, 0, u (rng));
        ggml_set_f32 (x, 0.1f);
        ggml_set_f32 (y, 0.05f);
        ggml_backend_graph_compute (cpu, gb.get()); // first touch of the buffer's pages
    }
    ~Step()
    {
        ggml_allocr_free (g);
        ggml_allocr_free (w);
        ggml_backend_buffer_free (gbuf);
        ggml_backend_buffer_free (wbuf);
        ggml_backend_free (cpu);
        ggml_free (ctx);
    }
};

// layers 0: each layer's 1x1 convolution run as a node of its own after the dilated one, to
// compare with 1 (made inside it) in one run
void GgmlTrainingStep_EWA_STANDARD (benchmark::State& state)
{
    const int threads = (int)state.range (0);
    const int segment = 8192, batch = 16;
    ggml_cpu_fuse_layers (state.range (1) != 0);
    Step s (threads, segment, batch);
    int64_t weights = 0;
    for (auto* p : s.model.params)
        weights += ggml_nelements (p);
    for (auto _ : state)
        ggml_backend_graph_compute (s.cpu, s.gb.get());
    const double perStep = state.iterations() > 0 ? 1.0 : 0.0;
    (void)perStep;
    // forward, input gradient and filter gradient: three convolution passes
    const double flops = 3.0 * s.model.convFlops;
    state.counters["weights"] = (double)weights + 1; // and the head scale
    state.counters["GFLOP/s"] = benchmark::Counter (flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak GFLOP/s (1 thread)"] = peakGflops();
    state.counters["OpenBLAS sgemm GFLOP/s (1 thread)"] = sgemmGflops();
    const double epochSamples = 180.0 * 48000.0;
    state.counters["steps per epoch"] = std::ceil (epochSamples / (segment * batch));
    state.SetLabel ("nodes " + std::to_string (s.gb->n_nodes));
    ggml_cpu_fuse_layers (true);
}
BENCHMARK (GgmlTrainingStep_EWA_STANDARD)
    ->ArgsProduct ({ { 1, 4, 8 }, { 0, 1 } })
    ->ArgNames ({ "threads", "layers" })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime (2.0);

const char* opName (int op)
{
    switch (op)
    {
        case GGML_OP_ADD: return "add";
        case GGML_OP_ADD_AND_TRIM: return "add_and_trim";
        case GGML_OP_ACC: return "acc";
        case GGML_OP_SUB: return "sub";
        case GGML_OP_SQR: return "sqr";
        case GGML_OP_SUM: return "sum";
        case GGML_OP_REPEAT: return "repeat";
        case GGML_OP_SCALE: return "scale";
        case GGML_OP_UNARY: return "unary";
        case GGML_OP_CONV_1D_SMALL_KERN: return "conv";
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT: return "conv_back_input";
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER: return "conv_back_filter";
        case GGML_OP_CONV_1D_SMALL_KERN_BACK_BIAS: return "conv_back_bias";
        case GGML_OP_ADD_AND_TANH_BACK: return "add_and_tanh_back";
        case GGML_OP_SPECIAL_ADAM_STEP: return "adam_step";
        case GGML_OP_NONE:
        case GGML_OP_VIEW:
        case GGML_OP_RESHAPE: return "views";
        default: return "other";
    }
}

// Where a training step's time goes: wall time per operation kind and step, waiting included,
// printed as a table (ms, count of nodes, share of the step, the rate at which the nodes'
// operands and results would each be moved once, nodes run inside another moving nothing, and
// the convolutions' products and their rate, none for a kind made inside another's time).
// With GGML_BREAKDOWN_NODES set, every node too: its shape, tasks, the node its tasks go on to
// without a barrier, its fusion and its time (a run without barriers counts against its first).
void GgmlTrainingStepBreakdown_EWA_STANDARD (benchmark::State& state)
{
    const int threads = (int)state.range (0), batch = (int)state.range (1);
    Step s (threads, 8192, batch);
    ggml_cplan plan = ggml_graph_plan (s.gb.get(), threads);
    std::vector<uint8_t> work (plan.work_size + 1);
    plan.work_data = work.data();
    // Workers that live across the steps, as the back end's do: no thread starts in the figures.
    const auto pool = threads > 1 ? std::make_unique<ggml_compute_pool> (threads) : nullptr;
    plan.pool = pool.get();
    std::vector<double> seconds ((size_t)s.gb->n_nodes, 0.0);
    int steps = 0;
    for (auto _ : state)
    {
        ggml_graph_compute_timed (s.gb.get(), &plan, seconds.data());
        ++steps;
    }
    std::map<std::string, std::pair<double, int>> byOp;
    std::map<std::string, double> traffic;  // bytes each node reads and writes once
    std::map<std::string, double> products; // the convolutions' own multiply-adds, as FLOP
    std::map<std::string, bool> inside;     // a node of the kind made inside another: no rate of its own
    double total = 0.0;
    for (int i = 0; i < s.gb->n_nodes; ++i)
    {
        const ggml_tensor* t = s.gb->nodes[i];
        std::string key = opName (t->op);
        if (std::getenv ("GGML_BREAKDOWN_SHAPES") != nullptr && t->op == GGML_OP_CONV_1D_SMALL_KERN)
            key += " " + std::to_string (t->src[0]->ne[1]) + ">" + std::to_string (t->src[0]->ne[0]) + " k"
                   + std::to_string (t->src[0]->ne[2]);
        if (std::getenv ("GGML_BREAKDOWN_SHAPES") != nullptr && t->op == GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER)
            key += " " + std::to_string (t->ne[1]) + ">" + std::to_string (t->ne[0]) + " k" + std::to_string (t->ne[2]);
        auto& e = byOp[key];
        e.first += seconds[(size_t)i] / steps;
        e.second += 1;
        double bytes = plan.fused[i] == GGML_FUSED_INTO_READER ? 0.0 : (double)ggml_nbytes (t);
        for (const ggml_tensor* src : t->src)
            if (src != nullptr && plan.fused[i] != GGML_FUSED_INTO_READER)
                bytes += (double)ggml_nbytes (src);
        traffic[key] += bytes; // nodes computed inside another move nothing of their own
        inside[key] = inside[key] || plan.fused[i] == GGML_FUSED_INTO_READER;
        // output length x input and output channels x taps x batches, whichever node made them
        if (t->op == GGML_OP_CONV_1D_SMALL_KERN)
            products[key] +=
                2.0 * (double)(t->ne[0] * t->ne[2] * t->src[0]->ne[0] * t->src[0]->ne[1] * t->src[0]->ne[2]);
        else if (t->op == GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT)
            products[key] +=
                2.0 * (double)(t->src[1]->ne[0] * t->ne[2] * t->src[0]->ne[0] * t->src[0]->ne[1] * t->src[0]->ne[2]);
        else if (t->op == GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER)
            products[key] += 2.0 * (double)(t->src[1]->ne[0] * t->src[1]->ne[2] * t->ne[0] * t->ne[1] * t->ne[2]);
        total += seconds[(size_t)i] / steps;
    }
    if (std::getenv ("GGML_BREAKDOWN_NODES") != nullptr)
        for (int i = 0; i < s.gb->n_nodes; ++i)
        {
            const ggml_tensor* t = s.gb->nodes[i];
            std::printf ("%4d %-18s ne %6lld %4lld %3lld tasks %d chained %d fused %d  %.3f ms\n", i, opName (t->op),
                         (long long)t->ne[0], (long long)t->ne[1], (long long)t->ne[2], plan.n_tasks[i],
                         plan.chained[i], plan.fused[i], seconds[(size_t)i] / steps * 1e3);
        }
    int skipped = 0;
    for (int i = 0; i < s.gb->n_nodes; ++i)
        skipped += plan.fused[i] == GGML_FUSED_INTO_READER ? 1 : 0;
    std::printf ("\n%d threads, batch %d, %.1f ms per step, %d of %d nodes computed inside another (their time "
                 "is their reader's, their products their own)\n",
                 threads, batch, total * 1e3, skipped, s.gb->n_nodes);
    for (const auto& [name, e] : byOp)
        std::printf ("  %-18s %8.2f ms  %4d nodes  %5.1f %%  %6.1f GB/s  %7.3f GFLOP  %5.1f GFLOP/s\n", name.c_str(),
                     e.first * 1e3, e.second, 100.0 * e.first / total,
                     e.first > 0.0 ? traffic[name] / e.first * 1e-9 : 0.0, products[name] * 1e-9,
                     e.first > 0.0 && ! inside[name] ? products[name] / e.first * 1e-9 : 0.0);
    state.counters["ms per step"] = total * 1e3;
}
// batch 1 with one thread is the graph each of the trainer's threads runs for one item
BENCHMARK (GgmlTrainingStepBreakdown_EWA_STANDARD)
    ->Args ({ 1, 16 })
    ->Args ({ 4, 16 })
    ->Args ({ 8, 16 })
    ->Args ({ 1, 1 })
    ->ArgNames ({ "threads", "batch" })
    ->Iterations (6)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

// the dilated 16-channel convolution of a layer and its three gradients, 16 batches of 8192
void GgmlConvSmallKern (benchmark::State& state)
{
    const int which = (int)state.range (0), threads = (int)state.range (1);
    ggml_context* ctx = ggml_init (64 << 20, false);
    const int OL = 8192, C = 16, N = 16, K = 3, d = 64;
    auto* f = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, C, C, K);
    auto* x = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, OL + d * (K - 1), C, N);
    auto* b = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, 1, C, 1);
    auto* g = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, OL, C, N);
    ggml_set_f32 (f, 0.1f);
    ggml_set_f32 (x, 0.2f);
    ggml_set_f32 (g, 0.3f);
    ggml_tensor* node = nullptr;
    const int32_t params[] = { 1, 0, d, 0 };
    if (which == 0)
        node = ggml_conv_1d_small_kern (ctx, f, x, b, nullptr, true, d, 0);
    else
    {
        node = ggml_new_tensor_3d (ctx, GGML_TYPE_F32,
                                   which == 1   ? OL + d * (K - 1)
                                   : which == 2 ? C
                                                : 1,
                                   C,
                                   which == 1   ? N
                                   : which == 2 ? K
                                                : 1);
        std::memcpy (node->op_params, params, sizeof (params));
        node->op = which == 1   ? GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT
                   : which == 2 ? GGML_OP_CONV_1D_SMALL_KERN_BACK_FILTER
                                : GGML_OP_CONV_1D_SMALL_KERN_BACK_BIAS;
        node->src[0] = which == 1 ? f : which == 2 ? x : g;
        node->src[1] = which == 3 ? nullptr : g;
    }
    auto graph = std::make_unique<ggml_cgraph>();
    std::memset (graph.get(), 0, sizeof (ggml_cgraph));
    ggml_build_forward_expand (graph.get(), node);
    ggml_cplan plan = ggml_graph_plan (graph.get(), threads);
    std::vector<uint8_t> work (plan.work_size + 1);
    plan.work_data = work.data();
    for (auto _ : state)
        ggml_graph_compute (graph.get(), &plan);
    const double flops = which == 3 ? (double)OL * C * N : 2.0 * OL * C * C * K * N;
    state.counters["GFLOP/s"] = benchmark::Counter (flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["share of peak"] =
        benchmark::Counter (flops * 1e-9 / (peakGflops() * threads), benchmark::Counter::kIsIterationInvariantRate);
    static const char* names[] = { "forward", "input gradient", "filter gradient", "bias gradient" };
    state.SetLabel (names[which]);
    ggml_free (ctx);
}
BENCHMARK (GgmlConvSmallKern)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 4 } })
    ->Unit (benchmark::kMicrosecond)
    ->UseRealTime();

// One tile of 1024 samples of a layer's convolutions, hot in the cache: channels in and out (16
// or 8), taps 3 (the dilated one, with its bias, injected conditioning and tanh, or its input
// gradient) or 1 (the 1x1 one, with bias and residual), at AVX2's or AVX-512's width; and the
// filter gradient's dot products over the same tile. Share is of the width's own peak.
void GgmlConvKernels (benchmark::State& state)
{
    const int64_t kind = state.range (0), C = state.range (1);
    const auto width = state.range (2) == 512 ? ggml_gemm::Width::avx512 : ggml_gemm::Width::avx2;
    if (! __builtin_cpu_supports ("avx2") || ! __builtin_cpu_supports ("fma")
        || (width == ggml_gemm::Width::avx512 && ! __builtin_cpu_supports ("avx512f")))
        return state.SkipWithError ("this core lacks the width");
    const int64_t M = 1024, d = 64, taps = kind == 2 ? 1 : 3, lda = M + 2 * d + 4;
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    std::vector<float> A ((size_t)(lda * C)), B ((size_t)(C * C * taps)), out ((size_t)(lda * C)), bias ((size_t)C),
        row ((size_t)lda), scale ((size_t)C), dots ((size_t)(C * C * 3));
    for (auto* v : { &A, &B, &bias, &row, &scale })
        for (auto& x : *v)
            x = u (rng);
    const ggml_gemm::Width before = ggml_gemm::limitWidth (width);
    ggml_gemm::Epilogue e;
    e.bias = bias.data();
    if (kind == 0)
    {
        e.addRow = row.data();
        e.addScale = scale.data();
        e.tanh = true;
    }
    else
    {
        e.add = A.data();
        e.ldAdd = lda;
    }
    for (auto _ : state)
    {
        if (kind == 3)
            for (int64_t k = 0; k < 3; ++k)
                ggml_gemm::sgemm (true, false, C, C, M, 1.0f, out.data(), lda, A.data() + k * d, lda, 0.0f,
                                  dots.data() + k * C * C, C);
        else
            ggml_gemm::convTaps (kind != 1, M, C, C, taps, A.data() + (kind == 1 ? 2 * d : 0), lda, kind == 1 ? -d : d,
                                 B.data(), C, C * C, e, out.data(), lda);
        benchmark::ClobberMemory();
    }
    ggml_gemm::limitWidth (before);
    const double flops = 2.0 * (double)(M * C * C * taps);
    state.counters["GFLOP/s"] = benchmark::Counter (flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["share of peak"] =
        benchmark::Counter (flops * 1e-9 / fmaPeakGflops (width), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak GFLOP/s"] = fmaPeakGflops (width);
    static const char* names[] = { "dilated, tanh", "input gradient", "1x1", "filter gradient" };
    state.SetLabel (names[kind]);
}
BENCHMARK (GgmlConvKernels)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 16, 8 }, { 256, 512 } })
    ->ArgNames ({ "kind", "channels", "bits" })
    ->Unit (benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
