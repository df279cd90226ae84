#pragma once

namespace Korvel
{

// The program a fresh instance starts from: the core pack's "01 Jubilee Maxon High Gain C414"
// as program JSON text, generated at build time from the profile the pack is built from.
extern const char* const defaultProgramText;

} // namespace Korvel
