/*
 * Builds a small dilated network with its loss, backward pass and Adam steps, and places it in two
 * buffers: one for weights and other fixed values, one whose places the graph's tensors share. The
 * Training constructor does this in order, sizing the graph buffer with a measuring pass before
 * the real placement. A caller then initialises the net, fills x and target, calls setAdamStep and
 * runs gb for a training step, or runs gf for the loss alone.
 */
#pragma once
// The small WaveNet the training tests build, shaped as the trainer builds it, with its
// training graphs placed in CPU buffers; the GPU tests run the same graphs on their device.

#include "GgmlTestGraph.h"
#include "neural_tracer/training/ggml/ggml-alloc.h"
#include "neural_tracer/training/ggml/ggml-backend.h"

#include <cmath>
#include <random>

namespace GgmlTest
{

// A one-array WaveNet shaped as the trainer builds it: rechannel, dilated layers with fused
// bias, condition mix and tanh, residual 1x1, head sum, head rechannel and head scale.
struct TinyWaveNet
{
    static constexpr int channels = 6, kernel = 3;
    std::vector<int> dilations { 1, 2, 4, 8 };
    std::vector<ggml_tensor*> params;
    // Made without param, so it is neither marked for training nor listed in params; initialise
    // has to set it separately.
    ggml_tensor* headScale = nullptr;

    int receptiveField() const
    {
        int s = 0;
        for (int d : dilations)
            s += d;
        // Each unpadded layer drops d * (kernel - 1) samples: 2 * (1 + 2 + 4 + 8) + 1 = 31, so 512
        // outputs need 542 inputs.
        return (kernel - 1) * s + 1;
    }

    ggml_tensor* param (ggml_context* ctx, ggml_allocr* weights, int64_t oc, int64_t ic, int64_t k, bool bias = false)
    {
        // A bias is 1 x oc x 1 instead of oc x ic x k, so its channels lie in ne[1]; code that
        // walks params relies on these three dimensions.
        auto* t = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, bias ? 1 : oc, bias ? oc : ic, bias ? 1 : k);
        ggml_allocr_alloc (weights, t);
        ggml_set_param (ctx, t);
        params.push_back (t);
        return t;
    }

    ggml_tensor* forward (ggml_context* ctx, ggml_allocr* weights, ggml_tensor* x)
    {
        auto* re = param (ctx, weights, channels, 1, 1);
        ggml_tensor* h = ggml_conv_1d_small_kern (ctx, re, x, nullptr, nullptr, false, 1, 0);
        const int64_t headLen = x->ne[0] - (receptiveField() - 1);
        ggml_tensor* head = nullptr;
        for (int d : dilations)
        {
            // Five params per layer, in this order after the rechannel: layer n's dilated filter
            // is params[1 + 5n], so the last one is params[16]. The finite-difference test picks
            // weights by these indices, so reordering the calls changes what it watches.
            auto* conv = param (ctx, weights, channels, channels, kernel);
            auto* convBias = param (ctx, weights, channels, 1, 1, true);
            auto* mixer = param (ctx, weights, channels, 1, 1);
            auto* one = param (ctx, weights, channels, channels, 1);
            auto* oneBias = param (ctx, weights, channels, 1, 1, true);
            // The length the dilated convolution leaves. From 542 inputs, h becomes 540, 536, 528
            // and 512, while the mixer reads the whole of x in every layer and must give m samples
            // to match.
            const int m = (int)(h->ne[0] - d * (kernel - 1));
            auto* mix = ggml_conv_1d_small_kern (ctx, mixer, x, nullptr, nullptr, false, 1, m);
            auto* z = ggml_conv_1d_small_kern (ctx, conv, h, convBias, mix, true, d, 0);
            h = ggml_conv_1d_small_kern (ctx, one, z, oneBias, h, false, 1, 0);
            // The z of earlier layers are longer than headLen (540 against 512 for the first), so
            // the running sum is trimmed as each later layer is added.
            head = head == nullptr ? z : ggml_add_and_trim (ctx, head, z, headLen);
        }
        auto* hr = param (ctx, weights, 1, channels, 1);
        auto* hb = param (ctx, weights, 1, 1, 1, true);
        headScale = ggml_new_tensor_1d (ctx, GGML_TYPE_F32, 1);
        ggml_allocr_alloc (weights, headScale);
        auto* y = ggml_conv_1d_small_kern (ctx, hr, head, hb, nullptr, false, 1, 0);
        return ggml_scale (ctx, y, headScale);
    }

    void initialise (uint32_t seed)
    {
        std::mt19937 rng (seed);
        for (auto* p : params)
        {
            // The bound follows inputs per output: a dilated filter has 6 * 3 = 18, giving about
            // 0.236. A six-channel bias has ne[1] = 6, giving about 0.408.
            const float b = 1.0f / std::sqrt ((float)(p->ne[1] * p->ne[2]));
            std::uniform_real_distribution<float> u (-b, b);
            for (int k = 0; k < p->ne[2]; ++k)
                for (int c = 0; c < p->ne[1]; ++c)
                    for (int o = 0; o < p->ne[0]; ++o)
                        ggml_set_f32_nd (p, o, c, k, 0, u (rng));
        }
        ggml_set_f32 (headScale, 0.5f);
    }
};

struct Training
{
    // Declared first so that it is destroyed last, after the graphs and the destructor's body.
    // With no_alloc set, tensor data has to come from the allocators below.
    Context context { 4 << 20, true };
    ggml_backend* cpu = ggml_backend_cpu_init (4);
    ggml_backend_buffer* weightBuffer = nullptr;
    ggml_backend_buffer* graphBuffer = nullptr;
    ggml_allocr* weights = nullptr;
    ggml_allocr* graph = nullptr;
    TinyWaveNet net;
    ggml_tensor *x = nullptr, *target = nullptr, *out = nullptr, *loss = nullptr;
    std::unique_ptr<ggml_cgraph> gf = newGraph(), gb = newGraph();

    Training (int segment, int batch)
    {
        // Fixed at 1 MiB for the params, headScale, the loss factor and the loss gradient; a
        // larger net must still fit.
        weightBuffer = ggml_backend_alloc_buffer (cpu, 1 << 20);
        weights = ggml_allocr_new (weightBuffer);
        ggml_context* ctx = context.ctx;
        x = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, segment + net.receptiveField() - 1, 1, batch);
        target = ggml_new_tensor_3d (ctx, GGML_TYPE_F32, segment, 1, batch);
        out = net.forward (ctx, weights, x);
        auto* n = ggml_new_tensor_1d (ctx, GGML_TYPE_F32, 1);
        ggml_allocr_alloc (weights, n);
        // Turns the summed squares into a mean: 512 samples and 4 items give 1 / 2048.
        ggml_set_f32 (n, 1.0f / (float)(segment * batch));
        loss = ggml_scale (ctx, ggml_sum (ctx, ggml_sqr (ctx, ggml_sub (ctx, out, target))), n);
        ggml_build_forward_expand (gf.get(), loss);
        *gb = *gf;
        // gb starts as a copy of gf, so running gb alone does the forward pass, the gradients and
        // the weight updates.
        ggml_build_backward_expand (ctx, gf.get(), gb.get());
        ggml_add_special_adam_steps (ctx, gb.get());

        // measure, then place for real
        ggml_allocr* measure = ggml_allocr_new_measure (256);
        const size_t size = measure_graph (measure);
        ggml_allocr_free (measure);
        graphBuffer = ggml_backend_alloc_buffer (cpu, size);
        graph = ggml_allocr_new (graphBuffer);
        // the seed of the backward pass lives with the fixed tensors: a graph place is reused
        ggml_allocr_alloc (weights, loss->grad);
        // Same order as in measure_graph, so that the measured size matches the real placement.
        ggml_allocr_alloc (graph, x);
        ggml_allocr_alloc (graph, target);
        ggml_allocr_alloc_graph (graph, gf.get(), gb.get());
        // The derivative of the loss by itself, from which the backward pass starts. It can be
        // written only once the gradient has a place, and is set once for all runs.
        ggml_set_f32 (loss->grad, 1.0f);
    }

    size_t measure_graph (ggml_allocr* measure)
    {
        // measuring places tensors at imaginary addresses: take them back afterwards
        std::vector<ggml_tensor*> placed;
        for (ggml_cgraph* g : { gf.get(), gb.get() })
            for (int i = 0; i < g->n_nodes; ++i)
            {
                placed.push_back (g->nodes[i]);
                for (auto* s : g->nodes[i]->src)
                    if (s != nullptr)
                        placed.push_back (s);
            }
        // A tensor can appear here several times. All pointers are saved before measuring starts,
        // so each repeat restores the same value.
        std::vector<std::pair<ggml_tensor*, void*>> before;
        for (auto* t : placed)
            before.push_back ({ t, t->data });
        ggml_allocr_alloc (measure, x);
        ggml_allocr_alloc (measure, target);
        const size_t size = ggml_allocr_alloc_graph (measure, gf.get(), gb.get());
        for (auto& [t, d] : before)
            if (t->buffer != weightBuffer)
            {
                t->data = d == nullptr ? nullptr : d;
                if (d == nullptr)
                    t->buffer = nullptr;
            }
        for (auto* t : { x, target })
        {
            t->data = nullptr;
            t->buffer = nullptr;
        }
        return size;
    }

    // Adam's step-dependent corrections, written into every step node before a run
    void setAdamStep (int step, double alpha = 0.01, double b1 = 0.9, double b2 = 0.999)
    {
        for (int i = 0; i < gb->n_nodes; ++i)
        {
            ggml_tensor* n = gb->nodes[i];
            if (n->op != GGML_OP_SPECIAL_ADAM_STEP)
                continue;
            // step counts from 1, as 0 would divide by zero. At step 1 the defaults give 0.01 /
            // 0.1 = 0.1 and 1 / 0.001 = 1000; both shrink towards 0.01 and 1 as steps go on.
            const float p[6] = { (float)b1,
                                 (float)b2,
                                 (float)(alpha / (1 - std::pow (b1, step))),
                                 (float)(1 / (1 - std::pow (b2, step))),
                                 1e-8f,
                                 1.0f };
            std::memcpy (n->op_params, p, sizeof (p));
        }
    }

    ~Training()
    {
        // Allocators go before the buffers they place into, and the buffers before the backend
        // that made them.
        ggml_allocr_free (graph);
        ggml_allocr_free (weights);
        ggml_backend_buffer_free (graphBuffer);
        ggml_backend_buffer_free (weightBuffer);
        ggml_backend_free (cpu);
    }
};

} // namespace GgmlTest
