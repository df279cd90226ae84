#include "ui/editor/widgets/FilmStrip.h"

#include <new>

namespace Korvel
{

FilmStrip::FilmStrip (const juce::Image& imageIn, int numFramesIn)
    : image (imageIn)
    , numFrames (juce::jmax (1, numFramesIn))
    , frameWidth (imageIn.isValid() ? imageIn.getWidth() : 0)
    , frameHeight (imageIn.isValid() ? imageIn.getHeight() / numFrames : 0)
{
}

juce::Rectangle<int> FilmStrip::getFrameArea (int index) const noexcept
{
    return { 0, juce::jlimit (0, numFrames - 1, index) * frameHeight, frameWidth, frameHeight };
}

void FilmStrip::drawRescaled (juce::Graphics& g, int index, int width, int height) const
{
    if (! isUsable() || width <= 0 || height <= 0 || juce::int64 (width) * juce::int64 (height) > maxRescaledPixels)
        return;
    try
    {
        const auto frame = image.getClippedImage (getFrameArea (index));
        // Images take the context's opacity: whatever was painted before, at full strength.
        g.setOpacity (1.0f);
        g.drawImageAt (frame.rescaled (width, height, juce::Graphics::mediumResamplingQuality), 0, 0);
    }
    catch (const std::bad_alloc&)
    {
        // Nothing drawn this time; a paint never throws.
    }
}

void FilmStrip::drawInto (juce::Graphics& g, int index, juce::Rectangle<int> destination) const
{
    if (! isUsable() || destination.isEmpty())
        return;
    const auto source = getFrameArea (index);
    g.setOpacity (1.0f);
    g.drawImage (image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 source.getX(), source.getY(), source.getWidth(), source.getHeight());
}

int FilmStrip::frameIndexFor (double value, double minimum, double maximum, int numFrames, bool reversed) noexcept
{
    numFrames = juce::jmax (1, numFrames);
    int index = 0;
    if (maximum > minimum)
    {
        const double position = double (numFrames) * (value - minimum) / (maximum - minimum);
        // A value outside the range (or not a number) shows the nearest end.
        index = position >= double (numFrames - 1) ? numFrames - 1 : (position > 0.0 ? int (position) : 0);
    }
    return reversed ? numFrames - 1 - index : index;
}

} // namespace Korvel
