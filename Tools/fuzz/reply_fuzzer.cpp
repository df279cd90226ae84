// Feeds arbitrary bytes as a reply of the sharing service or the update host: the reader
// refuses it or gives a value that writes out as text it reads again, the same once more; the
// version check and the refusal's detail take whatever it gives without fault.
#include <cstdint>
#include <cstdlib>

#include "sharing/PluginVersionChecker.h"
#include "sharing/SwapnelReply.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::var reply;
    if (SwapnelReply::parse (data, size, reply).failed())
        return 0;
    (void)SwapnelReply::detailOf (reply);
    const juce::String text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));
    (void)Korvel::PluginVersionChecker::versionFromReply (200, text);

    const juce::String first = juce::JSON::toString (reply, true);
    juce::var again;
    if (SwapnelReply::parse (first, again).failed())
        std::abort();
    const juce::String second = juce::JSON::toString (again, true);
    juce::var third;
    if (SwapnelReply::parse (second, third).failed() || juce::JSON::toString (third, true) != second)
        std::abort();
    return 0;
}
