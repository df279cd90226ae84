#pragma once

#include <juce_graphics/juce_graphics.h>

namespace KorvelArt
{
// PNG bytes of an image: 8-bit RGB when every pixel is opaque, else RGBA; each row Paeth-filtered
// and the whole deflated at a low level, which keeps the archive build quick.
juce::MemoryBlock writePng (const juce::Image& image);
} // namespace KorvelArt
