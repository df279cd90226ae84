#pragma once

#include "support/ui/GalleryParts.h"

namespace Korvel::Testing
{

// The film-strip widgets at a few values each, drawn from the archive's strips as the pages
// build them, on the main look's background in its current theme: knobs (amp, tuner, cabinet,
// footer, stepped, microphone and pointer), the routing switch in its three states, toggles,
// LEDs and the tap footswitch off and on, the spinner at two steps, faders and rating stars.
// Needs the drawn archive (BuiltResources.h).
class FilmStripGallery : public juce::Component
{
public:
    FilmStripGallery();
    ~FilmStripGallery() override;
    void paint (juce::Graphics&) override;

    static constexpr int width = 540, height = 330;

private:
    template <class T, class... Args>
    T& add (juce::Rectangle<int> bounds, Args&&... args)
    {
        return addGalleryPart<T> (*this, parts, bounds, std::forward<Args> (args)...);
    }

    GalleryParts parts;
};

} // namespace Korvel::Testing
