// The tone stacks: nanoseconds per sample at 44.1, 96 and 192 kHz (idle, and while a knob
// glides: one recompute per update behind the smoother), and the cost of one recompute
// (polynomials plus bilinear transform) for every stack.

#include "amps/tonestacks/GenericTonestacks.h"
#include "amps/tonestacks/TraceBankTonestacks.h"
#include "amps/tonestacks/generated/TraceBankPolynomials.h"
#include "dsp/filters/BilinearTransform.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr int blockSize = 256;

// Exactly one block long: the benchmarks feed the same 256 samples again at each iteration, so no
// read position is needed. The sum of the sines stays within 1.25 either way.
std::vector<double> stackInput()
{
    std::vector<double> x (blockSize);
    for (int i = 0; i < blockSize; ++i)
        x[static_cast<size_t> (i)] = std::sin (0.037 * i) + 0.25 * std::sin (0.61 * i);
    return x;
}

void nsPerItem (benchmark::State& state, double itemsPerIteration, const char* name)
{
    state.counters[name] = benchmark::Counter (itemsPerIteration * 1e-9, benchmark::Counter::kIsIterationInvariantRate
                                                                             | benchmark::Counter::kInvert);
}

template <class Stack>
void BM_TonestackBlock (benchmark::State& state)
{
    Stack f;
    f.setSampleRate (static_cast<float> (state.range (0)));
    auto x = stackInput();
    std::vector<double> y (x.size());
    for (auto _ : state)
    {
        f.processBlock (x.data(), y.data(), blockSize);
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
    }
    // The share below inverts in the same way, to 100 * time * rate / 256. At 96 kHz a block lasts
    // 2.67 ms, so one computed in 26.7 us shows as 1 percent.
    nsPerItem (state, blockSize, "ns_per_sample");
    // Share of one core for one channel at this rate.
    state.counters["core_share_pct"] =
        benchmark::Counter (static_cast<double> (blockSize) / (100.0 * static_cast<double> (state.range (0))),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A knob swinging back and forth, so the smoother recomputes at every update.
template <class Stack>
void BM_TonestackGlide (benchmark::State& state)
{
    // The smoother takes ownership of the stack, so the rate, the knob and the audio all go
    // through it and not to the stack directly.
    Tavrin::FilterParameterChangeSmoother<double, Stack> f (std::make_unique<Stack>());
    f.setSampleRate (static_cast<float> (state.range (0)));
    auto x = stackInput();
    std::vector<double> y (x.size());
    bool up = true;
    for (auto _ : state)
    {
        // The target jumps to the other end before each block, so the knob has a new distance to
        // cover every time. With a fixed target the glide could end and the figure would drift
        // towards the idle one.
        f.setParameter (0, up ? 0.95f : 0.05f);
        up = ! up;
        f.processBlock (x.data(), y.data(), blockSize);
        benchmark::DoNotOptimize (y.data());
        benchmark::ClobberMemory();
    }
    nsPerItem (state, blockSize, "ns_per_sample");
}

// Registered without an Arg, unlike the two templates above, so state.range must not be read here.
template <class Stack>
void BM_TonestackRecompute (benchmark::State& state)
{
    Stack f;
    float knob = 0.1f;
    for (auto _ : state)
    {
        // Climbs from 0.1 in steps of 0.001 until it passes 0.9, then restarts at 0.1. The knob
        // differs from the iteration before, so the coefficients cannot be computed once and
        // reused.
        knob = knob > 0.9f ? 0.1f : knob + 0.001f;
        f.setParameter (0, knob, false);
        f.computeAnalogPrototype();
        // The result has to count as used, or the optimiser could remove the work being timed.
        benchmark::DoNotOptimize (f.digitalDenominator);
        benchmark::ClobberMemory();
    }
    nsPerItem (state, 1.0, "ns_per_recompute");
}

// The part of a recompute that the closed forms cost: the polynomials and the direct-form
// bilinear transform, without the section design that follows them.
void BM_TonestackPolynomialsFMV (benchmark::State& state)
{
    // This stack processes no audio; it only supplies the settings table that the polynomials are
    // evaluated with.
    Tavrin::FMVTonestack f;
    const auto& settings = f.getSettings();
    // A polynomial of order 4 has 5 coefficients, so the array sizes must stay one above the
    // template argument of bilinearTransform.
    double a[5], b[5], ad[5], bd[5];
    double l = 0.1;
    for (auto _ : state)
    {
        l = l > 0.9 ? 0.1 : l + 0.001;
        // Only the first knob moves. Its evaluation fills a and b, which the transform then turns
        // into ad and bd, so the two calls must keep this order.
        Tavrin::StackPolynomials::fmvEvaluate (settings.table, l, 0.5, 0.5, 0.5, a, b);
        Tavrin::bilinearTransform<4> (a, b, ad, bd, 96000.0f);
        benchmark::DoNotOptimize (ad);
        benchmark::DoNotOptimize (bd);
        benchmark::ClobberMemory();
    }
    nsPerItem (state, 1.0, "ns_per_recompute");
}
BENCHMARK (BM_TonestackPolynomialsFMV);

void BM_TonestackPolynomialsHiwatt (benchmark::State& state)
{
    // Order 5 here, hence 6 coefficients and bilinearTransform<5>. These closed forms take the
    // knobs alone, without a settings table, so no stack object is needed.
    double a[6], b[6], ad[6], bd[6];
    double bass = 0.1;
    for (auto _ : state)
    {
        bass = bass > 0.9 ? 0.1 : bass + 0.001;
        Tavrin::TraceBankPolynomials::hiwattCustom100DR103 (bass, 0.5, 0.5, 0.5, a, b);
        Tavrin::bilinearTransform<5> (a, b, ad, bd, 96000.0f);
        benchmark::DoNotOptimize (ad);
        benchmark::DoNotOptimize (bd);
        benchmark::ClobberMemory();
    }
    nsPerItem (state, 1.0, "ns_per_recompute");
}
BENCHMARK (BM_TonestackPolynomialsHiwatt);

// Registers seven benchmarks for a stack: block and glide at three rates each, and one recompute.
// The last line has no semicolon because the place of use supplies it.
#define KORVEL_TONESTACK(Stack)                                                                                        \
    BENCHMARK_TEMPLATE (BM_TonestackBlock, Stack)->Arg (44100)->Arg (96000)->Arg (192000);                             \
    BENCHMARK_TEMPLATE (BM_TonestackGlide, Stack)->Arg (44100)->Arg (96000)->Arg (192000);                             \
    BENCHMARK_TEMPLATE (BM_TonestackRecompute, Stack)

// A further stack needs one more line here. Its type must be default constructible, work inside
// the smoother, and expose computeAnalogPrototype and digitalDenominator, or the templates do not
// compile.
KORVEL_TONESTACK (Tavrin::FMVTonestack);
KORVEL_TONESTACK (Tavrin::PVTonestack);
KORVEL_TONESTACK (Tavrin::BaxandallTonestack);
KORVEL_TONESTACK (Tavrin::DiezelHerbertCh2Tonestack);
KORVEL_TONESTACK (Tavrin::DriftwoodPurpleNightmareCleanTonestack);
KORVEL_TONESTACK (Tavrin::DriftwoodPurpleNightmareLeadTonestack);
KORVEL_TONESTACK (Tavrin::OrangeRockerverbCleanTonestack);
KORVEL_TONESTACK (Tavrin::OrangeRockerverbDirtyTonestack);
KORVEL_TONESTACK (Tavrin::SoldanoSLO100Tonestack);
KORVEL_TONESTACK (Tavrin::FenderHotRodDevilleTonestack);
KORVEL_TONESTACK (Tavrin::FenderTwinTonestack);
KORVEL_TONESTACK (Tavrin::HiwattCustom100DR103Tonestack);
KORVEL_TONESTACK (Tavrin::MarshallJTM45Tonestack);
KORVEL_TONESTACK (Tavrin::MarshallSL100Tonestack);
KORVEL_TONESTACK (Tavrin::MesaDualRectifier2ChOrangeTonestack);
KORVEL_TONESTACK (Tavrin::MesaDualRectifier2ChRedTonestack);

} // namespace
