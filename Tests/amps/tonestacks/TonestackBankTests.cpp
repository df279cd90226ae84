// The bank frame: slot lookup by "TonestackModel" value, the knob mappings, and one slot
// per class in slot order.

#include "amps/tonestacks/GenericTonestacks.h"
#include "amps/tonestacks/TonestackBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Tavrin;

TEST (TonestackBank, ValuesSelectTheirSlots)
{
    // Slot 0 is shared by several values and told apart by the preset; the other slots expect
    // preset -1. The lookup is case-sensitive, and "MarshallJTM45" is found only with its
    // "TonestackModel" prefix; without it the value ends in slot 2 like the empty one.
    const struct
    {
        const char* value;
        int slot, preset;
    } cases[] = {
        { "FenderBassman", 0, 0 },
        { "MarshallJCM800", 0, 1 },
        { "JCM800", 0, 1 },
        { "VoxAC30", 0, 2 },
        { "BognerUberschall", 0, 3 },
        { "EVH5150III", 0, 4 },
        { "MesaBoogieTripleCrown", 0, 6 },
        { "MesaTripleCrown", 0, 6 },
        { "DiezelVH4", 0, 7 },
        { "Peavey5150", 1, -1 },
        { "AmpegSVT", 2, -1 },
        { "", 2, -1 },
        { "fenderbassman", 2, -1 },
        { "DiezelHerbertCh2", 3, -1 },
        { "SoldanoSLO100", 8, -1 },
        { "MaxonOD808", 11, -1 },
        { "TonestackModelMarshallJTM45", 16, -1 },
        { "MarshallJTM45", 2, -1 },
        { "TonestackModelMesaDualRectifier2ChRed", 19, -1 },
        { "TonestackModelKlonCentaur", 21, -1 },
        { "TonestackModelTech21BassDriverDI", 23, -1 },
    };
    for (const auto& c : cases)
    {
        // 99 is expected by no case, so a lookup that left the preset unwritten would show, also
        // where -1 is due.
        int preset = 99;
        EXPECT_EQ (TonestackBank::findSlot (c.value, &preset), c.slot) << c.value;
        EXPECT_EQ (preset, c.preset) << c.value;
    }
    EXPECT_EQ (TonestackBank::findSlot (nullptr), TonestackBank::fallbackSlot);
    for (int slot = 3; slot < TonestackBank::numSlots; ++slot)
        EXPECT_EQ (TonestackBank::findSlot (TonestackBank::slotInfo (slot).id), slot);
}

TEST (TonestackBank, EveryAmpSlotHasItsFilterAndKnobsWithinIt)
{
    for (int slot = 0; slot < TonestackBank::numSlots; ++slot)
    {
        const auto& info = TonestackBank::slotInfo (slot);
        auto s = TonestackBank::createSlot (slot);
        ASSERT_NE (s, nullptr) << slot;
        // A negative index marks a knob the slot does not have and passes this bound.
        for (int p : { info.knobs.bass, info.knobs.middle, info.knobs.treble, info.knobs.volume })
            EXPECT_LT (p, s->numParameters()) << slot;
        EXPECT_EQ (info.ownVolume, info.knobs.volume >= 0) << slot;

        // A step settles to silence (no gain at DC) and a knob glide stays finite.
        auto& f = s->processor();
        f.setSampleRate (96000.0f);
        // Set before the block, so that the glide to 0.9 happens while samples are being
        // processed.
        if (info.knobs.bass >= 0)
            s->setTarget (info.knobs.bass, 0.9f);
        // One second at 96 kHz, processed in place. The last sample is then taken as the settled
        // value.
        std::vector<double> x (96000, 1.0);
        f.processBlock (x.data(), x.data(), static_cast<int> (x.size()));
        for (double y : x)
            ASSERT_TRUE (std::isfinite (y)) << slot;
        // The Baxandall passes DC, and so do some pedal circuits.
        if (! info.pedal && slot != TonestackBank::fallbackSlot)
        {
            EXPECT_LT (std::abs (x.back()), 1e-4) << slot;
        }
    }
    // An index outside the bank on either side yields a null pointer, which callers have to check.
    EXPECT_EQ (TonestackBank::createSlot (24), nullptr);
    EXPECT_EQ (TonestackBank::createSlot (-1), nullptr);
}
