// Feeds arbitrary bytes to the JSON reader; whatever it accepts must write out
// as text that reads back and writes out the same again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/text/JSON.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const Tavrin::String text (reinterpret_cast<const char*> (data), static_cast<int64_t> (size));
    Tavrin::Variant value;
    // A blank text reads as null, which is no JSON root to write back.
    if (! Tavrin::JSON::parse (text, value).success || value.isNull())
        return 0;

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
