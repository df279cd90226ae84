#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text/String.h"

namespace Tavrin
{

class Program;

// The metadata of a trace program: the trained model, its kind, tone stack, tone matching,
// how it was made and its descriptive texts.
namespace TraceMetadata
{
// The 22 keys in their declaration order.
const std::vector<const char*>& getKeys();
// Declares every key on the program with its default.
void addTo (Program& program);

// "Amp", "Amp + Cab", "Stomp", "Stomp + Amp", "Stomp + Amp + Cab", by welcome-page index.
const std::vector<const char*>& getTraceTypeLabels();
// The players' name of a trace type label ("Amp + Cab" -> "AmpCab"); empty for other text.
std::string playerTraceType (const std::string& label);
// The players' name of a "TonestackModel" identifier ("TonestackModelJCM800" ->
// "MarshallJCM800"); the generic amp's, "MarshallJCM800", for any other text.
const char* playerTonestackModel (const std::string& identifier);
// "TonestackModelGenericStomp" for "Stomp", else "TonestackModelGenericAmp".
const char* defaultTonestackFor (const std::string& traceType);

// The stored form of a model: Base64 of its compact JSON text.
String encodeTraceData (const nlohmann::json& model);
// A stored "TraceData": none when empty or unreadable; JSON text or its Base64 form.
std::optional<nlohmann::json> decodeTraceData (const String& value);

// Trace folder names of the library's banks: "Default" left out, in natural order
// ignoring case ("folder 2" before "Folder 10").
std::vector<String> getTraceFolderNames (const std::vector<String>& bankNames);

// The text after the last '/' or '\' (whichever system wrote the path), or all of it.
std::string fileNameOnly (const std::string& path);

// 32 lowercase hex digits in the version-4 layout, without hyphens.
std::string makeTraceUuid();
} // namespace TraceMetadata

// Prepares a trace program for storing: empties the device texts its "TraceType" does not
// hold, and keeps only file names for the audio files inside the model. The recording keeps
// its path, which editing the trace matches against; an upload strips it.
void buildTraceProgram (Program& program);
// Its two halves: the device texts, and the folders of the audio paths inside a model (true
// when any went).
void emptyUnheldDeviceTexts (Program& program);
bool removeModelFolders (nlohmann::json& model);

} // namespace Tavrin
