#pragma once

#include <cstdint>

namespace Tavrin
{

// The tap-tempo history: the last three tap times, shared by every binding and
// every instance of the plug-in. Used on the message thread only.
class MidiTapTempo
{
public:
    static constexpr int numTaps = 3;
    static constexpr int64_t maximumGapMs = 3000;

    static MidiTapTempo& getShared();

    // Records a tap at timeMs. When the last two gaps are both at most 3000 ms, value
    // becomes their mean mapped onto minimum..maximum (ms), clamped to 0..1, and the
    // result is true; otherwise nothing is set.
    bool tap (int64_t timeMs, float minimum, float maximum, float& value);

    void reset();

private:
    int64_t history[numTaps] = { 0, 0, 0 }; // newest first
};

} // namespace Tavrin
