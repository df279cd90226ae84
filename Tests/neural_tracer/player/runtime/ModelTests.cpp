#include "NeuralFixtures.h"
#include "support/AudioThreadGuard.h"
#include "support/Signals.h"
#include "support/TestMarks.h"

#include "neural_tracer/player/NeuralKernels.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tavrin;
using namespace NeuralFixtures;
namespace Signals = KorvelTest::Signals;

namespace
{
std::vector<double> runBlocks (WaveNetModel& m, const std::vector<double>& x, size_t block, uint32_t kind,
                               float gain = 1.0f)
{
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); i += block)
        runNeuralBlock (m, x.data() + i, y.data() + i, std::min (block, x.size() - i), kind, false, gain, 1.0f, -92.0f);
    return y;
}

std::string refusal (const nlohmann::json& j)
{
    try
    {
        loadNamModel (j);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "accepted";
}

const std::vector<ArrayShape> tiny { { 1, 1, 3, 2, 2, { 1, 2 }, false }, { 3, 1, 2, 1, 3, { 1, 4 }, true } };
} // namespace

class ReferenceComparison : public ::testing::TestWithParam<std::tuple<bool, uint32_t>>
{
};

TEST_P (ReferenceComparison, StandardAndTinyModelsMatchADoublePrecisionEvaluation)
{
    const auto [baseline, kind] = GetParam();
    if (! baseline && NeuralKernels::avx2Table() == nullptr)
        GTEST_SKIP();
    NeuralKernels::forceBaseline (baseline);
    const double tolerance = kind == FastTanh ? 1e-4 : 1e-5;
    struct Case
    {
        std::vector<ArrayShape> shape;
        uint64_t pre, post;
        int samples;
    };
    for (const auto& c :
         { Case { standardShape(), 0, 0, 6000 }, Case { lightShape(), 0, 0, 3000 }, Case { tiny, 16, 33, 3000 } })
    {
        const auto w = randomWeights (weightCount (c.shape, c.pre, c.post), 11);
        auto model = loadNamModel (namJson (c.shape, w, c.pre, c.post));
        ReferenceWaveNet reference (c.shape, w, c.pre, c.post, 48000.0);
        const auto x = Signals::noise (c.samples, 3, 0.5);
        const auto y = runBlocks (*model, x, 128, kind, 1.5f);
        const auto r = reference.run (x, 1.5f, 1.0f);
        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max (worst, std::fabs (y[i] - r[i]));
        EXPECT_LT (worst, tolerance) << "channels " << c.shape[0].channels;
        EXPECT_GT (Signals::rms (r, c.samples / 2), 1e-3); // the comparison is not between two silences
    }
    NeuralKernels::forceBaseline (false);
}

INSTANTIATE_TEST_SUITE_P (KernelsAndKinds, ReferenceComparison,
                          ::testing::Combine (::testing::Bool(),
                                              ::testing::Values (uint32_t (FastTanh), uint32_t (XTanhDealiaser0))));

KORVEL_ONE_THREAD ("WaveNetModel.BlockSizesGiveTheSameStreamAcrossARewind");
TEST (WaveNetModel, BlockSizesGiveTheSameStreamAcrossARewind)
{
    // The rewind comes after 65536 samples whatever the model; a light one keeps this quick.
    const auto w = randomWeights (weightCount (featherShape()), 5);
    const auto x = Signals::noise (70000, 9, 0.3);
    std::vector<double> first;
    for (size_t block : { 4096, 1, 7, 64 })
    {
        auto model = loadNamModel (namJson (featherShape(), w));
        const auto y = runBlocks (*model, x, block, FastTanh);
        if (first.empty())
        {
            first = y;
            continue;
        }
        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max (worst, std::fabs (y[i] - first[i]));
        EXPECT_LT (worst, 1e-6) << "block " << block;
    }
}

TEST (WaveNetModel, SteadyBlocksAllocateNothingAndInPlaceMatchesSeparate)
{
    const auto w = randomWeights (weightCount (standardShape()), 5);
    auto a = loadNamModel (namJson (standardShape(), w));
    auto b = loadNamModel (namJson (standardShape(), w));
    const auto x = Signals::noise (512, 2, 0.3);
    for (int block = 0; block < 2; ++block)
    {
        std::vector<double> y (128), inPlace (x.begin() + block * 128, x.begin() + block * 128 + 128);
        runNeuralBlock (*a, x.data() + block * 128, y.data(), 128, FastTanh, true, 1.0f, 1.0f, -60.0f);
        KorvelTest::AudioThreadGuard guard;
        runNeuralBlock (*b, inPlace.data(), inPlace.data(), 128, FastTanh, true, 1.0f, 1.0f, -60.0f);
        if (block == 1)
        {
            EXPECT_EQ (guard.allocations(), 0);
        }
        EXPECT_EQ (y, inPlace);
    }

    // Frame counts within the reserved size do not allocate either.
    a->reserveFrames (700);
    std::vector<double> in (700, 0.1), y (700);
    KorvelTest::AudioThreadGuard guard;
    for (uint64_t n : { 640u, 3u, 700u, 128u })
        runNeuralBlock (*a, in.data(), y.data(), n, FastTanh, false, 1.0f, 1.0f, -92.0f);
    EXPECT_EQ (guard.allocations(), 0);
}

KORVEL_ONE_THREAD ("WaveNetModel.RefusedBlockLeavesThePreviousStateWorking");
TEST (WaveNetModel, RefusedBlockLeavesThePreviousStateWorking)
{
    auto model = loadNamModel (namJson (standardShape(), randomWeights (weightCount (standardShape()), 1)));
    std::vector<double> x (65537, 0.1), y (65537);
    runNeuralBlock (*model, x.data(), y.data(), 256, FastTanh, false, 1.0f, 1.0f, -92.0f);
    for (uint64_t n : { 63491u, 65537u })
    {
        try
        {
            runNeuralBlock (*model, x.data(), y.data(), n, FastTanh, false, 1.0f, 1.0f, -92.0f);
            FAIL() << n;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "Asked to accept a buffer that is too large");
        }
        EXPECT_EQ (model->lastFrameCount, 256u);
        EXPECT_NO_THROW (runNeuralBlock (*model, x.data(), y.data(), 256, FastTanh, false, 1.0f, 1.0f, -92.0f));
    }
    EXPECT_NO_THROW (runNeuralBlock (*model, x.data(), y.data(), 63490, FastTanh, false, 1.0f, 1.0f, -92.0f));
    EXPECT_TRUE (std::isfinite (y[63489]));
}

TEST (WaveNetModel, GainGlidesGateAndHighPass)
{
    NeuralGainSmoother s;
    s.rampLength = 2400;
    s.setTarget (1.0f);
    std::vector<float> g (2500, 1.0f);
    s.apply (g.data(), g.size());
    EXPECT_NEAR (g[1199], std::sqrt (0.001f), 1e-4f); // half way in dB
    EXPECT_EQ (g[2399], 1.0f);
    EXPECT_EQ (g[2499], 1.0f);
    s.setTarget (1.0f + 1e-7f); // within the tolerance: no new ramp
    EXPECT_EQ (s.remaining, 0);
    for (float bad : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        s.setTarget (bad);
        std::vector<float> v (2400, 1.0f);
        s.apply (v.data(), v.size());
        for (float e : v)
            ASSERT_TRUE (std::isfinite (e) && e >= 0.0f);
    }

    auto model = loadNamModel (namJson (tiny, randomWeights (weightCount (tiny), 3)));
    // DC decays through the 15 Hz high-pass, gate on or off.
    for (bool gate : { false, true })
    {
        auto m = loadNamModel (namJson (tiny, randomWeights (weightCount (tiny), 3)));
        std::vector<double> dc (48000 * 2, 0.5), y (dc.size());
        for (size_t i = 0; i < dc.size(); i += 512)
            runNeuralBlock (*m, dc.data() + i, y.data() + i, std::min<size_t> (512, dc.size() - i), FastTanh, gate,
                            1.0f, 1.0f, -92.0f);
        EXPECT_LT (Signals::peak (y, 48000 * 2 - 4800), 1e-3) << gate;
    }
    // Silence closes the gate; a sample exactly at the threshold counts as silence.
    const float threshold = std::pow (10.0f, -40.0f / 20.0f);
    std::vector<double> atThreshold (4800, double (threshold)), y (4800);
    runNeuralBlock (*model, atThreshold.data(), y.data(), 4800, FastTanh, true, 1.0f, 1.0f, -40.0f);
    EXPECT_LT (model->gateGain, 1e-3f);
    const float closed = model->gateGain;
    runNeuralBlock (*model, atThreshold.data(), y.data(), 4800, FastTanh, false, 1.0f, 1.0f, -40.0f);
    EXPECT_EQ (model->gateGain, closed);
}

TEST (WaveNetModel, ImpulseResponsesRunAsDirectConvolution)
{
    EXPECT_EQ (neuralIrBlockSize (128), 128u);
    EXPECT_EQ (neuralIrBlockSize (1024), 256u);
    EXPECT_EQ (neuralIrBlockSize (100), 64u);
    EXPECT_EQ (neuralIrBlockSize (1), 1u);

    const auto h = Signals::noise (300, 4, 0.5);
    const auto x = Signals::noise (2000, 5);
    NeuralIrConvolver conv;
    const auto hf = Signals::toFloat (h);
    conv.init (256, hf.data(), hf.size());
    auto xf = Signals::toFloat (x);
    for (size_t i = 0; i < xf.size(); i += 333)
        conv.process (xf.data() + i, xf.data() + i, std::min<size_t> (333, xf.size() - i));
    const auto ref = Signals::convolve (Signals::toDouble (Signals::toFloat (x)), Signals::toDouble (hf));
    for (size_t i = 0; i < xf.size(); ++i)
        ASSERT_NEAR (xf[i], ref[i], 1e-4);
}

TEST (WaveNetModel, ConstructionRefusals)
{
    auto w = randomWeights (weightCount (tiny), 1);
    auto longer = w, shorter = w;
    longer.push_back (0.0f);
    shorter.pop_back();
    const std::string needed = " weights where " + std::to_string (w.size()) + " are needed";
    EXPECT_EQ (refusal (namJson (tiny, longer)),
               "Parameter weights mismatch: the model holds " + std::to_string (w.size() + 1) + needed);
    EXPECT_EQ (refusal (namJson (tiny, shorter)),
               "Parameter weights mismatch: the model holds " + std::to_string (w.size() - 1) + needed);
    auto mismatch = tiny;
    mismatch[1].channels = 3;
    EXPECT_EQ (refusal (namJson (mismatch, w)), "layer channels mismatch");

    // Unrunnable shapes and sizes meant to exhaust memory are refused before any tensor exists.
    const std::vector<std::function<void (std::vector<ArrayShape>&)>> broken {
        [] (auto& s) { s.clear(); },
        [] (auto& s) { s[0].dilations.clear(); },
        [] (auto& s) { s[0].inputSize = 2; },
        [] (auto& s) { s[1].conditionSize = 2; },
        [] (auto& s) { s[1].inputSize = 4; },
        [] (auto& s) { s[1].headSize = 2; },
        [] (auto& s) { s[0].kernelSize = 0; },
        [] (auto& s) { s[0].channels = 1000000000, s[1].channels = 2, s[0].headSize = 2; },
        [] (auto& s) { s[0].dilations = { uint64_t (1) << 40 }; },
        [] (auto& s) { s[0].dilations.assign (64, 1024); },
    };
    for (size_t i = 0; i < broken.size(); ++i)
    {
        auto s = tiny;
        broken[i](s);
        const auto text = refusal (namJson (s, w));
        EXPECT_NE (text, "accepted") << i;
    }
    auto j = namJson (tiny, w);
    for (double fs : { 0.0, -48000.0, 1e12, 44100.5, 1e300 })
    {
        j["samplerate"] = fs;
        EXPECT_EQ (refusal (j), "Unsupported model sample rate") << fs;
    }
}

KORVEL_ONE_THREAD ("WaveNetModel.HistoryRoomAndRewindsChangeNoSample");
TEST (WaveNetModel, HistoryRoomAndRewindsChangeNoSample)
{
    // One model keeps its whole run in room and never rewinds; the other starts with the
    // least room, rewinds often and grows for the long blocks. Blocks of changing length,
    // with every activation kind that carries state.
    const auto w = randomWeights (weightCount (standardShape()), 7);
    const auto x = Signals::noise (24000, 9, 0.3);
    const uint64_t blocks[] = { 128, 700, 3, 1500, 1024, 5000, 64, 2047, 17 };
    for (uint32_t kind : { uint32_t (FastTanh), uint32_t (XTanhDealiaser1), uint32_t (XTanhDealiaser2) })
    {
        auto roomy = loadNamModel (namJson (standardShape(), w));
        auto tight = loadNamModel (namJson (standardShape(), w));
        roomy->reserveFrames (30000);
        std::vector<double> a (x.size()), b (x.size());
        for (size_t at = 0, i = 0; at < x.size(); ++i)
        {
            const uint64_t n = std::min<uint64_t> (blocks[i % std::size (blocks)], x.size() - at);
            runNeuralBlock (*roomy, x.data() + at, a.data() + at, n, kind, false, 1.0f, 1.0f, -92.0f);
            runNeuralBlock (*tight, x.data() + at, b.data() + at, n, kind, false, 1.0f, 1.0f, -92.0f);
            at += n;
        }
        ASSERT_EQ (a, b) << "kind " << kind;
    }
}

// One NaN input sample: every activation mode plays the model again once the sample has left
// the receptive field and the 15 Hz high-pass has settled, as if the sample had been 0.
KORVEL_ONE_THREAD ("WaveNetModel.EveryActivationRecoversFromANaNInput");
TEST (WaveNetModel, EveryActivationRecoversFromANaNInput)
{
    const auto shape = featherShape(); // a receptive field of 4092 samples, as the standard one
    const auto weights = randomWeights (weightCount (shape), 21);
    auto x = Signals::noise (36000, 4, 0.3);
    const size_t at = 1000;
    x[at] = 0.0;
    auto poisoned = x;
    poisoned[at] = std::numeric_limits<double>::quiet_NaN();
    for (uint32_t kind :
         { FastTanh, XTanhDealiaser1, XTanhDealiaser2, XTanhDealiaser0, FastXTanhDealiaser1, ScalarXTanhDealiaser2 })
    {
        auto clean = loadNamModel (namJson (shape, weights));
        auto hit = loadNamModel (namJson (shape, weights));
        const auto expected = runBlocks (*clean, x, 512, kind);
        const auto y = runBlocks (*hit, poisoned, 512, kind);
        // past the receptive field (4092 samples, a few more for the dealiasers' memory) and
        // the block that ends in, everything is finite
        for (size_t i = at + 4092 + 1024; i < y.size(); ++i)
            ASSERT_TRUE (std::isfinite (y[i])) << "kind " << kind << " at " << i;
        // and a quarter of a second on, the same output as without the NaN
        for (size_t i = 24000; i < y.size(); ++i)
            ASSERT_NEAR (y[i], expected[i], 1e-6) << "kind " << kind << " at " << i;
    }
}
