/*
 * Builds the text shown for a parameter value and, when a positive maximum length is exceeded,
 * tries ever shorter forms until one fits.
 */
#include "framework/juce_ext/ParameterText.h"

#include "framework/juce_ext/JuceConversions.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace Tavrin::juce_ext
{

String parameterValueText (const ParametricComponent::ParameterInfo& info, float value, int maximumLength)
{
    // The description's own function gets the limit and its result is returned unchecked.
    if (info.valueToText)
        return info.valueToText (value, maximumLength);

    juce::String number;
    // Without decimals the value is truncated, so 3.7 shows as 3. Infinity and NaN become 0, as
    // converting them to an integer is undefined.
    if (info.decimals <= 0)
        number = juce::String (std::isfinite (value) ? (juce::int64)std::trunc (value) : 0);
    else
        number = juce::String (value, info.decimals);

    const juce::String unit = toJuce (info.unit);
    juce::String text = number + " " + unit;
    if (maximumLength > 0 && maximumLength < text.length())
    {
        // Drop the space, then decimals, then the unit; cutting digits off the number
        // would show another value ("-dB" for -3.25 dB).
        const auto fixed = [&] (int decimals)
        {
            if (! std::isfinite (value))
                return juce::String (0);
            return decimals > 0 ? juce::String (value, decimals) : juce::String ((juce::int64)std::llround (value));
        };
        text = {};
        // For -3.25 with two decimals and the unit dB, a limit of 7 gives "-3.25dB" and a limit of
        // 4 gives "-3dB". The first try reuses number, so the digits match the full text.
        for (int d = std::max (info.decimals, 0); d >= 0 && text.isEmpty(); --d)
            if (const auto candidate = (d == info.decimals ? number : fixed (d)) + unit;
                candidate.length() <= maximumLength)
                text = candidate;
        if (text.isEmpty())
            text = fixed (0).substring (0, maximumLength);
    }
    return String (text.toRawUTF8());
}

} // namespace Tavrin::juce_ext
