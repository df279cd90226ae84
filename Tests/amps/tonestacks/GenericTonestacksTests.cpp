// The modelled amp's tone stacks: every network against a numeric nodal solve of the same
// circuit, the level mixin, the tapers and clamp, and how presets reach the audio thread.

#include "amps/tonestacks/GenericTonestacks.h"
#include "amps/tonestacks/StackNetlists.h"

#include "support/AudioThreadGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace Tavrin;
using TonestackTest::baxandallNetlist;
using TonestackTest::Branch;

namespace
{

constexpr double twoPi = 6.283185307179586;

// The taper comes first and the clamp last, so type 1 at 0.5 gives 0.5 / 3.25, about 0.154. The
// clamp limits the result to 0.005..0.995, which keeps both halves of a split pot above zero ohms
// in the netlists.
double taperClamp (int type, float p) { return TonestackLaws::clamp (TonestackLaws::knobTaper (type, p)); }

// Each branch is a kind, a value and two nodes: "in" is driven, "0" is ground and "V" is the
// output that expectMatchesNodal reads. The pot positions l, m, t and v must already be tapered
// and clamped.
std::vector<Branch> fmvNetlist (const double* c, int mode, double l, double m, double t, double v)
{
    using F = FMVTonestack;
    // A wire for Rs = 0: small enough to vanish in the comparison.
    const double rs = c[F::Rs] > 0.0 ? c[F::Rs] : 1.0e-9;
    // A pot with a used wiper becomes two resistors that meet there: t = 0.35 puts 0.65 Rt between
    // A and W and 0.35 Rt between W and B. Rl lies across that lower part.
    std::vector<Branch> n = {
        { 'R', rs, "in", "S" },          { 'R', c[F::Rx], "S", "N1" },          { 'C', c[F::Cx], "N1", "0" },
        { 'C', c[F::C1], "S", "A" },     { 'R', c[F::R1], "S", "X" },           { 'R', (1 - t) * c[F::Rt], "A", "W" },
        { 'R', t * c[F::Rt], "W", "B" }, { 'R', c[F::Rl], "W", "B" },           { 'C', c[F::C2], "X", "B" },
        { 'C', c[F::C3], "X", "T" },     { 'R', (1 - v) * c[F::Rv], "W", "V" }, { 'R', v * c[F::Rv], "V", "0" },
    };
    if (mode != 2)
    {
        // Here the bass pot is a plain variable resistor, and C3 lands on the middle pot's wiper,
        // T.
        n.push_back ({ 'R', l * c[F::Rb], "B", "Y" });
        n.push_back ({ 'R', (1 - m) * c[F::Rm], "Y", "T" });
        n.push_back ({ 'R', m * c[F::Rm], "T", "0" });
    }
    else
    {
        // In mode 2 T is the bass pot's wiper instead, so both bass halves appear, the middle pot
        // becomes a variable resistor to ground, and a fixed 10 k loads T.
        n.push_back ({ 'R', l * c[F::Rb], "B", "T" });
        n.push_back ({ 'R', (1 - l) * c[F::Rb], "T", "Y" });
        n.push_back ({ 'R', m * c[F::Rm], "Y", "0" });
        n.push_back ({ 'R', 10000.0, "T", "0" });
    }
    return n;
}

// The PV network as designed: source resistance 38 k, treble cap 470 p, slope 39 k, bass and
// middle caps 22 n, the middle cap to the middle wiper, 22 n into the loaded volume pot.
std::vector<Branch> pvNetlist (double l, double m, double t, double v)
{
    // The values are written out rather than read from PVTonestack, so the reference stays
    // independent of the class. The 2.2 M load is folded into the lower volume branch: v = 0.5
    // gives 500 k across 2.2 M, about 407 k.
    return {
        { 'R', 38000.0, "in", "S" },
        { 'C', 470e-12, "S", "A" },
        { 'R', 39000.0, "S", "X" },
        { 'R', (1 - t) * 240000.0, "A", "W" },
        { 'R', t * 240000.0, "W", "B" },
        { 'C', 22e-9, "X", "B" },
        { 'R', l * 1.0e6, "B", "T" },
        { 'R', (1 - m) * 51000.0, "T", "MW" },
        { 'R', m * 51000.0, "MW", "0" },
        { 'C', 22e-9, "X", "MW" },
        { 'C', 22e-9, "W", "U" },
        { 'R', (1 - v) * 1.0e6, "U", "V" },
        { 'R', v * 1.0e6 * 2.2e6 / (v * 1.0e6 + 2.2e6), "V", "0" },
    };
}

// Raw knob positions before any taper, in the order of parameters 0 to 3.
struct Knobs
{
    float bass, middle, treble, volume;
};

// The all-zero and all-one rows exercise the clamp at both ends; the last two rows use four
// different values each, so swapped knobs would show.
const Knobs knobSets[] = {
    { 0.5f, 0.5f, 0.5f, 0.5f },  { 0.0f, 0.0f, 0.0f, 0.0f },   { 1.0f, 1.0f, 1.0f, 1.0f },
    { 0.2f, 0.8f, 0.35f, 0.7f }, { 0.9f, 0.1f, 0.65f, 0.25f },
};

// Only the last call passes true: callers read the prototype straight afterwards, so it must be
// computed once all four knobs are in place.
template <class Stack>
void setKnobs (Stack& stack, const Knobs& k)
{
    stack.setParameter (0, k.bass, false);
    stack.setParameter (1, k.middle, false);
    stack.setParameter (2, k.treble, false);
    stack.setParameter (3, k.volume, true);
}

// |H| and arg H of the prototype against the nodal solve over the audio band and beyond.
template <class Netlist>
void expectMatchesNodal (const double* a, const double* b, Netlist netlist, const char* what)
{
    for (double f : { 5.0, 31.0, 110.0, 440.0, 1000.0, 3100.0, 9000.0, 20000.0, 60000.0 })
    {
        const double w = twoPi * f;
        const auto ref = TonestackTest::nodalResponse (netlist, "V", w);
        const auto got = TonestackTest::analogResponse (a, b, 4, w);
        // The error is taken on the complex difference, so it covers phase as well as magnitude,
        // and it is relative, so deep attenuation does not hide a mismatch.
        EXPECT_NEAR (std::abs (got - ref) / std::abs (ref), 0.0, 1e-9) << what << " at " << f << " Hz";
    }
}

} // namespace

TEST (GenericTonestacks, FMVPresetsMatchTheirNetworkSolvedNumerically)
{
    FMVTonestack fmv;
    for (int preset = 0; preset < FMVTonestack::numPresets; ++preset)
    {
        fmv.applyPreset (preset);
        for (const auto& k : knobSets)
        {
            setKnobs (fmv, k);
            const auto& s = fmv.getSettings();
            // The netlist below is wired by the preset number, so comparing makes sense only if
            // the stack's mode is that same number.
            ASSERT_EQ (s.mode, preset);
            // Preset 3 is the one whose treble uses taper 1 instead of 0.
            const auto net = fmvNetlist (s.components, preset, taperClamp (1, k.bass), taperClamp (0, k.middle),
                                         taperClamp (preset == 3 ? 1 : 0, k.treble), taperClamp (1, k.volume));
            expectMatchesNodal (fmv.analogDenominator, fmv.analogNumerator, net,
                                ("preset " + std::to_string (preset)).c_str());
            // Each path from the input to the output crosses C1, C2 or C3, so the constant term
            // has to be exactly zero, not merely small.
            EXPECT_EQ (fmv.analogNumerator[0], 0.0);
        }
    }
}

TEST (GenericTonestacks, BaxandallAndPVMatchTheirNetworksSolvedNumerically)
{
    BaxandallTonestack bax;
    PVTonestack pv;
    for (const auto& k : knobSets)
    {
        setKnobs (bax, k);
        setKnobs (pv, k);
        const double l = taperClamp (1, k.bass), m = taperClamp (0, k.middle), v = taperClamp (1, k.volume);
        expectMatchesNodal (bax.analogDenominator, bax.analogNumerator,
                            baxandallNetlist (bax.getSettings().components, l, m, taperClamp (1, k.treble), v),
                            "Baxandall");
        expectMatchesNodal (pv.analogDenominator, pv.analogNumerator, pvNetlist (l, m, taperClamp (0, k.treble), v),
                            "PV");
        EXPECT_EQ (pv.analogNumerator[0], 0.0);
        // The Baxandall passes DC through its resistive path.
        const double dc = bax.analogNumerator[0] / bax.analogDenominator[0];
        // The last argument is an angular frequency, so 1e-6 rad/s stands in for DC. The reference
        // is a magnitude, which is why the sign of dc gets its own check.
        const double ref = std::abs (TonestackTest::nodalResponse (
            baxandallNetlist (bax.getSettings().components, l, m, taperClamp (1, k.treble), v), "V", 1e-6));
        EXPECT_GT (dc, 0.0);
        EXPECT_NEAR (dc, ref, 1e-9 * ref);
    }
}

// Types 3 and 4 join two half-size curves at the middle: type 3 at 0.25 is half of type 1 at 0.5,
// about 0.077, and type 4 takes the type 2 curve there. Type 9 returns the position unchanged, as
// type 0 does.
TEST (GenericTonestacks, KnobTapersAndClamp)
{
    // type, p, expected
    const struct
    {
        int type;
        float p;
        float expected;
    } cases[] = {
        { 0, 0.3f, 0.3f },
        { 1, 0.5f, 0.5f / 3.25f },
        { 2, 0.5f, 2.75f / 3.25f },
        { 3, 0.25f, 0.5f * 0.5f / 3.25f },
        { 3, 0.75f, 0.5f * (2.75f / 3.25f + 1.0f) },
        { 4, 0.25f, 0.5f * 2.75f / 3.25f },
        { 4, 0.75f, 0.5f * (0.5f / 3.25f + 1.0f) },
        { 5, 0.5f, 0.1f },
        { 5, 1.0f, 1.0f },
        { 6, 0.5f, 0.9f },
        { 6, 1.0f, 1.000000025f },
        { 9, 0.3f, 0.3f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (TonestackLaws::knobTaper (c.type, c.p), c.expected) << c.type << " " << c.p;

    EXPECT_EQ (TonestackLaws::clamp (0.0f), 0.005f);
    EXPECT_EQ (TonestackLaws::clamp (1.0f), 0.995f);
    EXPECT_EQ (TonestackLaws::clamp (-3.0f), 0.005f);

    // A Bass knob at 0 reaches the circuit as 0.005 in every class.
    FMVTonestack fmv;
    // Only the bass is moved, so the netlist's other arguments rely on a new stack being preset 0
    // with its knobs at 0.5.
    fmv.setParameter (0, 0.0f, true);
    const auto net = fmvNetlist (fmv.getSettings().components, 0, taperClamp (1, 0.0f), 0.5, 0.5, taperClamp (1, 0.5f));
    expectMatchesNodal (fmv.analogDenominator, fmv.analogNumerator, net, "bass at 0");
}

template <class Stack>
void expectLevelScalesOnly (Stack& stack)
{
    stack.setParameter (4, 0.5f, true);
    // Copies are needed because the next setParameter call rewrites the stack's own arrays.
    double b[5], a[5];
    for (int i = 0; i < 5; ++i)
    {
        b[i] = stack.analogNumerator[i];
        a[i] = stack.analogDenominator[i];
    }
    // -36 dB is a factor of about 0.0158 and +36 dB about 63.1, both relative to the level at 0.5.
    for (auto [level, dB] : { std::pair { 0.0f, -36.0 }, std::pair { 1.0f, 36.0 } })
    {
        stack.setParameter (4, level, true);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (stack.analogDenominator[i], a[i]);
            // The tolerance scales with the coefficient, so a zero one, such as the first FMV
            // numerator term, must stay exactly zero.
            EXPECT_NEAR (stack.analogNumerator[i], b[i] * std::pow (10.0, dB / 20.0), 1e-14 * std::abs (b[i]));
        }
    }
}

TEST (GenericTonestacks, LevelScalesTheResponseWithoutChangingItsShape)
{
    // The middle of the level range is exactly unity, which makes 0.5 a valid reference for the
    // scaling checks.
    EXPECT_EQ (KorvelTonestackModel().levelGain (0.5f), 1.0);

    FMVTonestack fmv;
    PVTonestack pv;
    BaxandallTonestack bax;
    expectLevelScalesOnly (fmv);
    expectLevelScalesOnly (pv);
    expectLevelScalesOnly (bax);
}

// One travelled stack passes through every other preset before returning to the one under test,
// and must then equal a fresh stack bit for bit in components, tapers and digital coefficients.
TEST (GenericTonestacks, PresetsLeaveNothingOfThePreviousOne)
{
    FMVTonestack reference;
    for (int preset = 0; preset < FMVTonestack::numPresets; ++preset)
    {
        FMVTonestack fresh, travelled;
        fresh.applyPreset (preset);
        // applyPreset leaves the preset pending; this call brings it into the coefficients before
        // they are read.
        fresh.computeAnalogPrototype();
        for (int other = 0; other < FMVTonestack::numPresets; ++other)
        {
            travelled.applyPreset (other);
            travelled.applyPreset (preset);
            travelled.computeAnalogPrototype();
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ (travelled.getSettings().components[i], fresh.getSettings().components[i]);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ (travelled.getSettings().tapers[i], fresh.getSettings().tapers[i]);
            for (int i = 0; i < 5; ++i)
            {
                EXPECT_EQ (travelled.digitalNumerator[i], fresh.digitalNumerator[i]);
                EXPECT_EQ (travelled.digitalDenominator[i], fresh.digitalDenominator[i]);
            }
        }
    }
    // The constructed stack is preset 0.
    FMVTonestack zero;
    zero.applyPreset (0);
    zero.computeAnalogPrototype();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (zero.digitalNumerator[i], reference.digitalNumerator[i]);
}

TEST (GenericTonestacks, APresetOutsideTheTableKeepsComponentsAndResetsTapers)
{
    FMVTonestack fmv;
    // Preset 3 is the starting point because its treble taper is 1, so a reset to 0 can be seen.
    fmv.applyPreset (3);
    fmv.computeAnalogPrototype();
    EXPECT_EQ (fmv.getSettings().tapers[2], 1);
    double before[12];
    for (int i = 0; i < 12; ++i)
        before[i] = fmv.getSettings().components[i];

    for (int outside : { 8, -1, 1000 })
    {
        fmv.applyPreset (outside);
        fmv.computeAnalogPrototype();
        const auto& s = fmv.getSettings();
        // The mode keeps the requested number as given, even though no components go with it.
        EXPECT_EQ (s.mode, outside);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (s.components[i], before[i]);
        EXPECT_EQ (s.tapers[0], 1);
        EXPECT_EQ (s.tapers[1], 0);
        EXPECT_EQ (s.tapers[2], 0);
        EXPECT_EQ (s.tapers[3], 1);
    }
}

// With no source resistance, node S is the driven input itself, so a series Rx and Cx from there
// to ground loads only the source. Responses are compared rather than coefficients, since the
// extra pole and zero can cancel in the ratio.
TEST (GenericTonestacks, SeriesRCHasNoEffectWithoutSourceResistance)
{
    FMVTonestack a, b;
    double c[12];
    FMVTonestack::presetComponents (0, c);
    c[FMVTonestack::Rx] = 33000.0;
    c[FMVTonestack::Cx] = 10e-9;
    b.setComponents (c);
    b.computeAnalogPrototype();
    for (double f : { 40.0, 700.0, 5000.0 })
    {
        const auto ha = TonestackTest::analogResponse (a.analogDenominator, a.analogNumerator, 4, twoPi * f);
        const auto hb = TonestackTest::analogResponse (b.analogDenominator, b.analogNumerator, 4, twoPi * f);
        EXPECT_NEAR (std::abs (ha - hb), 0.0, 1e-12 * std::abs (ha));
    }
}

TEST (GenericTonestacks, APendingPresetIsTakenBeforeProcessingWithoutAllocating)
{
    FMVTonestack fmv;
    FMVTonestack expected;
    expected.applyPreset (4);
    expected.computeAnalogPrototype();

    // No computeAnalogPrototype call follows here, unlike for expected, so processSample has to
    // take the preset up itself, in time for its first sample.
    fmv.applyPreset (4);
    double out = 0.0;
    {
        // The guard's scope holds the processing call but not applyPreset, so only the audio side
        // is held to zero allocations and locks.
        KorvelTest::AudioThreadGuard guard;
        out = fmv.processSample (1.0);
        EXPECT_EQ (guard.allocations(), 0);
        EXPECT_EQ (guard.locks(), 0);
    }
    EXPECT_EQ (out, expected.processSample (1.0));
}

// Presets published from another thread while the audio thread runs: every block sees
// one whole coefficient set of some preset, never a mix.
TEST (GenericTonestacks, PresetsFromAnotherThreadNeverTearTheRunningSet)
{
    std::vector<std::vector<double>> sets;
    for (int p = 0; p < FMVTonestack::numPresets; ++p)
    {
        FMVTonestack f;
        f.applyPreset (p);
        f.computeAnalogPrototype();
        // The five numerator values identify a preset by exact comparison, so all stacks here must
        // keep the same default knobs.
        sets.emplace_back (f.digitalNumerator, f.digitalNumerator + 5);
    }

    FMVTonestack fmv;
    std::atomic<bool> done { false };
    std::thread writer (
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                fmv.applyPreset (i % FMVTonestack::numPresets);
            // Set after the last preset is published, this ends the checking loop.
            done = true;
        });
    std::vector<double> block (64, 0.25);
    int torn = 0;
    while (! done.load())
    {
        // The block is filtered in place, so each pass feeds on the previous output; the check
        // looks only at the coefficients, read on the thread that runs the processing.
        fmv.processBlock (block.data(), block.data(), 64);
        bool found = false;
        for (const auto& s : sets)
            found = found || std::equal (s.begin(), s.end(), fmv.digitalNumerator);
        torn += found ? 0 : 1;
    }
    // The writer captures locals by reference and a std::thread must be joined before it is
    // destroyed.
    writer.join();
    EXPECT_EQ (torn, 0);
}
