#pragma once
// The WebGPU backend: the 18-slot interface over the WebGPU device, on the engine's tensors.
// Host memory stays where the allocator put it; the device keeps mirrors of the registered
// host ranges, and graphs read and write only those.
//
// Failures the trainer must see (a device error, a failed map, a tensor in no mirror, a
// node the device cannot run, an oversized dispatch) throw ggml_error from the slot that met
// them, as the CPU backend does when host memory runs out.

#include "neural_tracer/training/ggml/ggml-backend.h"
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu-graph.h"

#include <string>

// The trainer's call: a backend, or null (with the reason in `why`) when the build has no GPU
// backends, the WebGPU library is missing, or no Vulkan (Metal on a Mac) adapter serves; the
// trainer then computes on the CPU. Blocks while the 44 kernels compile.
ggml_backend* ggml_backend_wgpu_init (std::string* why = nullptr, const ggml_wgpu_options& options = {});

bool ggml_backend_is_wgpu (const ggml_backend* backend);
ggml_wgpu_device* ggml_backend_wgpu_device (ggml_backend* backend);

// What graph execution needs of one node. `storage` (six entries) holds the sources' descriptions.
void ggml_wgpu_describe_node (const ggml_tensor* node, ggml_wgpu_node_desc& desc, ggml_wgpu_tensor_desc* storage);
