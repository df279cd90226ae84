#pragma once
// What the WebGPU tests share: the runtime from Tools/gpu/install-webgpu.sh (KORVEL_GPU_DIR,
// or .cache/gpu of the source tree; in a build with KORVEL_GPU a missing adapter is a failure,
// without it these tests skip), one device for the binary, padded-row tensors in one mirrored
// arena, and a one-node runner.
// References are per-element functions handed to expect_near, so the CPU engine's kernels,
// run on the same arrays, can take their place.

#include "neural_tracer/training/ggml/wgpu/ggml-wgpu-device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace korvel_wgpu_test
{

namespace fs = std::filesystem;

// In a test body or SetUp, when no device came up.
#define KORVEL_WGPU_NO_DEVICE(why)                                                                                     \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! KORVEL_GPU)                                                                                              \
            GTEST_SKIP() << "built without KORVEL_GPU: the WebGPU backend is not tested";                              \
        FAIL() << "no WebGPU adapter (" << (why) << "): run Tools/gpu/install-webgpu.sh for lavapipe";                 \
    } while (0)

inline fs::path gpu_dir() { return ggml_wgpu_default_runtime_folder(); }

inline bool runtime_installed() { return ! gpu_dir().empty() && fs::exists (gpu_dir() / "installed"); }

// Points the Vulkan loader at the unpacked lavapipe, so the machine's own Mesa is never used.
inline void prepare_runtime() { ggml_wgpu_use_runtime_folder (gpu_dir().c_str()); }

inline ggml_wgpu_device* shared_device()
{
    static ggml_wgpu_device* dev = []
    {
        prepare_runtime();
        return ggml_wgpu_device_init();
    }();
    return dev;
}

inline float half_to_float (uint16_t h)
{
    _Float16 v;
    std::memcpy (&v, &h, 2);
    return static_cast<float> (v);
}
inline uint16_t float_to_half (float f)
{
    _Float16 v = static_cast<_Float16> (f);
    uint16_t h;
    std::memcpy (&h, &v, 2);
    return h;
}

// A tensor laid out by the padded-row rule in the test arena.
struct Tensor
{
    bool f16 = false;
    int64_t ne[4] = { 1, 1, 1, 1 };
    uint64_t nb[4] = {};
    uint8_t* data = nullptr;
    uint64_t nbytes = 0;
    size_t index (int64_t i0, int64_t i1, int64_t i2) const
    {
        return static_cast<size_t> ((i0 * nb[0] + i1 * nb[1] + i2 * nb[2]) / nb[0]);
    }
    float get (int64_t i0, int64_t i1 = 0, int64_t i2 = 0) const
    {
        size_t i = index (i0, i1, i2);
        return f16 ? half_to_float (reinterpret_cast<uint16_t*> (data)[i]) : reinterpret_cast<float*> (data)[i];
    }
    void set (int64_t i0, int64_t i1, int64_t i2, float v)
    {
        size_t i = index (i0, i1, i2);
        if (f16)
            reinterpret_cast<uint16_t*> (data)[i] = float_to_half (v);
        else
            reinterpret_cast<float*> (data)[i] = v;
    }
    int64_t padded() const { return static_cast<int64_t> (nb[1] / nb[0]); }
    int64_t elements_with_padding() const { return padded() * ne[1] * ne[2] * ne[3]; }
    void set_lin (int64_t i, float v) { set (i, 0, 0, v); }
    float get_lin (int64_t i) const { return get (i); }
};

class Arena
{
public:
    static constexpr size_t kSize = 4 << 20;
    explicit Arena (ggml_wgpu_device* dev) : dev_ (dev)
    {
        memory_ = static_cast<uint8_t*> (std::aligned_alloc (256, kSize));
        std::memset (memory_, 0, kSize);
        registered_ = ggml_wgpu_add_buffer (dev, "test_arena", memory_, kSize, 0);
    }
    ~Arena() { std::free (memory_); }
    bool registered() const { return registered_; }
    void reset() { used_ = 0; }

    // Values are deterministic; padding holds a large value, so results that read it show.
    Tensor make (bool f16, std::initializer_list<int64_t> shape, float seed = 1.0f)
    {
        Tensor t;
        t.f16 = f16;
        int d = 0;
        for (int64_t n : shape)
            t.ne[d++] = n;
        const uint64_t size = f16 ? 2 : 4, m = f16 ? 8 : 4;
        t.nb[0] = size;
        t.nb[1] = (static_cast<uint64_t> (t.ne[0]) + m - 1) / m * m * size;
        t.nb[2] = t.nb[1] * t.ne[1];
        t.nb[3] = t.nb[2] * t.ne[2];
        t.nbytes = t.nb[3] * t.ne[3];
        t.data = memory_ + used_;
        used_ += (t.nbytes + 255) / 256 * 256;
        for (int64_t i = 0; i < t.elements_with_padding(); ++i)
        {
            bool pad = i % t.padded() >= t.ne[0];
            t.set_lin (i, pad ? 1000.0f : std::sin (seed * 1.7f + 0.37f * static_cast<float> (i)) * 1.5f);
        }
        return t;
    }

private:
    ggml_wgpu_device* dev_;
    uint8_t* memory_ = nullptr;
    size_t used_ = 0;
    bool registered_ = false;
};

inline void describe (ggml_wgpu_tensor_dimension_param& p, const Tensor* t)
{
    for (int i = 0; i < 4; ++i)
    {
        p.ne[i] = t ? static_cast<int32_t> (t->ne[i]) : 1;
        p.nb[i] = t ? static_cast<uint32_t> (t->nb[i] / t->nb[0]) : 1;
    }
}

struct Node
{
    ggml_wgpu_kernel kernel;
    Tensor* dst;
    std::vector<Tensor*> src;
    uint64_t groups[3];
    int32_t params[8] = {};
    ggml_wgpu_kernel stage2 = GGML_WGPU_KERNEL_COUNT;
    uint64_t stage2_groups[3] = { 1, 1, 1 };
};

class WgpuKernels : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (shared_device())
            arena_ = new Arena (shared_device());
    }
    static void TearDownTestSuite()
    {
        delete arena_;
        arena_ = nullptr;
    }
    void SetUp() override
    {
        dev_ = shared_device();
        if (! dev_)
            KORVEL_WGPU_NO_DEVICE ("the shared device");
        ASSERT_TRUE (arena_->registered());
        arena_->reset();
        ggml_wgpu_take_error (dev_);
    }

    // Uploads every tensor, runs the node and downloads its destination (and sources, which
    // some kernels write).
    bool run (Node& node)
    {
        ggml_wgpu_node_record record {};
        ggml_wgpu_node_binding bindings[1][7] {};
        for (size_t k = 0; k < node.src.size(); ++k)
        {
            describe (record.p.tensor_dimension_params[k], node.src[k]);
            if (node.src[k])
                bindings[0][k] = { node.src[k]->data, node.src[k]->nbytes };
        }
        for (size_t k = node.src.size(); k < 6; ++k)
            describe (record.p.tensor_dimension_params[k], nullptr);
        describe (record.p.tensor_dimension_params[6], node.dst);
        bindings[0][6] = { node.dst->data, node.dst->nbytes };
        std::memcpy (record.p.params, node.params, sizeof node.params);
        for (Tensor* t : node.src)
            if (t && ! ggml_wgpu_upload (dev_, t->data, t->nbytes))
                return false;
        if (! ggml_wgpu_upload (dev_, node.dst->data, node.dst->nbytes))
            return false;
        ggml_wgpu_dispatch d { node.kernel,
                               node.stage2,
                               { node.groups[0], node.groups[1], node.groups[2] },
                               { node.stage2_groups[0], node.stage2_groups[1], node.stage2_groups[2] } };
        if (! ggml_wgpu_run (dev_, 1, &record, bindings, &d))
            return false;
        for (Tensor* t : node.src)
            if (t && ! ggml_wgpu_download (dev_, t->data, t->nbytes))
                return false;
        return ggml_wgpu_download (dev_, node.dst->data, node.dst->nbytes);
    }

    static void expect_near (const Tensor& got, const std::function<float (int64_t, int64_t, int64_t)>& want,
                             bool whole_padded_row = false)
    {
        const double tol = got.f16 ? 1e-3 : 1e-5;
        const int64_t n0 = whole_padded_row ? got.padded() : got.ne[0];
        for (int64_t i2 = 0; i2 < got.ne[2]; ++i2)
            for (int64_t i1 = 0; i1 < got.ne[1]; ++i1)
                for (int64_t i0 = 0; i0 < n0; ++i0)
                {
                    float w = want (i0, i1, i2);
                    ASSERT_LE (std::fabs (got.get (i0, i1, i2) - w), tol * std::max (1.0, std::fabs (double (w))))
                        << "at (" << i0 << ", " << i1 << ", " << i2 << "): " << got.get (i0, i1, i2) << " for " << w;
                }
    }

    static uint64_t ceil_div (uint64_t a, uint64_t b) { return (a + b - 1) / b; }

    ggml_wgpu_device* dev_ = nullptr;
    static inline Arena* arena_ = nullptr;
};

} // namespace korvel_wgpu_test

using namespace korvel_wgpu_test;
