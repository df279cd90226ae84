/*
 * Words the no-match message and draws a given hint in the list's area, on at most four lines.
 */
#include "ui/pages/manager/EmptyListHint.h"

#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel
{

juce::String noMatchText (const juce::String& search) { return "No match for \"" + search + "\"."; }

void paintEmptyListHint (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, float widthRatio)
{
    if (text.isEmpty())
        return;
    g.setColour (KorvelLookAndFeel::getInstance().getTextColour().withAlpha (0.6f));
    // The height is 13 at the design width and 26 at twice that.
    g.setFont (juce::Font (13.0f * widthRatio));
    g.drawFittedText (text, area.reduced (8), juce::Justification::centredTop, 4);
}

} // namespace Korvel
