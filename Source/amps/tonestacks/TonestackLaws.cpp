/*
 * Bends a knob position into a pot fraction by the curve its type names.
 */
#include "amps/tonestacks/TonestackLaws.h"

namespace Tavrin::TonestackLaws
{

float knobTaper (int type, float p) noexcept
{
    const float x = 2.0f * p;
    const float c = 2.0f * p - 1.0f;
    switch (type)
    {
        case 1: return p / (5.5f - 4.5f * p);
        case 2: return 5.5f * p / (4.5f * p + 1.0f);
        // Joins half-size copies of types 1 and 2 at the centre: 0.25 gives about 0.077 and 0.75
        // about 0.923.
        case 3: return p < 0.5f ? 0.5f * x / (5.5f - 4.5f * x) : 0.5f * (5.5f * c / (4.5f * c + 1.0f) + 1.0f);
        case 4: return p < 0.5f ? 0.5f * 5.5f * x / (4.5f * x + 1.0f) : 0.5f * (c / (5.5f - 4.5f * c) + 1.0f);
        case 5: return p <= 0.5f ? 0.1f * x : (p - 0.5f) * 1.8f + 0.1f;
        case 6: return p <= 0.5f ? 0.9f * x : (p - 0.5f) * 0.20000005f + 0.9f;
        default: return p;
    }
}

} // namespace Tavrin::TonestackLaws
