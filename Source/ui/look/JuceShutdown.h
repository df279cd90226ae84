#pragma once

#include <functional>

namespace Korvel
{

// Calls `release` when JUCE's GUI next shuts down (with a plug-in's last instance, or at the
// application's end), through a `juce::DeletedAtShutdown`. `armed` belongs to the caller and is
// read and written under the caller's lock: it is true while a call waits, and `release` sets
// it false again under that lock, so the next use after a shutdown arms another call.
void releaseAtJuceShutdown (bool& armed, std::function<void()> release);

} // namespace Korvel
