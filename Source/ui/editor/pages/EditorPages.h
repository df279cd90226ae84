#pragma once

// The pages, browsers, bars and overlays the editor holds, each from its page folder.

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "sharing/KorvelSwapnelImpl.h"
#include "ui/pages/amp/FooterComponent.h"
#include "ui/pages/amp/TunerComponent.h"
#include "ui/pages/manager/MidiSettingsComponent.h"
#include "ui/pages/manager/TracesManagerComponent.h"

class SwapnelManager;

namespace Korvel
{
class KorvelProfilerAudioProcessor;
class KorvelProfilerAudioProcessorEditor;

} // namespace Korvel
