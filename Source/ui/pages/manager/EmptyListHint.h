#pragma once

// The grey line a sidebar list shows in place of rows it does not have: the hint of an empty
// library, or that the search matched nothing.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// "No match for "<search>"."
juce::String noMatchText (const juce::String& search);

// The text at the top of `area`, centred, in the theme's text colour dimmed; its size follows
// the list's width over its design width.
void paintEmptyListHint (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, float widthRatio);

} // namespace Korvel
