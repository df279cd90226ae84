#pragma once

#include <juce_graphics/juce_graphics.h>

namespace KorvelArt
{
// PNG bytes of an image: 8-bit RGB when every pixel is opaque, else RGBA; each row takes the
// filter that suits it and the whole is deflated at zlib's default level (level 9 saves under 4%
// more and makes the archive build several times slower).
juce::MemoryBlock writePng (const juce::Image& image);
} // namespace KorvelArt
