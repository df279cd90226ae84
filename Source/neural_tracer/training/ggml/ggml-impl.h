#pragma once

#include "ggml.h"

#include <cstring>
#include <vector>

// Shared between the data model, the builders and the CPU kernels.

extern float ggml_table_f32_f16[1 << 16];
extern bool GGML_OP_HAS_INIT[GGML_OP_COUNT];
extern bool GGML_OP_HAS_FINALIZE[GGML_OP_COUNT];

inline float ggml_lookup_fp16_to_fp32 (ggml_fp16_t h) { return ggml_table_f32_f16[h]; }

inline void ggml_set_op_params (ggml_tensor* t, const void* params, size_t size)
{
    GGML_ASSERT (t != NULL);
    std::memcpy (t->op_params, params, size);
}

inline int32_t ggml_get_op_params_i32 (const ggml_tensor* t, int i) { return t->op_params[i]; }

inline float ggml_get_op_params_f32 (const ggml_tensor* t, int i)
{
    float f;
    std::memcpy (&f, &t->op_params[i], sizeof (f));
    return f;
}

inline void ggml_set_op_params_f32 (ggml_tensor* t, int i, float value)
{
    std::memcpy (&t->op_params[i], &value, sizeof (value));
}

// Throws unless every element of a view, with its own strides, lies in its source, and every
// byte a setter or kernel reaches through it (its last row's padding too) in the source's storage.
void ggml_check_view_extent (const ggml_tensor* view);
// The bytes from a tensor's data to the end of the storage it lies in (a view's: its source's).
size_t ggml_tensor_room (const ggml_tensor* t);

void ggml_fill_tables_once();
ggml_fp16_t ggml_table_exp_f16 (ggml_fp16_t h);
ggml_fp16_t ggml_table_gelu_f16 (ggml_fp16_t h);
ggml_fp16_t ggml_table_gelu_quick_f16 (ggml_fp16_t h);
ggml_fp16_t ggml_table_silu_f16 (ggml_fp16_t h);

// A function of x read from its half table: x rounded to half, the half result widened.
inline float ggml_table_lookup (ggml_fp16_t (*table) (ggml_fp16_t), float x)
{
    return ggml_lookup_fp16_to_fp32 (table (ggml_fp32_to_fp16 (x)));
}

// ggml_graph_compute that adds each node's wall time, from the moment it may start to the moment
// its last task is done (waiting included), to node_seconds[i]; null times nothing.
void ggml_graph_compute_timed (ggml_cgraph* cgraph, ggml_cplan* cplan, double* node_seconds);

// One thread's turn in one meeting of a run's threads: from the moment it may start its share
// of the nodes that end at the next barrier to the moment it arrives there, in wall and in the
// thread's own CPU seconds (the difference is time it spent off its core), and the first node.
struct ggml_phase_time
{
    double wall0, cpu0, wall1, cpu1;
    int node;
};

// Where a run records its threads' turns: thread ith writes its k-th turn to
// turns[ith * capacity + k] while k < capacity, and the number it made to counts[ith]. Each
// thread writes only its own rows; the caller reads them once the run has returned.
struct ggml_phase_log
{
    ggml_phase_time* turns;
    int* counts;
    int capacity;
};

// ggml_graph_compute that records every thread's turns in log (for measuring where waiting
// comes from: work shared unequally, or a thread that lost its core while others waited).
void ggml_graph_compute_logged (ggml_cgraph* cgraph, ggml_cplan* cplan, ggml_phase_log* log);

// What the CPU plan may run together, as the allocator must see it: reads of `tensor` that move
// to `node`'s turn (it must keep its place until then), or, with early, a tensor written at
// `node`'s turn (it needs its place from then on). Structure only: places are not consulted.
struct ggml_fusion_hint
{
    const ggml_tensor* node;
    const ggml_tensor* tensor;
    bool early;
};
void ggml_fusion_hints (const ggml_cgraph* g, std::vector<ggml_fusion_hint>& hints);

// Whether the CPU plan makes a layer's 1x1 convolution inside the convolution before it (on by
// default); off, both run one by one. For comparisons in tests and benchmarks: set it before
// graphs are placed and planned.
void ggml_cpu_fuse_layers (bool on);
