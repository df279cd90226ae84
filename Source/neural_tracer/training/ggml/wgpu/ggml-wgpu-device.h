#pragma once
// The WebGPU device of the GPU trainer: set-up, the three calls our native interface lacks
// (blocking poll, log callback, log level), host-range mirrors with their transfers, the
// compiled kernels and one-node dispatch. The tensor-level backend sits on top of this.

#include "neural_tracer/training/ggml/wgpu/webgpu-api.h"
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu-kernels.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>

constexpr int GGML_WGPU_MAX_BUFFERS = 16;
constexpr int GGML_WGPU_MAX_NODES = 4095;
constexpr uint64_t GGML_WGPU_RECORD_SIZE = 512;
constexpr uint64_t PLACEHOLDER_BUFFER_SIZE = 8388608;
constexpr int GGML_WGPU_DST_BINDING_INDEX = 6;
constexpr int GGML_WGPU_BINDINGS = 8;

// Per-node uniform record: what the kernels' prelude declares.
struct ggml_wgpu_tensor_dimension_param
{
    int32_t ne[4];
    uint32_t nb[4];
    uint32_t offset;
    uint32_t padding[3];
};
struct ggml_wgpu_tensor_dimension_params
{
    ggml_wgpu_tensor_dimension_param tensor_dimension_params[7]; // sources 0 to 5, then the destination
    int32_t params[3][4]; // op_params 0 to 7; row 2 carries the logical workgroup grid
};
struct ggml_wgpu_node_record
{
    ggml_wgpu_tensor_dimension_params p;
    uint8_t unused[128];
};
static_assert (sizeof (ggml_wgpu_tensor_dimension_params) == 384, "record layout");
static_assert (sizeof (ggml_wgpu_node_record) == GGML_WGPU_RECORD_SIZE, "record size");

struct ggml_wgpu_buffer
{
    const char* name = nullptr;
    uint8_t* data = nullptr;
    int64_t size = 0;
    WGPUBuffer buffer = nullptr;
    // For a chunk of a split range: the byte ranges (offset, size) that uploads and nodes
    // reached through this chunk, whose device copy is newest here and not in the chunks
    // that overlap it.
    bool chunk = false;
    std::set<std::pair<uint64_t, uint64_t>> touched;
};

// Log levels as the trainer sees them: 1 error, 2 warn, 3 info, 4 debug, 5 trace.
typedef void (*ggml_wgpu_log_fn) (int level, const char* message);
void wgpuSetLogCallback (ggml_wgpu_log_fn callback);
void wgpuSetLogLevel (int level);
void ggml_wgpu_log_callback (int level, const char* message);
const char* ggml_wgpu_log_level_name (int level);

struct ggml_wgpu_options
{
    const char* library_path = nullptr; // null: $KORVEL_WEBGPU_LIBRARY, else the bundled name
    uint32_t backend_type = 0;          // 0: Metal on macOS, Vulkan elsewhere
    bool compile_kernels = true;
};

struct ggml_wgpu_device
{
    ggml_wgpu_api api;
    WGPUInstance instance = nullptr;
    WGPUAdapter adapter = nullptr;
    WGPUDevice device = nullptr;
    WGPULimits limits {};
    WGPUQueue queue = nullptr;
    WGPUBindGroupLayout bind_group_layout = nullptr;
    WGPUPipelineLayout pipeline_layout = nullptr;
    WGPUBuffer tensor_dimension_operation_params = nullptr;
    WGPUBuffer placeholder_buffers[6] = {};
    int n_buffers = 0;
    ggml_wgpu_buffer buffers[GGML_WGPU_MAX_BUFFERS];
    WGPUShaderModule shader_modules[GGML_WGPU_KERNEL_COUNT] = {};
    WGPUComputePipeline compute_pipelines[GGML_WGPU_KERNEL_COUNT] = {};
    std::string adapter_description;
    bool software_adapter = false; // a CPU implementation (lavapipe, SwiftShader)

    // Sticky: set by the uncaptured-error and device-lost callbacks, by failed maps and by
    // refused work; the trainer reads it after every graph and transfer.
    int error_count = 0;
    std::string first_error;
    bool lost = false;
};

// The WebGPU library in the folder of `binary` (a plug-in's shared object, an executable),
// as bundles carry it; empty when that folder holds none that can be read.
std::string ggml_wgpu_library_beside (const std::string& binary);

// Uses a runtime folder laid out by Tools/gpu/install-webgpu.sh: the Dawn library, and a
// Vulkan driver with its loader for machines (and tests) whose own driver will not serve.
// Call before the first set-up; false when the folder holds no runtime.
bool ggml_wgpu_use_runtime_folder (const char* dir);
// $KORVEL_GPU_DIR, else the first ".cache/gpu" holding an installed runtime in a folder above
// the running program (a build tree inside the source tree); empty when there is none.
std::string ggml_wgpu_default_runtime_folder();

// Null, after releasing what it made, when the build has no GPU backends (KORVEL_GPU off),
// when the library, a Vulkan/Metal adapter or a device is missing, when the library's layouts
// are not ours, or when a kernel fails to compile; `why` then says which.
ggml_wgpu_device* ggml_wgpu_device_init (const ggml_wgpu_options& options = {}, std::string* why = nullptr);
void ggml_wgpu_device_free (ggml_wgpu_device* dev);

// Records a failure the trainer must see; the first message is kept.
void ggml_wgpu_fail (ggml_wgpu_device* dev, const std::string& message);
// True, clearing the flag, when an error was recorded since the last call.
bool ggml_wgpu_take_error (ggml_wgpu_device* dev, std::string* message = nullptr);

// Blocks until the queue is idle, then runs pending callbacks.
void wgpuDevicePoll (ggml_wgpu_device* dev, bool wait);

// Mirrors: registration (split into overlapping chunks above the device's buffer limit),
// lookup of the entry holding a host range, uploads and blocking reads.
bool ggml_wgpu_add_buffer (ggml_wgpu_device* dev, const char* name, void* data, int64_t size, int64_t max_size);
const ggml_wgpu_buffer* ggml_wgpu_find_mirror (const ggml_wgpu_device* dev, const void* data, uint64_t nbytes,
                                               uint64_t* offset);
bool ggml_wgpu_upload (ggml_wgpu_device* dev, const void* data, uint64_t nbytes);
bool ggml_wgpu_download (ggml_wgpu_device* dev, void* data, uint64_t nbytes);
// Copies every chunk registered under `name` back to the host; false when none has it.
bool ggml_wgpu_read_back_buffer (ggml_wgpu_device* dev, const char* name);

// One node: a host-filled record, the host ranges bound to the six sources (null: the
// placeholder) and the destination, and the logical workgroup grid, folded into the device's
// per-dimension limit (the kernels stride over the logical grid). `scratch_placeholder5`
// binds placeholder 5 as source 5 for the two-stage kernels.
struct ggml_wgpu_node_binding
{
    const void* data = nullptr;
    uint64_t nbytes = 0;
};
struct ggml_wgpu_dispatch
{
    ggml_wgpu_kernel kernel;
    ggml_wgpu_kernel stage2 = GGML_WGPU_KERNEL_COUNT; // a second pass, or none
    uint64_t groups[3] = { 1, 1, 1 };
    uint64_t stage2_groups[3] = { 1, 1, 1 };
    // Bytes of placeholder 5 the kernel uses as scratch; the node then has no sixth source.
    uint64_t scratch_bytes = 0;
};
// Records and runs the nodes as one submission and waits; false (and the error recorded)
// when a binding is unmirrored or overlaps another, or the device reports an error.
bool ggml_wgpu_run (ggml_wgpu_device* dev, int n_nodes, ggml_wgpu_node_record* records,
                    const ggml_wgpu_node_binding (*bindings)[7], const ggml_wgpu_dispatch* dispatches);
