#pragma once

namespace Tavrin
{

// Pot laws of the tone stacks, in single precision as the knobs are. x is the knob
// position (0 to 1), the result the pot fraction before the clamp.
namespace TonestackLaws
{

inline float linear (float x) noexcept { return x; }

// Audio law through (0.5, mid): 0.10, 0.15 or 0.30 with the slopes 1.8, 1.7 and 1.4 above it.
inline float audio (float x, float mid, float upperSlope) noexcept
{
    return x <= 0.5f ? (x + x) * mid : (x - 0.5f) * upperSlope + mid;
}

inline float audio10 (float x) noexcept { return audio (x, 0.1f, 1.8f); }
inline float audio15 (float x) noexcept { return audio (x, 0.15f, 1.7f); }
inline float audio30 (float x) noexcept { return audio (x, 0.3f, 1.4f); }

inline float rational (float x) noexcept { return x / (-4.5f * x + 5.5f); }

// Keeps every pot leg finite and non-zero; a NaN ends at the lower bound.
inline float clamp (float t) noexcept
{
    const float upper = t < 0.995f ? t : 0.995f;
    return upper > 0.005f ? upper : 0.005f;
}

// Knob taper types 0 to 6 of the modelled amp's stacks; other types leave p as it is.
float knobTaper (int type, float p) noexcept;

} // namespace TonestackLaws

} // namespace Tavrin
