#pragma once
// The 44 WGSL kernels of the WebGPU backend, in set-up order, and their source texts
// (the shared prelude followed by the kernel's own text).

#include <string>

enum ggml_wgpu_kernel : int
{
    GGML_WGPU_KERNEL_SILU,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_PF16,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_SIMPL,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_NO_OFFSETS,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_NO_OFFSET_SMALL_DIL,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_DIV_NO_OFFS_PF16,
    GGML_WGPU_KERNEL_ADD_AND_TRIM,
    GGML_WGPU_KERNEL_ADD_AND_TRIM_PF16,
    GGML_WGPU_KERNEL_SCALE,
    GGML_WGPU_KERNEL_SCALE_PF16,
    GGML_WGPU_KERNEL_SCALE_INPLACE,
    GGML_WGPU_KERNEL_SCALE_INPLACE_PF16,
    GGML_WGPU_KERNEL_SUB,
    GGML_WGPU_KERNEL_SUB_PF16,
    GGML_WGPU_KERNEL_SQR,
    GGML_WGPU_KERNEL_SQR_PF16,
    GGML_WGPU_KERNEL_SUM,
    GGML_WGPU_KERNEL_SUM_PF16,
    GGML_WGPU_KERNEL_REPEAT,
    GGML_WGPU_KERNEL_REPEAT_PF16,
    GGML_WGPU_KERNEL_MUL,
    GGML_WGPU_KERNEL_MUL_PF16,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_PF16,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT_PF16,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT_LARGE_DIL,
    GGML_WGPU_KERNEL_ACC,
    GGML_WGPU_KERNEL_ACC_PF16,
    GGML_WGPU_KERNEL_ADD_AND_TANH_BACK,
    GGML_WGPU_KERNEL_ADD_AND_TANH_BACK_PF16,
    GGML_WGPU_KERNEL_ADD,
    GGML_WGPU_KERNEL_ADD_PF16,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_PF16,
    GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP,
    GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP_PF16,
    GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP_INPLACE,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_STAGE1,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_STAGE2,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_STAGE1,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_STAGE2,
    GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_NK1,
    GGML_WGPU_KERNEL_COUNT
};

const char* ggml_wgpu_kernel_name (ggml_wgpu_kernel k);
// Invocations per workgroup along x: 256, or 1 for the kernels that run one per group.
int ggml_wgpu_kernel_workgroup_size (ggml_wgpu_kernel k);
// The whole text compiled for the kernel, or empty when it has none yet.
std::string ggml_wgpu_kernel_source (ggml_wgpu_kernel k);

// Internal to the kernel texts: the convolution kernels (empty for other kernels), and the
// text substitution the texts are assembled with.
std::string ggml_wgpu_conv_kernel_body (ggml_wgpu_kernel k);
std::string ggml_wgpu_replace_all (std::string text, const std::string& from, const std::string& to);
