/*
 * Decides whether a module that is switched off stops or lets its tail ring, and fits the clearing
 * of its memories and the change of dry level into the process calls. Changes of status or outer
 * state set the processing and pending modes and may raise a clear request. Each process entry
 * first works on that request in holdForClear, reports the outcome to noteCall, and then runs
 * either the bypass path, the base entry in pieces under a gliding dry, or the base entry
 * directly.
 */
#include "effects/TailSpilloverProcessor.h"

#include "dsp/delay/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace Tavrin
{

TailSpilloverProcessor::TailSpilloverProcessor (const String& name, int parameterCount, int numInputs, int numOutputs,
                                                int spilloverParameterIndex, float initialSampleRate)
    : ProgrammableSpecializedAudioProcessor<double> (name, parameterCount, numInputs, numOutputs, initialSampleRate)
    , spilloverIndex (spilloverParameterIndex)
{
    setPendingMode (ProcessingMode::Active);
}

void TailSpilloverProcessor::applyStatusWithSpillover (float value)
{
    if (isStatusOn (value))
    {
        setPendingMode (ProcessingMode::Active);
        setProcessingMode (ProcessingMode::Active); // a running tail simply stops
        return;
    }

    // The pending mode is where the module goes once the tail has ended: here Bypass, because
    // "Status" itself is off.
    setPendingMode (ProcessingMode::Bypass);
    if (isSpilloverOn())
    {
        setProcessingMode (ProcessingMode::TailSpillover);
        return;
    }
    setProcessingMode (ProcessingMode::Bypass);
    // The request is only counted here; holdForClear puts the work off while the switch to bypass
    // is still fading.
    requestClear();
}

void TailSpilloverProcessor::processingStateWillChange (int newState, bool force)
{
    if (newState == ProcessingMode::Active)
    {
        // Back from the effects switch: a tail it started gives way to "Status" at once.
        if (getProcessingMode() == ProcessingMode::TailSpillover && isStatusParameterOn())
            setProcessingMode (ProcessingMode::Active);
        return;
    }
    if (newState != ProcessingMode::Bypass)
        return;

    // This path leaves the processing mode alone and only asks for the clear, so nothing old
    // sounds when the outer state returns.
    if (! isSpilloverOn() || force)
    {
        requestClear();
        return;
    }
    // Only a module that is playing has a tail to let ring.
    if (getProcessingMode() != ProcessingMode::Active)
        return;
    // Unlike in applyStatusWithSpillover, the module itself is still on, so Active follows the
    // tail; Bypass here would leave it silent after the outer state returns.
    setPendingMode (ProcessingMode::Active);
    setProcessingMode (ProcessingMode::TailSpillover);
}

bool TailSpilloverProcessor::holdForClear (int n)
{
    // Read once, before the reset, and stored as served afterwards. If 5 requests were seen and a
    // sixth arrives during the reset, served becomes 5 against 6, and the next call clears again.
    const uint32_t requested = clearRequests.load (std::memory_order_acquire);
    if (requested == clearsServed.load (std::memory_order_relaxed))
        return false;
    // Switched off, the effect fades out on what it holds; its memories go once it is quiet.
    const int dispatched = getDispatchedMode();
    if ((dispatched == ProcessingMode::Bypass || dispatched == ProcessingMode::Mute) && isSwitchingModes())
        return false;
    // The scope must exist while reset() runs, as it carries the budget: a call of 64 samples
    // allows 512 * 64 = 32768 ring samples. An empty call counts as one sample, so it still makes
    // progress. Since reset() is repeated in each call until the scope reports the end, a module's
    // reset() must bear being called many times for one request.
    const DelayClearScope scope (clearSamplesPerSample * std::max (n, 1));
    reset();
    if (scope.isFinished())
    {
        clearsServed.store (requested, std::memory_order_release);
        return false;
    }
    // With the clear unfinished, Bypass and Mute go through the base entry as usual, since no
    // kernels run there. Any other mode, a tail included, must be held.
    const int mode = getDispatchedMode();
    return mode != ProcessingMode::Bypass && mode != ProcessingMode::Mute;
}

void TailSpilloverProcessor::noteCall (bool holding) noexcept
{
    // A held call counts as Bypass, so the first call after the clear is seen as a change to
    // Active and inputResumed() is told.
    const int mode = holding ? static_cast<int> (ProcessingMode::Bypass) : getDispatchedMode();
    if (mode == ProcessingMode::Active && lastCallMode != ProcessingMode::Active)
        inputResumed();
    const bool intoTail = mode == ProcessingMode::TailSpillover && lastCallMode == ProcessingMode::Active;
    const bool outOfTail = mode == ProcessingMode::Active && lastCallMode == ProcessingMode::TailSpillover;
    // With both dry gains at 0.25, going into the tail starts the glide at 0.25 - 1 = -0.75, and
    // unity plus that is the old 0.25. Switched on again when the glide has reached -0.3, it
    // starts at -0.3 + 1 - 0.25 = 0.45, and 0.25 + 0.45 gives the 0.7 heard just before, so
    // neither switch makes a step.
    if (intoTail || outOfTail)
    {
        // The tail plays the input at unity, the kernels at the module's own level: the dry
        // glides from the level it had (with what a glide under way still adds) to the new one.
        const double from = dryGlide.getCurrent() + (intoTail ? getUndelayedDryGain() - 1.0 : 1.0 - getDryGain());
        glidingIntoTail = intoTail;
        // A dry already at unity needs no glide, and a gain that is not finite must not reach the
        // ramp, whose values are added to the output.
        if (from != 0.0 && std::isfinite (from))
        {
            dryGlide.setSampleRate (static_cast<double> (getSampleRate()));
            dryGlide.rampBetween (from, 0.0);
        }
        else
            dryGlide.jumpTo (0.0);
    }
    else if (mode != ProcessingMode::Active && mode != ProcessingMode::TailSpillover)
        dryGlide.jumpTo (0.0);
    // Stored last, because the tests above compare against the mode of the previous call.
    lastCallMode = mode;
}

template <typename T, class Run>
void TailSpilloverProcessor::glideDry (const T* inLeft, const T* inRight, T* outLeft, T* outRight, int n, Run&& run)
{
    // 600 samples run as pieces of 256, 256 and 88, bounded by the size of the heard and
    // glideGains buffers. Once the glide is at rest, the remainder goes to the kernels in a single
    // run.
    for (int done = 0; done < n;)
    {
        if (! dryGlide.isMoving())
            return run (done, n - done);
        // The input first: the kernels may work in place.
        const int m = std::min (glidePiece, n - done);
        // A mono input fills both rows, as tailTakesOver expects a right channel in every case.
        const T* right = inRight != nullptr ? inRight : inLeft;
        for (int i = 0; i < m; ++i)
        {
            heard[0][i] = static_cast<double> (inLeft[done + i]);
            heard[1][i] = static_cast<double> (right[done + i]);
        }
        // The ramp moves on exactly m steps per piece, and the gains are kept because both
        // tailTakesOver and the mixing below need the same ones.
        dryGlide.run (m, [this] (int i, double g) { glideGains[i] = g; });
        // Must come before run, so that what the module puts into its delays here is there when
        // the kernels play this piece. On the way back to Active the kernels hear the input
        // themselves.
        if (glidingIntoTail)
            tailTakesOver (heard[0], heard[1], glideGains, m);
        run (done, m);
        // Added after run, since the kernels write the output and would overwrite anything mixed
        // in earlier.
        for (int i = 0; i < m; ++i)
        {
            outLeft[done + i] += static_cast<T> (glideGains[i] * heard[0][i]);
            if (outRight != nullptr)
                outRight[done + i] += static_cast<T> (glideGains[i] * heard[1][i]);
        }
        done += m;
    }
}

// Strips the parentheses from the Glide list: it has to travel as one macro argument because of
// its commas, but glideDry needs four separate ones.
#define TAVRIN_UNPACK(...) __VA_ARGS__
// Glide: the call's input and output pointers for glideDry; Piece: the base entry's arguments
// for the piece at offset o, m samples long.
#define TAVRIN_HOLDING_ENTRY(Entry, Bypassed, Params, Args, Count, Glide, Piece)                                       \
    void TailSpilloverProcessor::Entry Params                                                                          \
    {                                                                                                                  \
        const bool holding = holdForClear (Count);                                                                     \
        noteCall (holding);                                                                                            \
        if (holding)                                                                                                   \
            Bypassed Args;                                                                                             \
        else if (dryGlide.isMoving())                                                                                  \
            glideDry (TAVRIN_UNPACK Glide, Count,                                                                      \
                      [&] (int o, int m) { ProgrammableSpecializedAudioProcessor<double>::Entry Piece; });             \
        else                                                                                                           \
            ProgrammableSpecializedAudioProcessor<double>::Entry Args;                                                 \
    }

// The null pointers are cast because glideDry deduces T from them, which a bare nullptr does not
// allow.
#define TAVRIN_HOLDING_ENTRIES(T, Type)                                                                                \
    TAVRIN_HOLDING_ENTRY (process##Type##Mono, processMonoBypassed, (const T* in, T* out, int n), (in, out, n), n,     \
                          (in, static_cast<const T*> (nullptr), out, static_cast<T*> (nullptr)), (in + o, out + o, m)) \
    TAVRIN_HOLDING_ENTRY (process##Type##MonoToStereoAlt, processMonoToStereoAltBypassed,                              \
                          (const T* in, T* l, T* r, int n), (in, l, r, n), n,                                          \
                          (in, static_cast<const T*> (nullptr), l, r), (in + o, l + o, r + o, m))                      \
    TAVRIN_HOLDING_ENTRY (process##Type##MonoToStereo, processMonoToStereoBypassed, (const T* in, T* l, T* r, int n),  \
                          (in, l, r, n), n, (in, static_cast<const T*> (nullptr), l, r), (in + o, l + o, r + o, m))    \
    TAVRIN_HOLDING_ENTRY (process##Type##Stereo, processStereoBypassed, (const T* il, const T* ir, T* l, T* r, int n), \
                          (il, ir, l, r, n), n, (il, ir, l, r), (il + o, ir + o, l + o, r + o, m))                     \
    TAVRIN_HOLDING_ENTRY (process##Type##StereoAlt, processStereoAltBypassed,                                          \
                          (const T* il, const T* ir, T* l, T* r, int n), (il, ir, l, r, n), n, (il, ir, l, r),         \
                          (il + o, ir + o, l + o, r + o, m))

// In each generated entry holdForClear comes first, as noteCall needs its result, and dryGlide is
// tested only after noteCall, which may start a glide for this very call.
TAVRIN_HOLDING_ENTRIES (float, Float)
TAVRIN_HOLDING_ENTRIES (double, Double)
#undef TAVRIN_HOLDING_ENTRIES
#undef TAVRIN_HOLDING_ENTRY
#undef TAVRIN_UNPACK

} // namespace Tavrin
