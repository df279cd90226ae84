#include "processor/KorvelProfilerAudioProcessor.h"

// The entry point of the plug-in formats.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new Korvel::KorvelProfilerAudioProcessor(); }
