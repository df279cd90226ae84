#include "effects/TailSpilloverProcessor.h"

#include "dsp/delay/DelayLine.h"

#include <algorithm>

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

    setPendingMode (ProcessingMode::Bypass);
    if (isSpilloverOn())
    {
        setProcessingMode (ProcessingMode::TailSpillover);
        return;
    }
    setProcessingMode (ProcessingMode::Bypass);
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

    if (! isSpilloverOn() || force)
    {
        requestClear();
        return;
    }
    // Only a module that is playing has a tail to let ring.
    if (getProcessingMode() != ProcessingMode::Active)
        return;
    setPendingMode (ProcessingMode::Active);
    setProcessingMode (ProcessingMode::TailSpillover);
}

bool TailSpilloverProcessor::holdForClear (int n)
{
    const uint32_t requested = clearRequests.load (std::memory_order_acquire);
    if (requested == clearsServed.load (std::memory_order_relaxed))
        return false;
    // Switched off, the effect fades out on what it holds; its memories go once it is quiet.
    const int dispatched = getDispatchedMode();
    if ((dispatched == ProcessingMode::Bypass || dispatched == ProcessingMode::Mute) && isSwitchingModes())
        return false;
    const DelayClearScope scope (clearSamplesPerSample * std::max (n, 1));
    reset();
    if (scope.isFinished())
    {
        clearsServed.store (requested, std::memory_order_release);
        return false;
    }
    const int mode = getDispatchedMode();
    return mode != ProcessingMode::Bypass && mode != ProcessingMode::Mute;
}

void TailSpilloverProcessor::noteCall (bool holding) noexcept
{
    const int mode = holding ? static_cast<int> (ProcessingMode::Bypass) : getDispatchedMode();
    if (mode == ProcessingMode::Active && lastCallMode != ProcessingMode::Active)
        inputResumed();
    lastCallMode = mode;
}

#define TAVRIN_HOLDING_ENTRY(Entry, Bypassed, Params, Args, Count)                                                     \
    void TailSpilloverProcessor::Entry Params                                                                          \
    {                                                                                                                  \
        const bool holding = holdForClear (Count);                                                                     \
        noteCall (holding);                                                                                            \
        if (holding)                                                                                                   \
            Bypassed Args;                                                                                             \
        else                                                                                                           \
            ProgrammableSpecializedAudioProcessor<double>::Entry Args;                                                 \
    }

#define TAVRIN_HOLDING_ENTRIES(T, Type)                                                                                \
    TAVRIN_HOLDING_ENTRY (process##Type##Mono, processMonoBypassed, (const T* in, T* out, int n), (in, out, n), n)     \
    TAVRIN_HOLDING_ENTRY (process##Type##MonoToStereoAlt, processMonoToStereoAltBypassed,                              \
                          (const T* in, T* l, T* r, int n), (in, l, r, n), n)                                          \
    TAVRIN_HOLDING_ENTRY (process##Type##MonoToStereo, processMonoToStereoBypassed, (const T* in, T* l, T* r, int n),  \
                          (in, l, r, n), n)                                                                            \
    TAVRIN_HOLDING_ENTRY (process##Type##Stereo, processStereoBypassed, (const T* il, const T* ir, T* l, T* r, int n), \
                          (il, ir, l, r, n), n)                                                                        \
    TAVRIN_HOLDING_ENTRY (process##Type##StereoAlt, processStereoAltBypassed,                                          \
                          (const T* il, const T* ir, T* l, T* r, int n), (il, ir, l, r, n), n)

TAVRIN_HOLDING_ENTRIES (float, Float)
TAVRIN_HOLDING_ENTRIES (double, Double)
#undef TAVRIN_HOLDING_ENTRIES
#undef TAVRIN_HOLDING_ENTRY

} // namespace Tavrin
