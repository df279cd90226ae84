#pragma once

#include <functional>

namespace Korvel::Bench
{
// A fixture kept for the whole run (a processor and its windows) is freed here, after the last
// benchmark and before the process's statics go: JUCE's fonts and caches are among those, and
// a processor freed after them reads freed memory.
void atEnd (std::function<void()> teardown);

// `made`, deleted at the end of the run.
template <typename Fixture>
Fixture* freedAtEnd (Fixture* made)
{
    atEnd ([made] { delete made; });
    return made;
}
} // namespace Korvel::Bench
