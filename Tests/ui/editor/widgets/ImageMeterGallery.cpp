#include "ImageMeterGallery.h"

#include "library/KorvelResourceLoader.h"
#include "ui/editor/widgets/CachedResampledImage.h"
#include "ui/editor/widgets/VectorSimpleTunerMeter.h"
#include "ui/editor/widgets/VectorVerticalMeter.h"
#include "ui/look/KorvelLookAndFeel.h"

namespace Korvel::Testing
{

namespace
{
// The picture's brightness as one channel (JUCE's own conversion keeps only its alpha).
juce::Image brightnessOf (const juce::Image& image)
{
    if (! image.isValid())
        return {};
    juce::Image mask (juce::Image::SingleChannel, image.getWidth(), image.getHeight(), true, juce::SoftwareImageType());
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto colour = image.getPixelAt (x, y);
            mask.setPixelAt (x, y, juce::Colours::white.withAlpha (colour.getBrightness() * colour.getFloatAlpha()));
        }
    return mask;
}
} // namespace

// A resampled copy drawn at the component's size in physical pixels, round as an avatar or
// square; a single-channel copy is drawn as a mask in the theme's text colour.
class ImageMeterGallery::Picture : public juce::Component
{
public:
    Picture (const juce::Image& source, bool round) : images (CachedResampledImage::create (source)), round (round) {}

    void paint (juce::Graphics& g) override
    {
        const auto area = getLocalBounds().toFloat();
        if (round)
        {
            juce::Path circle;
            circle.addEllipse (area);
            g.reduceClipRegion (circle);
        }
        g.setColour (KorvelLookAndFeel::getInstance().getTextColour());
        images->draw (g, area);
    }

private:
    std::unique_ptr<CachedResampledImage> images;
    bool round;
};

template <class T, class... Args>
T& ImageMeterGallery::add (juce::Rectangle<int> bounds, Args&&... args)
{
    return addGalleryPart<T> (*this, parts, bounds, std::forward<Args> (args)...);
}

ImageMeterGallery::ImageMeterGallery()
{
    setSize (width, height);
    auto& look = KorvelLookAndFeel::getInstance();

    // The avatar's source: the picture's centred square.
    const auto picture = KorvelResourceLoader::getImage (pictureName);
    const int side = juce::jmin (picture.getWidth(), picture.getHeight());
    const auto square = picture.isValid() ? picture.getClippedImage (
                            { (picture.getWidth() - side) / 2, (picture.getHeight() - side) / 2, side, side })
                                          : juce::Image();
    int x = 16;
    for (int size : { 24, 48, 96, 140 })
    {
        add<Picture> ({ x, 16 + (140 - size) / 2, size, size }, square, true);
        x += size + 12;
    }
    add<Picture> ({ x, 16, 96, 96 }, square, false);
    add<Picture> ({ x + 108, 16, 48, 48 }, square.isValid() ? square.convertedToFormat (juce::Image::RGB) : square,
                  false);
    add<Picture> ({ x + 108, 16 + 56, 48, 48 }, brightnessOf (square), false);

    // Footer meters: the dark theme's text colour over near-black, whatever the theme.
    x = 16;
    for (float level : { 0.0f, 0.2f, 0.5f, 0.5105f, 0.75f, 1.0f })
    {
        auto& meter =
            add<VectorVerticalMeter> ({ x, 180, 12, 96 }, look.getTextColour (true), juce::Colour (0xff121212));
        meter.setValue (level);
        x += 24;
    }

    // Tuner needles: off the mark at both ends and near it, and in tune.
    int y = 180;
    for (float value : { 0.0f, 0.3f, 0.5f, 0.55f, 1.0f })
    {
        auto& tuner =
            add<VectorSimpleTunerMeter> ({ 180, y, 240, 24 }, juce::Colour (0x80c78bd5), juce::Colour (0xff008000),
                                         juce::Colours::white, juce::Colours::white, juce::Colours::black);
        tuner.setValue (value);
        y += 30;
    }
}

ImageMeterGallery::~ImageMeterGallery() = default;

void ImageMeterGallery::paint (juce::Graphics& g)
{
    g.fillAll (KorvelLookAndFeel::getInstance().getBackgroundColour());
}

} // namespace Korvel::Testing
