#include "ui/pages/tracer/CallOutBoxLabelComponent.h"

#include "ui/pages/tracer/NeuralTracerPageBase.h"

namespace Korvel
{

CallOutBoxLabelComponent::CallOutBoxLabelComponent (const juce::String& text, double fontHeightProportion)
{
    textLabel.setText (text, juce::dontSendNotification);
    textLabel.setFont (NeuralTracerComponentCommons::regularFont (14.0f), (float)fontHeightProportion);
    textLabel.setJustificationType (juce::Justification::centredTop);
    textLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (textLabel);
}

void CallOutBoxLabelComponent::resized()
{
    const int margin = (int)(0.05 * getHeight());
    textLabel.setBounds (margin, margin, std::max (0, getWidth() - 2 * margin), std::max (0, getHeight() - 2 * margin));
}

} // namespace Korvel
