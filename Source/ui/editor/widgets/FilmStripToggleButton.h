#pragma once

#include "ui/editor/widgets/FilmStrip.h"
#include "ui/editor/widgets/MidiAwareControls.h"

namespace Korvel
{

// An on/off switch drawn from a two-frame strip: frame 0 off, frame 1 on, or the other way
// round when reversed. Neither hovering nor pressing changes the picture.
class FilmStripToggleButton : public MidiAwareButton<juce::ToggleButton>
{
public:
    // Sized to one frame; a missing strip makes a 0 by 0 button that draws nothing.
    FilmStripToggleButton (const juce::Image& filmStrip, bool reversed, const juce::String& name);

    // Swaps the two-frame strip (a theme change) and takes its frame size.
    void setFilmStrip (const juce::Image& filmStrip);
    int getFrameWidth() const noexcept { return strip.getFrameWidth(); }
    int getFrameHeight() const noexcept { return strip.getFrameHeight(); }
    const FilmStrip& getStrip() const noexcept { return strip; }
    bool isReversed() const noexcept { return reversed; }
    // The frame the toggle state shows.
    int getFrameIndex() const noexcept { return getToggleState() != reversed ? 1 : 0; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    FilmStrip strip;
    bool reversed = false;
};

} // namespace Korvel
