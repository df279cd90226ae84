/*
 * Gives the ggml tests an owned context, zeroed graphs, one-shot graph runs and repeatable input.
 * Tensors and graphs built in a Context must not be used after it, since its destructor frees the
 * ggml context. compute plans afresh on each call and holds the scratch memory until the run
 * returns.
 */
#pragma once

#include "neural_tracer/training/ggml/ggml.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace GgmlTest
{

struct Context
{
    explicit Context (size_t size = 64 << 20, bool no_alloc = false) : ctx (ggml_init (size, no_alloc)) {}
    ~Context() { ggml_free (ctx); }
    Context (const Context&) = delete;
    Context& operator= (const Context&) = delete;
    ggml_context* ctx;
};

inline std::unique_ptr<ggml_cgraph> newGraph()
{
    auto g = std::make_unique<ggml_cgraph>();
    std::memset (g.get(), 0, sizeof (ggml_cgraph));
    return g;
}

inline void compute (ggml_cgraph* g, int threads)
{
    ggml_cplan plan = ggml_graph_plan (g, threads);
    std::vector<uint8_t> work (plan.work_size);
    plan.work_data = work.empty() ? nullptr : work.data();
    ggml_graph_compute (g, &plan);
}

// Returns an empty string when f throws nothing; exceptions other than ggml_error pass through.
template <class F>
std::string errorOf (F&& f)
{
    try
    {
        f();
    }
    catch (const ggml_error& e)
    {
        return e.what();
    }
    return {};
}

// deterministic values in [-1, 1)
inline void fillRandom (ggml_tensor* t, uint32_t seed)
{
    uint32_t s = seed * 2654435761u + 12345u;
    for (int i3 = 0; i3 < t->ne[3]; ++i3)
        for (int i2 = 0; i2 < t->ne[2]; ++i2)
            for (int i1 = 0; i1 < t->ne[1]; ++i1)
                for (int i0 = 0; i0 < t->ne[0]; ++i0)
                {
                    s = s * 1664525u + 1013904223u;
                    // The shift leaves 24 bits, which a float holds exactly: 0 gives -1 and
                    // 16777215 gives 1 - 2^-23, so 1 is never reached.
                    ggml_set_f32_nd (t, i0, i1, i2, i3, (float)(s >> 8) / (float)(1u << 23) - 1.0f);
                }
}

} // namespace GgmlTest
