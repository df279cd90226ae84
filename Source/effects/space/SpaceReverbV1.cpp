/*
 * Runs a tank reverb with early reflections and shimmer inside a ReverbFrame. Parameter changes
 * are written straight into the engine's filters and the frame; audio arrives through the three
 * process methods, which cut it into pieces for runBlock(). There the pre-delays come first, then
 * the engine in still shorter pieces, then the frame's filters and the dry mix. Two states change
 * where the dry signal comes from: intoTail while a glide fades it out, and dryCatchUp while it
 * blends from the plain input to the pre-delayed one.
 */
#include "effects/space/SpaceReverbV1.h"

#include "effects/NormalisedIndex.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>


namespace Tavrin
{

namespace
{

using Delay = FilteredPingPongDelayEffect<double>;
using Chain = NestedAllPassFilterChain<double>;

// Element and AllPassFilter are unrelated bases of the same object, so crossing from one to the
// other takes a dynamic_cast. The result is used unchecked: index i must hold an all-pass, plain
// or modulated.
AllPassFilter<double>& allPassOf (Chain& chain, int i) { return *dynamic_cast<AllPassFilter<double>*> (chain.get (i)); }

// For long chains only: they hold the modulated all-pass at index 2 and the comb at index 3. The
// static_cast checks nothing, so a change to the order of insertion has to be followed here, in
// combOf() and in the indices used by parameterChanged().
Chain::ModulatedAllPassElement& modulatedOf (Chain& chain)
{
    return *static_cast<Chain::ModulatedAllPassElement*> (chain.get (2));
}

Chain::FeedforwardCombElement& combOf (Chain& chain)
{
    return *static_cast<Chain::FeedforwardCombElement*> (chain.get (3));
}

// A shimmer length: below 129 samples, or beyond the integer range, it is 128.
int shimmerLength (double samples) noexcept
{
    // At 44100 Hz, 2.9 ms is 127.89 samples and gives 128, while 3 ms is 132.3 and gives 133. NaN
    // fails the comparison and gives 128 too.
    const double n = std::ceil (samples);
    return n >= 129.0 && n <= (double)INT_MAX ? (int)n : 128;
}

} // namespace

SpaceReverbV1::SpaceReverbV1 (const String& name)
    : TailSpilloverProcessor (name, NumParameters, 2, 2, TailSpillover)
    , frame (20.0f, 22050.0f, 44100.0f)
{
    setTailLengthMs (30000.0);

    // The last argument of addParameter is a position from 0 to 1, not a value in the range: the
    // low-pass default of 1 is its 22050 Hz end and the high-pass default of 0 its 20 Hz end, the
    // same corners the frame is built with.
    const ParameterRange unit (0.0f, 1.0f);
    const ParameterRange convexHpf (20.0f, 1000.0f, TaperType::Convex, 9.0f);
    const ParameterRange convexLpf (4000.0f, 22050.0f, TaperType::Convex, 9.0f);
    addStatusParameter (1.0f);
    addParameter (DryLevel, "Dry Level", unit, 1.0f);
    addParameter (WetLevel, "Wet Level", ParameterRange (0.0f, 2.0f), 0.5f);
    addParameter (PreDelay, "Pre Delay", ParameterRange (0.0f, 200.0f), 0.1f);
    addParameter (EarlyReflections, "Early Reflections", unit, 0.0f);
    addParameter (Bandwidth, "Bandwidth", ParameterRange (0.01f, 0.999f), 1.0f);
    addParameter (Regeneration, "Regeneration", ParameterRange (0.0f, 3.4f), 0.344f);
    addParameter (Decay1, "Decay1", unit, 0.938f);
    addParameter (Decay2, "Decay2", unit, 0.844f);
    addParameter (Decay3, "Decay3", unit, 0.906f);
    addParameter (DecayDiffusion, "Decay Diffusion", unit, 0.406f);
    addParameter (Damping, "Damping", unit, 0.688f);
    addParameter (Diffusion1, "Diffusion1", unit, 0.312f);
    addParameter (Diffusion2, "Diffusion2", unit, 0.375f);
    addParameter (Definition, "Definition", unit, 0.25f);
    addParameter (Chorus1, "Chorus1", unit, 0.219f);
    addParameter (Chorus2, "Chorus2", unit, 0.812f);
    addParameter (ModFactor, "Mod. Factor", unit, 0.25f);
    addParameter (ModSpeed, "Mod. Speed", unit, 0.25f);
    addParameter (ShimFactor, "Shim. Factor", unit, 0.25f);
    addParameter (ShimPreDelay, "Shim. Pre Delay", ParameterRange (0.0f, 2000.0f), 0.25f);
    addParameter (ShimMode, "Shim. Mode", unit, 0.0f);
    addParameter (OutputNodes, "Output Nodes", unit, 0.0f);
    addParameter (HpfFrequency, "HPF Frequency", convexHpf, 0.0f);
    addParameter (LpfFrequency, "LPF Frequency", convexLpf, 1.0f);
    addParameter (PreModulationRate, "Pre Modulation Rate", ParameterRange (0.1f, 10.0f), 0.0f);
    addParameter (PreModulationDepth, "Pre Modulation Depth", unit, 0.0f);
    addParameter (TailSpillover, "Tail Spillover", unit, 0.0f);

    // Comes after the last addParameter, when the whole set is registered.
    refreshAll();
}

// Index 0 picks the short chain and any other value the long one, in both halves of the tank.
template <class Fn>
void SpaceReverbV1::forEachChainElement (int chainIndex, Fn&& fn)
{
    for (auto& h : engine.tank.halves)
        fn (chainIndex == 0 ? h.shortChain : h.longChain);
}

void SpaceReverbV1::parameterChanged (int index, float v)
{
    if (index < 0 || index >= NumParameters)
        return;
    // e is the value in the parameter's own units, while v stays normalised. Most cases use e;
    // those that pass a position on to something else use v.
    const double e = getParameterRealValue (index);
    auto& halves = engine.tank.halves;
    switch (index)
    {
        case Status: applyStatusWithSpillover (v); break;
        case DryLevel: frame.dry = e; break;
        case WetLevel: frame.wet = e; break;
        // This is the delay inside each half of the tank, apart from the frame's 1 to 2 ms
        // pre-delays.
        case PreDelay:
            for (auto& h : halves)
                h.preDelay->setDelay (DelayLine<double>::Milliseconds, e);
            break;
        case EarlyReflections: engine.earlyLevel = e; break;
        // The two weights add up to 1: a bandwidth of 0.75 gives 0.75 direct and 0.25 through the
        // memory.
        case Bandwidth:
            for (auto& h : halves)
            {
                h.inputFilter->setDirectGain (e);
                h.inputFilter->setGain (1.0 - e);
            }
            break;
        case Regeneration: engine.regeneration = e; break;
        // The decays set k, the gain on an all-pass's delayed path, and leave its g alone. Below 1
        // the filter loses energy on each pass, which shortens the tail.
        case Decay1:
            forEachChainElement (0, [e] (Chain& c) { allPassOf (c, 1).delayedGain = e; });
            forEachChainElement (1,
                                 [e] (Chain& c) { allPassOf (c, 1).delayedGain = allPassOf (c, 2).delayedGain = e; });
            break;
        // Acts on the outermost all-pass of both chains and on diffuser1 as well.
        case Decay2:
            forEachChainElement (0, [e] (Chain& c) { allPassOf (c, 0).delayedGain = e; });
            forEachChainElement (1, [e] (Chain& c) { allPassOf (c, 0).delayedGain = e; });
            for (auto& h : halves)
                h.diffuser1->delayedGain = e;
            break;
        case Decay3:
            for (auto& h : halves)
                h.diffuser2->delayedGain = e;
            break;
        // The gain goes in negated. With v = x - g d, a value of 0.4 makes v = x + 0.4 d and the
        // output -0.4 v + k d.
        case DecayDiffusion: forEachChainElement (1, [e] (Chain& c) { allPassOf (c, 0).setGain (-e); }); break;
        // Handed over inverted: 0.688 arrives as 0.312, so a higher value sets a smaller
        // coefficient.
        case Damping:
            for (auto& h : halves)
                h.damping.set (1.0 - e);
            break;
        // The numbers cross over: Diffusion1 drives diffuser2, and Diffusion2 drives diffuser1.
        case Diffusion1:
            for (auto& h : halves)
                h.diffuser2->setGain (-e);
            break;
        case Diffusion2:
            for (auto& h : halves)
                h.diffuser1->setGain (-e);
            break;
        // Covers index 1 of both chains, and in the long chain the modulated all-pass at index 2
        // too.
        case Definition:
            forEachChainElement (0, [e] (Chain& c) { allPassOf (c, 1).setGain (-e); });
            forEachChainElement (1,
                                 [e] (Chain& c)
                                 {
                                     allPassOf (c, 1).setGain (-e);
                                     allPassOf (c, 2).setGain (-e);
                                 });
            break;
        // Each chorus belongs to one half, Chorus1 to the first. The comb crossfades between its
        // input and its memory: 0.219 gives 0.219 delayed and 0.781 direct.
        case Chorus1:
        case Chorus2:
        {
            auto& comb = combOf (halves[index == Chorus1 ? 0 : 1].longChain);
            comb.setGain (e);
            comb.setDirectGain (1.0 - e);
            break;
        }
        // Scales the sweep around the base delay; at 0 the read point stands still. A wider sweep
        // brings the nearest read closer, which lowers that element's pieceLimit().
        case ModFactor: forEachChainElement (1, [e] (Chain& c) { modulatedOf (c).oscillator.scale = e; }); break;
        case ModSpeed: forEachChainElement (1, [e] (Chain& c) { modulatedOf (c).setOscillatorFrequency (e); }); break;
        case ShimFactor: engine.shimmerLevel = e; break;
        case ShimPreDelay:
        {
            // The rate is taken from the engine's own line, so the lengths fit the rate the engine
            // runs at.
            const double r = engine.earlyLeft.getLine().getLine().getSampleRate();
            // The right side gets nine tenths of the left: 10 ms at 44100 Hz is 441 samples
            // against 397. Short times both end at 128.
            const int lengths[2] = { shimmerLength (r * e / 1000.0), shimmerLength (r * 0.9 * e / 1000.0) };
            Engine::ShimmerShifter* shifters[2] = { &engine.shimmerLeft, &engine.shimmerRight };
            // A shifter is touched only when its whole-sample length changes, so small moves of
            // the parameter need not call setLength().
            for (int s = 0; s < 2; ++s)
                if (shifters[s]->getLength() != lengths[s])
                    shifters[s]->setLength (lengths[s]);
            break;
        }
        case ShimMode:
            // The mode has two settings, split at the middle; exactly 0.5 already selects -2.
            engine.shimmerLeft.setIncrement (e < 0.5 ? -1.0 : -2.0);
            engine.shimmerRight.setIncrement (e < 0.5 ? -1.0 : -2.0);
            break;
        case OutputNodes: engine.outputSwitch = indexFromNormalised (v, 2); break;
        case HpfFrequency:
        case LpfFrequency: frame.setFilterFrequency (index == HpfFrequency, (float)e); break;
        // The pre-delays take normalised values, so v is passed on and not e.
        case PreModulationRate: frame.setPreDelayParameter (Delay::ModulationRate, v); break;
        case PreModulationDepth: frame.setPreDelayParameter (Delay::ModulationDepth, v); break;
        default: break;
    }
}

void SpaceReverbV1::sampleRateChanged (float newRate)
{
    engine.setSampleRate (newRate);
    frame.setSampleRate (newRate);
}

void SpaceReverbV1::blockSizeChanged (int n) { frame.setMaximumBlockSize (n); }

void SpaceReverbV1::reset()
{
    engine.reset();
    frame.reset();
    // Drops the borrowed pointers along with the running flag.
    intoTail = {};
}

// Takes the old input and its glide for the next n samples. The pointers are only borrowed: they
// must stay valid until runBlock() has worked through those samples.
void SpaceReverbV1::tailTakesOver (const double* left, const double* right, const double* glide, int n)
{
    // A dry without delay is the input itself, which the glide moves already.
    if (frame.preDelays[0].getDelaySamples() <= 0)
        return;
    // The second lines are started once per tail; later calls just supply the next stretch of
    // input. Ending the catch-up here keeps the two ways of making the dry signal from following
    // one another.
    if (! intoTail.running)
    {
        for (auto& d : frame.preDelays)
            d.startSecondLine();
        intoTail.running = true;
        dryCatchUp = -1;
    }
    intoTail.input[0] = left;
    intoTail.input[1] = right;
    intoTail.glide = glide;
    intoTail.remaining = n;
}

// Feeds the new input to the pre-delays for the engine, and the old input to their second lines
// for the dry signal that is fading out. The right side is worked on only for stereo input.
void SpaceReverbV1::preDelayIntoTail (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                                      double* dryLeft, double* dryRight, int n) noexcept
{
    const bool stereoInput = inRight != nullptr;
    // A piece is either covered in full or not at all: with 100 samples left and a piece of 256,
    // the whole piece gets a silent dry.
    if (intoTail.remaining < n)
    {
        // The glide is over: the tail's dry is the input at unity alone, and what the
        // pre-delays' filters still ring of the old dry is not heard either.
        frame.preDelays[0].processDoubleMono (inLeft, outLeft, n);
        if (stereoInput)
            frame.preDelays[1].processDoubleMono (inRight, outRight, n);
        std::memset (dryLeft, 0, sizeof (double) * (size_t)n);
        if (stereoInput)
            std::memset (dryRight, 0, sizeof (double) * (size_t)n);
        intoTail.remaining = 0;
        return;
    }
    frame.preDelays[0].processDualStereo (inLeft, intoTail.input[0], outLeft, dryLeft, n);
    if (stereoInput)
        frame.preDelays[1].processDualStereo (inRight, intoTail.input[1], outRight, dryRight, n);
    for (int i = 0; i < n; ++i)
    {
        // The glide counts as dry level where it is negative: -0.25 keeps a quarter, while zero
        // and above keep nothing.
        const double keep = std::clamp (-intoTail.glide[i], 0.0, 1.0);
        // The dry is the sum of both lines' outputs. outLeft itself stays as it is, since the
        // engine still needs it as input.
        dryLeft[i] = keep * (outLeft[i] + dryLeft[i]);
        if (stereoInput)
            dryRight[i] = keep * (outRight[i] + dryRight[i]);
    }
    // One stretch of input can span several pieces, so the pointers move on for the next call.
    intoTail.input[0] += n;
    intoTail.input[1] += n;
    intoTail.glide += n;
    intoTail.remaining -= n;
}

// A null inRight means mono input and a null outRight mono output. n must not exceed the frame's
// getChunk(), because the dry signal is kept in scratch buffers of that size.
void SpaceReverbV1::runBlock (const double* inLeft, const double* inRight, double* outLeft, double* outRight, int n)
{
    double* dryLeft = frame.getScratch (0);
    double* dryRight = frame.getScratch (1);
    const bool stereoInput = inRight != nullptr;
    // The tail comes first, then the catch-up; otherwise the dry is simply the pre-delayed signal.
    if (intoTail.running)
        preDelayIntoTail (inLeft, inRight, outLeft, outRight, dryLeft, dryRight, n);
    else if (dryCatchUp >= 0)
    {
        // The input first: the pre-delays may work in place.
        std::memcpy (dryLeft, inLeft, sizeof (double) * (size_t)n);
        if (stereoInput)
            std::memcpy (dryRight, inRight, sizeof (double) * (size_t)n);
        frame.preDelays[0].processDoubleMono (dryLeft, outLeft, n);
        if (stereoInput)
            frame.preDelays[1].processDoubleMono (dryRight, outRight, n);
        catchUpDry (dryLeft, stereoInput ? dryRight : nullptr, outLeft, outRight, n);
    }
    else
    {
        frame.preDelays[0].processDoubleMono (inLeft, outLeft, n);
        if (stereoInput)
            frame.preDelays[1].processDoubleMono (inRight, outRight, n);
        // Copied now, because the loop below overwrites the outputs with the reverberation.
        std::memcpy (dryLeft, outLeft, sizeof (double) * (size_t)n);
        if (stereoInput)
            std::memcpy (dryRight, outRight, sizeof (double) * (size_t)n);
    }

    // The ring a piece at a time, stage by stage (the early lines are apart from it).
    const int piece = engine.getPieceLimit();
    // With a limit of 64, 150 samples run as 64, 64 and 22. The local arrays hold
    // reverbPieceMaximum samples, so the limit must not go beyond that.
    for (int start = 0; start < n; start += piece)
    {
        const int m = std::min (piece, n - start);
        double* left = outLeft + start;
        double* right = outRight != nullptr ? outRight + start : nullptr;
        double early[2][reverbPieceMaximum], tankIn[reverbPieceMaximum], tankOut[2][reverbPieceMaximum];
        const double* y = stereoInput ? right : left;
        engine.processEarlyReflectionsPiece (left, y, m, early[0], early[1]);
        // With mono input and stereo output the tank's second input is the left signal again; with
        // mono output it is silence.
        for (int i = 0; i < m; ++i)
            tankIn[i] = right != nullptr ? y[i] : 0.0;
        engine.processTankPiece (left, tankIn, m, tankOut[0], tankOut[1]);
        for (int i = 0; i < m; ++i)
        {
            // Until here left and right still hold the engine's input, so the sums can be written
            // only after both engine calls have read it.
            left[i] = early[0][i] + tankOut[0][i];
            if (right != nullptr)
                right[i] = early[1][i] + tankOut[1][i];
        }
    }

    frame.filterAndMix (outLeft, 0, dryLeft, n);
    // With mono input both sides share the left dry signal.
    if (outRight != nullptr)
        frame.filterAndMix (outRight, 1, stereoInput ? dryRight : dryLeft, n);
}

// Blends the dry in place from the plain input to the pre-delayed signal. dryCatchUp counts the
// samples since the start, and -1 means no blend is running.
void SpaceReverbV1::catchUpDry (double* dryLeft, double* dryRight, const double* delayedLeft,
                                const double* delayedRight, int n) noexcept
{
    // The pre-delays' taps hold what they heard after their delay; the blend then takes as
    // long as a switch does.
    const int wait = frame.preDelays[0].getDelaySamples();
    // At least 1, so the division below has a divisor.
    const double length = std::max (1.0, std::ceil ((double)getSampleRate() * GainRamp<double>::rampSeconds));
    for (int i = 0; i < n; ++i)
    {
        // With a wait of 50 and a length of 400, sample 150 gets (150 - 50) / 400 = 0.25. During
        // the wait the weight is clamped to 0 and the input passes unchanged.
        const double w = std::clamp ((double)(dryCatchUp + i - wait) / length, 0.0, 1.0);
        if (w >= 1.0)
        {
            dryLeft[i] = delayedLeft[i];
            if (dryRight != nullptr)
                dryRight[i] = delayedRight[i];
            continue;
        }
        dryLeft[i] += (delayedLeft[i] - dryLeft[i]) * w;
        if (dryRight != nullptr)
            dryRight[i] += (delayedRight[i] - dryRight[i]) * w;
    }
    dryCatchUp += n;
    // From the next sample on the weight would be 1, which is what the plain path of runBlock()
    // gives, so the change of path makes no step.
    if ((double)(dryCatchUp - wait) >= length)
        dryCatchUp = -1;
}

void SpaceReverbV1::processMono (const double* input, double* output, int n)
{
    // A block of 1000 with a chunk of 512 runs as 512 and 488; an empty block makes no call. State
    // lives in the members, so the cuts do not interrupt the delays, filters or ramps.
    forEachPiece (n, frame.getChunk(),
                  [&] (int done, int m) { runBlock (input + done, nullptr, output + done, nullptr, m); });
}

void SpaceReverbV1::processMonoToStereo (const double* input, double* left, double* right, int n)
{
    // The right output is given without a right input, so the left signal feeds both sides.
    forEachPiece (n, frame.getChunk(),
                  [&] (int done, int m) { runBlock (input + done, nullptr, left + done, right + done, m); });
}

void SpaceReverbV1::processStereo (const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                                   int n)
{
    // All four pointers advance together, which keeps the channels aligned from piece to piece.
    forEachPiece (n, frame.getChunk(),
                  [&] (int done, int m)
                  { runBlock (inLeft + done, inRight + done, outLeft + done, outRight + done, m); });
}

} // namespace Tavrin
