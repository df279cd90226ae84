#pragma once

#include <cstdint>

namespace Tavrin
{

// Checks that bytes form valid UTF-8 text, by the same definition the decoder uses (no
// overlong forms, surrogates, stray continuation bytes or values above U+10FFFF). A 0 byte
// ends the walk; with nulMustBeLast it must then be the last byte of the range.
bool isValidUTF8 (const char* bytes, int64_t size, bool nulMustBeLast);

} // namespace Tavrin
