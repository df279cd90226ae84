#pragma once

namespace Korvel
{
// Whether the display holds Escape down right now, as its server has it rather than as the
// events this process has seen (a held key's repeats arrive as releases and presses); false
// without a display (message thread).
bool displayHoldsEscape();
} // namespace Korvel
