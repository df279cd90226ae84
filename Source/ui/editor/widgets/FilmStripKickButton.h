#pragma once

#include "ui/editor/widgets/FilmStrip.h"
#include "ui/editor/widgets/MidiAwareControls.h"

namespace Korvel
{

// A momentary button drawn from a two-frame strip: frame 1 while it is held down, frame 0
// otherwise. It clicks on release, as any JUCE button.
class FilmStripKickButton : public MidiAwareButton<juce::Button>
{
public:
    // Sized to one frame; a missing strip makes a 0 by 0 button that draws nothing.
    FilmStripKickButton (const juce::Image& filmStrip, const juce::String& name);

    int getFrameWidth() const noexcept { return strip.getFrameWidth(); }
    int getFrameHeight() const noexcept { return strip.getFrameHeight(); }
    const FilmStrip& getStrip() const noexcept { return strip; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    FilmStrip strip;
    bool reversed = false;
};

} // namespace Korvel
