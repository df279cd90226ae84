#include "ui/editor/KorvelProfilerAudioProcessorEditor.h"

// The entry point of the plug-in formats: the processor with its window.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    Korvel::KorvelProfilerAudioProcessorEditor::installAsProcessorEditor();
    return new Korvel::KorvelProfilerAudioProcessor();
}
