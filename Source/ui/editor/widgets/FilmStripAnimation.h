#pragma once

#include <functional>

#include "ui/editor/widgets/FilmStripKnob.h"

namespace Korvel
{

// The loading spinner: a reversed 24-frame strip its owner steps from a periodic tick, one frame
// at most every 83.33 ms (12 frames a second). It takes no mouse input.
class FilmStripAnimation : public FilmStripKnob
{
public:
    static constexpr int numAnimationFrames = 24;
    static constexpr float msPerFrame = 2000.0f / 24.0f;

    // Milliseconds from a clock that never goes back; tests pass their own.
    using Clock = std::function<juce::int64()>;

    explicit FilmStripAnimation (const juce::Image& filmStrip, const juce::String& name = {}, Clock clock = {});

    // One frame on when more than a frame's time has passed since the last step; the value
    // climbs by 1/24 and wraps from 23/24 to 0, so each frame shows once a turn.
    void advance();
    int getStep() const noexcept { return step; }

private:
    Clock clock;
    juce::int64 startTimeMs = 0;
    int step = 0;
};

} // namespace Korvel
