#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace Tavrin
{

// The predefined network configurations a user picks for a local trace.
namespace ModelConfigurations
{
constexpr int count = 11;
constexpr int standardIndex = 2; // EWA_STANDARD, the default

const char* getName (int index);        // "EWA_STANDARD"; null outside the table
const char* getDisplayName (int index); // "Standard"; null outside the table

// The configuration object ("layers", "head_scale", "head" and the IR sizes); the standard one
// for an index outside the table.
nlohmann::json getConfig (int index);

// The index of a name (exact, case-sensitive), or the standard index.
int findIndex (const std::string& name);
} // namespace ModelConfigurations

} // namespace Tavrin
