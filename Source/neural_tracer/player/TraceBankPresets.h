#pragma once

#include "amps/tonestacks/TonestackBank.h"

namespace Tavrin
{

// Writes an FMV component preset into the bank's FMV slot (setting threads; the filter takes
// it whole at its next block). Kept apart from the power amp's headers, whose filter frame
// names clash with the pedals' in one translation unit.
void applyFmvPreset (TonestackBank::Slot& fmvSlot, int preset);

// The twelve component values the FMV slot holds after a preset (tests).
void fmvPresetComponents (int preset, double (&values)[12]) noexcept;

} // namespace Tavrin
