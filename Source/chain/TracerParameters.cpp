/*
 * Fills one constant table that gives every chain parameter its text name and a float between 0
 * and 1. The position in the table is the parameter's index, the same kind of number that
 * KorvelTracer::parameterChanged receives and routes to a stage. Nothing here runs or changes
 * after start-up, so any thread can read the table without a lock. The header has to come before
 * the table: it brings in the entry type and the size, and a const array at namespace scope stays
 * private to its source file unless an earlier declaration makes it extern.
 */
#include "chain/TracerParameters.h"

namespace Tavrin
{

// The order is the contract, since the trailing numbers are comments the compiler doesn't check:
// an entry inserted midway shifts every later index. Slots 9 and 94 have no name but hold their
// places, so test for null before using a name as text. Extra entries fail to compile, while
// missing ones are silently zero-filled at the end. Repeated blocks keep one layout: stomp
// controls start at 26, 32 and 38, so Tone1 of the third is 26 + 2 * 6 + 3 = 41; the second
// cabinet lies 10 above the first, Post Eq 47 above Pre Eq. Slots 136 and 137 match KorvelTracer's
// initial region, 0 to 1.
const TracerParameterInfo tracerParameters[numTracerParameters] = {
    { "Status", 1.0f },                   // 0
    { "Stomps Status", 1.0f },            // 1
    { "PreEq Status", 1.0f },             // 2
    { "Preamp Status", 1.0f },            // 3
    { "Tonestack Status", 1.0f },         // 4
    { "Poweramp Status", 1.0f },          // 5
    { "Amplifier Status", 1.0f },         // 6
    { "Cabinet Status", 1.0f },           // 7
    { "PostEq Status", 1.0f },            // 8
    { nullptr, 0.5f },                    // 9
    { "Octaver Status", 0.0f },           // 10
    { "Octaver Shift", 1.0f },            // 11
    { "Octaver Semitone Mode", 1.0f },    // 12
    { "Octaver Dry Level", 0.0f },        // 13
    { "Octaver Wet Level", 1.0f },        // 14
    { "Volume Pedal Status", 0.0f },      // 15
    { "Volume Pedal Level", 1.0f },       // 16
    { "Wah1 Status", 0.0f },              // 17
    { "Wah1 Level", 0.5f },               // 18
    { "Wah1 AutoBypass", 0.0f },          // 19
    { "Compressor Status", 0.0f },        // 20
    { "Compressor Threshold", 0.5f },     // 21
    { "Compressor Ratio", 1.0f },         // 22
    { "Compressor Attack", 0.5f },        // 23
    { "Compressor Release", 0.5f },       // 24
    { "Compressor Makeup Gain", 0.5f },   // 25
    { "NeuralTracerStomp1Status", 0.0f }, // 26
    { "NeuralTracerStomp1Gain", 0.5f },   // 27
    { "NeuralTracerStomp1Volume", 0.5f }, // 28
    { "NeuralTracerStomp1Tone1", 0.5f },  // 29
    { "NeuralTracerStomp1Tone2", 0.5f },  // 30
    { "NeuralTracerStomp1Tone3", 0.5f },  // 31
    { "NeuralTracerStomp2Status", 0.0f }, // 32
    { "NeuralTracerStomp2Gain", 0.5f },   // 33
    { "NeuralTracerStomp2Volume", 0.5f }, // 34
    { "NeuralTracerStomp2Tone1", 0.5f },  // 35
    { "NeuralTracerStomp2Tone2", 0.5f },  // 36
    { "NeuralTracerStomp2Tone3", 0.5f },  // 37
    { "NeuralTracerStomp3Status", 0.0f }, // 38
    { "NeuralTracerStomp3Gain", 0.5f },   // 39
    { "NeuralTracerStomp3Volume", 0.5f }, // 40
    { "NeuralTracerStomp3Tone1", 0.5f },  // 41
    { "NeuralTracerStomp3Tone2", 0.5f },  // 42
    { "NeuralTracerStomp3Tone3", 0.5f },  // 43
    { "Od1 Status", 0.0f },               // 44
    { "Od1 Gain", 0.5f },                 // 45
    { "Od1 Tone", 0.5f },                 // 46
    { "Od1 Level", 0.5f },                // 47
    { "Od2 Status", 0.0f },               // 48
    { "Od2 Gain", 0.5f },                 // 49
    { "Od2 Tone", 0.5f },                 // 50
    { "Od2 Level", 0.5f },                // 51
    { "Od3 Status", 0.0f },               // 52
    { "Od3 Gain", 0.5f },                 // 53
    { "Od3 Bass", 0.5f },                 // 54
    { "Od3 Treble", 0.5f },               // 55
    { "Od3 Level", 0.5f },                // 56
    { "Boost1 Status", 0.0f },            // 57
    { "Boost1 Level", 0.5f },             // 58
    { "Od4 Status", 0.0f },               // 59
    { "Od4 Gain", 0.5f },                 // 60
    { "Od4 Bright", 0.5f },               // 61
    { "Od4 Attack", 0.5f },               // 62
    { "Od4 Level", 0.5f },                // 63
    { "Dist1 Status", 0.0f },             // 64
    { "Dist1 Gain", 0.5f },               // 65
    { "Dist1 Low", 0.5f },                // 66
    { "Dist1 High", 0.5f },               // 67
    { "Dist1 Level", 0.5f },              // 68
    { "Boost2 Status", 0.0f },            // 69
    { "Boost2 Band1 Level", 0.5f },       // 70
    { "Boost2 Band2 Level", 0.5f },       // 71
    { "Boost2 Band3 Level", 0.5f },       // 72
    { "Boost2 Band4 Level", 0.5f },       // 73
    { "Boost2 Band5 Level", 0.5f },       // 74
    { "Boost2 Band6 Level", 0.5f },       // 75
    { "Pre Eq Hp Freq", 0.0f },           // 76
    { "Pre Eq Ls Freq", 0.5f },           // 77
    { "Pre Eq Ls Gain", 0.5f },           // 78
    { "Pre Eq P1 Freq", 0.5f },           // 79
    { "Pre Eq P1 Gain", 0.5f },           // 80
    { "Pre Eq P1 Q", 0.5f },              // 81
    { "Pre Eq P2 Freq", 0.5f },           // 82
    { "Pre Eq P2 Gain", 0.5f },           // 83
    { "Pre Eq P2 Q", 0.5f },              // 84
    { "Pre Eq Hs Freq", 0.5f },           // 85
    { "Pre Eq Hs Gain", 0.5f },           // 86
    { "Pre Eq Lp Freq", 1.0f },           // 87
    { "Pre Eq Level", 0.5f },             // 88
    { "Preamp Gain", 0.5f },              // 89
    { "Preamp Bass", 0.5f },              // 90
    { "Preamp Mids", 0.5f },              // 91
    { "Preamp Treble", 0.5f },            // 92
    { "Preamp Volume", 0.5f },            // 93
    { nullptr, 0.5f },                    // 94
    { "Poweramp Resonance", 0.5f },       // 95
    { "Poweramp Presence", 0.5f },        // 96
    { "Poweramp Bias", 0.5f },            // 97
    { "Poweramp Sag", 0.0f },             // 98
    { "Poweramp Level", 0.5f },           // 99
    { "Direct Dry Level", 0.0f },         // 100
    { "AmpStatus", 1.0f },                // 101
    { "Cab Mic X Position", 0.5f },       // 102
    { "Cab Mic Y Position", 0.5f },       // 103
    { "Cab Mic Z Position", 0.0f },       // 104
    { "Cab Mic Angle", 0.0f },            // 105
    { "Cab Resonance", 0.0f },            // 106
    { "Cab HPF", 0.0f },                  // 107
    { "Cab LPF", 1.0f },                  // 108
    { "CabLevel", 0.5f },                 // 109
    { "CabPhase", 0.0f },                 // 110
    { "CabStatus", 1.0f },                // 111
    { "Cab2MicXPosition", 0.5f },         // 112
    { "Cab2MicYPosition", 0.5f },         // 113
    { "Cab2MicZPosition", 0.0f },         // 114
    { "Cab2MicAngle", 0.0f },             // 115
    { "Cab2Resonance", 0.0f },            // 116
    { "Cab2HPFFrequency", 0.0f },         // 117
    { "Cab2LPFFrequency", 1.0f },         // 118
    { "Cab2Level", 0.5f },                // 119
    { "Cab2Phase", 0.0f },                // 120
    { "Cab2Status", 1.0f },               // 121
    { "CabsBalance", 0.5f },              // 122
    { "Post Eq Hp Freq", 0.0f },          // 123
    { "Post Eq Ls Freq", 0.5f },          // 124
    { "Post Eq Ls Gain", 0.5f },          // 125
    { "Post Eq P1 Freq", 0.5f },          // 126
    { "Post Eq P1 Gain", 0.5f },          // 127
    { "Post Eq P1 Q", 0.5f },             // 128
    { "Post Eq P2 Freq", 0.5f },          // 129
    { "Post Eq P2 Gain", 0.5f },          // 130
    { "Post Eq P2 Q", 0.5f },             // 131
    { "Post Eq Hs Freq", 0.5f },          // 132
    { "Post Eq Hs Gain", 0.5f },          // 133
    { "Post Eq Lp Freq", 1.0f },          // 134
    { "Post Eq Level", 0.5f },            // 135
    { "Matching Region Start", 0.0f },    // 136
    { "Matching Region End", 1.0f },      // 137
    { "Reference Level", 0.5f },          // 138
    { "Direct Input Level", 0.5f },       // 139
    { "Direct Output Level", 0.5f },      // 140
    { "NoiseGateThreshold", 0.0f },       // 141
};

} // namespace Tavrin
