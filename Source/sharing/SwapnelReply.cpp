#include "sharing/SwapnelReply.h"

#include "core/text/ValidUTF8.h"

#include <cstring>
#include <limits>

namespace Korvel
{

namespace SwapnelReply
{

juce::Result readCapped (juce::InputStream& stream, juce::int64 limit, juce::MemoryBlock& body)
{
    char buffer[16384];
    for (;;)
    {
        const int n = stream.read (buffer, sizeof (buffer));
        if (n <= 0)
            return juce::Result::ok();
        if (static_cast<juce::int64> (body.getSize()) + n > limit)
        {
            body.reset();
            return juce::Result::fail (tooLargeText);
        }
        body.append (buffer, static_cast<std::size_t> (n));
    }
}

namespace
{
// Reads as JUCE's parser reads: it also takes strings in single quotes, whose brackets (and
// double quotes) must not count. Its number reader adds up an integer part in 64 bits and an
// exponent in 32 without a check, so longer digit runs are refused, and a minus sign must
// stand before a digit. The failure text, or
// nullptr when the text may go to the parser.
const char* structureFault (const char* text, std::size_t size, int limit)
{
    int depth = 0;
    char quote = 0;
    int digits = 0, digitLimit = 0;
    char previous = 0, beforePrevious = 0; // outside strings
    for (std::size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (c == 0)
            return notJsonText; // JUCE's parser stops there and would take the text before it
        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c >= '0' && c <= '9')
        {
            if (digits++ == 0)
            {
                const bool exponent =
                    previous == 'e' || previous == 'E'
                    || ((previous == '+' || previous == '-') && (beforePrevious == 'e' || beforePrevious == 'E'));
                digitLimit = exponent ? 9 : previous == '.' ? std::numeric_limits<int>::max() : 18;
            }
            if (digits > digitLimit)
                return tooLongNumberText;
        }
        else
        {
            digits = 0;
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '[' || c == '{')
            {
                if (++depth > limit)
                    return tooDeepText;
            }
            else if ((c == ']' || c == '}') && --depth < 0)
                return notJsonText; // closes what never opened: no count to trust after it
            // JUCE takes whatever follows a minus sign as its first digit.
            else if (c == '-' && previous != 'e' && previous != 'E'
                     && (i + 1 == size || text[i + 1] < '0' || text[i + 1] > '9'))
                return notJsonText;
        }
        beforePrevious = previous;
        previous = c;
    }
    return nullptr;
}
} // namespace

juce::Result check (const void* data, std::size_t size, juce::int64 limit)
{
    const auto* text = static_cast<const char*> (data);
    if (static_cast<juce::int64> (size) > limit)
        return juce::Result::fail (tooLargeText);
    // Shortest forms only, before anything counts: JUCE decodes an overlong form (C1 9B) as
    // the ASCII byte it stands for ('['), which the counts below would never see.
    if (size == 0 || size > static_cast<std::size_t> (std::numeric_limits<int>::max())
        || ! Tavrin::isValidUTF8 (text, static_cast<int64_t> (size), true))
        return juce::Result::fail (notJsonText);
    if (const char* fault = structureFault (text, size, maxNesting))
        return juce::Result::fail (fault);
    return juce::Result::ok();
}

juce::Result parse (const void* data, std::size_t size, juce::var& parsed)
{
    parsed = juce::var();
    if (const auto checked = check (data, size); checked.failed())
        return checked;
    // JUCE copies the text by decoding it; what it parses must be the very bytes checked.
    const juce::String text = juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size));
    if (text.getNumBytesAsUTF8() != size || std::memcmp (text.toRawUTF8(), data, size) != 0)
        return juce::Result::fail (notJsonText);
    const auto result = juce::JSON::parse (text, parsed);
    if (result.failed())
        parsed = juce::var();
    // A blank text parses as nothing, which is no reply either.
    if (result.wasOk() && parsed.isVoid())
        return juce::Result::fail (notJsonText);
    return result;
}

juce::Result parse (const juce::MemoryBlock& body, juce::var& parsed)
{
    return parse (body.getData(), body.getSize(), parsed);
}

juce::Result parse (const juce::String& text, juce::var& parsed)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), parsed);
}

juce::String detailOf (const juce::var& parsed)
{
    return parsed.getDynamicObject() != nullptr ? parsed["detail"].toString() : juce::String();
}

} // namespace SwapnelReply

} // namespace Korvel
