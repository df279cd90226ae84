// Tensor engine figures outside the training road: the 2-D convolution in one node and in
// two stages, the staged 1-D convolution and the fused attention, on 1 and 4 threads.
//   build/Tools/bench/korvel_bench --benchmark_filter=GgmlPeriphery

#include "neural_tracer/training/ggml/ggml.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace
{

void runGraph (benchmark::State& state, ggml_tensor* node, int threads, double flops)
{
    auto graph = std::make_unique<ggml_cgraph>();
    std::memset (graph.get(), 0, sizeof (ggml_cgraph));
    ggml_build_forward_expand (graph.get(), node);
    ggml_cplan plan = ggml_graph_plan (graph.get(), threads);
    std::unique_ptr<uint8_t[]> work (new uint8_t[plan.work_size + 1]);
    plan.work_data = work.get();
    for (auto _ : state)
        ggml_graph_compute (graph.get(), &plan);
    state.counters["GFLOP/s"] = benchmark::Counter (flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

// 3 x 3 kernel, 32 channels in and out, a 64 x 64 image
void GgmlPeripheryConv2d (benchmark::State& state)
{
    const bool staged = state.range (0) != 0;
    const int threads = (int)state.range (1);
    ggml_context* ctx = ggml_init (64 << 20, false);
    const int64_t K = 3, C = 32, W = 64;
    auto* k = ggml_set_f32 (ggml_new_tensor_4d (ctx, GGML_TYPE_F16, K, K, C, C), 0.01f);
    auto* x = ggml_set_f32 (ggml_new_tensor_4d (ctx, GGML_TYPE_F32, W, W, C, 1), 0.5f);
    ggml_tensor* y = staged ? ggml_conv_2d_stage_1 (ctx, k, ggml_conv_2d_stage_0 (ctx, k, x, 1, 1, 1, 1, 1, 1))
                            : ggml_conv_2d (ctx, k, x, 1, 1, 1, 1, 1, 1);
    runGraph (state, y, threads, 2.0 * (double)(W * W) * C * C * K * K);
    state.SetLabel (staged ? "two stages" : "one node");
    ggml_free (ctx);
}
BENCHMARK (GgmlPeripheryConv2d)->ArgsProduct ({ { 0, 1 }, { 1, 4 } })->Unit (benchmark::kMicrosecond)->UseRealTime();

// kernel 5, 64 channels in and out, 4096 positions
void GgmlPeripheryConv1dStages (benchmark::State& state)
{
    const int threads = (int)state.range (0);
    ggml_context* ctx = ggml_init (64 << 20, false);
    const int64_t K = 5, C = 64, L = 4096;
    auto* k = ggml_set_f32 (ggml_new_tensor_3d (ctx, GGML_TYPE_F16, K, C, C), 0.01f);
    auto* x = ggml_set_f32 (ggml_new_tensor_3d (ctx, GGML_TYPE_F32, L, C, 1), 0.5f);
    auto* y = ggml_conv_1d_stage_1 (ctx, k, ggml_conv_1d_stage_0 (ctx, k, x, 1, 2, 1));
    runGraph (state, y, threads, 2.0 * (double)L * C * C * K);
    ggml_free (ctx);
}
BENCHMARK (GgmlPeripheryConv1dStages)->Arg (1)->Arg (4)->Unit (benchmark::kMicrosecond)->UseRealTime();

// heads of 64, 256 queries over 256 keys, 8 heads, masked
void GgmlPeripheryFlashAttn (benchmark::State& state)
{
    const ggml_type type = state.range (0) != 0 ? GGML_TYPE_F16 : GGML_TYPE_F32;
    const int threads = (int)state.range (1);
    ggml_context* ctx = ggml_init (64 << 20, false);
    const int64_t D = 64, N = 256, H = 8;
    auto* q = ggml_set_f32 (ggml_new_tensor_3d (ctx, type, D, N, H), 0.1f);
    auto* k = ggml_set_f32 (ggml_new_tensor_3d (ctx, type, D, N, H), 0.2f);
    auto* v = ggml_set_f32 (ggml_new_tensor_3d (ctx, type, N, D, H), 0.3f);
    runGraph (state, ggml_flash_attn (ctx, q, k, v, true), threads, 2.0 * 2.0 * (double)D * N * (N + 1) / 2 * H);
    state.SetLabel (ggml_type_name (type));
    ggml_free (ctx);
}
BENCHMARK (GgmlPeripheryFlashAttn)->ArgsProduct ({ { 0, 1 }, { 1, 4 } })->Unit (benchmark::kMicrosecond)->UseRealTime();

} // namespace
