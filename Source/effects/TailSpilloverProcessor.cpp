#include "effects/TailSpilloverProcessor.h"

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
    reset();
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
        reset();
        return;
    }
    // Only a module that is playing has a tail to let ring.
    if (getProcessingMode() != ProcessingMode::Active)
        return;
    setPendingMode (ProcessingMode::Active);
    setProcessingMode (ProcessingMode::TailSpillover);
}

} // namespace Tavrin
