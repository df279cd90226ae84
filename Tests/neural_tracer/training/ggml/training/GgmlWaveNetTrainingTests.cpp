#include "GgmlTestGraph.h"
#include "GgmlTinyWaveNet.h"
#include "neural_tracer/training/TrainingDataset.h"
#include "neural_tracer/training/ggml/ggml-alloc.h"
#include "neural_tracer/training/ggml/ggml-impl.h"
#include "support/TestMarks.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace GgmlTest;

namespace
{

// tanh drive through a short impulse response
Tavrin::FloatArray syntheticTarget (const Tavrin::FloatArray& in)
{
    const float ir[] = { 0.55f, 0.3f, -0.15f, 0.08f };
    Tavrin::FloatArray out (in.dim0, 1, 1);
    for (uint64_t i = 0; i < in.dim0; ++i)
    {
        float s = 0.0f;
        for (uint64_t k = 0; k < 4 && k <= i; ++k)
            s += ir[k] * std::tanh (2.5f * in.data[i - k]);
        out.data[i] = s;
    }
    return out;
}

std::vector<float> weightsOf (const TinyWaveNet& net)
{
    std::vector<float> w;
    for (auto* p : net.params)
        for (int k = 0; k < p->ne[2]; ++k)
            for (int c = 0; c < p->ne[1]; ++c)
                for (int o = 0; o < p->ne[0]; ++o)
                    w.push_back (ggml_get_f32_nd (p, o, c, k, 0));
    return w;
}

// A plan's filter gradients made inside tile groups made at their own turns instead.
void takeFiltersOutOfTiles (ggml_cplan& plan, int nodes)
{
    for (int i = 0; i < nodes; ++i)
        if (plan.fused[i] == GGML_FUSED_FILTER_IN_TILES || plan.fused[i] == GGML_FUSED_GRADIENTS_IN_TILES)
        {
            plan.fused[i] =
                plan.fused[i] == GGML_FUSED_FILTER_IN_TILES ? GGML_FUSED_NONE : GGML_FUSED_GRADIENTS_IN_FILTER;
            plan.work_offset[i] = 0;
        }
}

double trainAndMeasure (uint32_t seed, std::vector<float>* weightsOut)
{
    const int segment = 512, batch = 4, steps = 300;
    Tavrin::FloatArray in (segment * 16, 1, 1);
    std::mt19937 rng (seed);
    std::normal_distribution<float> g (0.0f, 0.4f);
    for (uint64_t i = 0; i < in.dim0; ++i)
        in.data[i] = g (rng);
    Tavrin::TrainingDataset data (in, syntheticTarget (in));

    Training t (segment, batch);
    t.net.initialise (seed);
    for (int step = 1; step <= steps; ++step)
    {
        for (int slot = 0; slot < batch; ++slot)
            data.fillBatch (t.x, t.target, slot, (step * batch + slot) % 16);
        t.setAdamStep (step);
        ggml_backend_graph_compute (t.cpu, t.gb.get());
    }
    double err = 0.0, energy = 0.0;
    for (int seg = 0; seg < 16; seg += batch)
    {
        for (int slot = 0; slot < batch; ++slot)
            data.fillBatch (t.x, t.target, slot, seg + slot);
        ggml_backend_graph_compute (t.cpu, t.gf.get());
        for (int slot = 0; slot < batch; ++slot)
            for (int j = 0; j < segment; ++j)
            {
                const double y = ggml_get_f32_nd (t.out, j, 0, slot, 0), r = ggml_get_f32_nd (t.target, j, 0, slot, 0);
                err += (y - r) * (y - r);
                energy += r * r;
            }
    }
    if (weightsOut != nullptr)
        *weightsOut = weightsOf (t.net);
    return err / energy;
}

KORVEL_SLOW ("GgmlWaveNet.LearnsADriveThroughAShortResponseDeterministically");
TEST (GgmlWaveNet, LearnsADriveThroughAShortResponseDeterministically)
{
    std::vector<float> first, second;
    const double esr = trainAndMeasure (5, &first);
    EXPECT_LT (esr, 0.01);
    trainAndMeasure (5, &second);
    EXPECT_EQ (first, second);
}

// Two training steps against Adam run by hand on central differences of the loss. The first
// step hides wrong gradient sizes (Adam moves every weight by about alpha whatever the size), the
// second shows them: a fused reader once took operands whose places the allocator had already
// handed on, and the second step then moved weights the wrong way.
TEST (GgmlWaveNet, TwoStepsFollowAdamOnFiniteDifferences)
{
    const double alpha = 0.01, b1 = 0.9, b2 = 0.999, eps = 1e-8;
    std::vector<std::vector<float>> finalWeights;
    for (int threads : { 1, 4, 8 })
    {
        Training t (512, 4);
        t.net.initialise (7);
        // the rechannel, the first dilated filter and its bias, the first mixer, the last filter
        struct Watched
        {
            ggml_tensor* w;
            int i0, i1, i2;
            double m = 0.0, v = 0.0;
        };
        std::vector<Watched> watched;
        for (size_t p : { 0u, 1u, 2u, 3u, 16u })
        {
            ggml_tensor* w = t.net.params[p];
            for (int e = 0; e < 3; ++e)
                watched.push_back ({ w, w->ne[0] > 1 ? e : 0, w->ne[0] > 1 ? 0 : e, w->ne[2] > 1 ? e : 0 });
        }
        for (int step = 1; step <= 2; ++step)
        {
            fillRandom (t.x, static_cast<uint32_t> (step));
            fillRandom (t.target, static_cast<uint32_t> (step + 10));
            std::vector<double> want;
            for (Watched& a : watched)
            {
                const float w0 = ggml_get_f32_nd (a.w, a.i0, a.i1, a.i2, 0), h = 1e-3f;
                ggml_set_f32_nd (a.w, a.i0, a.i1, a.i2, 0, w0 + h);
                compute (t.gf.get(), threads);
                const double up = ggml_get_f32_1d (t.loss);
                ggml_set_f32_nd (a.w, a.i0, a.i1, a.i2, 0, w0 - h);
                compute (t.gf.get(), threads);
                const double down = ggml_get_f32_1d (t.loss);
                ggml_set_f32_nd (a.w, a.i0, a.i1, a.i2, 0, w0);
                const double g = (up - down) / (2.0 * h);
                a.m = b1 * a.m + (1 - b1) * g;
                a.v = b2 * a.v + (1 - b2) * g * g;
                want.push_back (
                    w0 - alpha / (1 - std::pow (b1, step)) * a.m / (std::sqrt (a.v / (1 - std::pow (b2, step))) + eps));
            }
            t.setAdamStep (step, alpha, b1, b2);
            compute (t.gb.get(), threads);
            for (size_t k = 0; k < watched.size(); ++k)
            {
                const Watched& a = watched[k];
                EXPECT_NEAR (ggml_get_f32_nd (a.w, a.i0, a.i1, a.i2, 0), want[k], 0.05 * alpha)
                    << threads << " threads, step " << step << ", watched weight " << k;
            }
        }
        finalWeights.push_back (weightsOf (t.net));
    }
    // the same sums in the same order whatever the number of threads
    EXPECT_EQ (finalWeights[0], finalWeights[1]);
    EXPECT_EQ (finalWeights[0], finalWeights[2]);
}

// Nodes that share no memory run one after another without a barrier between, and the gradients'
// element-wise nodes go on from the tiles a convolution's task has just made (one thread makes
// each tile through them in turn); the weights after a few training steps are the same to the
// bit as with a barrier after every node.
TEST (GgmlWaveNet, StepsWithoutTheSparedBarriersMatchStepsWithEveryBarrier)
{
    for (int threads : { 1, 3, 4, 8 })
    {
        std::vector<std::vector<float>> finalWeights;
        for (bool everyBarrier : { false, true })
        {
            Training t (1100, 4); // a whole time tile and a short one per item
            t.net.initialise (11);
            for (int step = 1; step <= 4; ++step)
            {
                fillRandom (t.x, static_cast<uint32_t> (step));
                fillRandom (t.target, static_cast<uint32_t> (step + 10));
                t.setAdamStep (step);
                auto plan = std::make_unique<ggml_cplan> (ggml_graph_plan (t.gb.get(), threads));
                int elementWiseAfterTiles = 0;
                for (int i = 0; i < t.gb->n_nodes; ++i)
                    if (plan->chained[i] != 0 && t.gb->nodes[i]->op == GGML_OP_CONV_1D_SMALL_KERN_BACK_INPUT)
                    {
                        const ggml_op next = t.gb->nodes[plan->chained[i]]->op;
                        elementWiseAfterTiles += next == GGML_OP_ADD || next == GGML_OP_ADD_AND_TANH_BACK ? 1 : 0;
                    }
                ASSERT_GT (elementWiseAfterTiles, 0) << threads << " threads";
                if (everyBarrier)
                {
                    std::fill (std::begin (plan->chained), std::end (plan->chained), int16_t (0));
                    std::fill (std::begin (plan->work_offset), std::end (plan->work_offset), 0u);
                    // filter gradients made inside a tile group need the group's chain
                    takeFiltersOutOfTiles (*plan, t.gb->n_nodes);
                }
                std::vector<uint8_t> work (plan->work_size);
                plan->work_data = work.empty() ? nullptr : work.data();
                ggml_graph_compute (t.gb.get(), plan.get());
            }
            finalWeights.push_back (weightsOf (t.net));
        }
        EXPECT_EQ (finalWeights[0], finalWeights[1]) << threads << " threads";
    }
}

// A layer's 1x1 convolution with its residual is made inside the dilated convolution before it,
// from each tile while it is in the cache: every layer's is (but the last's, whose result nothing
// reads), and the weights after a few steps are the same to the bit as with the two run one by
// one, at any thread count.
TEST (GgmlWaveNet, LayersMadeInOnePassMatchTheirNodesRunOneByOne)
{
    for (int threads : { 1, 3, 4, 8 })
    {
        std::vector<std::vector<float>> finalWeights;
        for (bool fused : { true, false })
        {
            ggml_cpu_fuse_layers (fused);
            Training t (1100, 4); // a whole time tile and a short one per item
            t.net.initialise (5);
            for (int step = 1; step <= 3; ++step)
            {
                fillRandom (t.x, static_cast<uint32_t> (step));
                fillRandom (t.target, static_cast<uint32_t> (step + 20));
                t.setAdamStep (step);
                auto plan = std::make_unique<ggml_cplan> (ggml_graph_plan (t.gb.get(), threads));
                int carried = 0;
                for (int i = 0; i < t.gb->n_nodes; ++i)
                    carried += plan->carries[i] != 0 ? 1 : 0;
                EXPECT_EQ (carried, fused ? static_cast<int> (t.net.dilations.size()) - 1 : 0) << threads << " threads";
                std::vector<uint8_t> work (plan->work_size + 1);
                plan->work_data = work.data();
                ggml_graph_compute (t.gb.get(), plan.get());
            }
            ggml_cpu_fuse_layers (true);
            finalWeights.push_back (weightsOf (t.net));
        }
        EXPECT_EQ (finalWeights[0], finalWeights[1]) << threads << " threads";
    }
}

// With one thread, a filter gradient is summed inside the tile group that makes its gradient,
// tile by tile while the tile is in the cache, instead of in a pass of its own at the end of the
// step: the weights after a few steps are the same to the bit as with every filter gradient run
// at its own turn, whether the last tile of time is whole or short and for one or more items.
TEST (GgmlWaveNet, FilterGradientsMadeInTheirGradientsTilesMatchTheirOwnTurns)
{
    struct Case
    {
        int segment, batch;
    };
    for (const Case c : { Case { 2048, 1 }, Case { 2500, 3 }, Case { 700, 2 } })
    {
        std::vector<std::vector<float>> finalWeights;
        for (bool inTiles : { true, false })
        {
            Training t (c.segment, c.batch);
            t.net.initialise (9);
            for (int step = 1; step <= 3; ++step)
            {
                fillRandom (t.x, static_cast<uint32_t> (step));
                fillRandom (t.target, static_cast<uint32_t> (step + 40));
                t.setAdamStep (step);
                auto plan = std::make_unique<ggml_cplan> (ggml_graph_plan (t.gb.get(), 1));
                int made = 0;
                for (int i = 0; i < t.gb->n_nodes; ++i)
                    made +=
                        plan->fused[i] == GGML_FUSED_FILTER_IN_TILES || plan->fused[i] == GGML_FUSED_GRADIENTS_IN_TILES;
                // every layer's dilated and 1x1 filter gradients but the last layer's
                EXPECT_GE (made, 2 * (static_cast<int> (t.net.dilations.size()) - 1))
                    << c.segment << " samples, " << c.batch << " items";
                if (! inTiles)
                    takeFiltersOutOfTiles (*plan, t.gb->n_nodes);
                std::vector<uint8_t> work (plan->work_size + 1);
                plan->work_data = work.data();
                ggml_graph_compute (t.gb.get(), plan.get());
            }
            finalWeights.push_back (weightsOf (t.net));
        }
        EXPECT_EQ (finalWeights[0], finalWeights[1]) << c.segment << " samples, " << c.batch << " items";
    }
}

// A run that logs its threads' turns computes what a plain run computes; every thread logs one
// turn per meeting, at the same nodes as the others, in order of time, and never more turns
// than the log holds.
TEST (GgmlWaveNet, LoggedStepsMatchPlainStepsAndEveryThreadLogsEachMeeting)
{
    for (int threads : { 3, 4 })
        for (int capacity : { 4096, 2 })
        {
            std::vector<std::vector<float>> finalWeights;
            for (bool logged : { true, false })
            {
                Training t (512, 4);
                t.net.initialise (7);
                std::vector<ggml_phase_time> turns ((size_t)threads * (size_t)capacity + 1, ggml_phase_time {});
                turns.back().node = -7;
                std::vector<int> counts ((size_t)threads, -1);
                ggml_phase_log log { turns.data(), counts.data(), capacity };
                for (int step = 1; step <= 2; ++step)
                {
                    fillRandom (t.x, static_cast<uint32_t> (step));
                    fillRandom (t.target, static_cast<uint32_t> (step + 30));
                    t.setAdamStep (step);
                    auto plan = std::make_unique<ggml_cplan> (ggml_graph_plan (t.gb.get(), threads));
                    std::vector<uint8_t> work (plan->work_size + 1);
                    plan->work_data = work.data();
                    if (logged)
                        ggml_graph_compute_logged (t.gb.get(), plan.get(), &log);
                    else
                        ggml_graph_compute (t.gb.get(), plan.get());
                }
                finalWeights.push_back (weightsOf (t.net));
                if (! logged)
                    continue;
                EXPECT_EQ (turns.back().node, -7);
                const int made = counts[0];
                EXPECT_GT (made, 1);
                EXPECT_LE (made, capacity);
                for (int ith = 0; ith < threads; ++ith)
                {
                    ASSERT_EQ (counts[(size_t)ith], made) << threads << " threads, thread " << ith;
                    for (int k = 0; k < made; ++k)
                    {
                        const ggml_phase_time& a = turns[(size_t)ith * (size_t)capacity + (size_t)k];
                        EXPECT_EQ (a.node, turns[(size_t)k].node) << "turn " << k;
                        EXPECT_LE (a.wall0, a.wall1);
                        EXPECT_LE (a.cpu0, a.cpu1);
                        if (k + 1 < made)
                        {
                            EXPECT_LE (a.wall1, turns[(size_t)ith * (size_t)capacity + (size_t)k + 1].wall0);
                        }
                    }
                }
            }
            EXPECT_EQ (finalWeights[0], finalWeights[1]) << threads << " threads";
        }
}

} // namespace
