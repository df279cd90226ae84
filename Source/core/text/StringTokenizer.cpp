#include "core/text/StringTokenizer.h"

namespace Tavrin
{

StringTokenizer::StringTokenizer (const String& source, char separatorByte)
{
    const uint32_t s = static_cast<unsigned char> (separatorByte);
    if (source.hasBuffer())
    {
        int64_t start = 0;
        int64_t end = source.length();
        while (start < end && source.codePointAt (start) == s)
            ++start;
        while (end > start && source.codePointAt (end - 1) == s)
            --end;
        text = source.substring (start, end);
    }
    separator = String::fromCodePoint (s);
    separatorLength = separator.length();
}

String StringTokenizer::nextToken()
{
    const int64_t found = text.indexOf (separator, position);
    String token;
    int64_t next;
    if (found >= 0)
    {
        token = text.substring (position, found);
        next = found + separatorLength;
    }
    else
    {
        token = text.substring (position);
        next = text.length();
    }
    while (next < text.length() && text.indexOf (separator, next) == next)
        next += separatorLength;
    position = next;
    return token;
}

} // namespace Tavrin
