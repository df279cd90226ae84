#pragma once

// What both cabinet views share: the value texts of their five cabinet knobs and the
// microphone pad's learn menu.

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/midi/MidiLearnRequest.h"
#include "framework/parameters/GenericParameter.h"

namespace Korvel
{

// By knob: distance, angle, resonance, high-pass, low-pass.
enum CabinetKnob
{
    cabinetDistance,
    cabinetAngle,
    cabinetResonance,
    cabinetHighPass,
    cabinetLowPass,
    cabinetKnobCount
};
Tavrin::ParameterTextToValueMapper cabinetKnobMapper (int knob);

// "X Position MIDI Learn - Preset" ... "Y Position MIDI Learn - Global", anchored to the view
// at the mouse; a choice arms learning of xParameter or the one after it. Nothing once the
// view is gone.
void showPadLearnMenu (juce::Component& view, Tavrin::MidiLearnListener& listener, int xParameter);

} // namespace Korvel
