#include "ui/pages/amp/InternalCabinetNames.h"

#include "framework/juce_ext/JuceConversions.h"
#include "neural_tracer/training/NeuralTraceCabinetManager.h"

namespace Korvel
{
juce::StringArray internalCabinetNames (const Tavrin::NeuralTraceCabinetManager& manager)
{
    juce::StringArray names;
    for (const auto& name : manager.getCabinetNames())
        names.add (Tavrin::juce_ext::toJuce (name));
    return names;
}
} // namespace Korvel
