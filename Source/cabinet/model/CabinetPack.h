#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/io/File.h"
#include "core/text/Result.h"

namespace Tavrin
{

// A mono 32-bit float WAV file in memory.
std::vector<uint8_t> makeFloatWav (const float* samples, int count, int sampleRate);

// The shape and render settings of a ".kvc" cabinet pack.
struct CabinetPackSettings
{
    int numRadii = 4;  // "nc", centre to rim
    int numAngles = 2; // "na": the file names reach angle indices 0 and 1
    int numZ = 4;      // "nd", microphone distance
    int numW = 3;      // "nr", microphone tilt
    int irLength = 2048;
    float sampleRate = 48000.0f;
    bool distanceDelay = true;
    float zMin = 0.02f, zMax = 0.30f; // metres
    float radiusLevelSlope = 0.0f, zLevelSlope = 6.0f, wLevelSlope = 1.0f, levelOffset = 0.0f;
};

// The name of the grid IR file for (radius, angle, Z, W): "P_Z00_AR00_W00.wav" with the
// side letter R for angle 0, L for angle 1 and C at the centre.
std::string cabinetPackFileName (int r, int a, int z, int w);

// Writes a pack from the cabinet model: "Config.json", one P-file per grid position and
// "Filter.wav" (the microphone's own response), as a stored zip archive. Deterministic:
// the same settings give the same bytes. The file is written whole or not at all.
Result writeCabinetPack (const File& destination, const CabinetPackSettings& settings);

// The zip archive of named entries (stored, fixed time stamps).
std::vector<uint8_t> makeStoredZip (const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries);

} // namespace Tavrin
