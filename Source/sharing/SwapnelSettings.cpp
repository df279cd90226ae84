#include "sharing/SwapnelSettings.h"

#include "core/io/File.h"
#include "core/io/OutsideFile.h"
#include "core/text/JSON.h"

namespace Korvel
{

juce::String readSwapnelSetting (const Tavrin::File& settingsFile, const char* member)
{
    Tavrin::String text;
    if (Tavrin::OutsideFile::readText (settingsFile, 1 << 20, text).failed())
        return {};
    Tavrin::Variant root;
    if (! Tavrin::JSON::parseDocument (text, root).wasOk() || ! root.isObject())
        return {};
    const Tavrin::Variant& value = root.getProperty (member);
    if (! value.isString())
        return {};
    return juce::String::fromUTF8 (value.getString().toRawUTF8());
}

} // namespace Korvel
