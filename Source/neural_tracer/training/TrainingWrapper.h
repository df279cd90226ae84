#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "neural_tracer/training/Conv1dGGML.h"
#include "neural_tracer/training/ggml/ggml-alloc.h"
#include "neural_tracer/training/ggml/ggml-backend.h"

class ggml_compute_pool;

namespace Tavrin
{

// The trainer of one local run: tensor context, compute back end, the WaveNet, the batch,
// loss and training graphs, and three host buffers sized by measuring passes.
// On the CPU the batch's items go to the threads one by one: each thread has an item copy of
// the net (B = 1) and computes whole items on its own, so a thread that loses its core holds
// nobody but itself; the items' gradients are summed in item order, the same at any thread
// count. `model`, `lossGraph`, `trainingGraph`, `netBuffer` and `graphBuffer` are the first
// item copy's. A GPU back end computes the batched graphs.
class TrainingWrapper
{
public:
    // description: {"config": ..., optionally "weights", "precision", "optimizer_data"}.
    // Throws (std::runtime_error or the JSON library's errors) when it cannot be set up;
    // everything made until then is released.
    TrainingWrapper (const nlohmann::json& description, uint64_t segmentLength, uint64_t batchSize, bool useGpu,
                     int cpuThreads = 4);
    ~TrainingWrapper();

    TrainingWrapper (const TrainingWrapper&) = delete;
    TrainingWrapper& operator= (const TrainingWrapper&) = delete;

    // The GPU back end for a run: Metal, else WebGPU, else none (the CPU computes), with the
    // reasons in `why`. The one place where that choice is made.
    static ggml_backend* makeGpuBackend (std::string* why = nullptr);
    // Where a run with useGpu takes its GPU back end from; tests put a back end of their own here.
    static inline ggml_backend* (*gpuBackendSource) (std::string* why) = &makeGpuBackend;
    // Tests train on lavapipe; users' runs leave software adapters to the CPU back end.
    static inline bool acceptSoftwareGpu = false;

    const char* getBackendName() const;
    bool isUsingGpu() const noexcept { return gpuBackend != nullptr; }
    // The three buffers and the tensor context, in bytes.
    uint64_t getMemoryUsed() const noexcept { return memoryUsed; }
    int64_t getReceptiveField() const noexcept { return receptiveField; }
    // True when the CPU computes the batch item by item (every CPU run); a GPU computes it whole.
    bool computesItemByItem() const noexcept { return ! items.empty(); }

    // The batch computations of the loop. The backward seed is written before every step:
    // nothing guarantees its bytes survive the previous computation.
    void computeTrainingStep();
    float computeValidationLoss(); // loss / gradientScale
    void readBackParameters();
    void writeAdamParameters (float stepSize, float secondMomentCorrection);

    ggml_backend* cpuBackend = nullptr;
    ggml_backend* gpuBackend = nullptr;
    ggml_backend* backend = nullptr;
    ggml_context* tensorContext = nullptr;
    ggml_tensor* input = nullptr;
    ggml_tensor* target = nullptr;
    ggml_tensor* loss = nullptr;
    std::unique_ptr<ggml_cgraph> lossGraph;
    std::unique_ptr<ggml_cgraph> trainingGraph;
    ggml_allocr* fixedAllocator = nullptr;
    ggml_allocr* netAllocator = nullptr;
    ggml_allocr* graphAllocator = nullptr;
    ggml_backend_buffer* fixedBuffer = nullptr;
    ggml_backend_buffer* netBuffer = nullptr;
    ggml_backend_buffer* graphBuffer = nullptr;
    float gradientScale = 1.0f;
    bool lowPrecision = false;
    std::unique_ptr<WaveNetGGML> model;

private:
    // False when the GPU back end refuses a node of the graphs: nothing is registered yet, and
    // the caller builds again for the CPU.
    bool build (const nlohmann::json& description, uint64_t segmentLength, uint64_t batchSize, bool useGpu,
                int cpuThreads);
    bool gpuRunsEveryNode() const;
    ggml_tensor* buildLoss (ggml_context* ctx, const WaveNetGGML& net, ggml_tensor* in, ggml_tensor* out,
                            ggml_tensor* lossScale, uint64_t elements);
    static void buildGraphs (ggml_context* ctx, ggml_tensor* l, ggml_cgraph& forward, ggml_cgraph& training);
    void buildItemCopies (const nlohmann::json& description, ggml_type type, uint64_t S, uint64_t B, int threads,
                          ggml_tensor* lossScale, size_t netSize, size_t graphSize);
    template <typename Body>
    void forEachItem (Body&& body);
    void release() noexcept;

    // One thread's copy of the net for one item: parameters, graphs, plans and work memory.
    struct ItemCopy;
    std::vector<std::unique_ptr<ItemCopy>> items;
    std::unique_ptr<ggml_compute_pool> itemPool;
    // the tensors of every copy after the first
    ggml_context* copiesContext = nullptr;
    std::unique_ptr<ggml_cgraph> adamGraph;
    std::unique_ptr<ggml_cplan> adamPlan;
    std::vector<uint8_t> adamWork;
    // every parameter's gradient of each item, item after item
    std::vector<float> itemGradients;
    std::vector<float> itemLosses;
    size_t gradientCount = 0;
    std::atomic<uint64_t> nextItem { 0 };
    uint64_t batchItems = 0;

    int64_t receptiveField = 0;
    uint64_t memoryUsed = 0;
};

} // namespace Tavrin
