/*
 * Hands preset numbers to the FMV tone stack's filter or its component table.
 */
#include "neural_tracer/player/TraceBankPresets.h"

#include "amps/tonestacks/GenericTonestacks.h"

namespace Tavrin
{

void applyFmvPreset (TonestackBank::Slot& fmvSlot, int preset)
{
    // The cast is unchecked: the slot must really be a smoothed FMVTonestack one.
    static_cast<TonestackBank::SmoothedSlot<FMVTonestack>&> (fmvSlot).filter().applyPreset (preset);
}

void fmvPresetComponents (int preset, double (&values)[12]) noexcept
{
    FMVTonestack::presetComponents (preset, values);
}

} // namespace Tavrin
