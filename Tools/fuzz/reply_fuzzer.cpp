// Feeds arbitrary bytes as a reply of the sharing service or the update host: the reader
// refuses it or gives a value that writes out as text it reads again, the same once more; the
// version check and the refusal's detail take whatever it gives without fault. What it lets
// through is shortest-form UTF-8 and no deeper than its limit: an input that JUCE reads
// otherwise than the reader counted shows up here long before it is deep enough to crash.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/text/ValidUTF8.h"
#include "sharing/PluginVersionChecker.h"
#include "sharing/SwapnelReply.h"

namespace
{
// Levels of objects and arrays, `levels` of them around the value, counted no further than
// one past the limit.
int depthOf (const juce::var& value, int levels)
{
    const auto* array = value.getArray();
    auto* object = value.getDynamicObject();
    if ((array == nullptr && object == nullptr) || levels > Korvel::SwapnelReply::maxNesting)
        return levels;
    int deepest = levels + 1;
    if (array != nullptr)
        for (const auto& element : *array)
            deepest = std::max (deepest, depthOf (element, levels + 1));
    else
        for (const auto& property : object->getProperties())
            deepest = std::max (deepest, depthOf (property.value, levels + 1));
    return deepest;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::var reply;
    if (Korvel::SwapnelReply::parse (data, size, reply).failed())
        return 0;
    if (! Tavrin::isValidUTF8 (reinterpret_cast<const char*> (data), static_cast<int64_t> (size), false)
        || depthOf (reply, 0) > Korvel::SwapnelReply::maxNesting)
        std::abort();
    (void)Korvel::SwapnelReply::detailOf (reply);
    const juce::String text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));
    (void)Korvel::PluginVersionChecker::versionFromReply (200, text);

    const juce::String first = juce::JSON::toString (reply, true);
    juce::var again;
    if (Korvel::SwapnelReply::parse (first, again).failed())
        std::abort();
    const juce::String second = juce::JSON::toString (again, true);
    juce::var third;
    if (Korvel::SwapnelReply::parse (second, third).failed() || juce::JSON::toString (third, true) != second)
        std::abort();
    return 0;
}
