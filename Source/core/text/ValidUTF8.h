#pragma once

#include <cstdint>

namespace Tavrin
{

// Checks that bytes form UTF-8 text (overlong forms and surrogates pass). A 0 byte ends
// the walk; with nulMustBeLast it must then be the last byte of the range.
bool isValidUTF8 (const char* bytes, int64_t size, bool nulMustBeLast);

} // namespace Tavrin
