#include "ui/look/LookDrawing.h"

namespace Korvel::LookDrawing
{
juce::Rectangle<float> insetBounds (int width, int height)
{
    return { 0.5f, 0.5f, (float)juce::jmax (0, width - 1), (float)juce::jmax (0, height - 1) };
}

int pillCorner (int width, int height) { return juce::jmin (width / 2, height / 2); }

juce::Colour pillFill (const juce::Button& button, float disabledOnAlpha, bool highlighted, bool down)
{
    const auto base = button.findColour (juce::TextButton::buttonColourId);
    const auto on = button.findColour (juce::TextButton::buttonOnColourId)
                        .withMultipliedAlpha (button.isEnabled() ? 1.0f : disabledOnAlpha);
    if (down)
        return base.overlaidWith (on.contrasting (0.2f));
    if (button.getToggleState())
        return base.overlaidWith (on.contrasting (0.0f));
    if (highlighted)
        return juce::Colours::transparentBlack;
    return base;
}

void fillAndOutline (juce::Graphics& g, const juce::Button& button, juce::Rectangle<float> area, float corner,
                     juce::Colour fill)
{
    const auto outline = button.findColour (juce::ComboBox::outlineColourId);
    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    if (left || right)
    {
        juce::Path path;
        path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner, ! left,
                                  ! right, ! left, ! right);
        g.setColour (fill);
        g.fillPath (path);
        g.setColour (outline);
        g.strokePath (path, juce::PathStrokeType (1.0f));
        return;
    }
    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
    g.setColour (outline);
    g.drawRoundedRectangle (area, corner, 1.0f);
}

void drawButtonLabel (juce::Graphics& g, juce::TextButton& button, const juce::Font& font, juce::Colour colour,
                      int maxLines, float minimumHorizontalScale)
{
    const int w = button.getWidth(), h = button.getHeight();
    const int indent = juce::jmin (juce::jmin (w, h) / 4, juce::roundToInt (font.getHeight() * 0.6f));
    const int textWidth = w - 2 * indent;
    if (textWidth <= 0)
        return;
    const int inset = juce::jmin (4, juce::roundToInt ((float)h * 0.3f));
    g.setFont (font);
    g.setColour (colour);
    g.drawFittedText (button.getButtonText(), indent, inset, textWidth, h - 2 * inset, juce::Justification::centred,
                      maxLines, minimumHorizontalScale);
}

int drawAlertFrameAndIcon (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                           juce::Colour iconColour)
{
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), 8.0f, 2.0f);
    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), 8.0f);

    if (alert.getAlertType() == juce::MessageBoxIconType::NoIcon)
        return 0;
    int size = juce::jmin (130, bounds.getHeight() + 20);
    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        size = juce::jmin (size, textArea.getHeight() + 50);
    // Not past the frame's corner, where the frame would cut it, nor under the text.
    size = juce::jmin (size, alertIconColumn - 2 * alertIconMargin);
    const juce::Rectangle<int> square (alertIconMargin, alertIconMargin, size, size);
    juce::Path icon;
    char character = '?';
    if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
    {
        character = '!';
        icon.addTriangle ((float)square.getX() + (float)size * 0.5f, (float)square.getY(), (float)square.getRight(),
                          (float)square.getBottom(), (float)square.getX(), (float)square.getBottom());
        icon = icon.createPathWithRoundedCorners (5.0f);
    }
    else
    {
        character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
        icon.addEllipse (square.toFloat());
    }
    juce::GlyphArrangement glyph;
    glyph.addFittedText ({ (float)size * 0.9f, juce::Font::bold },
                         juce::String::charToString ((juce::juce_wchar)character), (float)square.getX(),
                         (float)square.getY(), (float)size, (float)size, juce::Justification::centred, 0);
    glyph.createPath (icon);
    icon.setUsingNonZeroWinding (false);
    g.setColour (iconColour);
    g.fillPath (icon);
    return alertIconColumn;
}

std::unique_ptr<juce::FocusOutline> focusRing (juce::Colour colour)
{
    struct Ring final : juce::FocusOutline::OutlineWindowProperties
    {
        explicit Ring (juce::Colour c) : colour (c) {}
        juce::Rectangle<int> getOutlineBounds (juce::Component& c) override { return c.getScreenBounds().expanded (3); }
        void drawOutline (juce::Graphics& g, int width, int height) override
        {
            g.setColour (colour);
            g.drawRoundedRectangle (juce::Rectangle<float> ((float)width, (float)height).reduced (1.0f), 4.0f, 2.0f);
        }
        juce::Colour colour;
    };
    return std::make_unique<juce::FocusOutline> (std::make_unique<Ring> (colour));
}

juce::Rectangle<int> tooltipBounds (juce::Rectangle<int> base, juce::Point<int> pointer, juce::Rectangle<int> area)
{
    // Clear of the pointer's arrow, which hangs down and right of its hot spot.
    constexpr int below = 20, above = 6;
    const int y = pointer.y + below + base.getHeight() <= area.getBottom() ? pointer.y + below
                                                                           : pointer.y - above - base.getHeight();
    return base.withY (y).constrainedWithin (area);
}

bool drawsStockSlider (juce::Slider::SliderStyle style, const juce::Slider& slider)
{
    using S = juce::Slider;
    return style == S::TwoValueHorizontal || style == S::TwoValueVertical || style == S::ThreeValueHorizontal
           || style == S::ThreeValueVertical || slider.isBar();
}

static bool isHorizontal (const juce::Slider& slider)
{
    using S = juce::Slider;
    const auto style = slider.getSliderStyle();
    return style == S::LinearHorizontal || style == S::LinearBar || style == S::TwoValueHorizontal
           || style == S::ThreeValueHorizontal;
}

int thumbDiameter (const juce::Slider& slider)
{
    const int t = isHorizontal (slider) ? slider.getHeight() : slider.getWidth();
    return juce::jmin (12, (int)((float)t * 0.85f));
}

void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                       const juce::Slider& slider, int thumb, juce::Colour ring)
{
    const bool horizontal = isHorizontal (slider);
    const float fx = (float)x, fy = (float)y, fw = (float)width, fh = (float)height;
    const float track = juce::jmin (6.0f, 0.25f * (horizontal ? fh : fw));
    const juce::Point<float> start =
        horizontal ? juce::Point<float> (fx, fy + 0.5f * fh) : juce::Point<float> (fx + 0.5f * fw, fy + fh);
    const juce::Point<float> end =
        horizontal ? juce::Point<float> (fx + fw, start.y) : juce::Point<float> (start.x, fy);
    const juce::PathStrokeType stroke (track, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (background, stroke);

    const juce::Point<float> value =
        horizontal ? juce::Point<float> (sliderPos, fy + 0.5f * fh) : juce::Point<float> (fx + 0.5f * fw, sliderPos);
    juce::Path valueTrack;
    valueTrack.startNewSubPath (start);
    valueTrack.lineTo (value);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.strokePath (valueTrack, stroke);

    const float d = (float)thumb;
    const auto circle = juce::Rectangle<float> (d, d).withCentre (value);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (circle);
    g.setColour (ring);
    g.drawEllipse (circle, 0.1f * d);
}

void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& name, int width,
                            int height, bool over, bool down, int flags, juce::Colour arrowColour,
                            const juce::Font& font, float minimumHorizontalScale)
{
    const auto highlight = header.findColour (juce::TableHeaderComponent::highlightColourId);
    if (down)
        g.fillAll (highlight);
    else if (over)
        g.fillAll (highlight.withMultipliedAlpha (0.625f));

    juce::Rectangle<int> area (4, 0, juce::jmax (0, width - 8), juce::jmax (0, height));
    if ((flags & (juce::TableHeaderComponent::sortedForwards | juce::TableHeaderComponent::sortedBackwards)) != 0)
    {
        const auto box = area.removeFromRight (height / 2).reduced (2);
        juce::Path arrow;
        const bool forwards = (flags & juce::TableHeaderComponent::sortedForwards) != 0;
        arrow.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        g.setColour (arrowColour);
        g.fillPath (arrow, arrow.getTransformToScaleToFit (box.toFloat(), true));
    }
    g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));
    g.setFont (font);
    g.drawFittedText (name, area, juce::Justification::centredLeft, 1, minimumHorizontalScale);
}

void drawTooltipText (juce::Graphics& g, const juce::String& text, int width, int height, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font (13.0f, juce::Font::bold), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    layout.draw (g, { (float)width, (float)height });
}

bool titleButtonShapes (int buttonType, TitleButtonShapes& shapes)
{
    juce::Path cross, line, plus;
    const juce::PathStrokeType thin (0.15f);
    switch (buttonType)
    {
        case juce::DocumentWindow::closeButton:
            cross.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.15f);
            cross.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.15f);
            shapes = { "close", cross, cross };
            return true;
        case juce::DocumentWindow::minimiseButton:
            line.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.15f);
            shapes = { "minimise", line, line };
            return true;
        case juce::DocumentWindow::maximiseButton:
        {
            plus.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, 0.15f);
            plus.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.15f);
            juce::Path full;
            full.startNewSubPath (45.0f, 100.0f);
            full.lineTo (0.0f, 100.0f);
            full.lineTo (0.0f, 0.0f);
            full.lineTo (100.0f, 0.0f);
            full.lineTo (100.0f, 45.0f);
            full.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
            juce::PathStrokeType (30.0f).createStrokedPath (full, full);
            shapes = { "maximise", plus, full };
            return true;
        }
        default: return false;
    }
}

void paintTitleButton (juce::Graphics& g, juce::Button& button, juce::Colour stateColour, juce::Colour iconColour,
                       const juce::Path& normal, const juce::Path& toggled, bool highlighted, bool down,
                       bool cutOutWhenHighlighted)
{
    juce::Colour background = juce::Colours::grey;
    if (auto* window = button.findParentComponentOfClass<juce::ResizableWindow>())
        if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&window->getLookAndFeel()))
            background =
                v4->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground);
    g.fillAll (background);

    const auto state = (! button.isEnabled() || down) ? stateColour.withAlpha (0.6f) : stateColour;
    if (highlighted)
        g.fillAll (state);
    const int h = button.getHeight();
    const auto target = juce::Rectangle<int> ((button.getWidth() - h) / 2, 0, h, h).toFloat().reduced ((float)h * 0.3f);
    const juce::Path& shape = button.getToggleState() ? toggled : normal;
    if (cutOutWhenHighlighted)
        g.setColour (highlighted ? background : state);
    else
        g.setColour (iconColour);
    g.fillPath (shape, shape.getTransformToScaleToFit (target, true));
}
} // namespace Korvel::LookDrawing

namespace Korvel::LookDrawing
{
void drawLabel (juce::Graphics& g, juce::Label& label, const juce::Font& font, juce::BorderSize<int> border,
                float disabledAlpha)
{
    const int w = label.getWidth(), h = label.getHeight();
    const auto background = label.findColour (juce::Label::backgroundColourId);
    g.setColour (background);
    g.fillRoundedRectangle (0.0f, 0.0f, (float)w, (float)h, 4.0f);
    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : disabledAlpha;
        g.setFont (font);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        const auto area = border.subtractedFrom (label.getLocalBounds());
        const int lines = juce::jmax (1, (int)((float)area.getHeight() / font.getHeight()));
        g.drawFittedText (label.getText(), area, label.getJustificationType(), lines,
                          label.getMinimumHorizontalScale());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
        g.setColour (label.findColour (juce::Label::outlineColourId));
    g.drawRoundedRectangle (insetBounds (w, h), 4.0f, 1.0f);
}

void drawTextEditorOutline (juce::Graphics& g, juce::Rectangle<float> area, juce::TextEditor& editor)
{
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr || ! editor.isEnabled())
        return;
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (
        editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}
} // namespace Korvel::LookDrawing
