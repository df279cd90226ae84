#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tavrin
{

class Variant;

// One tone-stack model a trace can name in its "TonestackModel" metadata: the filter after
// the traced nonlinearity and the knobs the user gets.
struct TonestackModelInfo
{
    enum Category : int32_t
    {
        amp = 0,
        stomp = 1
    };
    enum ToneControls : int32_t
    {
        toneOnly = 0, // one knob, the treble control, captioned "TONE"
        bassTreble = 1,
        bassMiddleTreble = 2
    };

    int32_t menuIndex; // the menu item's id is menuIndex + 1
    const char* identifier;
    const char* displayName;
    int32_t category;
    int32_t toneControls;
    const char* maker; // the menu group; empty for the two generic models

    bool hasBass() const noexcept { return toneControls >= bassTreble; }
    bool hasMiddle() const noexcept { return toneControls == bassMiddleTreble; }
};

constexpr const char* defaultTonestackModel = "TonestackModelGenericAmp";

// The 33 models by menu index.
const std::vector<TonestackModelInfo>& getTonestackModels();

// Exact, case-sensitive; null when the identifier is not a model.
const TonestackModelInfo* findTonestackModel (const std::string& identifier);

// The model a "TonestackModel" metadata value names (its text form), else the generic amp.
const TonestackModelInfo& getTonestackModel (const Variant& metadataValue);

// The tone-stack menu for a trace: the generic model of its kind, then one group per maker
// (in the menu's order) with that maker's models of the kind, by display name.
struct TonestackMenuGroup
{
    std::string maker;
    std::vector<const TonestackModelInfo*> models;
};
struct TonestackMenu
{
    const TonestackModelInfo* generic = nullptr;
    std::vector<TonestackMenuGroup> groups;
};
TonestackMenu makeTonestackMenu (bool stompTrace);

} // namespace Tavrin
