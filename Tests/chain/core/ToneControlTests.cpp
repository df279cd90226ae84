// The amp's four tone knobs against their own circuits: each knob's band is where its circuit
// alone (the tone stack, or the preamp for Gain) moves most from 0 to 1, and the whole amp
// inside the chain's oversampler must move that band the same way, step by step, by most of
// what the circuit gives, both at small signal and, where only the power amp follows the
// stack, at a playing level.

#include "chain/AmpLevels.h"
#include "chain/ChainTables.h"
#include "chain/KorvelCore.h"

#include "amps/preamps/KorvelPreampModel.h"
#include "dsp/oversampling/PolyphaseIIROversamplerWrapper.h"

#include "support/Signals.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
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

std::vector<double> probeSignal (double rate, int n, double level)
{
    std::vector<double> x (static_cast<size_t> (n), 0.0);
    for (double f : probes)
    {
        const auto s = Signals::sine (f, rate, n, level);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += s[i];
    }
    return x;
}

Response analyse (const std::vector<double>& y, double rate, int start, int length, double level)
{
    Response r {};
    for (int k = 0; k < numProbes; ++k)
        r[static_cast<size_t> (k)] =
            Signals::toDecibels (Signals::magnitudeAt (y, probes[k], rate, start, length) / level);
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
    const auto x = probeSignal (hostRate, settle + length, level);
    std::vector<double> y (x.size());
    Sweep sweep {};
    for (int s = 0; s < numSteps; ++s)
    {
        core->setParameterValue (coreIndexOf (knob), static_cast<float> (knobSteps[s]));
        for (size_t i = 0; i < x.size(); i += block)
            o.processDoubleMono (x.data() + i, y.data() + i, static_cast<int> (std::min<size_t> (block, x.size() - i)));
        sweep[static_cast<size_t> (s)] = analyse (y, hostRate, settle, length, level);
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
    const auto x = probeSignal (rate, settle + length, smallSignal);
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
        sweep[static_cast<size_t> (s)] = analyse (y, rate, settle, length, smallSignal);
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
