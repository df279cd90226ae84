#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "neural_tracer/training/Conv1dGGML.h"
#include "neural_tracer/training/ggml/ggml-alloc.h"
#include "neural_tracer/training/ggml/ggml-backend.h"

namespace Tavrin
{

// The trainer of one local run: tensor context, compute back end, the WaveNet, the batch,
// loss and training graphs, and three host buffers sized by measuring passes.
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
    ggml_tensor* buildLoss (const WaveNetGGML& net, ggml_tensor* lossScale, uint64_t elements);
    void buildGraphs (ggml_tensor* l);
    void release() noexcept;

    int64_t receptiveField = 0;
    uint64_t memoryUsed = 0;
};

} // namespace Tavrin
