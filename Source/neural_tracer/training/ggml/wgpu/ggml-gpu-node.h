#pragma once
// What the GPU backends (WebGPU and Metal) need of a graph node, as plain descriptions the
// backends fill from the engine's tensor records, and the operation ids they handle.

#include <cstdint>

struct ggml_gpu_tensor_desc
{
    int type = 0; // 0 F32, 1 F16, other ids as the engine's type table
    int64_t ne[4] = { 1, 1, 1, 1 };
    uint64_t nb[4] = {}; // byte strides
    const void* data = nullptr;
    uint64_t nbytes = 0;
    bool contiguous = true;
};

struct ggml_gpu_node_desc
{
    int op = 0;
    int32_t op_params[16] = {};
    ggml_gpu_tensor_desc dst;
    const ggml_gpu_tensor_desc* src[6] = {};
};

// The operation ids of the engine's op table that the GPU backends encode.
namespace ggml_gpu_op
{
enum : int
{
    none = 0,
    dup = 1,
    add = 2,
    add_and_trim = 3,
    acc = 5,
    sub = 6,
    mul = 7,
    sqr = 9,
    sum = 12,
    repeat = 16,
    scale = 26,
    cpy = 28,
    cont = 29,
    reshape = 30,
    view = 31,
    permute = 32,
    transpose = 33,
    conv_1d_small_kern = 48,
    conv_1d_small_kern_back_input = 49,
    conv_1d_small_kern_back_filter = 50,
    conv_1d_small_kern_back_bias = 51,
    add_and_tanh_back = 60,
    special_adam_step = 61,
    unary = 70,
};
constexpr int unary_relu = 6, unary_gelu = 7, unary_silu = 9;
} // namespace ggml_gpu_op
