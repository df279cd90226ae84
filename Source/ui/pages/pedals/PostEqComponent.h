#pragma once

#include <array>

#include "framework/juce_ext/AudioApplicationEditor.h"
#include "ui/editor/widgets/FilmStripKnob.h"
#include "ui/editor/widgets/FilmStripToggleButton.h"
#include "ui/pages/pedals/PedalValueLabel.h"

namespace Korvel
{

class KorvelProfilerAudioProcessor;

// The post equaliser's page: thirteen knobs and a status button on one full-page picture of
// the equaliser switched on or off. While a browser takes the lower half of the window the
// editor sets compactLayout, and the page shows the picture's middle half with its rows moved up.
class PostEqComponent final : public Tavrin::juce_ext::AudioApplicationEditor
{
public:
    static constexpr int designWidth = 980;
    static constexpr int designHeight = 637;
    static constexpr int statusParameter = 9;
    static constexpr int firstParameter = 62;
    static constexpr int numKnobs = 13;
    static constexpr const char* onPicture = "PostEqViewOn.png";
    static constexpr const char* offPicture = "PostEqViewOff.png";

    PostEqComponent (KorvelProfilerAudioProcessor& processor, const juce::String& name);
    ~PostEqComponent() override;

    void bindKnob (FilmStripKnob& knob, int parameterIndex, PedalValueLabel& label, const PedalValueText& text);

    void paint (juce::Graphics& g) override;
    void onSlowTimerTick() override;
    void onResize() override;

    // The part of a picture the page shows: all of it, or its middle half while compact.
    static juce::Rectangle<int> sourceArea (juce::Rectangle<int> picture, bool compact) noexcept;
    // A knob's design centre (parameters 62 to 74), or the status button's for 9.
    static juce::Point<int> designCentre (int parameterIndex, bool compact) noexcept;
    // Whether the picture painted is the one of the equaliser on.
    bool showsOn() const;

    FilmStripKnob& getKnob (int parameterIndex) noexcept { return knobs[(size_t)(parameterIndex - firstParameter)]; }
    PedalValueLabel& getValueLabel (int parameterIndex) noexcept
    {
        return labels[(size_t)(parameterIndex - firstParameter)];
    }
    FilmStripToggleButton& getStatusButton() noexcept { return statusButton; }

    // Set by the editor, which then lays the page out again.
    bool compactLayout = false;

private:
    KorvelProfilerAudioProcessor& processor;
    std::array<FilmStripKnob, numKnobs> knobs;
    FilmStripToggleButton statusButton;
    std::array<PedalValueLabel, numKnobs> labels;
    const juce::Point<int> knobFrame, buttonFrame;
    // The status the background was last asked to show.
    bool backgroundOn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PostEqComponent)
};

} // namespace Korvel
