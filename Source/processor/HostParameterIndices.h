#pragma once

// The host parameters by name, and the editor's sections. A host index is the row of
// HostParameterTable.cpp that holds it and never changes (programs and banks store values by
// it); the table's test checks each name here against its row.

#include <cstdint>

namespace Korvel
{

namespace HostParameter
{
enum Index : int
{
    // The tuner, the gate and the section switches; the switches of the chain's own blocks (4
    // to 8) are stored in programs and move no module.
    unused = 0,
    tunerStatus = 1,
    noiseGateThreshold = 2,
    stompsStatus = 3,
    preEqStatus = 4,
    preampStatus = 5,
    tonestackStatus = 6,
    powerampStatus = 7,
    cabinetStatus = 8,
    postEqStatus = 9,
    effectsStatus = 10,

    // The compressor.
    compStatus = 11,
    compThreshold = 12,
    compRatio = 13,
    compAttack = 14,
    compRelease = 15,
    compMakeupGain = 16,

    // The drives of the core, named by their rows: the face od1 drives od2's rows, od2 od3's and
    // od3 od1's.
    od1Status = 17,
    od1Gain = 18,
    od1Tone = 19,
    od1Level = 20,
    od2Status = 21,
    od2Gain = 22,
    od2Tone = 23,
    od2Level = 24,
    od3Status = 25,
    od3Gain = 26,
    od3Bass = 27,
    od3Treble = 28,
    od3Level = 29,

    // The amp's knobs and its power.
    ampGain = 30,
    ampBass = 31,
    ampMids = 32,
    ampTreble = 33,
    ampMaster = 34,
    ampResonance = 35,
    ampPresence = 36,
    ampBias = 37,
    ampSag = 38,
    ampLevel = 39,
    ampStatus = 40,

    // The first cabinet's controls, then the second's, and their balance.
    cabMicX = 41,
    cabMicY = 42,
    cabMicZ = 43,
    cabMicAngle = 44,
    cabResonance = 45,
    cabHighPass = 46,
    cabLowPass = 47,
    cabLevel = 48,
    cabPhase = 49,
    cabStatus = 50,
    cab2MicX = 51,
    cab2MicY = 52,
    cab2MicZ = 53,
    cab2MicAngle = 54,
    cab2Resonance = 55,
    cab2HighPass = 56,
    cab2LowPass = 57,
    cab2Level = 58,
    cab2Phase = 59,
    cab2Status = 60,
    cabsBalance = 61,

    // The post equaliser.
    postEqHighPass = 62,
    postEqLowShelfFreq = 63,
    postEqLowShelfGain = 64,
    postEqPeak1Freq = 65,
    postEqPeak1Gain = 66,
    postEqPeak1Q = 67,
    postEqPeak2Freq = 68,
    postEqPeak2Gain = 69,
    postEqPeak2Q = 70,
    postEqHighShelfFreq = 71,
    postEqHighShelfGain = 72,
    postEqLowPass = 73,
    postEqLevel = 74,

    // The delay and the reverb: three instances each, the position choosing pre or post.
    delayStatus = 75,
    delayTime = 76,
    delayTempo = 77,
    delayBpmSync = 78,
    delayFeedback = 79,
    delayMix = 80,
    delayHighPass = 81,
    delayLowPass = 82,
    delayModRate = 83,
    delayModDepth = 84,
    delayPosition = 85,
    reverbStatus = 86,
    reverbWetLevel = 87,
    reverbDryLevel = 88,
    reverbPreDelay = 89,
    reverbTime = 90,
    reverbHighPass = 91,
    reverbLowPass = 92,
    reverbModRate = 93,
    reverbModDepth = 94,
    reverbPosition = 95,

    // The modulation effects, and the output.
    chorusStatus = 96,
    chorusRate = 97,
    chorusDepth = 98,
    chorusLevel = 99,
    flangerStatus = 100,
    flangerRate = 101,
    flangerDepth = 102,
    flangerFeedback = 103,
    flangerDelay = 104,
    flangerLevel = 105,
    phaserStatus = 106,
    phaserRate = 107,
    phaserDepth = 108,
    phaserLevel = 109,
    tremoloStatus = 110,
    tremoloRate = 111,
    tremoloDepth = 112,
    outputLevel = 113,

    // The boosts, the graphic equaliser and the other core drives.
    boost1Status = 114,
    boost1Level = 115,
    boost2Status = 116,
    boost2Band1 = 117,
    boost2Band2 = 118,
    boost2Band3 = 119,
    boost2Band4 = 120,
    boost2Band5 = 121,
    boost2Band6 = 122,
    od4Status = 123,
    od4Gain = 124,
    od4Bright = 125,
    od4Attack = 126,
    od4Level = 127,
    dist1Status = 128,
    dist1Gain = 129,
    dist1Low = 130,
    dist1High = 131,
    dist1Level = 132,

    // The space reverb.
    spaceverbStatus = 133,
    spaceverbWetLevel = 134,
    spaceverbDryLevel = 135,
    spaceverbPreDelay = 136,
    spaceverbTime = 137,
    spaceverbHighPass = 138,
    spaceverbLowPass = 139,
    spaceverbModRate = 140,
    spaceverbModDepth = 141,
    spaceverbShimmerLevel = 142,
    spaceverbShimmerDelay = 143,
    spaceverbShimmerMode = 144,

    // The expression pedals (rows "Wha1 ..."), the tail spillover, the octaver and the doubler.
    volumePedalStatus = 145,
    volumePedalLevel = 146,
    wahStatus = 147,
    wahLevel = 148,
    wahAutoBypass = 149,
    effectsTailSpillover = 150,
    octaverStatus = 151,
    octaverShift = 152,
    octaverSemitoneMode = 153,
    octaverDryLevel = 154,
    octaverWetLevel = 155,
    doublerStatus = 156,
    doublerTightness = 157,
    doublerSpread = 158,
    doublerBalance = 159,
    doublerFocus = 160,
    doublerStability = 161,

    // The three tracer stomps, tracerStompStride rows apart: status, gain, volume, three tones.
    tracerStomp1Status = 162,
    tracerStomp1Gain = 163,
    tracerStomp1Volume = 164,
    tracerStomp1Tone1 = 165,
    tracerStomp1Tone2 = 166,
    tracerStomp1Tone3 = 167,
    tracerStomp2Status = 168,
    tracerStomp2Gain = 169,
    tracerStomp2Volume = 170,
    tracerStomp2Tone1 = 171,
    tracerStomp2Tone2 = 172,
    tracerStomp2Tone3 = 173,
    tracerStomp3Status = 174,
    tracerStomp3Gain = 175,
    tracerStomp3Volume = 176,
    tracerStomp3Tone1 = 177,
    tracerStomp3Tone2 = 178,
    tracerStomp3Tone3 = 179,
};

inline constexpr int tracerStompStride = 6;
} // namespace HostParameter

// The page section each host slot belongs to; a locked section keeps its slots when a pack
// preset loads.
namespace ParameterSection
{
enum Code : int32_t
{
    none = 0,
    stomps = 1,
    eq = 2,
    effects = 3
};
} // namespace ParameterSection

// The editor's sections, as the footer, the editor and the processor number them.
enum EditorSection : int
{
    stompsSection = 0,
    ampSection = 1,
    eqSection = 2,
    effectsSection = 3,
    midiSection = 4,
    tunerSection = 5
};

} // namespace Korvel
