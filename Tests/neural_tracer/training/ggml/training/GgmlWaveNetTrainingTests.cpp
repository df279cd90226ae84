#include "GgmlTestGraph.h"
#include "GgmlTinyWaveNet.h"
#include "neural_tracer/training/ggml/TrainingDataset.h"
#include "neural_tracer/training/ggml/ggml-alloc.h"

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
        for (auto* p : t.net.params)
            for (int k = 0; k < p->ne[2]; ++k)
                for (int c = 0; c < p->ne[1]; ++c)
                    for (int o = 0; o < p->ne[0]; ++o)
                        weightsOut->push_back (ggml_get_f32_nd (p, o, c, k, 0));
    return err / energy;
}

TEST (GgmlWaveNet, LearnsADriveThroughAShortResponseDeterministically)
{
    std::vector<float> first, second;
    const double esr = trainAndMeasure (5, &first);
    EXPECT_LT (esr, 0.01);
    trainAndMeasure (5, &second);
    EXPECT_EQ (first, second);
}

} // namespace
