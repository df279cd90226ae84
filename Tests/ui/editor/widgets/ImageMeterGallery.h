#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/ui/GalleryParts.h"

namespace Korvel::Testing
{

// The kit's resampled images and meters in one component, on the main look's background:
// an archive picture ("CabSpeakerFull.png", cropped to its centred square as an avatar is)
// resampled at several sizes, as round avatars and as ARGB, RGB and single-channel squares;
// level meters at several levels in the footer's colours; tuner needles on and off the mark
// in the tuner page's colours. Needs the archive the build draws (BuiltResourcesLinked).
class ImageMeterGallery : public juce::Component
{
public:
    static constexpr int width = 600, height = 330;
    static constexpr const char* pictureName = "CabSpeakerFull.png";

    ImageMeterGallery();
    ~ImageMeterGallery() override;
    void paint (juce::Graphics&) override;

private:
    class Picture;
    template <class T, class... Args>
    T& add (juce::Rectangle<int> bounds, Args&&... args);

    GalleryParts parts;
};

} // namespace Korvel::Testing
