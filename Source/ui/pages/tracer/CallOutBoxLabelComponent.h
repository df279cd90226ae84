#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/editor/widgets/AutoResizableLabel.h"

namespace Korvel
{

// The text of one of the wizard's information bubbles: one wrapped label inset by a twentieth
// of the height on every side, its font a proportion of the label's height. Sized by its
// caller, then owned by the juce::CallOutBox that shows it.
class CallOutBoxLabelComponent : public juce::Component
{
public:
    CallOutBoxLabelComponent (const juce::String& text, double fontHeightProportion);
    ~CallOutBoxLabelComponent() override = default;

    void resized() override;

    AutoResizableLabel textLabel;
};

} // namespace Korvel
