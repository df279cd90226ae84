// The amp's four tone knobs against their own circuits: each knob's band is where its circuit
// alone (the tone stack, or the preamp for Gain) moves most from 0 to 1, and the whole amp
// inside the chain's oversampler must move that band the same way, step by step, by most of
// what the circuit gives, both at small signal and, where only the power amp follows the
// stack, at a playing level. Two amps whose knobs act less at a playing level (the bass amp's
// Treble, the 5150's Gain) have tables of their own that show where the circuit saturates.

#include "chain/AmpLevels.h"
#include "chain/ChainTables.h"
#include "chain/KorvelCore.h"

#include "amps/AnalogReference.h"
#include "amps/preamps/HighGainPreamps.h"
#include "amps/preamps/KorvelPreampModel.h"
#include "amps/tonestacks/StackNetlists.h"
#include "dsp/oversampling/PolyphaseIIROversamplerWrapper.h"

#include "support/Signals.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;
namespace Signals = KorvelTest::Signals;

namespace
{

constexpr float hostRate = 48000.0f;
constexpr int block = 128;
// Probe tones, each a whole number of periods in the analysis windows below.
constexpr double probes[] = { 60.0, 120.0, 240.0, 480.0, 1000.0, 2000.0, 4000.0, 8000.0 };
constexpr int numProbes = static_cast<int> (std::size (probes));
constexpr double smallSignal = 1e-5;  // -100 dBFS a probe: every stage on its small-signal line
constexpr double playingLevel = 0.02; // -34 dBFS a probe, -16 dBFS at the peaks of their sum
constexpr double knobSteps[] = { 0.0, 0.25, 0.5, 0.75, 1.0 };
constexpr int numSteps = static_cast<int> (std::size (knobSteps));

using Response = std::array<double, numProbes>; // dB at each probe

struct Amp
{
    const char* name;
    int preamp;
    int tonestackModel;   // the level column
    const char* stack;    // its "TonestackModel" value
    bool stageAfterStack; // a tube stage of the preamp follows the stack
};

// Every preamp with the stack of its own amp (the Wizard and the Brevick with the JCM800's).
const Amp amps[] = {
    { "FenderBassman", 0, 0, "FenderBassman", false },
    { "Wizard", 1, 1, "JCM800", false },
    { "Wizard Low", 2, 1, "JCM800", false },
    { "EVH5150III", 3, 4, "EVH5150III", false },
    { "VoxAC30", 4, 2, "VoxAC30", false },
    { "BognerUberschall", 5, 3, "BognerUberschall", true },
    { "Peavey5150", 6, 5, "Peavey5150", false },
    { "MesaTripleCrown", 7, 6, "MesaTripleCrown", false },
    { "DiezelVH4", 8, 7, "DiezelVH4", true },
    { "AmpegSVT", 9, 8, "AmpegSVT", true },
    { "Brevick", 10, 1, "JCM800", true },
};

const char* const knobNames[] = { "Gain", "Bass", "Mids", "Treble" };

int coreIndexOf (int knob)
{
    return knob == 0 ? KorvelCore::PreampGainIndex : KorvelCore::FirstTonestackIndex + knob - 1;
}

void setUp (KorvelCore& core, const Amp& amp, int knob, double value)
{
    core.preampIndex = amp.preamp;
    if (amp.tonestackModel == pvModelColumn)
        core.selectPVTonestack();
    else if (amp.tonestackModel == baxandallModelColumn)
        core.applyBaxandallTonestackPreset();
    else
        core.applyFMVTonestackPreset (amp.tonestackModel);
    core.setParameterValue (KorvelCore::StompsStatusIndex, 0.0f);
    core.setParameterValue (KorvelCore::PreEqStatusIndex, 0.0f);
    core.setParameterValue (coreIndexOf (knob), static_cast<float> (value));
}

// A sum of equal sines at `frequencies`, and each one's level in dB against `level`.
template <size_t N>
std::vector<double> probeSignal (const double (&frequencies)[N], double rate, int n, double level)
{
    std::vector<double> x (static_cast<size_t> (n), 0.0);
    for (double f : frequencies)
    {
        const auto s = Signals::sine (f, rate, n, level);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += s[i];
    }
    return x;
}

template <size_t N>
std::array<double, N> analyse (const double (&frequencies)[N], const std::vector<double>& y, double rate, int start,
                               int length, double level)
{
    std::array<double, N> r {};
    for (size_t k = 0; k < N; ++k)
        r[k] = Signals::toDecibels (Signals::magnitudeAt (y, frequencies[k], rate, start, length) / level);
    return r;
}

using Sweep = std::array<Response, numSteps>;

// The whole modelled amp (stomps and pre EQ off) inside the chain's oversampler, the knob
// stepped through the sweep; each step settles before it is analysed.
Sweep wholeAmp (const Amp& amp, int knob, double level)
{
    PolyphaseIIROversamplerWrapper<double> o (8, oversamplingStageTable());
    auto* core = new KorvelCore();
    o.addProcessor (core);
    setUp (*core, amp, knob, knobSteps[0]);
    // The rate change primes the amp (knobs at their targets, stages settled).
    o.setOversamplingFactor (oversamplingFactorFor (hostRate));
    o.setSampleRate (hostRate);
    o.setMaximumBlockSize (block);

    const int settle = 4800, length = 12000;
    const auto x = probeSignal (probes, hostRate, settle + length, level);
    std::vector<double> y (x.size());
    Sweep sweep {};
    for (int s = 0; s < numSteps; ++s)
    {
        core->setParameterValue (coreIndexOf (knob), static_cast<float> (knobSteps[s]));
        for (size_t i = 0; i < x.size(); i += block)
            o.processDoubleMono (x.data() + i, y.data() + i, static_cast<int> (std::min<size_t> (block, x.size() - i)));
        sweep[static_cast<size_t> (s)] = analyse (probes, y, hostRate, settle, length, level);
    }
    return sweep;
}

// The knob's circuit alone at small signal and at the amp's own rate: the tone stack for Bass,
// Mids and Treble, both preamp halves for Gain.
Sweep circuitAlone (const Amp& amp, int knob)
{
    const float rate = hostRate * static_cast<float> (oversamplingFactorFor (hostRate));
    KorvelCore core;
    setUp (core, amp, knob, knobSteps[0]);
    core.setSampleRate (rate);
    core.setMaximumBlockSize (block);

    const int settle = 19200, length = 48000;
    const auto x = probeSignal (probes, rate, settle + length, smallSignal);
    std::vector<double> y (x.size());
    auto& preamp = core.getPreamp (amp.preamp);
    auto& stack = core.getTonestack (core.tonestackIndex.load());
    Sweep sweep {};
    for (int s = 0; s < numSteps; ++s)
    {
        core.setParameterValue (coreIndexOf (knob), static_cast<float> (knobSteps[s]));
        for (size_t i = 0; i < x.size(); i += block)
        {
            const int n = static_cast<int> (std::min<size_t> (block, x.size() - i));
            if (knob == 0)
            {
                preamp.processStage1 (x.data() + i, y.data() + i, n);
                preamp.processStage2 (y.data() + i, y.data() + i, n);
            }
            else
                stack.processBlock (x.data() + i, y.data() + i, n);
        }
        sweep[static_cast<size_t> (s)] = analyse (probes, y, rate, settle, length, smallSignal);
    }
    return sweep;
}

// The probe where the circuit moves most from knob 0 to knob 1.
int bandOf (const Sweep& circuit)
{
    int band = 0;
    for (int k = 1; k < numProbes; ++k)
        if (std::fabs (circuit[numSteps - 1][k] - circuit[0][k])
            > std::fabs (circuit[numSteps - 1][band] - circuit[0][band]))
            band = k;
    return band;
}

// Every step moves the band the circuit's way, and the whole sweep reaches `fraction` of it.
void expectFollows (const Sweep& circuit, const Sweep& whole, int band, double fraction, const std::string& what)
{
    const double range = circuit[numSteps - 1][band] - circuit[0][band];
    const double sign = range > 0.0 ? 1.0 : -1.0;
    for (int s = 1; s < numSteps; ++s)
        EXPECT_GT (sign * (whole[s][band] - whole[s - 1][band]), -0.05)
            << what << ": from knob " << knobSteps[s - 1] << " to " << knobSteps[s];
    const double moved = whole[numSteps - 1][band] - whole[0][band];
    EXPECT_GE (sign * moved, fraction * std::fabs (range))
        << what << " at " << probes[band] << " Hz: circuit " << range << " dB, amp " << moved << " dB";
}

} // namespace

KORVEL_SLOW ("ToneControls.EveryAmpKnobMovesItsBandAsItsCircuitDoes");
TEST (ToneControls, EveryAmpKnobMovesItsBandAsItsCircuitDoes)
{
    for (const auto& amp : amps)
        for (int knob = 0; knob < 4; ++knob)
        {
            const std::string what = std::string (amp.name) + " " + knobNames[knob];
            const Sweep circuit = circuitAlone (amp, knob);
            const Sweep quiet = wholeAmp (amp, knob, smallSignal);
            const int band = bandOf (circuit);
            const double range = std::fabs (circuit[numSteps - 1][band] - circuit[0][band]);

            // A knob whose circuit has no pot for it is marked so for the amp page.
            if (knob > 0)
            {
                EXPECT_EQ (ChainTables::modelledTonestackHasKnob (String (amp.stack), knob - 1), range >= 1.0)
                    << what << ": the circuit moves " << range << " dB";
            }
            if (range < 1.0)
            {
                EXPECT_GT (knob, 0) << what;
                continue;
            }
            expectFollows (circuit, quiet, band, 0.7, what + " at small signal");
            // The preamp's own saturation holds the level against Gain; a tone knob must still
            // act when only the power amp follows its stack.
            if (knob > 0 && ! amp.stageAfterStack)
                expectFollows (circuit, wholeAmp (amp, knob, playingLevel), band, 0.7, what + " at a playing level");
        }
}

namespace
{

// The tables at a playing level: probes on multiples of 4 Hz (whole periods in the quarter
// second analysed), their low-order products falling between them, at the amp's own rate.
constexpr double bandProbes[] = { 116.0, 244.0, 508.0, 1004.0, 2524.0, 4036.0, 5996.0 };
constexpr int numBandProbes = static_cast<int> (std::size (bandProbes));
// A probe: their sum has the RMS of the DI riff at the amp's input (-17.5 dBFS, the input
// level's default 6 dB included).
constexpr double drive = 0.07;
constexpr int bandSettle = 19200, bandLength = 48000;

using BandLevels = std::array<double, numBandProbes>;

struct Taps
{
    BandLevels stage2; // what the power amp takes (before the amp block's fixed level)
    BandLevels out;    // the amp block's output
    double stage1Rms, outPeak;
};

float ampRate() { return hostRate * static_cast<float> (oversamplingFactorFor (hostRate)); }

// One knob setting of a modelled amp at the amp's rate: the whole amp block, and beside it an
// identical core whose preamp halves and stack run alone, for what reaches the power amp.
template <class SetUp>
Taps ampTaps (SetUp&& setUp, double level)
{
    KorvelCore whole, parts;
    for (KorvelCore* c : { &whole, &parts })
    {
        setUp (*c);
        c->setSampleRate (ampRate()); // primes with the knobs at their targets
        c->setMaximumBlockSize (block);
    }
    const auto x = probeSignal (bandProbes, ampRate(), bandSettle + bandLength, level);
    std::vector<double> out (x.size()), stage1 (x.size()), stage2 (x.size());
    auto& preamp = parts.getPreamp (parts.preampIndex.load());
    auto& stack = parts.getTonestack (parts.tonestackIndex.load());
    for (size_t i = 0; i < x.size(); i += block)
    {
        const int n = static_cast<int> (std::min<size_t> (block, x.size() - i));
        whole.processAmpBlock (x.data() + i, out.data() + i, n);
        preamp.processStage1 (x.data() + i, stage1.data() + i, n);
        stack.processBlock (stage1.data() + i, stage2.data() + i, n);
        preamp.processStage2 (stage2.data() + i, stage2.data() + i, n);
    }
    return { analyse (bandProbes, stage2, ampRate(), bandSettle, bandLength, level),
             analyse (bandProbes, out, ampRate(), bandSettle, bandLength, level),
             Signals::rms (stage1, bandSettle, bandLength), Signals::peak (out, bandSettle, bandLength) };
}

// Preset 05's amp: the SVT preamp and Baxandall stack into KT88s, Treble at `treble`.
void svtBassDrive (KorvelCore& core, float treble)
{
    core.preampIndex = 9;
    core.applyBaxandallTonestackPreset();
    core.selectTubeStage (2);
    const std::pair<int, float> knobs[] = { { KorvelCore::PreampGainIndex, 0.45f },
                                            { KorvelCore::FirstTonestackIndex, 0.6f },
                                            { KorvelCore::TonestackMiddleIndex, 0.5f },
                                            { KorvelCore::FirstTonestackIndex + 2, treble },
                                            { KorvelCore::FirstTonestackIndex + 3, 0.55f } };
    for (const auto& [index, value] : knobs)
        core.setParameterValue (index, value);
}

} // namespace

// Treble on the bass amp, against its stack solved from the netlist: at small signal the
// whole amp moves every probe as the stack does (the treble band and nothing else); at a
// playing level the stages after the stack still hand the power amp that move, and the power
// amp, driven past its rails at every step, keeps only part of it. So the shrinking of the
// band at a playing level is the power amp's saturation, as the circuit has it.
TEST (ToneControls, SvtTrebleMovesItsBandAsItsStackDoes)
{
    const BaxandallTonestack standard; // the components the preset loads
    const double* c = standard.getSettings().components;
    auto pot = [] (int taper, float p) { return TonestackLaws::clamp (TonestackLaws::knobTaper (taper, p)); };
    auto solved = [&] (float treble)
    {
        BandLevels r {};
        const auto net =
            TonestackTest::baxandallNetlist (c, pot (1, 0.6f), pot (0, 0.5f), pot (1, treble), pot (1, 0.55f));
        for (int k = 0; k < numBandProbes; ++k)
            r[static_cast<size_t> (k)] =
                Signals::toDecibels (std::abs (TonestackTest::nodalResponse (net, "V", 2.0 * M_PI * bandProbes[k])));
        return r;
    };

    const BandLevels stack0 = solved (0.0f);
    const Taps quiet0 = ampTaps ([] (KorvelCore& core) { svtBassDrive (core, 0.0f); }, smallSignal);
    const Taps loud0 = ampTaps ([] (KorvelCore& core) { svtBassDrive (core, 0.0f); }, drive);
    // The power amp's ceiling: the same amp driven 20 dB harder.
    const double ceiling = ampTaps ([] (KorvelCore& core) { svtBassDrive (core, 0.0f); }, 10.0 * drive).outPeak;
    EXPECT_GT (loud0.outPeak, 0.9 * ceiling);
    for (float treble : { 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const BandLevels stack = solved (treble);
        const Taps quiet = ampTaps ([treble] (KorvelCore& core) { svtBassDrive (core, treble); }, smallSignal);
        const Taps loud = ampTaps ([treble] (KorvelCore& core) { svtBassDrive (core, treble); }, drive);
        for (int k = 0; k < numBandProbes; ++k)
        {
            const auto i = static_cast<size_t> (k);
            const double circuit = stack[i] - stack0[i];
            EXPECT_NEAR (quiet.out[i] - quiet0.out[i], circuit, 0.3)
                << "small signal, treble " << treble << ", " << bandProbes[k] << " Hz";
            if (bandProbes[k] > 2000.0)
            {
                EXPECT_NEAR (loud.stage2[i] - loud0.stage2[i], circuit, 1.0)
                    << "into the power amp, treble " << treble << ", " << bandProbes[k] << " Hz";
            }
        }
        EXPECT_GT (loud.outPeak, 0.9 * ceiling) << "treble " << treble;
    }
}

namespace
{

// Preset 04's amp: the 5150 preamp and its own stack into 6L6s, Gain at `gain`.
void pv5150Rhythm (KorvelCore& core, float gain)
{
    core.preampIndex = 6;
    core.selectPVTonestack();
    core.selectTubeStage (1);
    const std::pair<int, float> knobs[] = {
        { KorvelCore::PreampGainIndex, gain },         { KorvelCore::FirstTonestackIndex, 0.5f },
        { KorvelCore::TonestackMiddleIndex, 0.45f },   { KorvelCore::FirstTonestackIndex + 2, 0.6f },
        { KorvelCore::FirstTonestackIndex + 3, 0.5f }, { KorvelCore::FirstPowerampIndex, 0.6f },
        { KorvelCore::FirstPowerampIndex + 1, 0.55f }, { KorvelCore::LastPowerampIndex, 0.35f }
    };
    for (const auto& [index, value] : knobs)
        core.setParameterValue (index, value);
}

} // namespace

// Gain on the 5150, at a playing level: the preamp's later stages sit at their rails at every
// Gain, so its output level holds; what Gain changes is its own circuit's tilt, which lets in
// far more lows than highs as it opens, and the preamp's output leans that way. The stack and
// the power amp pass that balance on at their small-signal gain (nothing after the gain
// saturates), and the amp's level falls a little because the stack favours the mids and
// highs, which lose share.
TEST (ToneControls, HighGainPreampHoldsItsLevelAsGainTiltsItsBalance)
{
    // The gain circuit's own response at each probe, from its analog prototype.
    auto circuit = [] (float gain)
    {
        Pv5150Preamp preamp;
        preamp.setParameter (0, gain);
        preamp.finishGlides();
        const auto& f = preamp.gainFilter.getFilter();
        BandLevels r {};
        for (int k = 0; k < numBandProbes; ++k)
            r[static_cast<size_t> (k)] =
                Signals::toDecibels (static_cast<double> (std::abs (KorvelTest::AmpFilters::analogResponse (
                    f.analogDenominator, f.analogNumerator, 5, 2.0L * M_PI * bandProbes[k]))));
        return r;
    };
    const size_t low = 0, high = 5; // 116 Hz and 4036 Hz
    const BandLevels circuit0 = circuit (0.0f);
    const Taps loud0 = ampTaps ([] (KorvelCore& core) { pv5150Rhythm (core, 0.0f); }, drive);
    const Taps quiet = ampTaps ([] (KorvelCore& core) { pv5150Rhythm (core, 0.0f); }, smallSignal);
    for (float gain : { 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const BandLevels c = circuit (gain);
        const Taps loud = ampTaps ([gain] (KorvelCore& core) { pv5150Rhythm (core, gain); }, drive);
        const std::string what = "gain " + std::to_string (gain);
        // The circuit lets in far more lows than highs as it opens ...
        EXPECT_GT ((c[low] - circuit0[low]) - (c[high] - circuit0[high]), 3.0) << what;
        // ... its later stages hold the preamp's level ...
        EXPECT_NEAR (Signals::toDecibels (loud.stage1Rms / loud0.stage1Rms), 0.0, 1.0) << what;
        // ... and its output leans toward the lows.
        EXPECT_GT (loud.stage2[low] - loud0.stage2[low], 0.0) << what;
        EXPECT_LT (loud.stage2[high] - loud0.stage2[high], 0.0) << what;
        // From the stack to the output the amp keeps its small-signal gain: nothing past the
        // preamp saturates.
        for (int k = 0; k < numBandProbes; ++k)
        {
            const auto i = static_cast<size_t> (k);
            EXPECT_NEAR (loud.out[i] - loud.stage2[i], quiet.out[i] - quiet.stage2[i], 0.5)
                << what << ", " << bandProbes[k] << " Hz";
        }
    }
}
