#pragma once

// The internal cabinets the traced cabinets can choose, as the cabinet manager lists them. On
// its own: the manager's cabinet headers and the processor's chain headers do not build
// together in one file.

#include <juce_core/juce_core.h>

namespace Tavrin
{
class NeuralTraceCabinetManager;
}

namespace Korvel
{
juce::StringArray internalCabinetNames (const Tavrin::NeuralTraceCabinetManager& manager);
}
