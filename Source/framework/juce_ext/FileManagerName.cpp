#include "framework/juce_ext/FileManagerName.h"

namespace Tavrin::juce_ext
{

juce::String revealInFileManagerText (juce::SystemStats::OperatingSystemType os)
{
    if ((os & juce::SystemStats::MacOSX) != 0)
        return "Show in Finder";
    if ((os & juce::SystemStats::Windows) != 0)
        return "Show in Explorer";
    return "Show in File Manager";
}

} // namespace Tavrin::juce_ext
