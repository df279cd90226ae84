/*
 * Converts between a knob's position and the text on its label, in both directions. Going out,
 * refresh() reduces the slider's value to a proportion from 0 to 1 and textFor() formats it;
 * coming in, the Return key sends typed text through valueForText() and on to the slider. The
 * slider holds the value and the label only its format, so after each edit the text is rebuilt
 * from the slider.
 */
#include "ui/pages/pedals/PedalValueLabel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/juce_ext/JuceConversions.h"

namespace Korvel
{

Tavrin::ParameterTextToValueMapper PedalValueText::makeMapper() const
{
    return { taper, decimals, Tavrin::String (unit), minimum, maximum };
}

// With 4 steps from 1, 0.5 gives 2 + 1 = 3. At 1.0 the product is 4, one past the last step, and
// the min brings it back to show 4.
int PedalValueText::stepOf (float v) const noexcept
{
    const int n = (int)(std::clamp (v, 0.0f, 1.0f) * (float)steps);
    return std::min (n, steps - 1) + firstStep;
}

// With 4 steps from 1, step 3 gives 2.5 / 4 = 0.625, which stepOf() turns into 3 again. The step
// is not checked here; valueForText() does that first.
float PedalValueText::valueOfStep (int step) const noexcept
{
    return ((float)(step - firstStep) + 0.5f) / (float)steps;
}

PedalValueLabel::PedalValueLabel (const PedalValueText& text) : valueText (text) {}

float PedalValueLabel::sliderProportion() const
{
    // The negated test also catches an empty range and NaN limits, so the division below never has
    // a zero divisor.
    const auto* s = getSlider();
    if (s == nullptr || ! (s->getMaximum() > s->getMinimum()))
        return 0.0f;
    return std::clamp ((float)((s->getValue() - s->getMinimum()) / (s->getMaximum() - s->getMinimum())), 0.0f, 1.0f);
}

juce::String PedalValueLabel::textFor (float v) const
{
    if (valueText.kind == PedalValueText::Kind::steps)
        return juce::String (valueText.stepOf (v));
    // The number with its decimals also at zero ("0.0 dB", where the framework writes "0"), and
    // never a minus before a rounded zero.
    const double value = getMapper().proportionToValue (std::clamp (v, 0.0f, 1.0f));
    char number[64];
    std::snprintf (number, sizeof (number), "%.*f", valueText.decimals, value);
    juce::String text (number);
    // With one decimal, -0.04 prints as "-0.0" and becomes "0.0"; "-0.5" holds another digit and
    // keeps its sign.
    if (text.startsWithChar ('-') && text.containsOnly ("-0."))
        text = text.substring (1);
    return (text + " " + valueText.unit).trim();
}

// Writes v only on success. A decimal comma is accepted: "2,5" reads as 2.5.
bool PedalValueLabel::valueForText (const juce::String& typed, float& v) const
{
    const auto text = typed.trim().replaceCharacter (',', '.');
    if (valueText.kind == PedalValueText::Kind::steps)
    {
        // Read by the same number reader as the mapped labels, so "4", " 4 " and "4.0" are one step.
        Tavrin::ParameterTextToValueMapper numbers (0, 0, "", -1.0e6f, 1.0e6f);
        float number = 0.0f;
        if (! numbers.textToValue (Tavrin::juce_ext::fromJuce (text), number) || ! std::isfinite (number))
            return false;
        // Fractions go to the nearest step: "3.4" is step 3 and "3.6" step 4.
        const int step = (int)std::lround (number);
        if (step < valueText.firstStep || step >= valueText.firstStep + valueText.steps)
            return false;
        v = valueText.valueOfStep (step);
        return true;
    }
    // A number outside the range is refused, not taken as its nearest end.
    const auto tavrinText = Tavrin::juce_ext::fromJuce (text);
    float value = 0.0f, proportion = 0.0f;
    if (! getMapper().textToValue (tavrinText, value) || ! getMapper().textToProportion (tavrinText, proportion))
        return false;
    // Written as a negation so that NaN is refused too.
    if (! (proportion >= 0.0f && proportion <= 1.0f))
        return false;
    v = proportion;
    return true;
}

void PedalValueLabel::refresh()
{
    if (getSlider() == nullptr || isBeingEdited())
        return;
    setText (textFor (sliderProportion()), juce::dontSendNotification);
}

juce::TextEditor* PedalValueLabel::createEditorComponent()
{
    if (valueText.kind != PedalValueText::Kind::steps)
        return KnobListeningValueLabel::createEditorComponent();
    // The step alone: what is typed back.
    setText (textFor (sliderProportion()), juce::dontSendNotification);
    auto* editor = juce::Label::createEditorComponent();
    editor->setJustification (juce::Justification::centred);
    return editor;
}

void PedalValueLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    float v = 0.0f;
    auto* s = getSlider();
    if (s != nullptr && valueForText (editor.getText(), v))
    {
        // One gesture, as a drag would be, for hosts that record touches.
        if (s->onDragStart)
            s->onDragStart();
        // Sent synchronously so that listeners hear the change between the start and the end of
        // the gesture.
        s->setValue (s->getMinimum() + (s->getMaximum() - s->getMinimum()) * (double)v, juce::sendNotificationSync);
        if (s->onDragEnd)
            s->onDragEnd();
    }
    // Closes the editor and discards its text. It has to come before refresh(), which does nothing
    // while the label is being edited; the refresh set off by the change above was skipped for
    // that reason.
    hideEditor (true);
    refresh();
}

void PedalValueLabel::sliderValueChanged (juce::Slider*) { refresh(); }

void PedalValueLabel::sliderDragStarted (juce::Slider* s)
{
    KnobListeningValueLabel::sliderDragStarted (s);
    refresh();
}

} // namespace Korvel
