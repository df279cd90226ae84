// The convolution kernels and their gradients on lavapipe against direct sums.

#include "WgpuTestSupport.h"

#include <cmath>

namespace
{

// Runs the convolution kernels and their input, filter and bias gradients on the device and
// compares the results with sums written as plain loops. A table row names a kernel and its sizes;
// the test makes tensors in the fixture's arena, fills a Node with bindings, workgroup grid and
// parameters, runs it, and hands expect_near a lambda that recomputes one output element. The
// lambdas sum in double and narrow to float at the end. The arena is reset at the top of each row,
// so no tensor is carried from one row to the next.
struct ConvShape
{
    // extra_input counts leading input positions that the sums skip, so the outputs line up with
    // the end of the input row. The forward and filter-gradient tests add it to the input length;
    // the input-gradient rows leave it at 0.
    int64_t oc, ic, nk, d0, out_len, batches, extra_input;
};

// The shortest input that yields out_len outputs: the first tap spans out_len positions and the
// last one lies d0 * (nk - 1) further on. With out_len 7, d0 2 and nk 3 this is 7 - 1 + 4 + 1 =
// 11.
int64_t real_input_len (const ConvShape& s) { return s.out_len - 1 + s.d0 * (s.nk - 1) + 1; }

// Forward: bias, injected signal aligned to the end of its row, optional fused tanh.
struct ForwardCase
{
    ggml_wgpu_kernel kernel;
    bool f16;
    ConvShape s;
    int64_t inject_len; // 0: none
    bool bias, tanh;
    // Output positions one workgroup covers along x. The grid's x count is out_len divided by this
    // and rounded up, so 7 outputs at 256 per group take one group.
    uint64_t per_group;
};

TEST_F (WgpuKernels, ConvolutionKernelsMatchTheDirectSum)
{
    // Kernels with NO_OFFSET or NO_OFFS in their name get rows with extra_input 0 and a signal
    // exactly out_len long, so input and signal are both read from position 0. The other rows make
    // both longer than needed, which exercises the offsets.
    const ForwardCase cases[] = {
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN, false, { 2, 3, 3, 2, 7, 2, 2 }, 10, true, true, 256 },
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_SIMPL, false, { 3, 2, 1, 1, 6, 2, 3 }, 9, true, false, 256 },
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_NO_OFFSETS, false, { 2, 3, 2, 4, 9, 2, 0 }, 9, true, true, 1024 },
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_NO_OFFSET_SMALL_DIL,
          false,
          { 2, 2, 3, 1, 5, 3, 0 },
          5,
          false,
          true,
          256 },
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_PF16, true, { 2, 3, 2, 3, 7, 2, 1 }, 11, true, true, 512 },
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_DIV_NO_OFFS_PF16, true, { 3, 2, 3, 2, 7, 2, 0 }, 7, true, false, 512 },
    };
    for (const ForwardCase& c : cases)
    {
        SCOPED_TRACE (ggml_wgpu_kernel_name (c.kernel));
        arena_->reset();
        const ConvShape& s = c.s;
        const int64_t in_len = real_input_len (s) + s.extra_input;
        // Weights are laid out with the output channel first, then the input channel, then the
        // tap; the reference's k.get (oc, ic, ik) relies on that order.
        Tensor k = arena_->make (c.f16, { s.oc, s.ic, s.nk }, 1),
               in = arena_->make (c.f16, { in_len, s.ic, s.batches }, 2);
        Tensor bias = arena_->make (c.f16, { 1, s.oc, 1 }, 3);
        // A length of 0 is raised to 1 so that a tensor can still be made; the binding below is
        // then null and params[5] is 0.
        Tensor inj = arena_->make (c.f16, { std::max<int64_t> (c.inject_len, 1), s.oc, s.batches }, 4);
        Tensor out = arena_->make (c.f16, { s.out_len, s.oc, s.batches }, 5);
        // An absent bias or signal stays in the list as a null entry, which keeps the other
        // sources in their slots. The grid runs over blocks of output positions, output channels
        // and batches.
        Node n { c.kernel,
                 &out,
                 { &k, &in, c.bias ? &bias : nullptr, c.inject_len ? &inj : nullptr },
                 { ceil_div (static_cast<uint64_t> (s.out_len), c.per_group), static_cast<uint64_t> (s.oc),
                   static_cast<uint64_t> (s.batches) } };
        n.params[0] = 1;
        n.params[2] = static_cast<int32_t> (s.d0);
        n.params[3] = c.tanh;
        n.params[4] = c.bias;
        n.params[5] = c.inject_len != 0;
        ASSERT_TRUE (run (n)) << dev_->first_error;
        expect_near (out,
                     [&] (int64_t t, int64_t oc, int64_t b)
                     {
                         double v = c.bias ? bias.get (0, oc) : 0.0;
                         // Takes the last out_len values of the signal: with 10 values and 7
                         // outputs, output 0 reads value 3 and output 6 reads value 9.
                         if (c.inject_len)
                             v += inj.get (c.inject_len - s.out_len + t, oc, b);
                         // For the first row, with extra_input 2, d0 2 and 3 taps, output 6 reads
                         // input positions 8, 10 and 12, the last of the 13.
                         for (int64_t ik = 0; ik < s.nk; ++ik)
                             for (int64_t ic = 0; ic < s.ic; ++ic)
                                 v += in.get (s.extra_input + t + ik * s.d0, ic, b) * k.get (oc, ic, ik);
                         // At 20 the tanh already rounds to 1 in double, so the clamp leaves the
                         // expected value unchanged.
                         return static_cast<float> (c.tanh ? std::tanh (std::clamp (v, -20.0, 20.0)) : v);
                     });
    }
}

TEST_F (WgpuKernels, InputGradientKernelsMatchTheDirectSum)
{
    struct Case
    {
        ggml_wgpu_kernel kernel;
        bool f16;
        ConvShape s;
        uint64_t per_group;
    };
    const Case cases[] = {
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT, false, { 3, 2, 3, 3, 7, 2, 0 }, 256 },
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT_LARGE_DIL, false, { 2, 3, 3, 4, 9, 2, 0 }, 1024 },
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_INPUT_PF16, true, { 2, 2, 2, 3, 7, 2, 0 }, 512 },
    };
    // Both modes run on the same shapes: accumulate 0 must ignore prior, accumulate 1 must add the
    // gradient to it.
    for (const Case& c : cases)
        for (int accumulate : { 0, 1 })
        {
            SCOPED_TRACE (ggml_wgpu_kernel_name (c.kernel));
            arena_->reset();
            const ConvShape& s = c.s;
            const int64_t in_len = real_input_len (s);
            Tensor k = arena_->make (c.f16, { s.oc, s.ic, s.nk }, 1),
                   og = arena_->make (c.f16, { s.out_len, s.oc, s.batches }, 2);
            Tensor prior = arena_->make (c.f16, { in_len, s.ic, s.batches }, 3),
                   gi = arena_->make (c.f16, { in_len, s.ic, s.batches }, 4);
            // The output has the shape of the convolution's input, so the grid covers blocks of
            // in_len positions and the input channels, not the output ones.
            Node n { c.kernel,
                     &gi,
                     { &k, &og, &prior },
                     { ceil_div (static_cast<uint64_t> (in_len), c.per_group), static_cast<uint64_t> (s.ic),
                       static_cast<uint64_t> (s.batches) } };
            n.params[0] = 1;
            n.params[2] = static_cast<int32_t> (s.d0);
            n.params[3] = accumulate;
            ASSERT_TRUE (run (n)) << dev_->first_error;
            expect_near (gi,
                         [&] (int64_t t, int64_t ic, int64_t b)
                         {
                             double v = accumulate ? prior.get (t, ic, b) : 0.0;
                             for (int64_t ik = 0; ik < s.nk; ++ik)
                             {
                                 // Tap ik sends output gradient t - o to input position t, and
                                 // adds nothing outside the out_len positions starting at o. With
                                 // d0 3, 3 taps and out_len 7, position 4 gets gradient 4 from tap
                                 // 0 and 1 from tap 1, while tap 2 starts at 6 and is skipped.
                                 int64_t o = ik * s.d0;
                                 if (t < o || t >= o + s.out_len)
                                     continue;
                                 for (int64_t oc = 0; oc < s.oc; ++oc)
                                     v += k.get (oc, ic, ik) * og.get (t - o, oc, b);
                             }
                             return static_cast<float> (v);
                         });
        }
}

// The one-pass, one-tap and two-stage forms give the same sums.
TEST_F (WgpuKernels, FilterGradientKernelsMatchTheDirectSum)
{
    struct Case
    {
        // GGML_WGPU_KERNEL_COUNT stands for no second stage.
        ggml_wgpu_kernel kernel, stage2;
        bool f16;
        ConvShape s;
    };
    const Case cases[] = {
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER, GGML_WGPU_KERNEL_COUNT, false, { 3, 2, 3, 2, 300, 2, 1 } },
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_NK1,
          GGML_WGPU_KERNEL_COUNT,
          false,
          { 4, 9, 1, 1, 20, 2, 2 } },
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_STAGE1,
          GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_STAGE2,
          false,
          { 4, 8, 1, 1, 20, 3, 2 } },
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_PF16, GGML_WGPU_KERNEL_COUNT, true, { 3, 2, 2, 2, 9, 2, 1 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (ggml_wgpu_kernel_name (c.kernel));
        arena_->reset();
        const ConvShape& s = c.s;
        const int64_t in_len = real_input_len (s) + s.extra_input;
        Tensor in = arena_->make (c.f16, { in_len, s.ic, s.batches }, 1),
               og = arena_->make (c.f16, { s.out_len, s.oc, s.batches }, 2);
        Tensor gk = arena_->make (c.f16, { s.oc, s.ic, s.nk }, 3);
        const uint64_t oc = static_cast<uint64_t> (s.oc), ic = static_cast<uint64_t> (s.ic),
                       nk = static_cast<uint64_t> (s.nk), b = static_cast<uint64_t> (s.batches);
        // The default grid has one workgroup per weight: tap, output channel, input channel. The
        // branches below replace it for kernels that divide the work differently.
        Node n { c.kernel, &gk, { &in, &og }, { nk, oc, ic } };
        if (c.kernel == GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_NK1)
            n.groups[0] = oc, n.groups[1] = ic, n.groups[2] = 1;
        // Stage 1 works per batch, so its z count is batches times input channels, 3 * 8 = 24
        // here. Stage 2 then has one group per weight, 1 by 4 by 8, to bring the per-batch partial
        // sums together.
        if (c.kernel == GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_FILTER_STAGE1)
        {
            n.groups[2] = b * ic;
            n.stage2 = c.stage2;
            n.stage2_groups[0] = nk, n.stage2_groups[1] = oc, n.stage2_groups[2] = ic;
        }
        // The half-precision kernel handles output channels in pairs, so 3 channels need 2 groups
        // along y.
        if (c.f16)
            n.groups[1] = ceil_div (oc, 2), n.groups[2] = ic;
        n.params[0] = 1;
        n.params[2] = static_cast<int32_t> (s.d0);
        ASSERT_TRUE (run (n)) << dev_->first_error;
        expect_near (gk,
                     [&] (int64_t o, int64_t i, int64_t ik)
                     {
                         double v = 0;
                         // A weight's gradient sums over batches and output positions the input
                         // value that weight was multiplied by, times the gradient of that output.
                         // With extra_input 1 and d0 2, tap 2 reads the input from position 5 on.
                         for (int64_t bb = 0; bb < s.batches; ++bb)
                             for (int64_t t = 0; t < s.out_len; ++t)
                                 v += in.get (s.extra_input + ik * s.d0 + t, i, bb) * og.get (t, o, bb);
                         return static_cast<float> (v);
                     });
    }
}

// Rows of 5 positions: the groups of four are masked past the row, padding never adds.
TEST_F (WgpuKernels, BiasGradientKernelsMatchTheDirectSum)
{
    struct Case
    {
        ggml_wgpu_kernel kernel, stage2;
        bool f16;
    };
    const Case cases[] = {
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS, GGML_WGPU_KERNEL_COUNT, false },
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_STAGE1, GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_STAGE2,
          false },
        { GGML_WGPU_KERNEL_CONV_1D_SMALL_KERN_BACK_BIAS_PF16, GGML_WGPU_KERNEL_COUNT, true },
    };
    for (const Case& c : cases)
        for (int64_t len : { 5, 1100 })
        {
            SCOPED_TRACE (ggml_wgpu_kernel_name (c.kernel));
            arena_->reset();
            Tensor og = arena_->make (c.f16, { len, 3, 2 }, 1), gb = arena_->make (c.f16, { 1, 3, 1 }, 2);
            // The one-pass kernels get a single group per channel, while stage 1 gets one per
            // channel and batch, hence 2 along y for the 2 batches. Stage 2 goes back to one group
            // per channel.
            Node n { c.kernel, &gb, { &og }, { 3, c.stage2 == GGML_WGPU_KERNEL_COUNT ? 1u : 2u, 1 } };
            n.stage2 = c.stage2;
            n.stage2_groups[0] = 3;
            ASSERT_TRUE (run (n)) << dev_->first_error;
            expect_near (gb,
                         [&] (int64_t, int64_t oc, int64_t)
                         {
                             // The bias is added to every position of its channel in every batch,
                             // so its gradient is the plain sum over both.
                             double v = 0;
                             for (int64_t b = 0; b < 2; ++b)
                                 for (int64_t t = 0; t < len; ++t)
                                     v += og.get (t, oc, b);
                             return static_cast<float> (v);
                         });
        }
}

} // namespace
