// Feeds arbitrary bytes to the JSON reader; whatever it accepts must write out
// as text that reads back and writes out the same again, a document read from the bytes
// holds no 0 byte, and one read under a bound on its tree is the same or refused for it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/text/JSON.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A document read from the bytes has no 0 byte anywhere, and is what the text reads as.
    Tavrin::Variant document;
    const bool isDocument =
        Tavrin::JSON::parseDocument (reinterpret_cast<const char*> (data), static_cast<int64_t> (size), document)
            .success;
    if (isDocument && std::memchr (data, 0, size) != nullptr)
        std::abort();
    // Under a reader's own bound the same bytes read the same, or are refused for their tree.
    Tavrin::Variant bounded;
    const Tavrin::Result underBound =
        Tavrin::JSON::parseDocument (reinterpret_cast<const char*> (data), static_cast<int64_t> (size), bounded,
                                     8 * static_cast<int64_t> (size) + 64);
    if (underBound.success
            ? ! isDocument || ! Tavrin::JSON::toString (bounded).equals (Tavrin::JSON::toString (document))
            : isDocument && ! (underBound.getMessage() == Tavrin::String (Tavrin::JSON::tooLargeMessage)))
        std::abort();

    const Tavrin::String text (reinterpret_cast<const char*> (data), static_cast<int64_t> (size));
    Tavrin::Variant value;
    // A blank text reads as null, which is no JSON root to write back.
    if (! Tavrin::JSON::parse (text, value).success || value.isNull())
    {
        if (isDocument)
            std::abort();
        return 0;
    }
    if (isDocument && ! Tavrin::JSON::toString (document).equals (Tavrin::JSON::toString (value)))
        std::abort();

    // The first write normalises invalid UTF-8; from then on the text is stable.
    const Tavrin::String first = Tavrin::JSON::toString (value);
    Tavrin::Variant again;
    if (! Tavrin::JSON::parse (first, again).success)
        std::abort();
    const Tavrin::String second = Tavrin::JSON::toString (again);
    Tavrin::Variant third;
    if (! Tavrin::JSON::parse (second, third).success || ! Tavrin::JSON::toString (third).equals (second))
        std::abort();
    return 0;
}
