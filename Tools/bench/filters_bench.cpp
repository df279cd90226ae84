// Nanoseconds per sample of the IIR filters: both structures at every order in use, the
// RBJ biquad and the matched section, and a circuit filter behind its parameter smoother,
// idle and while gliding (an analog prototype and a bilinear transform per sample at 48 kHz).

#include "dsp/filters/IIRFilter.h"
#include "dsp/filters/ParametricIIRFilter.h"
#include "dsp/filters/RBJFilter.h"
#include "dsp/filters/VicanekFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// Measures filter cost in two ways: processing a fixed block of blockSize samples, reported per
// sample through perSample, and computing coefficients alone, reported per call. chainPrototype
// supplies analog polynomials of any order to FixedFilter, which designs once, and to Circuit,
// which designs again whenever its parameters move. runPerSample drives filters one sample at a
// time, while runSmoother drives a parametric filter through its smoother. Filters are built
// before the timed loop and not reset inside it, so their state runs on from block to block.
constexpr int blockSize = 256;
constexpr double twoPi = 6.283185307179586;

std::vector<double> testBlock()
{
    std::vector<double> x (blockSize);
    for (int i = 0; i < blockSize; ++i)
        x[static_cast<size_t> (i)] = std::sin (0.037 * i) + 0.25 * std::sin (0.61 * i);
    return x;
}

void perSample (benchmark::State& state)
{
    // Scaling by 1e-9 makes the inverted rate come out in nanoseconds: a block that takes 512 ns
    // gives 512e-9 / (256 x 1e-9) = 2 ns per sample. It holds only for loops that process exactly
    // blockSize samples per iteration.
    state.counters["ns_per_sample"] =
        benchmark::Counter (static_cast<double> (blockSize) * 1e-9,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Sample by sample through anything with processSample, blocks of blockSize.
template <class Filter>
void runPerSample (benchmark::State& state, Filter& f)
{
    auto x = testBlock();
    std::vector<double> y (x.size());
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            y[static_cast<size_t> (i)] = f.processSample (x[static_cast<size_t> (i)]);
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
    }
    perSample (state);
}

// Ascending-power coefficients of a chain of low-pass sections spread over the band.
template <int N>
void chainPrototype (double* a, double* b, double knob0, double knob1)
{
    for (int i = 0; i <= N; ++i)
        a[i] = b[i] = 0.0;
    // Both polynomials start as the constant 1, and multiplying in a section never changes the
    // constant term, so the gain at DC stays 1 for any knobs.
    a[0] = b[0] = 1.0;
    int order = 0;
    // knob0 from 0 to 1 moves the first corner from 80 to 4080 Hz, in rad/s here.
    double wc = twoPi * (80.0 + 4000.0 * knob0);
    while (order < N)
    {
        // Second-order sections are used while two orders remain, then a first-order one for an
        // odd N: 5 is built as 2 + 2 + 1, and 1 as a single first-order section.
        const int step = N - order >= 2 ? 2 : 1;
        // The denominator factor is 1 + s1 s + s2 s^2, with a Q of 0.8 for a pair; s2 = 0 reduces
        // it to first order.
        const double s1 = step == 2 ? 1.0 / (0.8 * wc) : 1.0 / wc, s2 = step == 2 ? 1.0 / (wc * wc) : 0.0;
        // Each section also multiplies the numerator by 1 + n1 s, so knob1 moves the zeros and
        // leaves the poles alone. The numerator gains one degree per section: at N = 5 it ends at
        // degree 3, with b[4] and b[5] still zero.
        const double n1 = (0.2 + knob1) / wc;
        // Multiplies in place from the highest power down, because a[i - 1] and a[i - 2] must
        // still hold the previous polynomial; going upward would feed updated terms back in. The
        // top index, order + step, never exceeds N, so arrays of N + 1 are enough.
        for (int i = order + step; i >= 0; --i)
        {
            const double ai = a[i], bi = b[i];
            a[i] = ai + (i >= 1 ? s1 * a[i - 1] : 0.0) + (i >= 2 ? s2 * a[i - 2] : 0.0);
            b[i] = bi + (i >= 1 ? n1 * b[i - 1] : 0.0);
        }
        order += step;
        // Spreads the corners: with knob0 at 0.5 and N = 5 they lie near 2080, 6448 and 19989 Hz.
        wc *= 3.1;
    }
}

template <int N, template <class> class S>
struct FixedFilter : Tavrin::IIRFilter<double, N, S>
{
    FixedFilter()
    {
        // The prototype has to be filled before the digital coefficients are derived from it.
        // this-> is needed because the base class depends on the template parameters.
        chainPrototype<N> (this->analogDenominator, this->analogNumerator, 0.5, 0.5);
        this->updateDigitalCoefficients();
    }
};

template <int N, template <class> class S>
void BM_IIRFilterBlock (benchmark::State& state)
{
    FixedFilter<N, S> f;
    f.setSampleRate (48000.0f);
    auto x = testBlock();
    std::vector<double> y (x.size());
    for (auto _ : state)
    {
        f.processBlock (x.data(), y.data(), blockSize);
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
    }
    perSample (state);
}

template <int N, template <class> class S>
void BM_IIRFilterSample (benchmark::State& state)
{
    FixedFilter<N, S> f;
    // Binding to the base makes runPerSample instantiate for BaseIIRFilter, so the call is the one
    // code holding only a base reference would make.
    Tavrin::BaseIIRFilter<double>& base = f;
    runPerSample (state, base);
}

// Registers one benchmark per order for a structure. The last line has no semicolon because the
// place of use supplies it.
#define KORVEL_FILTER_ORDERS(BM, S)                                                                                    \
    BENCHMARK_TEMPLATE (BM, 1, S);                                                                                     \
    BENCHMARK_TEMPLATE (BM, 2, S);                                                                                     \
    BENCHMARK_TEMPLATE (BM, 3, S);                                                                                     \
    BENCHMARK_TEMPLATE (BM, 4, S);                                                                                     \
    BENCHMARK_TEMPLATE (BM, 5, S);                                                                                     \
    BENCHMARK_TEMPLATE (BM, 7, S)

KORVEL_FILTER_ORDERS (BM_IIRFilterBlock, Tavrin::TDFII);
KORVEL_FILTER_ORDERS (BM_IIRFilterBlock, Tavrin::DFI);
KORVEL_FILTER_ORDERS (BM_IIRFilterSample, Tavrin::TDFII);
KORVEL_FILTER_ORDERS (BM_IIRFilterSample, Tavrin::DFI);

void BM_RBJFilter (benchmark::State& state)
{
    Tavrin::RBJFilter<double, Tavrin::TDFII> f;
    // The fields are set ahead of setSampleRate, the last call before the loop; no separate
    // coefficient update is made here.
    f.type = 6;
    f.gain = 6.0;
    f.frequency = 1200.0;
    f.setSampleRate (48000.0f);
    runPerSample (state, f);
}
BENCHMARK (BM_RBJFilter);

void BM_VicanekFilter (benchmark::State& state)
{
    Tavrin::VicanekFilter<double> f;
    f.sampleRate = 48000.0f;
    f.type = static_cast<int> (state.range (0));
    f.gain = 2.0f;
    // Has to follow the field assignments above, which are plain writes.
    f.updateCoefficients();
    runPerSample (state, f);
}
BENCHMARK (BM_VicanekFilter)->Arg (0)->Arg (3);

void BM_VicanekDesign (benchmark::State& state)
{
    Tavrin::VicanekFilter<double> f;
    f.type = static_cast<int> (state.range (0));
    f.gain = 2.0f;
    float hz = 100.0f;
    for (auto _ : state)
    {
        f.frequency = hz;
        // Sweeps upward by 1 % per design and restarts at 100 Hz after passing 15 kHz, roughly 505
        // designs per sweep, so the input differs from one iteration to the next.
        hz = hz > 15000.0f ? 100.0f : hz * 1.01f;
        f.updateCoefficients();
        benchmark::DoNotOptimize (f.b0);
    }
}
BENCHMARK (BM_VicanekDesign)->Arg (0)->Arg (3)->Arg (5);

// A circuit filter of order N with two knobs.
template <int N>
struct Circuit : Tavrin::ParametricIIRFilter<double, N, 2>
{
    // A virtual call in a constructor reaches the class being constructed, so this runs the
    // override below and the filter has valid coefficients before its first sample.
    Circuit() { computeAnalogPrototype(); }

    void computeAnalogPrototype() override
    {
        chainPrototype<N> (this->analogDenominator, this->analogNumerator, this->parameters[0], this->parameters[1]);
        this->updateDigitalCoefficients();
    }
};

// Idle: one flag test per sample on top of the filter. Gliding: the targets flip every
// block, so the glide (688 updates) never settles.
template <class PIIR, class Circuit>
void runSmoother (benchmark::State& state)
{
    const bool gliding = state.range (0) != 0;
    // The template parameter Circuit hides the struct template of that name, so this builds
    // whichever filter the caller chose. The smoother receives it through a unique_ptr.
    Tavrin::FilterParameterChangeSmoother<double, PIIR> s (std::make_unique<Circuit>());
    s.setSampleRate (48000.0f);
    auto x = testBlock();
    std::vector<double> y (x.size());
    float target = 1.0f;
    for (auto _ : state)
    {
        if (gliding)
        {
            // Even parameters go to target and odd ones to its opposite: the first block sets 0,
            // 1, 0 and the next 1, 0, 1. The setParameter calls are inside the timed loop, so
            // their cost is spread over the block's samples.
            target = 1.0f - target;
            for (int i = 0; i < PIIR::numParameters; ++i)
                s.setParameter (i, i % 2 == 0 ? target : 1.0f - target);
        }
        s.processBlock (x.data(), y.data(), blockSize);
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
    }
    perSample (state);
    state.SetLabel (gliding ? "gliding" : "idle");
}

template <int N>
void BM_Smoother (benchmark::State& state)
{
    runSmoother<Tavrin::ParametricIIRFilter<double, N, 2>, Circuit<N>> (state);
}
BENCHMARK_TEMPLATE (BM_Smoother, 2)->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (BM_Smoother, 3)->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (BM_Smoother, 4)->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (BM_Smoother, 5)->Arg (0)->Arg (1);
BENCHMARK_TEMPLATE (BM_Smoother, 7)->Arg (0)->Arg (1);

// A third-order tone stack in closed form (D. Yeh and J. Smith, "Discretization of the
// '59 Fender Bassman Tone Stack", DAFx 2006) with a log taper on the bass knob: the kind of
// prototype the amp models recompute on every glide update.
struct ToneStack : Tavrin::ParametricIIRFilter<double, 3, 3>
{
    ToneStack() { computeAnalogPrototype(); }

    void computeAnalogPrototype() override
    {
        constexpr double R1 = 250e3, R2 = 1e6, R3 = 25e3, R4 = 56e3, C1 = 250e-12, C2 = 20e-9, C3 = 20e-9;
        const double t = parameters[0], m = parameters[1];
        // The taper maps 0 to about 0.033, 0.5 to about 0.18 and 1 to exactly 1, so the value
        // never reaches zero.
        const double l = std::exp ((static_cast<double> (parameters[2]) - 1.0) * 3.4);
        // Products shared by the polynomials below, which hold ascending powers of s.
        const double m2 = m * m, R3s = R3 * R3, C123 = C1 * C2 * C3;

        // A zero constant term puts a zero at DC, so the stack passes no constant signal.
        analogNumerator[0] = 0.0;
        analogNumerator[1] = t * C1 * R1 + m * C3 * R3 + l * (C1 * R2 + C2 * R2) + (C1 * R3 + C2 * R3);
        analogNumerator[2] = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4) - m2 * (C1 * C3 * R3s + C2 * C3 * R3s)
                             + m * (C1 * C3 * R1 * R3 + C1 * C3 * R3s + C2 * C3 * R3s)
                             + l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4)
                             + l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3)
                             + (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
        analogNumerator[3] = l * m * C123 * (R1 * R2 * R3 + R2 * R3 * R4) - m2 * C123 * (R1 * R3s + R3s * R4)
                             + m * C123 * (R1 * R3s + R3s * R4) + t * C123 * R1 * R3 * R4 - t * m * C123 * R1 * R3 * R4
                             + t * l * C123 * R1 * R2 * R4;
        analogDenominator[0] = 1.0;
        // parameters[0] appears in the numerator only: it moves the zeros, while the other two
        // parameters move the poles as well.
        analogDenominator[1] =
            (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 * R2 + C2 * R2);
        analogDenominator[2] = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3s + C2 * C3 * R3s)
                               + l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) - m2 * (C1 * C3 * R3s + C2 * C3 * R3s)
                               + l * (C1 * C2 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C3 * R2 * R4 + C2 * C3 * R2 * R4)
                               + (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4 + C1 * C2 * R1 * R3
                                  + C1 * C3 * R3 * R4 + C2 * C3 * R3 * R4);
        analogDenominator[3] = l * m * C123 * (R1 * R2 * R3 + R2 * R3 * R4) - m2 * C123 * (R1 * R3s + R3s * R4)
                               + m * C123 * (R3s * R4 + R1 * R3s - R1 * R3 * R4) + l * C123 * R1 * R2 * R4
                               + C123 * R1 * R3 * R4;
        updateDigitalCoefficients();
    }
};

void BM_ToneStackSmoother (benchmark::State& state)
{
    runSmoother<Tavrin::ParametricIIRFilter<double, 3, 3>, ToneStack> (state);
}
BENCHMARK (BM_ToneStackSmoother)->Arg (0)->Arg (1);

template <int N>
void BM_BilinearTransform (benchmark::State& state)
{
    double a[N + 1], b[N + 1], ad[N + 1], bd[N + 1];
    chainPrototype<N> (a, b, 0.3, 0.6);
    for (auto _ : state)
    {
        // Makes the compiler assume the input may have changed, so the transform cannot be worked
        // out once and lifted out of the loop. The calls after it keep both outputs alive.
        benchmark::DoNotOptimize (a);
        Tavrin::bilinearTransform<N> (a, b, ad, bd, 48000.0f);
        benchmark::DoNotOptimize (ad);
        benchmark::DoNotOptimize (bd);
    }
}
// These times are per transform, not per sample: the part of each glide update that remains once
// the prototype is known.
BENCHMARK_TEMPLATE (BM_BilinearTransform, 2);
BENCHMARK_TEMPLATE (BM_BilinearTransform, 4);
BENCHMARK_TEMPLATE (BM_BilinearTransform, 7);

} // namespace
