#pragma once

#include <string>

namespace KorvelStandin
{

// Small pictures for the seeded avatars, written by our own encoders: no image library here.
// A baseline JPEG of DC terms only: one colour at 8 x 8, a luma ramp across larger ones (sides
// rounded down to whole blocks of 8).
std::string makeAvatarJpeg (unsigned char red, unsigned char green, unsigned char blue, unsigned width = 8,
                            unsigned height = 8);
// A GIF of two colours in halves (8 x 8), coded without table growth.
std::string makeAvatarGif (unsigned char red, unsigned char green, unsigned char blue);

} // namespace KorvelStandin
