#include "neural_tracer/player/NeuralKernels.h"
#include "neural_tracer/player/SmallGemm.h"
#include "neural_tracer/player/TanhAntiderivatives.h"
#include "neural_tracer/player/WaveNetLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace Tavrin;

namespace
{
// A one-channel, one-tap layer whose pre-activation is its input, so that the head collects
// the activation of the samples given.
struct IdentityLayer
{
    WaveNetLayer layer { 1, 1, 1, 1 };

    IdentityLayer() { layer.convWeight.data[0] = 1.0f; }

    std::vector<float> run (const std::vector<float>& x, uint32_t kind, bool resize = true)
    {
        const auto n = x.size();
        if (resize)
            layer.resizeForFrames (n);
        FloatArray input (1, n, 1), condition (1, n, 1), head (1, n, 1);
        for (size_t i = 0; i < n; ++i)
            input.data[i] = x[i];
        layer.process (input, condition, head, nullptr, 0, 0, kind);
        return { head.data, head.data + n };
    }
};
} // namespace

TEST (NeuralActivation, FastTanhClosedFormOnBothKernelSets)
{
    for (const auto* table : { &NeuralKernels::baselineTable(), NeuralKernels::avx2Table() })
    {
        if (table == nullptr)
            continue;
        std::vector<float> x;
        for (int i = -2000; i <= 2000; ++i)
            x.push_back (i * 0.005f);
        x.push_back (7.753905296325684f);
        x.push_back (-20.0f);
        auto y = x;
        table->fastTanh (y.data(), y.size());
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i], std::tanh (double (x[i])), 5e-7) << x[i];
        EXPECT_EQ (y[y.size() - 2], 1.0f);
        EXPECT_EQ (y.back(), -1.0f);

        // 15 elements: three groups of four and a padded group of three, as one by one.
        std::vector<float> block (15), single (15);
        for (int i = 0; i < 15; ++i)
            block[size_t (i)] = single[size_t (i)] = 0.37f * float (i - 7);
        table->fastTanh (block.data(), block.size());
        for (auto& v : single)
            table->fastTanh (&v, 1);
        for (int i = 0; i < 15; ++i)
            EXPECT_NEAR (block[size_t (i)], single[size_t (i)], 1e-7f);
    }
    std::vector<float> v { 0.0f, 1.0f, -1.0f };
    applyStatelessActivation (FastTanh, v.data(), 3);
    EXPECT_EQ (v[0], 0.0f);
    EXPECT_NEAR (v[1], 0.7615944f, 1e-6f);
    EXPECT_NEAR (v[2], -0.7615944f, 1e-6f);
}

TEST (NeuralActivation, AntiderivativesAreConsistent)
{
    EXPECT_NEAR (logCoshIntegral (0.0), 0.0, 1e-12);
    for (double x : { -30.0, -3.0, -0.7, -1e-3, 0.2, 1.0, 4.0, 25.0 })
    {
        const double h = 1e-4;
        const double derivative = (logCoshIntegral (x + h) - logCoshIntegral (x - h)) / (2 * h);
        EXPECT_NEAR (derivative, std::log (std::cosh (x)), 1e-6 * (1 + std::fabs (x))) << x;
        EXPECT_NEAR (logCosh (x), std::log (std::cosh (x)), 1e-9);
        EXPECT_NEAR (fastLog (float (std::exp (x / 10))), x / 10, 2e-6);
        EXPECT_NEAR (fastExp (float (x / 10)), std::exp (x / 10), 1e-4 * std::exp (x / 10));
    }
}

TEST (NeuralActivation, KindsWithoutStateAndUnknownKinds)
{
    IdentityLayer a, b;
    std::vector<float> x { -3.0f, -0.5f, 0.0f, 0.25f, 1.0f, 9.0f };
    const auto plain = a.run (x, XTanhDealiaser0);
    const auto seven = b.run (x, 7);
    for (size_t i = 0; i < x.size(); ++i)
    {
        EXPECT_EQ (plain[i], seven[i]);
        EXPECT_EQ (plain[i], std::tanh (x[i]));
    }
}

TEST (NeuralActivation, FirstOrderDealiaserOnAConstant)
{
    IdentityLayer l;
    const float v = 0.6f;
    std::vector<float> x (8, v);
    const auto first = l.run (x, XTanhDealiaser1);
    const auto second = l.run (x, XTanhDealiaser1, false);
    EXPECT_NEAR (first[0], (logCosh (v) - logCosh (0.0)) / v, 1e-6);
    for (size_t i = 1; i < x.size(); ++i)
        EXPECT_EQ (first[i], std::tanh (v));
    for (float y : second)
        EXPECT_EQ (y, std::tanh (v));

    // A one-step block uses only the difference to the previous block's last input.
    l.run ({ v }, XTanhDealiaser1);
    const auto one = l.run ({ 0.8f }, XTanhDealiaser1, false);
    EXPECT_NEAR (one[0], (logCosh (0.8f) - logCosh (v)) / (0.8f - v), 1e-5);
}

TEST (NeuralActivation, SecondOrderDealiasersDelayARampByOneStep)
{
    for (uint32_t kind : { uint32_t (XTanhDealiaser2), uint32_t (ScalarXTanhDealiaser2) })
    {
        IdentityLayer l;
        std::vector<float> x;
        for (int t = 0; t < 64; ++t)
            x.push_back (0.01f * t);
        const auto y = l.run (x, kind);
        for (int t = 3; t < 64; ++t)
            EXPECT_NEAR (y[size_t (t)], std::tanh (0.01 * (t - 1)), 1e-5) << "kind " << kind << " t " << t;
    }
}

TEST (NeuralActivation, FastFirstOrderDealiaserFollowsTanh)
{
    IdentityLayer l;
    std::vector<float> x;
    for (int t = 0; t < 200; ++t)
        x.push_back (2.0f * std::sin (0.05f * t));
    const auto y = l.run (x, FastXTanhDealiaser1);
    for (int t = 2; t < 200; ++t)
        EXPECT_NEAR (y[size_t (t)], std::tanh (0.5 * (x[size_t (t)] + x[size_t (t - 1)])), 2e-3);
}

TEST (NeuralLayer, HeadShapeIsCheckedAfterActivation)
{
    WaveNetLayer layer (1, 2, 2, 1);
    layer.resizeForFrames (4);
    FloatArray input (2, 6, 1), condition (1, 4, 1), head (2, 5, 1);
    try
    {
        layer.process (input, condition, head, nullptr, 2, 0, FastTanh);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Cannot add tensor with different shape");
    }
    // A column range outside the buffer is refused before anything is read.
    FloatArray goodHead (2, 4, 1);
    EXPECT_THROW (layer.process (input, condition, goodHead, nullptr, 0, 0, FastTanh), std::runtime_error);
    EXPECT_THROW (layer.process (input, condition, goodHead, nullptr, 3, 0, FastTanh), std::runtime_error);
}

// The layer's own kernels against the general path (the plain products of smallGemm, then the
// fast tanh) over channel counts, kernel sizes and dilations. The frame count is no multiple
// of the kernels' column groups, so their tails are covered too.
class LayerKernels : public ::testing::TestWithParam<std::tuple<int, int, int, bool>>
{
};

TEST_P (LayerKernels, MatchTheGeneralPath)
{
    const auto [c, taps, dilation, baseline] = GetParam();
    if (! baseline && NeuralKernels::avx2Table() == nullptr)
        GTEST_SKIP() << "no AVX2 on this machine";
    NeuralKernels::forceBaseline (baseline);
    const int64_t n = 37, span = int64_t (dilation) * (taps - 1);
    const auto cu = uint64_t (c), nu = uint64_t (n);
    std::mt19937 rng (uint32_t (c * 100 + taps * 10 + dilation));
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    const auto fill = [&] (FloatArray& a)
    {
        for (uint64_t i = 0; i < a.size(); ++i)
            a.data[i] = u (rng);
    };
    WaveNetLayer layer (1, c, taps, dilation);
    for (auto* a :
         { &layer.convWeight, &layer.convBias, &layer.inputMixin.weight, &layer.oneByOne.weight, &layer.oneByOne.bias })
        fill (*a);
    layer.resizeForFrames (nu);
    FloatArray input (cu, uint64_t (span) + nu, 1), condition (1, nu, 1), head (cu, nu, 1), output (cu, nu, 1);
    fill (input), fill (condition), fill (head);
    const std::vector<float> head0 (head.data, head.data + head.size());
    layer.process (input, condition, head, &output, span, 0, FastTanh);

    std::vector<float> z (size_t (c * n)), out (size_t (c * n));
    for (int64_t j = 0; j < n; ++j)
        for (int64_t o = 0; o < c; ++o)
            z[size_t (j * c + o)] = layer.convBias.data[o];
    for (int64_t k = 0; k < taps; ++k)
        smallGemm (c, n, c, layer.convWeight.data + k * c * c, c,
                   input.column (uint64_t (span + dilation * (k + 1 - taps))), 1.0f, c, z.data(), c);
    smallGemm (c, n, 1, layer.inputMixin.weight.data, c, condition.data, 1.0f, 1, z.data(), c);
    NeuralKernels::active().fastTanh (z.data(), z.size());
    std::copy (input.column (uint64_t (span)), input.column (uint64_t (span)) + c * n, out.begin());
    smallGemm (c, n, c, layer.oneByOne.weight.data, c, z.data(), 1.0f, c, out.data(), c);
    for (int64_t j = 0; j < n; ++j)
        for (int64_t o = 0; o < c; ++o)
            out[size_t (j * c + o)] += layer.oneByOne.bias.data[o];

    const auto near = [] (float got, float want)
    { return std::fabs (got - want) <= 1e-5f * (1.0f + std::fabs (want)); };
    for (size_t i = 0; i < z.size(); ++i)
    {
        ASSERT_PRED2 (near, layer.z.data[i], z[i]) << "z at " << i;
        ASSERT_PRED2 (near, head.data[i], head0[i] + z[i]) << "head at " << i;
        ASSERT_PRED2 (near, output.data[i], out[i]) << "output at " << i;
    }
    NeuralKernels::forceBaseline (false);
}

INSTANTIATE_TEST_SUITE_P (ChannelsTapsDilations, LayerKernels,
                          ::testing::Combine (::testing::Values (2, 3, 4, 6, 8, 12, 16), ::testing::Values (1, 2, 3, 4),
                                              ::testing::Values (1, 3), ::testing::Bool()));
