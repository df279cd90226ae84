#include "framework/juce_ext/ParameterText.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace Tavrin::juce_ext
{

String parameterValueText(const ParametricComponent::ParameterInfo& info, float value, int maximumLength)
{
    if (info.valueToText)
        return info.valueToText(value, maximumLength);

    juce::String number;
    if (info.decimals <= 0)
        number = juce::String(std::isfinite(value) ? (juce::int64) std::trunc(value) : 0);
    else
        number = juce::String(value, info.decimals);

    const juce::String unit = juce::String::fromUTF8(info.unit.toRawUTF8(), (int) info.unit.getNumBytesAsUTF8());
    juce::String text = number + " " + unit;
    if (maximumLength > 0 && maximumLength < text.length())
    {
        const int keep = maximumLength - 1 - unit.length();
        text = (keep > 0 ? number.substring(0, keep) : juce::String()) + unit;
    }
    return String(text.toRawUTF8());
}

} // namespace Tavrin::juce_ext
