#pragma once
// Graph execution on the WebGPU device: per node the uniform record, the bindings (with the
// in-place rule) and the kernel and workgroup grid for its operation. Nodes arrive as plain
// descriptions, which the backend fills from its tensor records.

#include "neural_tracer/training/ggml/wgpu/ggml-gpu-node.h"
#include "neural_tracer/training/ggml/wgpu/ggml-wgpu-device.h"

#include <string>

using ggml_wgpu_tensor_desc = ggml_gpu_tensor_desc;
using ggml_wgpu_node_desc = ggml_gpu_node_desc;

enum ggml_wgpu_plan_result
{
    GGML_WGPU_PLAN_RUN,
    GGML_WGPU_PLAN_SKIP,
    GGML_WGPU_PLAN_REFUSED
};

// Fills what one node needs; REFUSED with `error` naming the failed condition.
ggml_wgpu_plan_result ggml_wgpu_plan_node (const ggml_wgpu_node_desc& node, ggml_wgpu_node_record& record,
                                           ggml_wgpu_node_binding (&bindings)[7], ggml_wgpu_dispatch& dispatch,
                                           std::string& error);

// Plans every node, then records them all into one submission and waits; false (with the
// device's error set) when a node is refused or the device fails.
bool ggml_wgpu_graph_compute (ggml_wgpu_device* dev, int n_nodes, const ggml_wgpu_node_desc* nodes);
