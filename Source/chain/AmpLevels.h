#pragma once

namespace Tavrin
{

// The modelled amp's level between preamp and power amp, by preamp (row) and tone-stack
// model (column): element preamp * 9 + column. The sign is part of the value: a negative
// entry also inverts the polarity that reaches the power amp.
inline constexpr int ampLevelRows = 11;
inline constexpr int ampLevelColumns = 9;
inline constexpr double ampLevelTable[ampLevelRows * ampLevelColumns] = {
    // "FenderBassman"
    -0.5048, -0.35336000000000006, -0.8834, -0.59314, -1.262, -14.159640000000001, -0.32812, -0.42277000000000003,
    -1.4512999999999998,
    // "Wizard"
    0.1, 0.07, 0.175, 0.07, 0.25, 2.805, 0.065, 0.08375, 0.2875,
    // "Wizard Low"
    -0.1, -0.07, -0.175, -0.07, -0.25, -2.805, -0.065, -0.08375, -0.2875,
    // "EVH5150III"
    0.05600000000000001, 0.039200000000000006, 0.098, 0.0658, 0.14, 1.5708000000000002, 0.0364, 0.046900000000000004,
    0.161,
    // "VoxAC30"
    -0.378, -0.2646, -0.6615, -0.44414999999999993, -0.945, -10.6029, -0.2457, -0.316575, -1.0867499999999999,
    // "BognerUberschall"
    -0.126, -0.08820000000000001, -0.22049999999999997, -0.14805, -0.315, -3.5343000000000004, -0.0819,
    -0.10552500000000001, -0.36224999999999996,
    // "Peavey5150"
    -0.7000000000000001, -0.49000000000000005, -1.2249999999999999, -0.8225, -1.75, -19.635, -0.455, -0.58625,
    -2.0124999999999997,
    // "MesaTripleCrown"
    -0.08800000000000001, -0.06160000000000001, -0.154, -0.10339999999999999, -0.22, -2.4684000000000004, -0.0572,
    -0.0737, -0.253,
    // "DiezelVH4"
    -0.0028000000000000004, -0.002, -0.0042, -0.003, -0.0034000000000000002, -0.04, -0.0024, -0.0024, -0.005,
    // "AmpegSVT"
    -0.76, -0.532, -1.3299999999999998, -0.8929999999999999, -1.9, -21.318, -0.494, -0.6365, -2.1849999999999996,
    // "Brevick"
    0.0132, 0.0088, 0.022000000000000002, 0.015400000000000002, 0.030800000000000004, 0.3432, 0.0088, 0.00968, 0.033
};

// Each column of the table evens out its stack's loss: at 1 kHz with the knobs at their middle,
// entry times stack comes to -48 dB (within 3 dB) for every FMV model and the Baxandall. The PV
// network of this amp passes 29.8 dB more than the one column 5 was set for, which drove the
// power amp so hard that it flattened every knob of the stack; this factor brings it in line.
inline constexpr double pvNetworkLevel = 0.0323;

// Fixed factors of the amp block: before the power amp (with the table entry) and after it.
inline constexpr double ampLevelScale = 0.2;
inline constexpr double ampOutputScale = 0.025;

// Tone-stack model index (the level column) to the FMV preset that serves it; -1: another stack.
inline constexpr int fmvPresetForModel[ampLevelColumns] = { 0, 1, 2, 3, 4, -1, 6, 7, -1 };
// The level columns served by the PV and the Baxandall stacks.
inline constexpr int pvModelColumn = 5;
inline constexpr int baxandallModelColumn = 8;
inline constexpr int baxandallPresetForModel = 0;

} // namespace Tavrin
