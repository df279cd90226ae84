#include <benchmark/benchmark.h>

#include <cmath>

#include "dsp/filters/AnalogSections.h"

// The cost of one design during a glide (warm start from the previous roots) and from scratch,
// for an order-7 prototype: four resonances' worth of poles and zeros.
namespace
{
void makePrototype (double t, double* b, double* a)
{
    // (s + p1) (s^2 + w1/q1 s + w1^2) (s^2 + ...) (s^2 + ...), numerator of order 5.
    const double w1 = 2.0 * M_PI * (300.0 + 500.0 * t), w2 = 2.0 * M_PI * 2500.0,
                 w3 = 2.0 * M_PI * (8000.0 - 3000.0 * t);
    double poly[8] = { 1.0 };
    int n = 0;
    auto mul = [&] (double c0, double c1, double c2)
    {
        double r[8] {};
        for (int i = 0; i <= n; ++i)
        {
            r[i] += poly[i] * c0;
            r[i + 1] += poly[i] * c1;
            if (c2 != 0.0)
                r[i + 2] += poly[i] * c2;
        }
        n += c2 != 0.0 ? 2 : 1;
        for (int i = 0; i < 8; ++i)
            poly[i] = r[i];
    };
    mul (2.0 * M_PI * 40.0, 1.0, 0.0);
    mul (w1 * w1, w1 / 0.8, 1.0);
    mul (w2 * w2, w2 / 3.0, 1.0);
    mul (w3 * w3, w3 / 0.7, 1.0);
    for (int i = 0; i < 8; ++i)
        a[i] = poly[i];
    for (int i = 0; i < 8; ++i)
        b[i] = i <= 5 ? 1.0e3 * poly[i] / (i + 1) : 0.0;
}
} // namespace

// Argument 0: a glide (each design warm-started); 1: every design from scratch.
static void AnalogSections_DesignOrder7 (benchmark::State& state)
{
    const bool fromScratch = state.range (0) != 0;
    Tavrin::AnalogSectionDesigner<8> designer;
    Tavrin::SectionCascade<8> cascade;
    double b[8], a[8];
    int step = 0;
    for (auto _ : state)
    {
        makePrototype ((step++ % 688) / 688.0, b, a);
        if (fromScratch)
            designer.reset();
        designer.design (b, a, 7, 192000.0, cascade);
        benchmark::DoNotOptimize (cascade);
    }
}
BENCHMARK (AnalogSections_DesignOrder7)->Arg (0)->Arg (1);

static void AnalogSections_ProcessOrder7 (benchmark::State& state)
{
    Tavrin::AnalogSectionDesigner<8> designer;
    Tavrin::SectionCascade<8> cascade;
    double b[8], a[8];
    makePrototype (0.5, b, a);
    designer.design (b, a, 7, 192000.0, cascade);
    Tavrin::SectionCascadeState<double, 8> filter;
    double block[256] {};
    block[0] = 1.0;
    for (auto _ : state)
    {
        filter.processBlock (cascade, block, block, 256);
        benchmark::DoNotOptimize (block);
    }
    state.counters["ns/sample"] =
        benchmark::Counter (256.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (AnalogSections_ProcessOrder7);
