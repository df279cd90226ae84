#include "sharing/SwapnelAddresses.h"

#include "core/io/OutsideFile.h"
#include "core/text/JSON.h"
#include "core/text/Variant.h"
#include "framework/properties/PluginProperties.h"

namespace Korvel
{

namespace
{
juce::String fromTavrin (const Tavrin::String& s) { return juce::String::fromUTF8 (s.toRawUTF8()); }

juce::String textMember (const Tavrin::Variant& root, const char* name, const char* fallback)
{
    const Tavrin::Variant& value = root.getProperty (name);
    const juce::String text = value.isString() ? fromTavrin (value.getString()).trim() : juce::String();
    return text.isEmpty() ? juce::String (fallback) : text;
}

Tavrin::File userFolder (const char* productFolder)
{
    return Tavrin::File (Tavrin::File::getSpecialLocation (Tavrin::File::userDocumentsDirectory).getFullPathName() + "/"
                         + PluginProperties::makerFolderName + "/" + productFolder);
}
} // namespace

Tavrin::File SwapnelAddresses::getSettingsFile()
{
    return userFolder (PluginProperties::productFolderName).getChildFile ("Settings.json");
}

Tavrin::File SwapnelAddresses::getOverrideFile()
{
    return userFolder ("Zelv Korvel Pell").getChildFile ("swapnel_service_url.txt");
}

SwapnelAddresses SwapnelAddresses::read() { return readFrom (getSettingsFile()); }

SwapnelAddresses SwapnelAddresses::readFrom (const Tavrin::File& settingsFile)
{
    // A small JSON object; anything unreadable gives the placeholders.
    Tavrin::Variant root;
    Tavrin::String text;
    if (Tavrin::OutsideFile::readText (settingsFile, 1 << 20, text).wasOk())
        if (! Tavrin::JSON::parseDocument (text, root).wasOk() || ! root.isObject())
            root = Tavrin::Variant();

    SwapnelAddresses a;
    a.serviceUrl = textMember (root, "SwapnelServiceUrl", defaultServiceUrl);
    a.alternativeServiceUrl = textMember (root, "SwapnelAlternativeServiceUrl", defaultAlternativeServiceUrl);
    a.updateUrl = textMember (root, "SwapnelUpdateUrl", defaultUpdateUrl);
    a.productPageUrl = textMember (root, "SwapnelProductPageUrl", defaultProductPageUrl);

    const Tavrin::Variant& hosts = root.getProperty ("SwapnelStorageHosts");
    if (const auto* list = hosts.getArray())
    {
        for (int i = 0; i < list->size(); ++i)
            if ((*list)[i].isString())
                a.storageHosts.add (fromTavrin ((*list)[i].getString()).trim().toLowerCase());
    }
    else if (hosts.isString())
        a.storageHosts.addTokens (fromTavrin (hosts.getString()).toLowerCase(), ", ", {});
    a.storageHosts.removeEmptyStrings();
    if (a.storageHosts.isEmpty())
        a.storageHosts.add (defaultStorageHost);
    return a;
}

namespace SwapnelAddress
{
bool split (const juce::String& address, Parts& parts)
{
    const int schemeEnd = address.indexOf ("://");
    if (schemeEnd <= 0)
        return false;
    parts.scheme = address.substring (0, schemeEnd).toLowerCase();
    if (! parts.scheme.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789+-."))
        return false;
    const int start = schemeEnd + 3;
    int end = address.length();
    for (const char stop : { '/', '?', '#' })
        if (const int at = address.indexOfChar (start, stop); at >= 0)
            end = juce::jmin (end, at);
    parts.authority = address.substring (start, end);
    if (parts.authority.isEmpty() || parts.authority.containsAnyOf ("@\\ \t\r\n"))
        return false;

    juce::String portText;
    if (parts.authority.startsWithChar ('['))
    {
        const int close = parts.authority.indexOfChar (']');
        if (close < 0)
            return false;
        parts.host = parts.authority.substring (1, close);
        const juce::String rest = parts.authority.substring (close + 1);
        if (rest.isNotEmpty() && ! rest.startsWithChar (':'))
            return false;
        portText = rest.substring (1);
    }
    else
    {
        parts.host = parts.authority.upToFirstOccurrenceOf (":", false, false);
        if (parts.authority.containsChar (':'))
            portText = parts.authority.fromFirstOccurrenceOf (":", false, false);
    }
    parts.host = parts.host.toLowerCase();
    if (parts.host.isEmpty())
        return false;
    parts.port = 0;
    if (portText.isNotEmpty())
    {
        if (! portText.containsOnly ("0123456789") || portText.length() > 5)
            return false;
        parts.port = portText.getIntValue();
        if (parts.port < 1 || parts.port > 65535)
            return false;
    }
    return true;
}

bool isLoopbackHost (const juce::String& host)
{
    const juce::String h = host.toLowerCase();
    return h == "127.0.0.1" || h == "::1" || h == "localhost";
}

bool isAllowed (const juce::String& address)
{
    Parts parts;
    if (! split (address, parts))
        return false;
    return parts.scheme == "https" || (parts.scheme == "http" && isLoopbackHost (parts.host));
}

bool isAllowedStorage (const juce::String& address, const juce::StringArray& storageHosts)
{
    Parts parts;
    if (! isAllowed (address) || ! split (address, parts))
        return false;
    if (isLoopbackHost (parts.host))
        return true;
    for (const auto& entry : storageHosts)
    {
        const juce::String host = entry.trim().toLowerCase();
        if (host.isEmpty())
            continue;
        if (host.startsWithChar ('.') ? parts.host.endsWith (host) : parts.host == host)
            return true;
    }
    return false;
}

juce::String originOf (const juce::String& address)
{
    Parts parts;
    if (! split (address, parts))
        return {};
    return address.substring (0, address.indexOf ("://")) + "://" + parts.authority;
}
bool namesNoHost (const juce::String& address)
{
    Parts parts;
    return ! split (address, parts) || parts.host.isEmpty() || parts.host == "invalid"
           || parts.host.endsWith (".invalid");
}

} // namespace SwapnelAddress

} // namespace Korvel
