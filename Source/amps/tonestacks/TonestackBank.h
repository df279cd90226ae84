#pragma once

#include "dsp/filters/ParametricIIRFilter.h"

#include <memory>

namespace Tavrin
{

// The 24-slot bank of tone filters that a trace player runs after an amp or stomp trace:
// which class sits in each slot, which "TonestackModel" values select it, which player
// knob drives which filter parameter, and whether the filter carries the Volume knob.
namespace TonestackBank
{

constexpr int numSlots = 24;
constexpr int fmvSlot = 0;
constexpr int pvSlot = 1;
constexpr int fallbackSlot = 2; // the Baxandall: any value not in the table

// Filter parameter driven by each player knob, -1 for none.
struct KnobMapping
{
    int bass, middle, treble, volume;
};

struct SlotInfo
{
    const char* id; // the "TonestackModel" value (nullptr for the FMV and fallback slots)
    KnobMapping knobs;
    bool ownVolume;
    bool pedal; // a traced stomp's tone filter
};

const SlotInfo& slotInfo (int slot) noexcept;

// The "TonestackModel" value to a slot, compared exactly. For the FMV slot, fmvPreset
// receives the component preset (otherwise -1). The FMV values are accepted under both
// spellings in use: the bank's ("MarshallJCM800", "MesaBoogieTripleCrown") and the
// modelled amp's ("JCM800", "MesaTripleCrown"), so traces made either way find the FMV.
// Unknown and empty values select the fallback slot.
int findSlot (const char* value, int* fmvPreset = nullptr) noexcept;

// One slot: its filter behind a parameter smoother, so knob changes glide.
class Slot
{
public:
    virtual ~Slot() = default;

    // What processes: the smoother around the filter.
    virtual BaseIIRFilter<double>& processor() noexcept = 0;
    virtual int numParameters() const noexcept = 0;

    // A new glide target for a filter parameter (any thread).
    virtual void setTarget (int parameter, float value) noexcept = 0;
};

template <class Filter>
class SmoothedSlot final : public Slot
{
public:
    SmoothedSlot() : smoother (std::make_unique<Filter>()) {}

    BaseIIRFilter<double>& processor() noexcept override { return smoother; }
    int numParameters() const noexcept override { return Filter::numParameters; }
    void setTarget (int parameter, float value) noexcept override { smoother.setParameter (parameter, value); }

    Filter& filter() noexcept { return smoother.getFilter(); }
    FilterParameterChangeSmoother<double, Filter>& getSmoother() noexcept { return smoother; }

private:
    FilterParameterChangeSmoother<double, Filter> smoother;
};

// A new slot of the given number (0 to 23), built at 44100 Hz with every parameter at 0.5;
// nullptr for a number outside the bank.
std::unique_ptr<Slot> createSlot (int slot);

} // namespace TonestackBank

} // namespace Tavrin
