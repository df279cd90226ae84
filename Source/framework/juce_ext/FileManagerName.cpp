/*
 * Picks the wording for the system's file program from the operating system type.
 */
#include "framework/juce_ext/FileManagerName.h"

namespace Tavrin::juce_ext
{

juce::String fileManagerName (juce::SystemStats::OperatingSystemType os)
{
    // Versioned values carry their family's bit, so a mask matches every release.
    if ((os & juce::SystemStats::MacOSX) != 0)
        return "Finder";
    if ((os & juce::SystemStats::Windows) != 0)
        return "Explorer";
    return "file manager";
}

juce::String revealInFileManagerText (juce::SystemStats::OperatingSystemType os)
{
    // A menu item is in title case.
    const juce::String name = fileManagerName (os);
    // The comparison relies on the exact fallback text returned above; change both together.
    return "Show in " + (name == "file manager" ? juce::String ("File Manager") : name);
}

} // namespace Tavrin::juce_ext
