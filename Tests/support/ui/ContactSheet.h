#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel::Testing
{

// One picture of every 1.0 reference below `testsFolder` ("<name>-<theme>-1.0.png" in a
// "references" folder): a row per snapshot, labelled with its folder and name, its themes side
// by side (Dark first). Null when there is none.
juce::Image makeContactSheet (const juce::File& testsFolder);

} // namespace Korvel::Testing
