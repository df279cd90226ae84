#include "processor/KorvelLookAndFeel.h"

namespace Korvel
{

KorvelLookAndFeel::KorvelLookAndFeel() { setColourScheme (getDarkColourScheme()); }

KorvelLookAndFeel::~KorvelLookAndFeel()
{
    // JUCE keeps a reference to its default look: it goes back to its own first.
    if (installed && &juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void KorvelLookAndFeel::installAsDefault()
{
    juce::LookAndFeel::setDefaultLookAndFeel (this);
    installed = true;
}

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
