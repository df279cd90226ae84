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

// A row of t and its padding in elements: a placed row's stride (the engine decides its padding),
// else the shortest padding a row may have.
inline uint64_t ggml_gpu_padded_row (const ggml_gpu_tensor_desc& t)
{
    if (t.contiguous && t.nb[1] != 0)
        return t.nb[1] / (t.type == 1 ? 2 : 4);
    const uint64_t m = t.type == 1 ? 8 : 4;
    return (static_cast<uint64_t> (t.ne[0]) + m - 1) / m * m;
}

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
