#pragma once

#include <juce_core/juce_core.h>

namespace Tavrin::juce_ext
{

// The program that shows files, as a sentence names it: "Finder", "Explorer", else "file manager".
juce::String fileManagerName (juce::SystemStats::OperatingSystemType os = juce::SystemStats::getOperatingSystemType());

// The menu item that shows a file in its folder, named as the system names the program that
// does it: "Show in Finder", "Show in Explorer", else "Show in File Manager".
juce::String
revealInFileManagerText (juce::SystemStats::OperatingSystemType os = juce::SystemStats::getOperatingSystemType());

} // namespace Tavrin::juce_ext
