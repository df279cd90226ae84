#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/parameters/GenericParameter.h"

namespace Korvel
{

// A small editable label showing its slider's value with the unit while the slider moves; a
// number typed into it (Return) becomes the slider's new value.
class KnobListeningValueLabel : public juce::Label, public juce::Slider::Listener
{
public:
    KnobListeningValueLabel();
    // Leaves the slider's listeners, so a page may destroy the label first.
    ~KnobListeningValueLabel() override;

    // Follows this slider from now on and stops following the one before; the label's own
    // mapper stays and the text is not refreshed.
    void followSlider (juce::Slider& newSlider);
    // Follows the slider, reads and shows values with a copy of the mapper.
    void followSlider (juce::Slider& newSlider, const Tavrin::ParameterTextToValueMapper& newMapper);

    juce::Slider* getSlider() const noexcept { return slider.getComponent(); }
    const Tavrin::ParameterTextToValueMapper& getMapper() const noexcept { return mapper; }
    // The slider's value with its unit, without notification; nothing without a slider.
    void updateText();

    // True: stays visible after drags and typed entry (the page sets it directly).
    bool alwaysVisible = false;

    // juce::Label
    juce::TextEditor* createEditorComponent() override;
    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    // A click elsewhere while editing closes the editor without taking its text.
    void inputAttemptWhenModal() override;

    // juce::Slider::Listener
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

protected:
    // Whatever closes the editor, the label then shows exactly when it is always visible.
    void editorAboutToBeHidden (juce::TextEditor*) override;

private:
    float currentProportion() const;

    // Not owned; a safe pointer so a slider destroyed first leaves nothing dangling.
    juce::Component::SafePointer<juce::Slider> slider;
    Tavrin::ParameterTextToValueMapper mapper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobListeningValueLabel)
};

} // namespace Korvel
