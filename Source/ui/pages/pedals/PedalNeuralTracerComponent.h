#pragma once

#include "ui/pages/pedals/PedalFaceTable.h"

namespace Korvel
{

// The face of one neural stomp trace slot: the pedal pattern with five knobs, and a button
// naming the trace in the slot. A click on it opens the trace browser on that trace; a right
// click offers to remove the trace, after asking.
class PedalNeuralTracerComponent final : public PedalFace
{
public:
    // Slot 0 to 2; the page names them "pedalNeuralTracer1View" to "pedalNeuralTracer3View".
    PedalNeuralTracerComponent (KorvelProfilerAudioProcessor& processor, int slot, const juce::String& name);
    ~PedalNeuralTracerComponent() override;

    void onSlowTimerTick() override;
    void onResize() override;
    void mouseUp (const juce::MouseEvent& e) override;
    // Uses only the event's modifier keys.
    void onButtonTraceModelClick (const juce::MouseEvent& e);

    int getSlot() const noexcept { return slot; }
    const juce::String& getTraceKey() const noexcept { return traceKey; }
    juce::TextButton& getTraceButton() noexcept { return traceButton; }

    static constexpr const char* emptySlotText = "<Empty>";
    static constexpr const char* removeQuestion =
        "Are you sure you want to remove the current Trace from this Tracer Stomp?";

private:
    // The slot's metadata as text; any other kind reads as empty.
    juce::String traceValue() const;
    // The name of the trace in the slot; empty when there is none, or when its payload does
    // not decode (nothing plays then).
    juce::String traceName();
    // The trace program of the slot (stomp traces 1 to 3).
    Tavrin::Program traceProgram() const; // a copy: see the processor
    void showRemoveMenu();
    void askToRemove();
    void removeTrace();
    void openTraceBrowser();

    const int slot;
    const juce::String traceKey;
    juce::TextButton traceButton;
    // The payload last looked at, held so that its text cannot change under us, and whether it
    // decodes: a payload is decoded once, not on every tick.
    Tavrin::String lastPayload;
    bool lastPayloadDecodes = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalNeuralTracerComponent)
};

} // namespace Korvel
