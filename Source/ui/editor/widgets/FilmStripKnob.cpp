/*
 * Implements three controls that share one paint path: the slider's value is mapped to a frame,
 * which is drawn at the control's current size. The multi-state button moves that value on mouse
 * release, and the animation sets it from its own step counter, so neither needs drawing code.
 */
#include "ui/editor/widgets/FilmStripKnob.h"

#include "ui/editor/widgets/FilmStripAnimation.h"
#include "ui/editor/widgets/FilmStripMultiStateButton.h"

namespace Korvel
{

FilmStripKnob::FilmStripKnob (const juce::Image& filmStrip, int numFrames, bool reversedIn, const juce::String& name)
    : SliderMidiAware (juce::Slider::RotaryVerticalDrag, name)
    , strip (filmStrip, numFrames)
    , reversed (reversedIn)
{
    setSize (strip.getFrameWidth(), strip.getFrameHeight());
}

void FilmStripKnob::setFilmStrip (const juce::Image& filmStrip, int numFrames)
{
    FilmStrip replacement (filmStrip, numFrames);
    if (! replacement.isUsable())
        return;
    strip = replacement;
    reversed = false;
    setSize (strip.getFrameWidth(), strip.getFrameHeight());
    repaint();
}

int FilmStripKnob::getFrameIndex() const noexcept
{
    return FilmStrip::frameIndexFor (getValue(), getMinimum(), getMaximum(), strip.getNumFrames(), reversed);
}

void FilmStripKnob::paint (juce::Graphics& g) { strip.drawRescaled (g, getFrameIndex(), getWidth(), getHeight()); }

//==============================================================================
FilmStripMultiStateButton::FilmStripMultiStateButton (const juce::Image& filmStrip, int numFrames, bool reversedIn,
                                                      const juce::String& name)
    : FilmStripKnob (filmStrip, numFrames, reversedIn, name)
{
}

// With 4 states, 0.5 gives position 2.0 and state 2, while 1.0 gives 4.0 and is held at state 3.
// Negative values give state 0.
int FilmStripMultiStateButton::stateForValue (double value, int numStates) noexcept
{
    numStates = juce::jmax (1, numStates);
    const double position = value * double (numStates);
    return position >= double (numStates - 1) ? numStates - 1 : (position > 0.0 ? int (position) : 0);
}

double FilmStripMultiStateButton::valueForState (int state, int numStates) noexcept
{
    // In single precision, as the parameters store it.
    const float share = 1.0f / float (juce::jmax (1, numStates));
    // The middle of the share keeps float rounding away from its edges: state 1 of 4 is 0.375,
    // which stateForValue turns into 1.5 and back into 1.
    return double (float (state) * share + 0.5f * share);
}

void FilmStripMultiStateButton::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    if (isMenuTrigger (e.mods))
    {
        showMenu();
        return;
    }
    const int numStates = getNumFrames();
    const int current = stateForValue (getValue(), numStates);
    const int next = current >= numStates - 1 ? 0 : current + 1;
    // Synchronous and ahead of the base mouseUp, so listeners get the new value while the drag
    // gesture is still open.
    setValue (valueForState (next, numStates), juce::sendNotificationSync);
    // Ends the drag gesture the press opened, so a bound parameter's gesture closes here.
    juce::Slider::mouseUp (e);
}

//==============================================================================
namespace
{
juce::int64 monotonicMilliseconds() { return juce::int64 (juce::Time::getMillisecondCounterHiRes()); }
} // namespace

// clock must stay declared before startTimeMs, whose initialiser calls it. An empty clockIn falls
// back to the monotonic counter.
FilmStripAnimation::FilmStripAnimation (const juce::Image& filmStrip, const juce::String& name, Clock clockIn)
    : FilmStripKnob (filmStrip, numAnimationFrames, true, name)
    , clock (clockIn ? std::move (clockIn) : Clock (monotonicMilliseconds))
    , startTimeMs (clock())
{
    setEnabled (false);
}

void FilmStripAnimation::advance()
{
    const juce::int64 now = clock();
    // The clock counts whole milliseconds, so 83 is still too early and 84 steps.
    if (double (now - startTimeMs) <= double (msPerFrame))
        return;
    // Restarted from now, not from the due time: a tick 500 ms late still moves one frame, with no
    // catching up.
    startTimeMs = now;
    // A whole counter, not a running sum: every frame shows once a turn.
    step = (step + 1) % numAnimationFrames;
    // Listeners are not told, but the slider still repaints itself when its value changes.
    setValue (double (step) / double (numAnimationFrames), juce::dontSendNotification);
}

} // namespace Korvel
