#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/parameters/GenericParameter.h"
#include "ui/editor/widgets/KnobListeningValueLabel.h"

namespace Korvel
{

// What a face's value label shows of its control's normalised value v.
struct PedalValueText
{
    enum class Kind : uint8_t
    {
        none,   // no label
        mapped, // minimum + (maximum - minimum) × taper (v), the decimals and the unit
        steps   // whole steps: min (int (v × steps), steps - 1) + firstStep
    };
    Kind kind = Kind::none;
    int taper = 0;
    int decimals = 0;
    const char* unit = "";
    float minimum = 0.0f;
    float maximum = 1.0f;
    int steps = 1;
    int firstStep = 0;

    static constexpr PedalValueText mapped (int taper, int decimals, const char* unit, float minimum, float maximum)
    {
        return { Kind::mapped, taper, decimals, unit, minimum, maximum, 1, 0 };
    }
    static constexpr PedalValueText stepped (int steps, int firstStep)
    {
        return { Kind::steps, 0, 0, "", 0.0f, 1.0f, steps, firstStep };
    }

    Tavrin::ParameterTextToValueMapper makeMapper() const;
    // The step a value shows, and the value in the middle of a step's travel.
    int stepOf (float v) const noexcept;
    float valueOfStep (int step) const noexcept;
};

// A knob's value label on a pedal face. A typed value that does not read as a value of the
// label's range leaves the knob as it was; a stepped label shows whole steps and reads a typed
// step back as the middle of that step, so typing what it shows gives that again.
class PedalValueLabel final : public KnobListeningValueLabel
{
public:
    explicit PedalValueLabel (const PedalValueText& text);

    const PedalValueText& getValueText() const noexcept { return valueText; }
    // The text for a normalised value, as the label shows it.
    juce::String textFor (float v) const;
    // The normalised value typed text stands for; false when it stands for none.
    bool valueForText (const juce::String& typed, float& v) const;
    // The slider's current value, unless the label is being edited.
    void refresh();

    juce::TextEditor* createEditorComponent() override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;

private:
    float sliderProportion() const;

    PedalValueText valueText;
};

} // namespace Korvel
