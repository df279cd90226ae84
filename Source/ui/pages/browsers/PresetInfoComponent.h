#pragma once

// The bar across the top of the window: what plays (a pack preset or an amp trace), its
// author, name and five fields, with arrows that ask the matching browser for the previous or
// next one and a name area that opens or closes that browser.

#include <array>

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/editor/widgets/AutoResizableLabel.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

class PresetInfoComponent : public Tavrin::juce_ext::AudioApplicationEditor, public juce::ActionBroadcaster
{
public:
    static const juce::String previousProfileMessage;
    static const juce::String nextProfileMessage;
    static const juce::String previousNeuralAmpTraceMessage;
    static const juce::String nextNeuralAmpTraceMessage;
    static constexpr int numFields = 5;

    PresetInfoComponent (KorvelProfilerAudioProcessor& processor, const juce::String& name);
    ~PresetInfoComponent() override;

    void updateContent();
    void refreshTheme();
    void paint (juce::Graphics&) override;
    void onSlowTimerTick() override { updateContent(); }
    void onResize() override;

    void requestPrevious();
    void requestNext();
    void toggleBrowser();

    // A metadata value as a field shows it: unquoted, trimmed, "None" when empty or "NA".
    static juce::String fieldText (const juce::String& value);

    KorvelProfilerAudioProcessor& processor;
    juce::String cachedAmpType, cachedPackName, cachedPresetName, cachedTraceId, cachedTraceFolder;
    juce::TextButton browserToggleButton;
    AutoResizableLabel authorLabel, nameLabel;
    std::array<AutoResizableLabel, numFields> captionLabels, valueLabels;
    juce::TextButton previousButton { "<" }, nextButton { ">" };

private:
    bool ticking = false;
    bool isTraceMode();
    void updateTrace();
    void updatePreset();
    void setTooltips();
};

} // namespace Korvel
