#pragma once

#include "core/text/String.h"
#include "framework/programs/Program.h"

namespace Korvel
{

// The profile schema every pack bank is read against: the program "Default" with 160
// parameters (range 0 to 1) and the 19 profile metadata keys.
namespace ProfileMetadataKeys
{
inline const Tavrin::String preampModel { "PreampModel" };
inline const Tavrin::String tonestackModel { "TonestackModel" };
inline const Tavrin::String powerampModel { "PowerampModel" };
inline const Tavrin::String powerampTubes { "PowerampTubes" };
inline const Tavrin::String routing { "Routing" };
inline const Tavrin::String outputMode { "OutputMode" };
inline const Tavrin::String matchingEq { "MatchingEq" };
inline const Tavrin::String traceGuitar { "TraceGuitar" };
inline const Tavrin::String tracePickup { "TracePickup" };
inline const Tavrin::String traceAmplifier { "TraceAmplifier" };
inline const Tavrin::String traceCabinet { "TraceCabinet" };
inline const Tavrin::String traceMicrophone { "TraceMicrophone" };
inline const Tavrin::String traceNotes { "TraceNotes" };
inline const Tavrin::String traceInstrumentType { "TraceInstrumentType" };
inline const Tavrin::String traceGainType { "TraceGainType" };
inline const Tavrin::String traceGainLevel { "TraceGainLevel" };
inline const Tavrin::String tracePedals { "TracePedals" };
inline const Tavrin::String traceArtist { "TraceArtist" };
inline const Tavrin::String reverbAlgorithm { "ReverbAlgorithm" };

// In schema order.
inline const Tavrin::String* const all[] = { &preampModel, &tonestackModel,      &powerampModel,  &powerampTubes,
                                             &routing,     &outputMode,          &matchingEq,     &traceGuitar,
                                             &tracePickup, &traceAmplifier,      &traceCabinet,   &traceMicrophone,
                                             &traceNotes,  &traceInstrumentType, &traceGainType,  &traceGainLevel,
                                             &tracePedals, &traceArtist,         &reverbAlgorithm };
} // namespace ProfileMetadataKeys

struct ProfileSchemaParameter
{
    const char* name;
    float defaultValue;
};

constexpr int profileSchemaParameterCount = 160;
extern const ProfileSchemaParameter profileSchemaParameters[profileSchemaParameterCount];

// Declares the 160 parameters and 19 metadata keys on a program made as
// Program ("Default", 160, "").
void declareProfileSchema (Tavrin::Program& schema);

// Program ("Default", 160, "") with the schema declared, made once per process; a copy of it is
// the schema, without declaring 160 parameters again.
const Tavrin::Program& profileSchema();

} // namespace Korvel
