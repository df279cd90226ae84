#pragma once

// The host parameters the window reaches by name, and the editor's sections. A host index is
// the row of HostParameterTable.cpp that holds it and never changes; the table's test checks
// each name here against its row.

namespace Korvel
{

namespace HostParameter
{
inline constexpr int stompsStatus = 3;
inline constexpr int postEqStatus = 9;
inline constexpr int effectsStatus = 10;

// The amp's knobs and its power.
inline constexpr int ampGain = 30;
inline constexpr int ampBass = 31;
inline constexpr int ampMids = 32;
inline constexpr int ampTreble = 33;
inline constexpr int ampMaster = 34;
inline constexpr int ampResonance = 35;
inline constexpr int ampPresence = 36;
inline constexpr int ampBias = 37;
inline constexpr int ampSag = 38;
inline constexpr int ampLevel = 39;
inline constexpr int ampStatus = 40;

// The first cabinet's controls.
inline constexpr int cabMicX = 41;
inline constexpr int cabMicY = 42;
inline constexpr int cabMicZ = 43;
inline constexpr int cabMicAngle = 44;
inline constexpr int cabResonance = 45;
inline constexpr int cabHighPass = 46;
inline constexpr int cabLowPass = 47;

// The three tracer stomps each hold six rows from here: status, gain, volume, three tones.
inline constexpr int tracerStomp1Status = 162;
inline constexpr int tracerStompStride = 6;
} // namespace HostParameter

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
