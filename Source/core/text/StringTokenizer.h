#pragma once

#include <cstdint>

#include "core/text/String.h"

namespace Tavrin
{

// Splits a text at a one-character separator, one token per call. Separators at
// both ends are trimmed and runs of separators give no empty tokens.
class StringTokenizer
{
public:
    // A separator byte of 0x80 or more stands for the character U+0080-U+00FF.
    StringTokenizer (const String& text, char separator);

    bool hasMoreTokens() const noexcept { return position < text.length(); }
    String nextToken();

    String text;
    String separator;
    int64_t separatorLength = 1;
    int64_t position = 0;
    bool returnSeparators = false;
};

} // namespace Tavrin
