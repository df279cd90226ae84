#pragma once

#include "processor/HostParameterIndices.h"

#include <array>
#include <cstdint>

namespace Tavrin
{
class Program;
} // namespace Tavrin

namespace Korvel
{

// How a host slot turns its real value into text.
enum class HostTextForm : uint8_t
{
    Number,       // the framework's number text: decimals, a blank, the unit
    OffOn,        // "Off" below 0.5, else "On"
    PrePost,      // "Pre" below 0.5, else "Post"
    Decibel,      // "OFF" at the gates' floor (-90) or below, else one decimal and " dB"
    TempoDivision // the nearest tempo note value
};

// One host parameter: its program key, what the host shows, its range and text, its
// normalised default, whether it is a meta parameter and the version hint of its identifier.
struct HostParameterRow
{
    const char* name;
    const char* hostName; // empty: the host shows the name
    bool plain;           // 0 to 1 with two decimals, registered without a description
    float minimum;
    float maximum;
    HostTextForm form;
    int decimals;
    const char* unit;
    float defaultValue;
    bool meta;
    int versionHint;
};

inline constexpr int numHostParameters = 180;

// Host parameter i is row i. Programs and banks store values under the names, so a row's
// name and index never change.
const std::array<HostParameterRow, numHostParameters>& hostParameterTable();

// The program "Default": every row of the table as a slot, and the metadata entries every
// program carries, each at its default.
Tavrin::Program makeHostParameterSchema();

} // namespace Korvel
