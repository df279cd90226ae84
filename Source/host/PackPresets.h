#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Korvel::Host
{

// The installed packs' presets, each named "PACK/PRESET", in pack and bank order. Fails when
// the packs folder cannot be read.
juce::Result listPackPresets (juce::StringArray& out);

// Loads "PACK/PRESET" into a korvel processor the way the preset browser does (the amp, the
// stomps and every parameter the preset carries). The preset name is the text after the last
// "/", so pack names may hold slashes; other processors have no packs and are refused.
juce::Result loadPackPreset (juce::AudioProcessor& processor, const juce::String& packAndPreset);

// What a korvel processor could not use of its state or preset (an external IR it cannot read,
// named with the reason), one line each; nothing for other processors.
juce::StringArray loadWarnings (juce::AudioProcessor& processor);

} // namespace Korvel::Host
