/*
 * Maps a tone-stack name to a slot number, and a slot number to its description and to a new
 * filter object. A caller looks the name up with findSlot, then passes the number to slotInfo for
 * the knob mapping and to createSlot for the instance. Several names lead to the one FMV slot, and
 * for these findSlot also reports which preset is meant. The slot number is the only link between
 * the table and the two creation switches, so all three have to agree on it.
 */
#include "amps/tonestacks/TonestackBank.h"

#include "amps/tonestacks/GenericTonestacks.h"
#include "amps/tonestacks/TraceBankTonestacks.h"
#include "stomps/pedals/TracedStompToneFilters.h"

#include <cstring>

namespace Tavrin::TonestackBank
{

namespace
{

// The same numbers as the generic stacks' Knob values for bass, middle, treble and volume.
constexpr KnobMapping bmtv { 0, 1, 2, 3 };

// The row position is the slot number, so inserting or moving a row also means renumbering the
// switches below. In these rows the first flag is true exactly where the fourth mapping entry is
// not -1, and the second is true exactly for the slots built by createPedalSlot.
const SlotInfo table[numSlots] = {
    { nullptr, bmtv, true, false },                                             // 0 FMVTonestack
    { "Peavey5150", bmtv, true, false },                                        // 1 PVTonestack
    { nullptr, bmtv, true, false },                                             // 2 BaxandallTonestack
    { "DiezelHerbertCh2", bmtv, true, false },                                  // 3
    { "DriftwoodPurpleNightmareClean", bmtv, true, false },                     // 4
    { "DriftwoodPurpleNightmareLead", bmtv, true, false },                      // 5
    { "OrangeRockerverbClean", { 0, -1, 1, -1 }, false, false },                // 6
    { "OrangeRockerverbDirty", bmtv, true, false },                             // 7
    { "SoldanoSLO100", { 0, 1, 2, 4 }, true, false },                           // 8
    { "BossHM2", { 0, -1, 1, -1 }, false, true },                               // 9
    { "HorizonDevicesPrecisionDrive", { -1, -1, 0, 1 }, true, true },           // 10
    { "MaxonOD808", { -1, -1, 0, 1 }, true, true },                             // 11
    { "XoticBBPreamp", { 0, -1, 1, 2 }, true, true },                           // 12
    { "TonestackModelFenderHotRodDeville", { 0, 1, 2, -1 }, false, false },     // 13
    { "TonestackModelFenderTwin", bmtv, true, false },                          // 14
    { "TonestackModelHiwattCustom100DR103", bmtv, true, false },                // 15
    { "TonestackModelMarshallJTM45", { 0, 1, 2, -1 }, false, false },           // 16
    { "TonestackModelMarshallSL100", { 0, 1, 2, -1 }, false, false },           // 17
    { "TonestackModelMesaDualRectifier2ChOrange", bmtv, true, false },          // 18
    { "TonestackModelMesaDualRectifier2ChRed", { 0, 1, 2, 4 }, true, false },   // 19
    { "TonestackModelEarthQuakerDevicesPlumes", { -1, -1, 0, 1 }, true, true }, // 20
    { "TonestackModelKlonCentaur", { -1, -1, 0, -1 }, false, true },            // 21
    { "TonestackModelTCIntegratedPreamp", { 0, -1, 1, 2 }, true, true },        // 22
    { "TonestackModelTech21BassDriverDI", { 0, -1, 1, -1 }, false, true },      // 23
};

// In the order they are compared; the preset is the tone-stack model's position.
const struct
{
    // Some presets answer to two names: "MarshallJCM800" and "JCM800" both give 1,
    // "MesaBoogieTripleCrown" and "MesaTripleCrown" both give 6.
    const char* id;
    int preset;
} fmvValues[] = {
    { "MarshallJCM800", 1 },  { "EVH5150III", 4 },       { "Peavey5150", 5 },
    { "DiezelVH4", 7 },       { "BognerUberschall", 3 }, { "MesaBoogieTripleCrown", 6 },
    { "VoxAC30", 2 },         { "FenderBassman", 0 },    { "JCM800", 1 },
    { "MesaTripleCrown", 6 },
};

// "Peavey5150" is compared among the FMV values first but has its own slot.
constexpr int pvPreset = 5;

} // namespace

// An out-of-range number yields the fallback row instead of failing. The reference points into a
// static table, so it stays valid and must not be freed.
const SlotInfo& slotInfo (int slot) noexcept { return table[slot >= 0 && slot < numSlots ? slot : fallbackSlot]; }

// Matches whole names, case included, first against the FMV names and then against the table.
// "VoxAC30" returns fmvSlot with preset 2, while "SoldanoSLO100" returns 8 with preset -1.
// fmvPreset may be null when the caller does not need the preset.
int findSlot (const char* value, int* fmvPreset) noexcept
{
    // Cleared before any return, so a value of 0 or more goes only with fmvSlot.
    if (fmvPreset != nullptr)
        *fmvPreset = -1;
    // strcmp needs a real string, so null is settled before the first comparison.
    if (value == nullptr)
        return fallbackSlot;

    for (const auto& f : fmvValues)
        if (std::strcmp (value, f.id) == 0)
        {
            // Leaves the preset at -1, so the FMV row 5 is never reported from here; it can still
            // be chosen by calling applyPreset (5) on an FMVTonestack.
            if (f.preset == pvPreset)
                return pvSlot;
            if (fmvPreset != nullptr)
                *fmvPreset = f.preset;
            return fmvSlot;
        }

    // Starts at 3 because rows 0 and 2 have a null id, which strcmp cannot take, and the name in
    // row 1 was already handled by the loop above. Every row from 3 on therefore needs an id.
    for (int slot = 3; slot < numSlots; ++slot)
        if (std::strcmp (value, table[slot].id) == 0)
            return slot;
    return fallbackSlot;
}

namespace
{

// The traced stomps' tone filters (slots 9 to 12 and 20 to 23), which live with the pedals.
std::unique_ptr<Slot> createPedalSlot (int slot)
{
    switch (slot)
    {
        case 9: return std::make_unique<SmoothedSlot<BossHM2EqFilterNeuralTracer>>();
        case 10: return std::make_unique<SmoothedSlot<HorizonDevicesPrecisionDriveToneLevelCircuitNeuralTracer>>();
        case 11: return std::make_unique<SmoothedSlot<MaxonOD808ToneLevelOutputBufferNeuralTracer>>();
        case 12: return std::make_unique<SmoothedSlot<XoticBBPreampEqualizationStageNeuralTracer>>();
        case 20: return std::make_unique<SmoothedSlot<EarthQuakerDevicesPlumerToneLevelFilter>>();
        case 21: return std::make_unique<SmoothedSlot<KlonCentaurToneFilter>>();
        case 22: return std::make_unique<SmoothedSlot<TCIntegratedPreampCompleteCircuitFilter>>();
        case 23: return std::make_unique<SmoothedSlot<Tech21BassDriverDIEqFilter>>();
        default: return nullptr;
    }
}

} // namespace

// Returns a new object owned by the caller, or null for a number with no case; unlike slotInfo, it
// does not fall back to another slot. No preset is passed in, and an FMVTonestack constructs
// itself as preset 0, so a preset reported by findSlot has to be applied afterwards.
std::unique_ptr<Slot> createSlot (int slot)
{
    switch (slot)
    {
        case 0: return std::make_unique<SmoothedSlot<FMVTonestack>>();
        case 1: return std::make_unique<SmoothedSlot<PVTonestack>>();
        case 2: return std::make_unique<SmoothedSlot<BaxandallTonestack>>();
        case 3: return std::make_unique<SmoothedSlot<DiezelHerbertCh2Tonestack>>();
        case 4: return std::make_unique<SmoothedSlot<DriftwoodPurpleNightmareCleanTonestack>>();
        case 5: return std::make_unique<SmoothedSlot<DriftwoodPurpleNightmareLeadTonestack>>();
        case 6: return std::make_unique<SmoothedSlot<OrangeRockerverbCleanTonestack>>();
        case 7: return std::make_unique<SmoothedSlot<OrangeRockerverbDirtyTonestack>>();
        case 8: return std::make_unique<SmoothedSlot<SoldanoSLO100Tonestack>>();
        case 13: return std::make_unique<SmoothedSlot<FenderHotRodDevilleTonestack>>();
        case 14: return std::make_unique<SmoothedSlot<FenderTwinTonestack>>();
        case 15: return std::make_unique<SmoothedSlot<HiwattCustom100DR103Tonestack>>();
        case 16: return std::make_unique<SmoothedSlot<MarshallJTM45Tonestack>>();
        case 17: return std::make_unique<SmoothedSlot<MarshallSL100Tonestack>>();
        case 18: return std::make_unique<SmoothedSlot<MesaDualRectifier2ChOrangeTonestack>>();
        case 19: return std::make_unique<SmoothedSlot<MesaDualRectifier2ChRedTonestack>>();
        // These numbers must match the cases in createPedalSlot: one listed only here comes back
        // null from the helper, and one listed only there is never reached.
        case 9:
        case 10:
        case 11:
        case 12:
        case 20:
        case 21:
        case 22:
        case 23: return createPedalSlot (slot);
        default: return nullptr;
    }
}

} // namespace Tavrin::TonestackBank
