#pragma once

namespace Tavrin
{

// The chain's 142 parameter slots: name and normalised default. Slots 9 and 94 are not
// declared (null name) and keep the component's placeholders.
struct TracerParameterInfo
{
    const char* name;
    float defaultValue;
};

inline constexpr int numTracerParameters = 142;
extern const TracerParameterInfo tracerParameters[numTracerParameters];

// Slot ranges of the stages the chain forwards to.
namespace TracerSlots
{
inline constexpr int stompsStatus = 1, preEqStatus = 2, amplifierStatus = 6, cabinetStatus = 7, postEqStatus = 8;
inline constexpr int firstOctaver = 10, firstVolume = 15, firstWah = 17, firstCompressor = 20, lastCompressor = 25;
inline constexpr int firstStompPlayer = 26, lastStompPlayer = 43;
inline constexpr int firstCore = 44, lastCore = 100; // core indices 7 to 63
// Inside the core's range: the drives after the first three, its pre equaliser and amp block.
inline constexpr int boost1Status = 57, od4Status = 59, boost2Status = 69;
inline constexpr int firstPreEq = 76, preampGain = 89, firstPoweramp = 95, directDryLevel = 100;
inline constexpr int ampStatus = 101;
inline constexpr int firstCabinet = 102, lastCabinet = 122;
inline constexpr int firstPostEq = 123, lastPostEq = 135; // post EQ 1 to 13
inline constexpr int regionStart = 136, regionEnd = 137, referenceLevel = 138, directInputLevel = 139,
                     directOutputLevel = 140, noiseGateThreshold = 141;
} // namespace TracerSlots

} // namespace Tavrin
