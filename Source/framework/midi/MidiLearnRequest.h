#pragma once

#include <cstdint>

#include "core/text/Variant.h"

namespace Tavrin
{

// What a MIDI-aware control asks to learn.
struct MidiLearnRequest
{
    int32_t scope = 0; // 1 global, 0 preset
    int32_t target = -1;
    float minimum = 0.0f;
    float maximum = 1.0f;
    Variant data;
    bool tap = false;
};

class MidiLearnListener
{
public:
    virtual ~MidiLearnListener() = default;
    virtual void midiLearnRequested (const MidiLearnRequest& request) = 0;
};

} // namespace Tavrin
