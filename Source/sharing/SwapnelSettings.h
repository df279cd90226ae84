#pragma once

#include <juce_core/juce_core.h>

namespace Tavrin
{
class File;
} // namespace Tavrin

namespace Korvel
{

// A text member of the settings file ("Settings.json"), read like "TracePayloadKey": empty
// when the file is missing, unreadable, too large, not a JSON object, or the member is not a
// text.
juce::String readSwapnelSetting (const Tavrin::File& settingsFile, const char* member);

} // namespace Korvel
