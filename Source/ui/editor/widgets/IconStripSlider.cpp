/*
 * Lays a row of icons over a JUCE slider whose steps are whole numbers from 0 to the icon count.
 * The constructor installs the member look and feel, whose layout decides which mouse positions
 * give which value; getIconArea places the icons on the same cell grid, so pointer and picture
 * agree. paint recolours the stored drawables in place and keeps track of the colour they hold.
 */
#include "ui/editor/widgets/IconStripSlider.h"

namespace Korvel
{

namespace
{
int cellWidth (int width, int numIcons) noexcept { return width / juce::jmax (1, numIcons + 2); }
} // namespace

IconStripSlider::SliderLookAndFeel::SliderLookAndFeel (int numIconsIn) : numIcons (numIconsIn) {}

juce::Slider::SliderLayout IconStripSlider::SliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // With width 140 and 5 icons a cell is 20, so d is 10 and a is 110: the slider runs 100 pixels
    // for 5 steps. Cell 1, pixels 20 to 40, then maps to 0.5 to 1.5, which rounds to 1.
    const float cell = float (cellWidth (slider.getWidth(), numIcons));
    const int a = int ((float (numIcons) + 0.5f) * cell);
    const int d = int (0.5f * cell);
    const int left = juce::jmin (a, d);
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = { left, 0, a - left, slider.getHeight() };
    return layout;
}

IconStripSlider::IconStripSlider (const juce::Drawable* iconIn, int numIconsIn, juce::Colour iconTintIn,
                                  juce::Colour offIconTintIn)
    : juce::Slider (juce::String())
    , icon (iconIn != nullptr ? iconIn->createCopy() : nullptr)
    , numIcons (numIconsIn)
    , iconTint (iconTintIn)
    , offIconTint (offIconTintIn)
    , sliderLookAndFeel (numIconsIn)
{
    setLookAndFeel (&sliderLookAndFeel);
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // At least one step, so the range is never empty.
    setRange (0.0, double (juce::jmax (1, numIcons)), 1.0);
    setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    // Stored on the component so that findColour in paint stops here instead of asking the look
    // and feel.
    setColour (onColourId, juce::Colours::transparentBlack);
    setColour (offColourId, juce::Colours::transparentBlack);
}

// The look and feel is a member and dies before the Component base, so it is detached first.
IconStripSlider::~IconStripSlider() { setLookAndFeel (nullptr); }

void IconStripSlider::setOffIcon (const juce::Drawable* offIconIn)
{
    offIcon = offIconIn != nullptr ? offIconIn->createCopy() : nullptr;
    repaint();
}

juce::Rectangle<float> IconStripSlider::getIconArea (int i) const noexcept
{
    const int cell = cellWidth (getWidth(), numIcons);
    const float size = 0.9f * float (juce::jmin (getHeight(), cell));
    const float y = (float (getHeight()) - size) * 0.5f;
    return { float ((i + 1) * cell) - size, y, size, size };
}

void IconStripSlider::paint (juce::Graphics& g)
{
    if (icon == nullptr || numIcons < 1)
        return;
    const auto colourIfSet = [this] (int id, juce::Colour otherwise)
    {
        const auto colour = findColour (id);
        return colour.getAlpha() != 0 ? colour : otherwise;
    };
    for (int i = 1; i <= numIcons; ++i)
    {
        const bool above = double (i) > getValue();
        juce::Drawable* drawable = icon.get();
        // A pointer, so that the new colour is written back: replaceColour has to be given the
        // colour the drawable holds now.
        juce::Colour* tint = &iconTint;
        if (above && offIcon != nullptr)
        {
            drawable = offIcon.get();
            tint = &offIconTint;
        }
        const auto wanted = colourIfSet (above ? offColourId : onColourId, *tint);
        // One drawable serves both states: it is recoloured before each icon is drawn.
        if (wanted != *tint && drawable->replaceColour (*tint, wanted))
            *tint = wanted;
        drawable->drawWithin (g, getIconArea (i), juce::RectanglePlacement::fillDestination, 1.0f);
    }
}

void IconStripSlider::mouseUp (const juce::MouseEvent& e)
{
    if ((e.mods.getRawFlags() & (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::ctrlModifier)) == 0)
        juce::Slider::mouseUp (e);
}

void IconStripSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown() && isEnabled())
        juce::Slider::mouseDoubleClick (e);
}

} // namespace Korvel
