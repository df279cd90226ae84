#pragma once

#include "dsp/base/ProgrammableSpecializedAudioProcessor.h"

namespace Tavrin
{

// A module whose echoes or reverberation may ring out when it is switched off: with its
// "Tail Spillover" parameter on, "Status" off (or the outer state going to bypass without
// force) plays the tail, otherwise the module bypasses and clears its memories.
//
// Whenever a tail ends, or the outer state returns, the mode follows "Status" again, so an
// effect that is on never stays bypassed.
class TailSpilloverProcessor : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    TailSpilloverProcessor (const String& name, int parameterCount, int numInputChannels, int numOutputChannels,
                            int spilloverParameterIndex, float initialSampleRate = 44100.0f);

    bool isSpilloverOn() const { return getParameterValue (spilloverIndex) >= 0.5f; }
    bool isStatusParameterOn() const { return getParameterValue (statusParameterIndex) >= 0.5f; }

    // The outer state: bypass without force lets the tail ring; the return to active with
    // "Status" on stops a running tail.
    void processingStateWillChange (int newState, bool force) override;

protected:
    // Called by the module's parameterChanged for "Status".
    void applyStatusWithSpillover (float value);

private:
    const int spilloverIndex;
};

} // namespace Tavrin
