#pragma once

#include <cstdint>

#include "core/text/String.h"
#include "core/text/Variant.h"

namespace Tavrin
{

// Ties one MIDI control change or program change number to a target: a parameter
// index or one of the special actions. Two bindings are equal when their targets are.
struct MidiBinding
{
    enum MessageType : int32_t
    {
        ControlChange = 0,
        ProgramChange = 1,
        NoMessage = 3
    };

    enum SpecialTarget : int32_t
    {
        PresetNext = 0x10000,
        PresetPrevious = 0x10001,
        PresetUserSelected = 0x10002,
        TunerShowHide = 0x10003,
        TapTempo = 0x10004
    };

    int32_t global = 0; // 1: global scope, 0: preset scope
    int32_t target = -1;
    int32_t messageType = NoMessage;
    int32_t number = -1;
    float minimum = 0.0f; // for a tap binding: the interval in ms that gives 0
    float maximum = 1.0f; // for a tap binding: the interval in ms that gives 1
    Variant data;
    bool tap = false;

    bool operator== (const MidiBinding& other) const noexcept { return target == other.target; }
    bool operator!= (const MidiBinding& other) const noexcept { return target != other.target; }

    bool isGlobal() const noexcept { return global == 1; }
    bool isSpecial() const noexcept { return isSpecialTarget (target); }

    // The value a control change of 0..127 sets; a minimum above the maximum inverts.
    float getControlChangeValue (int controllerValue) const noexcept;
    // A program change toggles between the two ends of the range.
    float getProgramChangeValue (float currentValue) const noexcept;

    // What a lookup that finds nothing returns.
    static MidiBinding unbound() { return {}; }
    static bool isSpecialTarget (int target) noexcept { return target >= PresetNext && target <= TapTempo; }
    // "Preset - Next" ... "Tap Tempo"; empty for other targets.
    static String getSpecialTargetName (int target);
    // The special target of exactly that name, or -1.
    static int specialTargetFromName (const String& name);
};

} // namespace Tavrin
