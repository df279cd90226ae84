// The WebGPU kernels on lavapipe against references computed here on the same small arrays.
// The runtime comes from Tools/gpu/install-webgpu.sh (KORVEL_GPU_DIR, or .cache/gpu of the
// source tree); once it is installed a missing adapter is a failure.

#include "WgpuTestSupport.h"

#include <cmath>

namespace
{

// Runs the elementwise, sum and Adam kernels on small tensors, in floats and mostly also in
// halves, and compares them with formulas evaluated on the host. A test fills a Node with
// destination, sources, grid and parameters, calls run, and passes expect_near a function of the
// element's position. Kernels that overwrite a source need its old values, which come from a
// second tensor made with the same seed or from a saved list. The last test goes below run and
// calls ggml_wgpu_run with hand-made records, to check that failures are reported and that the
// device can still be used afterwards.
TEST_F (WgpuKernels, DeviceIsLavapipeWithEveryWrittenKernelCompiled)
{
    EXPECT_NE (dev_->adapter_description.find ("llvmpipe"), std::string::npos) << dev_->adapter_description;
    EXPECT_GE (dev_->limits.maxComputeWorkgroupsPerDimension, 65535u);
    for (int k = 0; k < GGML_WGPU_KERNEL_COUNT; ++k)
    {
        const auto kernel = static_cast<ggml_wgpu_kernel> (k);
        // A kernel without source text has no pipeline to expect, so it is passed over.
        if (! ggml_wgpu_kernel_source (kernel).empty())
        {
            EXPECT_NE (dev_->compute_pipelines[k], nullptr) << ggml_wgpu_kernel_name (kernel);
        }
    }
}

// Row kernels over (x, y, z): source 1 indexed by the scaled position of each element.
TEST_F (WgpuKernels, AddMulRepeatAndTrimMatchTheReference)
{
    for (bool f16 : { false, true })
    {
        SCOPED_TRACE (f16 ? "f16" : "f32");
        // Elements per workgroup along x; the half-precision kernels take twice as many.
        const uint64_t per = f16 ? 512 : 256;
        struct Row
        {
            ggml_wgpu_kernel f32, f16;
            std::initializer_list<int64_t> s1;
        };
        for (Row row : { Row { GGML_WGPU_KERNEL_ADD, GGML_WGPU_KERNEL_ADD_PF16, { 5, 3, 2 } },
                         Row { GGML_WGPU_KERNEL_ADD, GGML_WGPU_KERNEL_ADD_PF16, { 1, 3, 1 } },
                         Row { GGML_WGPU_KERNEL_MUL, GGML_WGPU_KERNEL_MUL_PF16, { 5, 1, 2 } } })
        {
            arena_->reset();
            Tensor a = arena_->make (f16, { 5, 3, 2 }, 1), b = arena_->make (f16, row.s1, 2),
                   d = arena_->make (f16, { 5, 3, 2 }, 3);
            bool add = row.f32 == GGML_WGPU_KERNEL_ADD;
            Node n { f16 ? row.f16 : row.f32, &d, { &a, &b }, { ceil_div (5, per), 3, 2 } };
            ASSERT_TRUE (run (n)) << dev_->first_error;
            expect_near (d,
                         [&] (int64_t x, int64_t y, int64_t z)
                         {
                             // Scaling the position broadcasts source 1: a dimension of 1 gives
                             // index 0 throughout, and one of full size gives the position itself.
                             // For sizes { 1, 3, 1 }, element (4, 2, 1) reads (0, 2, 0).
                             float s = b.get (x * b.ne[0] / 5, y * b.ne[1] / 3, z * b.ne[2] / 2);
                             return add ? a.get (x, y, z) + s : a.get (x, y, z) * s;
                         });
        }
        arena_->reset();
        Tensor s = arena_->make (f16, { 1, 3, 1 }, 4), r = arena_->make (f16, { 6, 3, 2 }, 5);
        Node rep {
            f16 ? GGML_WGPU_KERNEL_REPEAT_PF16 : GGML_WGPU_KERNEL_REPEAT, &r, { &s }, { ceil_div (6, per), 3, 2 }
        };
        ASSERT_TRUE (run (rep)) << dev_->first_error;
        // For floats the last argument extends the check to the padding, where x is 6 or more and
        // the kernel must have written 0. For halves the padding is left unchecked.
        expect_near (
            r, [&] (int64_t x, int64_t y, int64_t) { return x < 6 ? s.get (0, y, 0) : 0.0f; }, ! f16);

        Tensor p = arena_->make (f16, { 9, 2, 1 }, 6), q = arena_->make (f16, { 7, 2, 1 }, 7),
               t = arena_->make (f16, { 5, 2, 1 }, 8);
        Node trim {
            f16 ? GGML_WGPU_KERNEL_ADD_AND_TRIM_PF16 : GGML_WGPU_KERNEL_ADD_AND_TRIM, &t, { &p, &q }, { 1, 2, 1 }
        };
        ASSERT_TRUE (run (trim)) << dev_->first_error;
        // Both sources are cut at the front to the length of the result: 9 - 5 = 4 values go from
        // p and 7 - 5 = 2 from q.
        expect_near (t, [&] (int64_t x, int64_t y, int64_t) { return p.get (x + 4, y) + q.get (x + 2, y); });
    }
}

TEST_F (WgpuKernels, AccumulateAddsTheRowFromItsOffset)
{
    for (bool f16 : { false, true })
        for (int zero : { 0, 1 })
        {
            SCOPED_TRACE (f16 ? "f16" : "f32");
            arena_->reset();
            Tensor a = arena_->make (f16, { 10, 2, 1 }, 1), b = arena_->make (f16, { 4, 2, 1 }, 2),
                   d = arena_->make (f16, { 10, 2, 1 }, 3);
            const int off = 3;
            Node n { f16 ? GGML_WGPU_KERNEL_ACC_PF16 : GGML_WGPU_KERNEL_ACC, &d, { &a, &b }, { 1, 2, 1 } };
            // The offset is passed in bytes, so 3 elements are 12 bytes as floats and 6 as halves.
            n.params[3] = off * (f16 ? 2 : 4);
            // When set, the kernel takes 0 in place of the values of a, and the row b is the only
            // thing left in the result.
            n.params[5] = zero;
            ASSERT_TRUE (run (n)) << dev_->first_error;
            expect_near (d,
                         [&] (int64_t x, int64_t y, int64_t)
                         {
                             float v = zero ? 0.0f : a.get (x, y);
                             // The 4 values of b land on positions 3 to 6; the rest keep their
                             // base value.
                             return x >= off && x < off + 4 ? v + b.get (x - off, y) : v;
                         });
        }
}

// Linear kernels over the padded element count; padding is 0 (sub) or never matters.
TEST_F (WgpuKernels, SubSqrScaleAndTanhGradientMatchTheReference)
{
    for (bool f16 : { false, true })
    {
        SCOPED_TRACE (f16 ? "f16" : "f32");
        arena_->reset();
        Tensor a = arena_->make (f16, { 3, 5, 2 }, 1), b = arena_->make (f16, { 3, 5, 2 }, 2),
               d = arena_->make (f16, { 3, 5, 2 }, 3);
        // These kernels treat the tensor as one flat run, so the grid must count the padding too,
        // or the last rows would be left out.
        const uint64_t n_el = static_cast<uint64_t> (d.elements_with_padding());
        Node sub { f16 ? GGML_WGPU_KERNEL_SUB_PF16 : GGML_WGPU_KERNEL_SUB,
                   &d,
                   { &a, &b },
                   { ceil_div (n_el, f16 ? 512 : 256), 1, 1 } };
        ASSERT_TRUE (run (sub)) << dev_->first_error;
        // Padding is checked here: both sources hold the same filler there, so the difference must
        // be 0.
        expect_near (
            d, [&] (int64_t x, int64_t y, int64_t z) { return x < 3 ? a.get (x, y, z) - b.get (x, y, z) : 0.0f; },
            true);

        Node sqr { f16 ? GGML_WGPU_KERNEL_SQR_PF16 : GGML_WGPU_KERNEL_SQR,
                   &d,
                   { &a },
                   { ceil_div (n_el, f16 ? 512 : 256), 1, 1 } };
        ASSERT_TRUE (run (sqr)) << dev_->first_error;
        expect_near (d, [&] (int64_t x, int64_t y, int64_t z) { return a.get (x, y, z) * a.get (x, y, z); });

        Tensor s = arena_->make (f16, { 1 }, 4);
        Node scale { f16 ? GGML_WGPU_KERNEL_SCALE_PF16 : GGML_WGPU_KERNEL_SCALE,
                     &d,
                     { &a, &s },
                     { ceil_div (n_el, f16 ? 2048 : 1024), 1, 1 } };
        ASSERT_TRUE (run (scale)) << dev_->first_error;
        expect_near (d, [&] (int64_t x, int64_t y, int64_t z) { return a.get (x, y, z) * s.get (0); });

        // The next kernel overwrites a, and this copy keeps the values it started from.
        Tensor before = arena_->make (f16, { 3, 5, 2 }, 1); // same values as a
        // Source 0 stays null because the destination already supplies it; binding the same range
        // twice would be refused as an overlap.
        Node inplace { f16 ? GGML_WGPU_KERNEL_SCALE_INPLACE_PF16 : GGML_WGPU_KERNEL_SCALE_INPLACE,
                       &a,
                       { nullptr, &s },
                       { ceil_div (n_el, f16 ? 2048 : 1024), 1, 1 } };
        ASSERT_TRUE (run (inplace)) << dev_->first_error;
        expect_near (a, [&] (int64_t x, int64_t y, int64_t z) { return before.get (x, y, z) * s.get (0); });

        Node tb { f16 ? GGML_WGPU_KERNEL_ADD_AND_TANH_BACK_PF16 : GGML_WGPU_KERNEL_ADD_AND_TANH_BACK,
                  &d,
                  { &before, &b },
                  { ceil_div (n_el, f16 ? 2048 : 1024), 1, 1 } };
        ASSERT_TRUE (run (tb)) << dev_->first_error;
        expect_near (d,
                     [&] (int64_t x, int64_t y, int64_t z)
                     {
                         float v = before.get (x, y, z);
                         // The first source is the tanh's result, not its argument, so the slope
                         // is 1 - v * v. With v 0.5 and b 2 the gradient is 1.5.
                         return (1 - v * v) * b.get (x, y, z);
                     });
    }
}

// Both sums skip padding, which holds 1000 in every test tensor.
TEST_F (WgpuKernels, SumAddsEveryElementButNoPadding)
{
    for (bool f16 : { false, true })
    {
        SCOPED_TRACE (f16 ? "f16" : "f32");
        arena_->reset();
        Tensor a = arena_->make (f16, { 3, 70, 3 }, 1), d = arena_->make (f16, { 1 }, 2);
        Node n { f16 ? GGML_WGPU_KERNEL_SUM_PF16 : GGML_WGPU_KERNEL_SUM, &d, { &a }, { 1, 1, 1 } };
        ASSERT_TRUE (run (n)) << dev_->first_error;
        double want = 0;
        for (int64_t z = 0; z < 3; ++z)
            for (int64_t y = 0; y < 70; ++y)
                for (int64_t x = 0; x < 3; ++x)
                    want += a.get (x, y, z);
        // A single padding element counted by mistake would shift the sum by 1000, far more than
        // the tolerance. Halves get a wider relative margin and a fixed 0.05 on top.
        EXPECT_NEAR (d.get (0), want, (f16 ? 1e-3 : 1e-5) * std::max (1.0, std::fabs (want)) + (f16 ? 0.05 : 0));
    }
}

// One invocation per workgroup over more elements than one dispatch dimension holds.
TEST_F (WgpuKernels, SiluCoversAGridBeyondTheDispatchLimit)
{
    Tensor a = arena_->make (false, { 70001 }, 1), d = arena_->make (false, { 70001 }, 2);
    // The padded count exceeds 65535 and is passed as one x count, so the work has to be split
    // behind this call for the last elements to be reached.
    Node n { GGML_WGPU_KERNEL_SILU, &d, { &a }, { static_cast<uint64_t> (d.elements_with_padding()), 1, 1 } };
    ASSERT_TRUE (run (n)) << dev_->first_error;
    expect_near (d,
                 [&] (int64_t x, int64_t, int64_t)
                 {
                     float v = a.get (x);
                     return v / (1 + std::exp (-v));
                 });
}

// Checks the Adam update with a separate destination, in place, and in halves with a float master
// copy. Each form also runs with a gradient scale of 0, where the moments must simply decay by
// their betas.
TEST_F (WgpuKernels, AdamStepMovesParameterAndMoments)
{
    // beta1h and beta2h are the bias corrections for the first step, about 10 and 1000.
    const float beta1 = 0.9f, beta2 = 0.999f, beta1h = 1 / (1 - 0.9f), beta2h = 1 / (1 - 0.999f), eps = 1e-8f;
    for (float gscale : { 1.0f, 0.0f })
        for (int variant = 0; variant < 3; ++variant)
        {
            SCOPED_TRACE (variant);
            arena_->reset();
            const bool f16 = variant == 2;
            Tensor x = arena_->make (f16, { 6, 3, 1 }, 1), g = arena_->make (f16, { 6, 3, 1 }, 2);
            Tensor m = arena_->make (false, { 6, 3, 1 }, 3), v = arena_->make (false, { 6, 3, 1 }, 4),
                   master = arena_->make (false, { 6, 3, 1 }, 5);
            // The reference and the kernel take the square root of v, so its start values are made
            // non-negative.
            for (int64_t i = 0; i < v.elements_with_padding(); ++i)
                v.set_lin (i, std::fabs (v.get_lin (i)));
            // Same seed as x, so it still holds the old parameter after the in-place form has
            // changed x.
            Tensor x0 = arena_->make (f16, { 6, 3, 1 }, 1);
            std::vector<float> keep_m, keep_v, keep_master;
            for (int64_t i = 0; i < m.elements_with_padding(); ++i)
            {
                keep_m.push_back (m.get_lin (i));
                keep_v.push_back (v.get_lin (i));
                keep_master.push_back (master.get_lin (i));
            }
            // In place, the destination is x itself and the source slot for x is left null below.
            Tensor dst = variant == 1 ? x : arena_->make (f16, { 6, 3, 1 }, 6);
            // The float forms walk the padded elements as one run of 256 per group, while the half
            // form takes one group for each of the 3 rows.
            Node n { variant == 0   ? GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP
                     : variant == 1 ? GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP_INPLACE
                                    : GGML_WGPU_KERNEL_SPECIAL_ADAM_STEP_PF16,
                     &dst,
                     { variant == 1 ? nullptr : &x, &g, &m, &v, f16 ? &master : nullptr },
                     { f16 ? 1u : ceil_div (static_cast<uint64_t> (dst.elements_with_padding()), 256), f16 ? 3u : 1u,
                       1 } };
            // The parameter slots are integers, so the floats go in as raw bits.
            std::memcpy (&n.params[0], &beta1, 4);
            std::memcpy (&n.params[1], &beta2, 4);
            std::memcpy (&n.params[2], &beta1h, 4);
            std::memcpy (&n.params[3], &beta2h, 4);
            std::memcpy (&n.params[4], &eps, 4);
            std::memcpy (&n.params[5], &gscale, 4);
            ASSERT_TRUE (run (n)) << dev_->first_error;
            // The saved lists include padding, so a row starts at a multiple of m's padded length
            // and not at a multiple of 6.
            auto at = [&] (int64_t i0, int64_t i1) { return static_cast<size_t> (i0 + i1 * m.padded()); };
            auto ref_m = [&] (int64_t i0, int64_t i1)
            { return beta1 * keep_m[at (i0, i1)] + (1 - beta1) * g.get (i0, i1) * gscale; };
            auto ref_v = [&] (int64_t i0, int64_t i1)
            {
                float gg = g.get (i0, i1) * gscale;
                return beta2 * keep_v[at (i0, i1)] + (1 - beta2) * gg * gg;
            };
            auto ref_x = [&] (int64_t i0, int64_t i1, int64_t)
            {
                float x_old = f16 ? keep_master[at (i0, i1)] : x0.get (i0, i1);
                // With old m 0.5, old v 0.25 and gradient 1, m becomes 0.55 and v 0.25075.
                // Corrected they are 5.5 and 250.75, so the step is 5.5 / 15.8, about 0.35. In
                // halves the old value comes from master, which keeps the precision the parameter
                // lacks.
                return x_old - ref_m (i0, i1) * beta1h / (std::sqrt (ref_v (i0, i1) * beta2h) + eps);
            };
            expect_near (m, [&] (int64_t i0, int64_t i1, int64_t) { return ref_m (i0, i1); });
            expect_near (v, [&] (int64_t i0, int64_t i1, int64_t) { return ref_v (i0, i1); });
            expect_near (dst, ref_x);
            // The master copy must receive the same update, or the next step would start from an
            // old value.
            if (f16)
                expect_near (master, ref_x);
        }
}

// Failures the trainer must see, never a silent success.
TEST_F (WgpuKernels, RefusedAndFailedWorkIsReported)
{
    Tensor a = arena_->make (false, { 8 }, 1), d = arena_->make (false, { 8 }, 2);
    // Ordinary host memory that was not registered with the device, so no mirror covers it.
    std::vector<float> outside (8, 1.0f);
    ggml_wgpu_node_record record {};
    ggml_wgpu_node_binding bindings[1][7] {};
    bindings[0][0] = { outside.data(), 32 };
    bindings[0][6] = { d.data, d.nbytes };
    // One sqr dispatch without a second stage. The cases below change one thing at a time in this
    // setup and take the error after a failure, before going on to the next.
    ggml_wgpu_dispatch dispatch { GGML_WGPU_KERNEL_SQR, GGML_WGPU_KERNEL_COUNT, { 1, 1, 1 } };
    std::string why;
    EXPECT_FALSE (ggml_wgpu_run (dev_, 1, &record, bindings, &dispatch));
    EXPECT_TRUE (ggml_wgpu_take_error (dev_, &why));
    EXPECT_NE (why.find ("no mirror"), std::string::npos) << why;

    bindings[0][0] = { d.data, d.nbytes }; // the destination again
    EXPECT_FALSE (ggml_wgpu_run (dev_, 1, &record, bindings, &dispatch));
    EXPECT_TRUE (ggml_wgpu_take_error (dev_, &why));
    EXPECT_NE (why.find ("overlap"), std::string::npos) << why;

    bindings[0][0] = { a.data, a.nbytes };
    // More than 8 billion groups, too many to be split up, must be refused and not cut short.
    dispatch.groups[0] = 1ull << 33;
    EXPECT_FALSE (ggml_wgpu_run (dev_, 1, &record, bindings, &dispatch));
    EXPECT_TRUE (ggml_wgpu_take_error (dev_, &why));

    // Two-stage kernels need placeholder 5 whole and big enough.
    dispatch.groups[0] = 1;
    // Four bytes more scratch than the placeholder holds.
    dispatch.scratch_bytes = PLACEHOLDER_BUFFER_SIZE + 4;
    EXPECT_FALSE (ggml_wgpu_run (dev_, 1, &record, bindings, &dispatch));
    EXPECT_TRUE (ggml_wgpu_take_error (dev_, &why));
    dispatch.scratch_bytes = 0;

    // A binding of no bytes is the device's own validation error.
    dispatch.groups[0] = 1;
    bindings[0][0] = { a.data, 0 };
    // This error comes from the device, which reports it on standard output as well as through the
    // return value.
    testing::internal::CaptureStdout();
    EXPECT_FALSE (ggml_wgpu_run (dev_, 1, &record, bindings, &dispatch));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE (ggml_wgpu_take_error (dev_, &why));
    EXPECT_NE (printed.find ("[new_er_log] Error type"), std::string::npos) << printed;

    // Afterwards the device works again.
    bindings[0][0] = { a.data, a.nbytes };
    ASSERT_TRUE (ggml_wgpu_upload (dev_, a.data, a.nbytes));
    record.p.tensor_dimension_params[6].ne[0] = 8;
    // Slot 0 is the source and slot 6 the destination. Strides in the record count elements, not
    // bytes: 8 floats in one row give 1, 8, 8, 8.
    for (int k : { 0, 6 })
    {
        for (int i = 0; i < 4; ++i)
        {
            record.p.tensor_dimension_params[k].ne[i] = i == 0 ? 8 : 1;
        }
        record.p.tensor_dimension_params[k].nb[0] = 1;
        record.p.tensor_dimension_params[k].nb[1] = 8;
        record.p.tensor_dimension_params[k].nb[2] = record.p.tensor_dimension_params[k].nb[3] = 8;
    }
    EXPECT_TRUE (ggml_wgpu_run (dev_, 1, &record, bindings, &dispatch)) << dev_->first_error;
    // Downloads follow the same rule as bindings: memory without a mirror is refused and an error
    // is left behind.
    EXPECT_FALSE (ggml_wgpu_download (dev_, outside.data(), 32));
    EXPECT_TRUE (ggml_wgpu_take_error (dev_));
}

} // namespace
