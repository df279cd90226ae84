/*
 * Turns incoming MIDI values into parameter values within a binding's range, and maps special
 * targets to their names and back.
 */
#include "framework/midi/MidiBinding.h"

#include <algorithm>

namespace Tavrin
{

namespace
{

// Indexed by target minus PresetNext, so the order must follow the target constants up to
// TapTempo.
const char* const specialTargetNames[] = {
    "Preset - Next", "Preset - Previous", "Preset - User selected", "Tuner - Show/Hide", "Tap Tempo",
};

} // namespace

float MidiBinding::getControlChangeValue (int controllerValue) const noexcept
{
    const float u = std::clamp (static_cast<float> (controllerValue) / 127.0f, 0.0f, 1.0f);
    // A reversed range runs downwards: from minimum 1 to maximum 0, controller 0 gives 1 and 127
    // gives 0.
    if (minimum > maximum)
        return maximum + (minimum - maximum) * (1.0f - u);
    return minimum + (maximum - minimum) * u;
}

float MidiBinding::getProgramChangeValue (float currentValue) const noexcept
{
    const float low = std::min (minimum, maximum);
    const float high = std::max (minimum, maximum);
    // Toggles between the ends: in a range of 0 to 1, 0.4 goes to 1 and 1 goes to 0.
    return currentValue >= high ? low : high;
}

String MidiBinding::getSpecialTargetName (int target)
{
    return isSpecialTarget (target) ? String (specialTargetNames[target - PresetNext]) : String ("");
}

int MidiBinding::specialTargetFromName (const String& name)
{
    for (int target = PresetNext; target <= TapTempo; ++target)
        if (name == String (specialTargetNames[target - PresetNext]))
            return target;
    return -1;
}

} // namespace Tavrin
