/*
 * Draws a fader's thumb from the slider's value and sorts mouse events between the slider, the
 * learn menu and the value label. getThumbBounds turns the value into the rectangle that paint
 * fills. Presses, drags and releases that count as a menu trigger are kept from the base class,
 * and the release opens the menu. A wheel step or typed entry shows the label, and the mouse
 * leaving hides it unless it is always visible.
 */
#include "ui/editor/widgets/ImageSlider.h"

#include "ui/editor/widgets/KnobListeningValueLabel.h"

namespace Korvel
{

namespace
{
// A thumb side scaled from the picture's proportion, truncated; bounded, so no picture's shape
// overflows it (such a thumb is too large to draw and draws nothing).
int scaledSide (int side, int along, int across)
{
    return int (juce::jmin (double (float (side) * (float (along) / float (across))), double (1 << 24)));
}
} // namespace

ImageSlider::ImageSlider (const juce::Image& thumbImage, const juce::String& name)
    : juce::Slider (name)
    , thumb (thumbImage, 1)
{
    setSliderStyle (juce::Slider::LinearVertical);
    setSliderSnapsToMousePosition (false);
    setSize (thumb.getFrameWidth(), trackLength);
    setRange (0.0, 1.0, 0.0);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
    // JUCE's own slider menu is off, since the menu here comes from showMenu.
    setPopupMenuEnabled (false);
}

void ImageSlider::setValueLabel (KnobListeningValueLabel* label, const Tavrin::ParameterTextToValueMapper& mapper)
{
    // Null changes nothing: a label set earlier stays.
    if (label == nullptr)
        return;
    valueLabel = label;
    label->followSlider (*this, mapper);
}

void ImageSlider::showValueLabel()
{
    if (valueLabel != nullptr && ! valueLabel->isVisible())
        valueLabel->setVisible (true);
}

void ImageSlider::openValueEntry()
{
    if (valueLabel == nullptr)
        return;
    // Visible first, because a component that is not showing cannot take the keyboard focus the
    // editor needs.
    valueLabel->setVisible (true);
    valueLabel->showEditor();
}

void ImageSlider::hideValueLabel()
{
    if (valueLabel != nullptr && valueLabel->isVisible() && ! valueLabel->alwaysVisible)
        valueLabel->setVisible (false);
}

juce::Rectangle<int> ImageSlider::getThumbBounds() const
{
    const int w = getWidth(), h = getHeight();
    const int thumbW = thumb.getFrameWidth(), thumbH = thumb.getFrameHeight();
    if (! thumb.isUsable() || w <= 0 || h <= 0)
        return {};
    // The cast is there because valueToProportionOfLength is not const.
    const double p = const_cast<ImageSlider*> (this)->valueToProportionOfLength (getValue());
    if (isHorizontal())
    {
        const int scaledW = scaledSide (thumbW, h, thumbH);
        int x = int (p * double (w - scaledW));
        x = juce::jmax (0, juce::jmin (x, w - scaledW));
        return { x, 0, scaledW, h };
    }
    // The thumb fills the width and keeps its shape along the track. A 60 by 100 picture in a
    // slider 30 wide and 250 high becomes 50 high and travels 200 pixels: at p 0.25, y is 150. p
    // counts from the bottom, y from the top.
    const int scaledH = scaledSide (thumbH, w, thumbW);
    int y = int ((1.0 - p) * double (h - scaledH));
    if (y < 0)
        y = 0;
    else if (y + scaledH > h)
        y = h - scaledH;
    return { 0, y, w, scaledH };
}

void ImageSlider::paint (juce::Graphics& g)
{
    const auto bounds = getThumbBounds();
    if (bounds.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (bounds.getPosition());
    thumb.drawRescaled (g, 0, bounds.getWidth(), bounds.getHeight());
}

void ImageSlider::mouseDown (const juce::MouseEvent& e)
{
    if (isMenuTrigger (e.mods))
        return;
    // Command is Ctrl on Linux and Windows: the knobs' gesture there.
    constexpr int entryGesture = juce::ModifierKeys::commandModifier | juce::ModifierKeys::rightButtonModifier;
    // Both bits have to be set; the right button alone fails the comparison.
    if ((e.mods.getRawFlags() & entryGesture) == entryGesture)
    {
        openValueEntry();
        return;
    }
    juce::Slider::mouseDown (e);
}

void ImageSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isMenuTrigger (e.mods) && isEnabled())
        juce::Slider::mouseDrag (e);
}

void ImageSlider::mouseUp (const juce::MouseEvent& e)
{
    if (isMenuTrigger (e.mods))
        showMenu();
    else
        juce::Slider::mouseUp (e);
}

void ImageSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown() && isEnabled())
        juce::Slider::mouseDoubleClick (e);
}

void ImageSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The base comes first: JUCE wraps a wheel step that changes the value in a drag start and
    // end, and the label hides itself at that end.
    juce::Slider::mouseWheelMove (e, wheel);
    showValueLabel();
}

void ImageSlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    hideValueLabel();
}

} // namespace Korvel
