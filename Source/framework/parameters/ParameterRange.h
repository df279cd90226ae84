#pragma once

#include <cstdint>

#include "framework/parameters/Taper.h"

namespace Tavrin
{

// The range of a parameter, range slice or host parameter:
// real value = minimum + (maximum - minimum) * applyTaper(taper of the proportion).
struct ParameterRange
{
    float minimum = 0.0f;
    float maximum = 1.0f;
    int32_t taperType = TaperType::None;
    float taperParameter = 0.0f;
    float taperBreakValue = 0.0f;
    bool includesMinimum = true;
    bool includesMaximum = true;

    ParameterRange() = default;
    ParameterRange (float minimumToUse, float maximumToUse, int32_t taperTypeToUse = TaperType::None,
                    float taperParameterToUse = 0.0f, float taperBreakValueToUse = 0.0f) noexcept
        : minimum (minimumToUse)
        , maximum (maximumToUse)
        , taperType (taperTypeToUse)
        , taperParameter (taperParameterToUse)
        , taperBreakValue (taperBreakValueToUse)
    {
    }

    // The real value of a normalised proportion.
    float proportionToValue (float proportion) const noexcept
    {
        return minimum + (maximum - minimum) * applyTaper (taperType, proportion, taperParameter, taperBreakValue);
    }

    // The proportion of a real value, 0 at or below the minimum and 1 at or above the maximum.
    float valueToProportion (float value) const noexcept
    {
        if (value >= maximum)
            return 1.0f;
        if (value <= minimum)
            return 0.0f;
        return inverseTaper (taperType, (value - minimum) / (maximum - minimum), taperParameter, taperBreakValue);
    }

    bool operator== (const ParameterRange& other) const noexcept
    {
        return minimum == other.minimum && maximum == other.maximum && taperType == other.taperType
               && taperParameter == other.taperParameter && taperBreakValue == other.taperBreakValue
               && includesMinimum == other.includesMinimum && includesMaximum == other.includesMaximum;
    }
    bool operator!= (const ParameterRange& other) const noexcept { return ! operator== (other); }
};

} // namespace Tavrin
