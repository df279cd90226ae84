#pragma once

#include "ui/editor/widgets/FilmStripKnob.h"

namespace Korvel
{

// A switch of N states, one frame each: a click steps to the next state on release, the last
// wrapping to the first. State k of N is held as the value (k + 0.5) / N, so a bound parameter
// sees the middle of the state's share of the range.
class FilmStripMultiStateButton : public FilmStripKnob
{
public:
    FilmStripMultiStateButton (const juce::Image& filmStrip, int numFrames, bool reversed, const juce::String& name);

    // The state a value stands for (a value of 1.0 is the last state), and a state's value.
    static int stateForValue (double value, int numStates) noexcept;
    static double valueForState (int state, int numStates) noexcept;
    int getState() const noexcept { return stateForValue (getValue(), getNumFrames()); }

    void mouseUp (const juce::MouseEvent&) override;
    // The state changes only on release.
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}
};

} // namespace Korvel
