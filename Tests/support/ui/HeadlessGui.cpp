#include "support/ui/HeadlessGui.h"

#include <cstdlib>

namespace Korvel::Testing
{

// JUCE opens ":0.0" when DISPLAY is empty; a name without a display number opens nothing.
HeadlessGui::NoDisplay::NoDisplay() { setenv ("DISPLAY", "korvel-headless", 1); }

HeadlessGui::HeadlessGui() = default;

HeadlessGui::~HeadlessGui() = default;

} // namespace Korvel::Testing
