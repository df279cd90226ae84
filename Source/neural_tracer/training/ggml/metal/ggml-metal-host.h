#pragma once
// The host side of the Metal backend: kernel choice, bindings and dispatch sizes per node, the
// 624-byte parameter record, the split of a graph over command buffers and the registration of
// host ranges, all behind a small encoder interface, so the logic runs (and is tested) where no
// Metal device exists. The Objective-C++ layer that drives a real device implements the
// interface on a Mac.

#include "neural_tracer/training/ggml/wgpu/ggml-gpu-node.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using ggml_metal_tensor_desc = ggml_gpu_tensor_desc;
using ggml_metal_node_desc = ggml_gpu_node_desc;

// Per-node parameter block passed by value: seven 64-byte tensor entries (ne as int64, nb in
// elements of the tensor's type), the first eight op parameters, zero to 624 bytes.
struct ggml_metal_tensor_dimension_param
{
    int64_t ne[4];
    uint64_t nb[4];
};
struct ggml_metal_tensor_dimension_params
{
    ggml_metal_tensor_dimension_param tensor[7];
    int32_t params[8];
    uint8_t zero[144];
};
static_assert (sizeof (ggml_metal_tensor_dimension_params) == 624, "Metal parameter block");
void ggml_metal_fill_params (const ggml_metal_node_desc& node, ggml_metal_tensor_dimension_params& out);

struct ggml_metal_size
{
    uint64_t x = 1, y = 1, z = 1;
    bool operator== (const ggml_metal_size& o) const { return x == o.x && y == o.y && z == o.z; }
};

// What a device (or a recording fake) is asked to do while a node is encoded.
class ggml_metal_encoder
{
public:
    virtual ~ggml_metal_encoder() = default;
    virtual bool supports_apple7() const = 0;
    virtual void set_pipeline (const char* kernel) = 0;
    // A tensor's registered buffer at the tensor's offset; null data: no buffer (absent).
    virtual void set_tensor (int index, const void* data, uint64_t nbytes) = 0;
    virtual void set_scratch (int index) = 0;
    virtual void set_bytes (int index, const void* bytes, size_t size) = 0;
    virtual void set_threadgroup_memory (int index, uint64_t bytes) = 0;
    virtual void dispatch_threads (ggml_metal_size threads, ggml_metal_size group) = 0;
    virtual void dispatch_groups (ggml_metal_size groups, ggml_metal_size group) = 0;
};

// Encodes one node; false with `error` set to the failed condition when the node cannot run
// (the backend turns that into its assertion).
bool ggml_metal_encode_node (ggml_metal_encoder& enc, const ggml_metal_node_desc& node, std::string& error);

// Node ranges [first, last) of each of n_cb command buffers.
std::vector<std::pair<int, int>> ggml_metal_split_nodes (int n_nodes, int n_cb);

// Registration of host ranges, with views cut above the device's buffer length.
struct ggml_metal_buffer
{
    const char* name = nullptr;
    const uint8_t* data = nullptr;
    uint64_t size = 0;
};
struct ggml_metal_buffer_table
{
    static constexpr int kMax = 16;
    int n_buffers = 0;
    ggml_metal_buffer buffers[kMax];
    uint64_t page_size = 4096;
    uint64_t max_buffer_length = 0;
};
bool ggml_metal_add_buffer (ggml_metal_buffer_table& table, const char* name, const void* data, uint64_t size,
                            uint64_t max_size);
// The entry holding [data, data + nbytes) and the offset in it; null when none does.
const ggml_metal_buffer* ggml_metal_find_buffer (const ggml_metal_buffer_table& table, const void* data,
                                                 uint64_t nbytes, uint64_t* offset);

// The Metal context; set-up finds no Metal device off macOS and returns none, so the trainer
// falls through to WebGPU and then to the CPU.
struct ggml_metal_context;
ggml_metal_context* ggml_metal_init (int n_cb);
void ggml_metal_free (ggml_metal_context* ctx);
