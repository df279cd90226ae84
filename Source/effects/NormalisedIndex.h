#pragma once

namespace Tavrin
{

// trunc (count x v) for a normalised value, the top of the range staying on the last entry;
// values below 0 and NaN give 0.
inline int indexFromNormalised (float v, int count) noexcept
{
    if (! (v > 0.0f))
        return 0;
    const float x = static_cast<float> (count) * v;
    return x >= static_cast<float> (count) ? count - 1 : static_cast<int> (x);
}

} // namespace Tavrin
