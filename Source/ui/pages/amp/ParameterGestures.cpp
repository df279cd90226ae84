#include "ui/pages/amp/ParameterGestures.h"

#include <algorithm>

namespace Korvel
{

namespace
{
juce::AudioProcessorParameter* at (const juce::AudioProcessor& processor, int index)
{
    const auto& parameters = processor.getParameters();
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters[index] : nullptr;
}
} // namespace

void writeParameterGesture (juce::AudioProcessor& processor, int index, float value)
{
    if (auto* parameter = at (processor, index))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
}

float parameterValue (const juce::AudioProcessor& processor, int index)
{
    auto* parameter = at (processor, index);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

void DragGestures::set (int index, float value)
{
    auto* parameter = at (processor, index);
    if (parameter == nullptr)
        return;
    if (! isOpen (index))
    {
        open.push_back (index);
        parameter->beginChangeGesture();
    }
    parameter->setValueNotifyingHost (value);
}

void DragGestures::endAll()
{
    for (int index : open)
        if (auto* parameter = at (processor, index))
            parameter->endChangeGesture();
    open.clear();
}

bool DragGestures::isOpen (int index) const { return std::find (open.begin(), open.end(), index) != open.end(); }

} // namespace Korvel
