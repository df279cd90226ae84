#pragma once

#include "framework/parameters/GenericParameter.h"
#include "ui/editor/widgets/FilmStrip.h"
#include "ui/editor/widgets/MidiAwareControls.h"

namespace Korvel
{

class KnobListeningValueLabel;

// A linear fader: a thumb picture moved along the slider's length over a track the page's
// background draws. 250 pixels long at construction; a drag moves the value by the mouse's
// movement, 250 pixels for the whole range; double click or Alt + click returns it to 0.5.
// Right click opens the learn menu, Command + right click (Ctrl on Linux and Windows, as on the
// knobs) the value label's typed entry.
class ImageSlider : public juce::Slider, public MidiConfigurableControl
{
public:
    static constexpr int defaultTrackLength = 250;

    // Vertical, thumb width by 250 pixels. A missing thumb draws nothing.
    ImageSlider (const juce::Image& thumbImage, const juce::String& name);

    // Not owned (the page owns the label); it follows this slider from then on.
    void setValueLabel (KnobListeningValueLabel* label, const Tavrin::ParameterTextToValueMapper& mapper);
    KnobListeningValueLabel* getValueLabel() const noexcept { return valueLabel; }

    // Where the thumb is drawn for the current value, in the slider's own coordinates; empty
    // without a thumb.
    juce::Rectangle<int> getThumbBounds() const;
    const FilmStrip& getThumb() const noexcept { return thumb; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void showValueLabel();
    void openValueEntry();
    void hideValueLabel();

    int trackLength = defaultTrackLength;
    FilmStrip thumb; // one frame
    KnobListeningValueLabel* valueLabel = nullptr;
};

} // namespace Korvel
