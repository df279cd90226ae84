#pragma once

#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/Singleton.h"
#include "core/containers/Array.h"
#include "core/text/String.h"
#include "core/text/Variant.h"

namespace Korvel::MidiSettingsTableCommons
{

// One row of a bindings table: what the learn handler held for it at the last refresh.
struct DataEntry
{
    int32_t target = -1;
    Tavrin::String name;
    int32_t messageType = 3; // 0 CC, 1 PC, 3 an unbound placeholder
    uint8_t midiNumber = 255;
    float min = 0.0f;
    float max = 1.0f;
    Tavrin::Variant data;
    bool tap = false;

    // One binding: the same target under the same message.
    bool operator== (const DataEntry& other) const noexcept
    {
        return target == other.target && messageType == other.messageType && midiNumber == other.midiNumber;
    }
};

// "CC # 007", "PC # 012", "EXP # 001", " # 005" (type 3), "N.A. # 005" (other types);
// "None" for numbers of 128 and above.
Tavrin::String formatBinding (const DataEntry& entry);

// What a special row's Content column reads: "Bank : Preset" for a user-selected preset
// ("User Presets 1" and "User Preset 1" in place of "Default"), else " -".
juce::String formatContent (const Tavrin::Variant& data);

// The Message and Action buttons of a row. action 0 learns a different message, 1 removes.
class MidiBindingActionButton final : public juce::TextButton
{
public:
    MidiBindingActionButton();
    ~MidiBindingActionButton() override;

    int row = -1;
    int target = -1;
    int messageType = 3;
    uint8_t midiNumber = 255;
    int action = 0;
    Tavrin::Variant data;
    bool tap = false;
};

// A row's Min or Max, 0 to 1 in steps of 0.01.
class MidiValueSlider final : public juce::Slider
{
public:
    MidiValueSlider();

    int row = -1;
    int target = -1;
    bool isMax = false;
    // The row's message: a target bound by a CC and a PC has one range each.
    int messageType = 0;
    uint8_t midiNumber = 255;
    // Between the start and the end of a drag; values typed or stepped meanwhile are none.
    bool dragging = false;
};

// Case-sensitive byte order of the names.
class MidiBindingsParameterNameComparator final : public Tavrin::AbstractComparator<DataEntry>,
                                                  public Tavrin::Singleton<MidiBindingsParameterNameComparator>
{
public:
    int compare (const DataEntry& a, const DataEntry& b) override;
    bool equals (const DataEntry& a, const DataEntry& b) override { return a.target == b.target; }
};

// Byte order of the message texts: CC, EXP, None, PC.
class MidiBindingsMidiMessageComparator final : public Tavrin::AbstractComparator<DataEntry>,
                                                public Tavrin::Singleton<MidiBindingsMidiMessageComparator>
{
public:
    int compare (const DataEntry& a, const DataEntry& b) override;
    bool equals (const DataEntry& a, const DataEntry& b) override { return a.target == b.target; }
};

} // namespace Korvel::MidiSettingsTableCommons
