#include "processor/KorvelLookAndFeel.h"

namespace Korvel
{

KorvelLookAndFeel& KorvelLookAndFeel::getInstance()
{
    // Never deleted: windows of any instance may still point to it while the process ends.
    static KorvelLookAndFeel* const instance = new KorvelLookAndFeel();
    return *instance;
}

KorvelLookAndFeel::KorvelLookAndFeel() { setColourScheme (getDarkColourScheme()); }

void KorvelLookAndFeel::setTheme (const juce::String& themeName)
{
    if (themeName == "Light")
        setColourScheme (getLightColourScheme());
    else if (themeName == "Dark")
        setColourScheme (getDarkColourScheme());
    else
        return;
    theme = themeName;
}

} // namespace Korvel
