/*
 * Shows a followed slider's value as text and turns typed text back into a value. Both directions
 * go through a proportion of the slider's range, 0 to 1, which the mapper converts to and from
 * text. Slider callbacks refresh the text and show the label during a drag. The handlers here
 * close the editor with its text discarded, so a typed number takes effect only by the Return
 * handler setting the slider.
 */
#include "ui/editor/widgets/KnobListeningValueLabel.h"

#include "framework/juce_ext/JuceConversions.h"
#include "framework/parameters/Taper.h"

#include <algorithm>

namespace Korvel
{

KnobListeningValueLabel::KnobListeningValueLabel()
    : juce::Label ({}, {})
    , mapper (Tavrin::TaperType::None, 2, "", 0.0f, 1.0f)
{
    setJustificationType (juce::Justification::centred);
    // The colours are copied once, as the look and feel gives them now; a later change there does
    // not reach the label.
    setColour (juce::Label::backgroundColourId, findColour (juce::Slider::textBoxBackgroundColourId));
    setColour (juce::Label::outlineColourId, findColour (juce::Slider::textBoxOutlineColourId));
    setColour (juce::Label::textColourId, findColour (juce::Slider::textBoxTextColourId));
    setSize (48, 20);
    setMinimumHorizontalScale (0.5f);
    setEditable (true, false, false);
}

KnobListeningValueLabel::~KnobListeningValueLabel()
{
    if (auto* s = slider.getComponent())
        s->removeListener (this);
}

void KnobListeningValueLabel::followSlider (juce::Slider& newSlider)
{
    // JUCE's listener list ignores a listener it already holds, so following the same slider again
    // does not double the callbacks.
    newSlider.addListener (this);
    if (auto* previous = slider.getComponent(); previous != nullptr && previous != &newSlider)
        previous->removeListener (this);
    slider = &newSlider;
    newSlider.addListener (this);
}

void KnobListeningValueLabel::followSlider (juce::Slider& newSlider,
                                            const Tavrin::ParameterTextToValueMapper& newMapper)
{
    followSlider (newSlider);
    mapper = newMapper;
    updateText();
}

float KnobListeningValueLabel::currentProportion() const
{
    // The slider must exist here; the callers check. The result is linear in the value: a range of
    // -12 to 12 and a value of 6 give 18 / 24 = 0.75.
    const auto* s = slider.getComponent();
    const auto min = static_cast<float> (s->getMinimum());
    const auto max = static_cast<float> (s->getMaximum());
    // Negated so that a NaN end, like an empty range, gives 0 and skips the division.
    if (! (max > min))
        return 0.0f;
    const auto p = (static_cast<float> (s->getValue()) - min) / (max - min);
    return std::clamp (p, 0.0f, 1.0f);
}

void KnobListeningValueLabel::updateText()
{
    if (slider == nullptr)
        return;
    setText (Tavrin::juce_ext::toJuce (mapper.proportionToTextWithUnit (currentProportion())),
             juce::dontSendNotification);
}

juce::TextEditor* KnobListeningValueLabel::createEditorComponent()
{
    // Done before the editor takes its text from the label, so the user edits a number without the
    // unit.
    if (slider != nullptr)
        setText (Tavrin::juce_ext::toJuce (mapper.proportionToText (currentProportion())), juce::dontSendNotification);
    auto* editor = juce::Label::createEditorComponent();
    editor->setJustification (juce::Justification::centred);
    return editor;
}

void KnobListeningValueLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    auto* s = slider.getComponent();
    const auto typed = editor.getText();
    if (s != nullptr && typed.isNotEmpty())
    {
        float proportion = -1.0f;
        // A decimal comma is accepted: 3,5 is read as 3.5.
        const auto text = Tavrin::juce_ext::fromJuce (typed.replaceCharacter (',', '.'));
        // A number that no slice holds but lies within the ends parses without giving a
        // proportion: it changes nothing.
        if (mapper.textToProportion (text, proportion) && proportion >= 0.0f && proportion <= 1.0f)
        {
            const auto min = static_cast<float> (s->getMinimum());
            const auto max = static_cast<float> (s->getMaximum());
            // The inverse of currentProportion. Synchronous, so when the value changes, updateText
            // has run before the editor closes below.
            s->setValue (min + (max - min) * proportion, juce::sendNotificationSync);
        }
    }
    hideEditor (true);
}

void KnobListeningValueLabel::textEditorEscapeKeyPressed (juce::TextEditor&) { hideEditor (true); }

void KnobListeningValueLabel::textEditorFocusLost (juce::TextEditor& ed)
{
    // The loss arrives as a message: a focus that came straight back (opening the editor
    // inside a press moves it twice) is no loss.
    if (! ed.hasKeyboardFocus (true))
        hideEditor (true);
}

void KnobListeningValueLabel::inputAttemptWhenModal() { hideEditor (true); }

void KnobListeningValueLabel::editorAboutToBeHidden (juce::TextEditor* editor)
{
    // The base call tells listeners, and one of them may delete this label; after that no member
    // may be touched.
    const juce::Component::BailOutChecker checker (this);
    juce::Label::editorAboutToBeHidden (editor);
    if (! checker.shouldBailOut())
        setVisible (alwaysVisible);
}

void KnobListeningValueLabel::sliderValueChanged (juce::Slider*) { updateText(); }

void KnobListeningValueLabel::sliderDragStarted (juce::Slider*)
{
    if (! alwaysVisible)
        setVisible (true);
    updateText();
}

void KnobListeningValueLabel::sliderDragEnded (juce::Slider*)
{
    if (! alwaysVisible)
        setVisible (false);
}

} // namespace Korvel
