#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/VectorSimpleTunerMeter.h"
#include "ui/pages/amp/TunerDisplayButton.h"

namespace Korvel
{
class KorvelProfilerAudioProcessor;

// The tuner page: the note in digital digits, the cents meter, the reference of A in Hz, the
// mute and the sensitivity. Its colours are fixed: it looks the same in both themes.
class TunerComponent final : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    static constexpr int designWidth = 980;
    static constexpr int designHeight = 637;
    static constexpr int compactDesignHeight = 318;

    explicit TunerComponent (KorvelProfilerAudioProcessor& processor);

    void paint (juce::Graphics& g) override;
    void onSlowTimerTick() override;
    void onResize() override;

    // A typed reference: the number it holds when the whole text is one within 200..600 Hz.
    static std::optional<double> parseReference (const juce::String& text);

    // The editor sets it while a browser covers the lower half of the page area.
    bool compact = false;

    VectorSimpleTunerMeter& getMeter() noexcept { return meter; }
    DigitalLabel& getNoteLabel() noexcept { return noteLabel; }
    juce::TextEditor& getFrequencyBox() noexcept { return frequencyBox; }
    juce::DrawableButton& getMuteButton() noexcept { return muteButton; }
    FilmStripKnob& getSensitivityKnob() noexcept { return sensitivityKnob; }

private:
    void paintCentsScale (juce::Graphics& g) const;
    void frequencyReturned();
    void showFrequencyInForce (juce::NotificationType notification);

    KorvelProfilerAudioProcessor& processor;
    VectorSimpleTunerMeter meter;
    DigitalLabel noteLabel;
    juce::TextEditor frequencyBox;
    juce::DrawableButton muteButton { "buttonMute", juce::DrawableButton::ImageFitted };
    FilmStripKnob sensitivityKnob;
    juce::Image background;
};
} // namespace Korvel
