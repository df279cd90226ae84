/*
 * Keeps a text editor's border, font and child button in step with its size, icon and proportions.
 * Setters that affect geometry call layOut, which works out the icon's area and both indents and
 * hands the indents to the base class as its border. One method decides whether the clear button
 * shows, and changes of text, focus or enablement lead to it. Painting recolours the stored
 * drawables in place, so iconTint and clearButtonTint hold the colour each one has at the moment.
 */
#include "ui/editor/widgets/IconTextEditor.h"

#include <cmath>

namespace Korvel
{

IconTextEditor::IconTextEditor() : juce::TextEditor (juce::String())
{
    // Transparent counts as unset for the first three ids; for the editor's own three it makes the
    // base class draw nothing visible.
    for (const int id : { (int)iconFocusedColourId, (int)iconColourId, (int)clearButtonColourId,
                          (int)juce::TextEditor::backgroundColourId, (int)juce::TextEditor::outlineColourId,
                          (int)juce::TextEditor::focusedOutlineColourId })
        setColour (id, juce::Colours::transparentBlack);
    setJustification (juce::Justification::centredLeft);
    setMultiLine (false);
    setIndents (0, 0);
    // Listening to itself catches typed text, which does not pass through setText.
    addListener (this);
}

IconTextEditor::~IconTextEditor() { removeListener (this); }

void IconTextEditor::setIcon (const juce::Drawable* drawable, juce::Colour colour)
{
    icon = drawable != nullptr ? drawable->createCopy() : nullptr;
    // iconColour is what painting falls back to, iconTint what the drawable holds now; they start
    // equal.
    iconColour = iconTint = colour;
    layOut();
    repaint();
}

void IconTextEditor::setClearButton (const juce::Drawable* image, juce::Colour colour)
{
    if (image == nullptr)
    {
        clearButton.reset();
        layOut();
        return;
    }
    if (clearButton == nullptr)
    {
        clearButton = std::make_unique<juce::DrawableButton> ("Clear", juce::DrawableButton::ImageFitted);
        clearButton->setEdgeIndent (0);
        // A click leaves the keyboard focus in the field.
        clearButton->setWantsKeyboardFocus (false);
        clearButton->setMouseClickGrabsKeyboardFocus (false);
        addChildComponent (*clearButton);
        clearButton->onClick = [this]
        {
            setText ({}, true);
            updateClearButtonVisibility();
            grabKeyboardFocus();
        };
    }
    clearButton->setImages (image);
    updateClearButtonVisibility();
    clearButtonTint = colour;
    layOut();
}

void IconTextEditor::setIconProportion (float p)
{
    iconProportion = p;
    layOut();
}

void IconTextEditor::setFontProportion (float p)
{
    fontProportion = p;
    layOut();
}

void IconTextEditor::setClearButtonProportion (float p)
{
    clearButtonProportion = p;
    layOut();
}

void IconTextEditor::setExtraIndents (int left, int right)
{
    extraLeftIndent = left;
    extraRightIndent = right;
    layOut();
}

void IconTextEditor::setClearButtonShownWithoutFocus (bool shown)
{
    clearButtonShownWithoutFocus = shown;
    updateClearButtonVisibility();
}

void IconTextEditor::setTextToShowWhenEmpty (const juce::String& text, juce::Colour colour)
{
    // The blanks are counted once, with the border and font of this call, so icon, size and
    // proportions have to be set first. A left border of 24 and a space 4.2 wide, rounded up to 5,
    // give 4 blanks, plus 3 for an icon. The minimum of 1 prevents a division by zero.
    const auto spaceWidth = std::max (1, (int)std::ceil (getFont().getStringWidthFloat (" ")));
    const auto blanks = getBorder().getLeft() / spaceWidth + (icon != nullptr ? 3 : 0);
    juce::TextEditor::setTextToShowWhenEmpty (juce::String::repeatedString (" ", blanks) + text, colour);
}

void IconTextEditor::setText (const juce::String& newText, bool sendTextChangeMessage)
{
    // A call without notification does not reach textEditorTextChanged, so the button is updated
    // here.
    juce::TextEditor::setText (newText, sendTextChangeMessage);
    updateClearButtonVisibility();
}

bool IconTextEditor::hasFocusInside() const { return hasKeyboardFocus (true); }

void IconTextEditor::updateClearButtonVisibility()
{
    if (clearButton == nullptr)
        return;
    bool enabled = true;
    for (const juce::Component* c = this; c != nullptr && enabled; c = c->getParentComponent())
        enabled = c->isEnabled();
    clearButton->setVisible (! isEmpty() && ! isReadOnly() && enabled
                             && (clearButtonShownWithoutFocus || hasFocusInside()));
}

void IconTextEditor::layOut()
{
    // setBorder makes the base class call resized, which calls layOut again; the flag ends that
    // loop, and the nested resized still lets the base lay itself out with the new border.
    if (layingOut)
        return;
    const juce::ScopedValueSetter<bool> guard (layingOut, true);

    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // For 200 by 30 and proportions of 0.5 the margin is 5: the icon is 15 square at (5, 7.5) and
    // the left indent 25; the clear button is 15 square at x 180 and the right indent also 25.
    const auto margin = 0.025f * w;
    if (icon != nullptr)
    {
        iconArea = { margin, (1.0f - iconProportion) * 0.5f * h, iconProportion * h, iconProportion * h };
        leftIndent = (int)(2.0f * margin + iconProportion * h);
    }
    else
    {
        iconArea = {};
        leftIndent = 0;
    }
    if (clearButton != nullptr)
    {
        const auto size = (int)(clearButtonProportion * h);
        clearButton->setBounds ((int)(w - (margin + clearButtonProportion * h)),
                                (int)((1.0f - clearButtonProportion) * 0.5f * h), size, size);
        rightIndent = (int)(2.0f * margin + clearButtonProportion * h);
    }
    else
    {
        rightIndent = 0;
    }
    // Before the first sizing the height is 0, and no font of height 0 is applied.
    if (h > 0.0f)
        applyFontToAllText (getFont().withHeight (h * fontProportion));
    setBorder ({ 0, leftIndent + extraLeftIndent, 0, rightIndent + extraRightIndent });
}

void IconTextEditor::resized()
{
    layOut();
    juce::TextEditor::resized();
}

void IconTextEditor::paint (juce::Graphics& g)
{
    if (clearButton != nullptr)
    {
        // Children are drawn after paint, so a button recoloured here shows the new colour in the
        // same pass.
        const auto wanted = findColour (clearButtonColourId);
        if (isSet (wanted) && wanted != clearButtonTint)
            if (auto* image = clearButton->getNormalImage();
                image != nullptr && image->replaceColour (clearButtonTint, wanted))
                clearButtonTint = wanted;
    }
    juce::TextEditor::paint (g);
}

void IconTextEditor::paintOverChildren (juce::Graphics& g)
{
    if (icon != nullptr)
    {
        // Begins at the icon's own colour, so with only the focused colour set the icon returns to
        // it when the focus leaves.
        auto wanted = iconColour;
        const auto focused = findColour (iconFocusedColourId);
        const auto unfocused = findColour (iconColourId);
        if (hasFocusInside() && isSet (focused))
            wanted = focused;
        else if (isSet (unfocused))
            wanted = unfocused;
        if (wanted != iconTint && icon->replaceColour (iconTint, wanted))
            iconTint = wanted;
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::fillDestination, 1.0f);
    }
    juce::TextEditor::paintOverChildren (g);
}

void IconTextEditor::focusGained (juce::Component::FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
    updateClearButtonVisibility();
    repaint();
    if (onFocusGained)
        onFocusGained (cause);
}

void IconTextEditor::focusLost (juce::Component::FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    updateClearButtonVisibility();
    repaint();
}

void IconTextEditor::enablementChanged()
{
    juce::TextEditor::enablementChanged();
    updateClearButtonVisibility();
}

void IconTextEditor::textEditorTextChanged (juce::TextEditor&) { updateClearButtonVisibility(); }

} // namespace Korvel
