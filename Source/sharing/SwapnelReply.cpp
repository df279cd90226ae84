#include "sharing/SwapnelReply.h"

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
// Counts as JUCE's parser reads: it also takes strings in single quotes, whose brackets (and
// double quotes) must not count. The failure text, or nullptr when the nesting is within limit.
const char* nestingFault (const char* text, std::size_t size, int limit)
{
    int depth = 0;
    char quote = 0;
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
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return tooDeepText;
        }
        else if ((c == ']' || c == '}') && --depth < 0)
            return notJsonText; // closes what never opened: no count to trust after it
    }
    return nullptr;
}
} // namespace

juce::Result check (const void* data, std::size_t size, juce::int64 limit)
{
    const auto* text = static_cast<const char*> (data);
    if (static_cast<juce::int64> (size) > limit)
        return juce::Result::fail (tooLargeText);
    if (size == 0 || size > static_cast<std::size_t> (std::numeric_limits<int>::max())
        || ! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (size)))
        return juce::Result::fail (notJsonText);
    if (const char* fault = nestingFault (text, size, maxNesting))
        return juce::Result::fail (fault);
    return juce::Result::ok();
}

juce::Result parse (const void* data, std::size_t size, juce::var& parsed)
{
    parsed = juce::var();
    if (const auto checked = check (data, size); checked.failed())
        return checked;
    const auto result =
        juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (size)), parsed);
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
