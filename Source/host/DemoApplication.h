#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace Korvel::Host
{

// A small processor built on the framework's audio application, shipped with the host
// so that the whole path (parameters, MIDI bindings, special actions, state) can be run
// end to end: a "Gain" in dB and a "Mute" choice, two programs "Clean" (0 dB) and
// "Quiet" (-12 dB); "Clean" binds CC 7 to the gain and program change 1 to
// "Preset - Next".
std::unique_ptr<juce::AudioProcessor> createDemoApplication();

} // namespace Korvel::Host
