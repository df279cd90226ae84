#pragma once

#include "ui/editor/widgets/FilmStrip.h"
#include "ui/editor/widgets/MidiAwareControls.h"

namespace Korvel
{

// A rotary knob drawn from a film strip: its normalised value picks the frame. Dragged
// vertically, 250 pixels for the whole range; double click or Alt + click returns it to 0.5.
class FilmStripKnob : public SliderMidiAware
{
public:
    // Sized to one frame at its current position; the frame is drawn at whatever size the knob
    // is given later. A missing strip makes a 0 by 0 knob that draws nothing.
    FilmStripKnob (const juce::Image& filmStrip, int numFrames, bool reversed, const juce::String& name);

    // Swaps the strip (a microphone model's pointer), no longer reversed, sized to one frame.
    // A strip that cannot be drawn (missing, fewer rows than frames) keeps the current one.
    void setFilmStrip (const juce::Image& filmStrip, int numFrames);

    int getNumFrames() const noexcept { return strip.getNumFrames(); }
    int getFrameWidth() const noexcept { return strip.getFrameWidth(); }
    int getFrameHeight() const noexcept { return strip.getFrameHeight(); }
    bool isReversed() const noexcept { return reversed; }
    const juce::Image& getFilmStrip() const noexcept { return strip.getImage(); }
    const FilmStrip& getStrip() const noexcept { return strip; }
    // The frame the current value shows, and its rectangle in the strip.
    int getFrameIndex() const noexcept;
    juce::Rectangle<int> getFrameArea() const noexcept { return strip.getFrameArea (getFrameIndex()); }

    void paint (juce::Graphics&) override;
    // No text box and no parts to lay out.
    void resized() override {}

protected:
    FilmStrip strip;
    bool reversed = false;
};

} // namespace Korvel
