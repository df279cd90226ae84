/*
 * Draws both two-frame buttons by passing a frame number and the local bounds to FilmStrip, which
 * stretches the frame to fit. The toggle button asks getFrameIndex for its frame, while the kick
 * button derives it from the down flag.
 */
#include "ui/editor/widgets/FilmStripKickButton.h"
#include "ui/editor/widgets/FilmStripToggleButton.h"

namespace Korvel
{

FilmStripToggleButton::FilmStripToggleButton (const juce::Image& filmStrip, bool reversedIn, const juce::String& name)
    : MidiAwareButton (name)
    , strip (filmStrip, 2)
    , reversed (reversedIn)
{
    setSize (strip.getFrameWidth(), strip.getFrameHeight());
}

void FilmStripToggleButton::setFilmStrip (const juce::Image& filmStrip)
{
    strip = FilmStrip (filmStrip, 2);
    setSize (strip.getFrameWidth(), strip.getFrameHeight());
    // setSize repaints only when the size changes, so a new picture with frames of the same size
    // needs this.
    repaint();
}

void FilmStripToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    strip.drawInto (g, getFrameIndex(), getLocalBounds());
}

//==============================================================================
FilmStripKickButton::FilmStripKickButton (const juce::Image& filmStrip, const juce::String& name)
    : MidiAwareButton (name)
    , strip (filmStrip, 2)
{
    setSize (strip.getFrameWidth(), strip.getFrameHeight());
}

void FilmStripKickButton::paintButton (juce::Graphics& g, bool, bool down)
{
    strip.drawInto (g, down != reversed ? 1 : 0, getLocalBounds());
}

} // namespace Korvel
