// Feeds arbitrary bytes to the trace payload reader (as Base64 text) and to the exported
// program file reader. Whatever they accept is one JSON object; nothing crashes or swells.
#include <cstdint>
#include <cstdlib>

#include "core/text/JSON.h"
#include "processor/TracePayload.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const Tavrin::String key (Korvel::defaultPayloadKey);
    Tavrin::Variant program;
    const Tavrin::String payload (reinterpret_cast<const char*> (data), static_cast<int64_t> (size));
    if (Korvel::TracePayload::decode (payload, key, program).wasOk() && ! program.isObject())
        std::abort();

    Tavrin::String text;
    if (Korvel::ProgramFileCipher::read (data, static_cast<int64_t> (size), key, text).wasOk())
    {
        Tavrin::Variant parsed;
        if (Tavrin::JSON::parseDocument (text, parsed).failed() || ! parsed.isObject())
            std::abort();
    }
    return 0;
}
