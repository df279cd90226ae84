// WebGPU transfer throughput, per-graph overhead and one training step of the small WaveNet
// against the CPU backend, on whatever adapter serves (lavapipe in CI: figures for
// correctness and overhead, not speed). Needs Tools/gpu/install-webgpu.sh.
//   build/Tools/bench/korvel_bench --benchmark_filter=Wgpu

#include "../../Tests/neural_tracer/training/ggml/training/GgmlTinyWaveNet.h"
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The static initialiser runs once, so the benchmarks that call this share one device and pay for
// its creation before their timed loops. A null result is kept as well: after a failed start there
// is no second try, and each caller skips.
ggml_wgpu_device* bench_device()
{
    static ggml_wgpu_device* dev = []
    {
        const std::string dir = ggml_wgpu_default_runtime_folder();
        ggml_wgpu_use_runtime_folder (dir.c_str());
        return ggml_wgpu_device_init();
    }();
    return dev;
}

// One mirrored 8 MiB block for every benchmark, 256-aligned.
uint8_t* bench_block()
{
    // Registration needs the device, so callers test bench_device() first and the short-circuit
    // keeps this from running without one. A failed registration is remembered as null.
    static uint8_t* block = []
    {
        auto* p = static_cast<uint8_t*> (std::aligned_alloc (256, 8 << 20));
        std::fill (p, p + (8 << 20), uint8_t (1));
        if (! ggml_wgpu_add_buffer (bench_device(), "bench", p, 8 << 20, 0))
            return static_cast<uint8_t*> (nullptr);
        return p;
    }();
    return block;
}

void BM_WgpuUpload (benchmark::State& state)
{
    ggml_wgpu_device* dev = bench_device();
    if (! dev || ! bench_block())
        return state.SkipWithError ("no WebGPU device");
    const uint64_t bytes = static_cast<uint64_t> (state.range (0));
    for (auto _ : state)
    {
        ggml_wgpu_upload (dev, bench_block(), bytes);
        // Waits for the queued work to finish, so an iteration times the transfer itself and not
        // just its submission.
        wgpuDevicePoll (dev, true);
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations() * bytes));
}
// Both sizes, 64 KiB and 4 MiB, must stay within the 8 MiB block. Real time is used because CPU
// time would leave out waits on the device.
BENCHMARK (BM_WgpuUpload)->Arg (64 << 10)->Arg (4 << 20)->Unit (benchmark::kMicrosecond)->UseRealTime();

void BM_WgpuDownload (benchmark::State& state)
{
    ggml_wgpu_device* dev = bench_device();
    if (! dev || ! bench_block())
        return state.SkipWithError ("no WebGPU device");
    const uint64_t bytes = static_cast<uint64_t> (state.range (0));
    for (auto _ : state)
        ggml_wgpu_download (dev, bench_block(), bytes);
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations() * bytes));
}
BENCHMARK (BM_WgpuDownload)->Arg (64 << 10)->Arg (4 << 20)->Unit (benchmark::kMicrosecond)->UseRealTime();

void BM_WgpuReadBackBuffer (benchmark::State& state)
{
    ggml_wgpu_device* dev = bench_device();
    if (! dev || ! bench_block())
        return state.SkipWithError ("no WebGPU device");
    // The name must match the one bench_block() registered. No size is passed, and the rate below
    // counts the full 8 MiB per iteration.
    for (auto _ : state)
        ggml_wgpu_read_back_buffer (dev, "bench");
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * (8 << 20));
}
BENCHMARK (BM_WgpuReadBackBuffer)->Unit (benchmark::kMillisecond)->UseRealTime();

// A graph of n small element-wise nodes: records, bind groups, passes, one submission, wait.
void BM_WgpuGraphOfSmallNodes (benchmark::State& state)
{
    ggml_wgpu_device* dev = bench_device();
    if (! dev || ! bench_block())
        return state.SkipWithError ("no WebGPU device");
    const int n = static_cast<int> (state.range (0));
    std::vector<ggml_wgpu_node_record> records (static_cast<size_t> (n));
    std::vector<std::array<ggml_wgpu_node_binding, 7>> bindings (static_cast<size_t> (n));
    std::vector<ggml_wgpu_dispatch> dispatches (static_cast<size_t> (n), ggml_wgpu_dispatch { GGML_WGPU_KERNEL_ADD });
    for (int i = 0; i < n; ++i)
    {
        for (auto& p : records[static_cast<size_t> (i)].p.tensor_dimension_params)
        {
            // Strides count elements, not bytes: 1024 x 16 gives 16384 elements, which at 4 bytes
            // each fill one 65536-byte binding.
            p.ne[0] = 1024, p.ne[1] = 16, p.ne[2] = p.ne[3] = 1;
            p.nb[0] = 1, p.nb[1] = 1024, p.nb[2] = p.nb[3] = 1024 * 16;
        }
        // Each node takes three neighbouring 64 KiB regions, and the slots wrap after 32 nodes.
        // Slot 31 starts at region 93 and ends at 96 x 64 KiB = 6 MiB, inside the 8 MiB block;
        // node 32 shares slot 0 again. Offsets are multiples of 65536, so the 256-byte alignment
        // holds.
        uint8_t* base = bench_block() + static_cast<size_t> (i % 32) * 3 * 65536;
        bindings[static_cast<size_t> (i)][0] = { base, 65536 };
        bindings[static_cast<size_t> (i)][1] = { base + 65536, 65536 };
        bindings[static_cast<size_t> (i)][6] = { base + 2 * 65536, 65536 };
        // 4 x 16 groups over 1024 x 16 elements works out at 256 elements per group.
        dispatches[static_cast<size_t> (i)].groups[0] = 4;
        dispatches[static_cast<size_t> (i)].groups[1] = 16;
    }
    using row = const ggml_wgpu_node_binding (*)[7];
    // Records, bindings and dispatches are built beforehand, so only the run is timed. The cast
    // presents each std::array of 7 as a plain row of 7.
    for (auto _ : state)
        ggml_wgpu_run (dev, n, records.data(), reinterpret_cast<row> (bindings.data()), dispatches.data());
    // Rate plus invert turns nodes per second into seconds per node: 10 iterations of 64 nodes in
    // 0.064 s give 0.0001.
    state.counters["s_per_node"] = benchmark::Counter (static_cast<double> (state.iterations()) * n,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_WgpuGraphOfSmallNodes)->Arg (1)->Arg (64)->Unit (benchmark::kMillisecond)->UseRealTime();

// One step of the tests' small WaveNet (segment 512, batch 4) as the trainer runs it: upload
// of input and target, the backward graph with its Adam steps; 0 on the CPU backend (4
// threads), 1 on the WebGPU backend.
void BM_WgpuTrainingStep (benchmark::State& state)
{
    const bool on_gpu = state.range (0) == 1;
    ggml_backend* gpu = nullptr;
    if (on_gpu)
    {
        ggml_wgpu_use_runtime_folder (ggml_wgpu_default_runtime_folder().c_str());
        std::string why;
        gpu = ggml_backend_wgpu_init (&why);
        if (! gpu)
            return state.SkipWithError (("no WebGPU device: " + why).c_str());
    }
    // Both backends get the same sizes and constants, which keeps the two timings comparable.
    GgmlTest::Training t (512, 4);
    t.net.initialise (7);
    GgmlTest::fillRandom (t.x, 1);
    GgmlTest::fillRandom (t.target, 2);
    t.setAdamStep (1);
    ggml_backend* backend = on_gpu ? gpu : t.cpu;
    // Both buffers are registered with the chosen backend before any upload or compute uses their
    // tensors.
    for (auto [name, buffer] : { std::pair { "mBuffNet", t.weightBuffer }, std::pair { "mBuffGraph", t.graphBuffer } })
        if (! backend->iface.add_buffer (backend, name, ggml_backend_buffer_get_base (buffer), buffer->size, 0))
            return state.SkipWithError ("registration failed");
    for (auto _ : state)
    {
        // Only input and target are sent each step; the weights are not uploaded again inside the
        // loop.
        backend->iface.upload_tensor (backend, t.x);
        backend->iface.upload_tensor (backend, t.target);
        ggml_backend_graph_compute (backend, t.gb.get());
    }
    state.SetLabel ("nodes " + std::to_string (t.gb->n_nodes));
    // Only the backend created here is freed; t.cpu is left to t.
    if (gpu)
        ggml_backend_free (gpu);
}
BENCHMARK (BM_WgpuTrainingStep)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace
