#pragma once

#include "core/text/String.h"
#include "framework/parameters/ParametricComponent.h"

namespace Tavrin::juce_ext
{

// The host text of a real parameter value: the description's own function when it has
// one, else the number with its decimals, a space and the unit. Above zero,
// maximumLength shortens a longer text by dropping the space, decimals and the unit.
String parameterValueText (const ParametricComponent::ParameterInfo& info, float value, int maximumLength);

} // namespace Tavrin::juce_ext
