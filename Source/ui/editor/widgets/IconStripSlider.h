#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel
{

// A row of icons (the rating stars): those up to the value in one colour, the rest in another.
// A click on an icon sets the value to its number; double click or Alt + click sets 0.
class IconStripSlider : public juce::Slider
{
public:
    // Its own colour ids; a colour counts as set when its alpha is not 0. Unset, an icon keeps
    // the tint it has.
    enum ColourIds
    {
        onColourId = 1010,
        offColourId = 1011,
    };

    // The icon strip's own look: only where mouse positions map to values, from half a cell to
    // (numIcons + 0.5) cells, a cell being the width / (numIcons + 2).
    class SliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        explicit SliderLookAndFeel (int numIcons);
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    private:
        int numIcons;
    };

    // `iconTint` and `offIconTint` are the colours the icon is drawn in as given (the archive's
    // icons are black); a null icon draws nothing.
    IconStripSlider (const juce::Drawable* icon, int numIcons, juce::Colour iconTint, juce::Colour offIconTint);
    ~IconStripSlider() override;

    // Optional: the picture of the positions above the value (else the icon, recoloured).
    void setOffIcon (const juce::Drawable* offIcon);
    int getNumIcons() const noexcept { return numIcons; }
    // Where icon i (1 to numIcons) is drawn.
    juce::Rectangle<float> getIconArea (int i) const noexcept;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    std::unique_ptr<juce::Drawable> icon, offIcon;
    int numIcons;
    juce::Colour iconTint, offIconTint;
    SliderLookAndFeel sliderLookAndFeel;
};

} // namespace Korvel
