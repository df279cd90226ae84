#pragma once

#include <juce_core/juce_core.h>

#include "core/io/File.h"

namespace Korvel
{

// Where the sharing service, its storage, the update server and the product page live. No
// address is built in: each is a member of the user's "Settings.json" (read the way
// "TracePayloadKey" is), with a placeholder under ".invalid" that reaches nothing when the
// member is missing, empty or not a text.
struct SwapnelAddresses
{
    juce::String serviceUrl;            // "SwapnelServiceUrl"
    juce::String alternativeServiceUrl; // "SwapnelAlternativeServiceUrl": when the override file is no address
    juce::StringArray storageHosts;     // "SwapnelStorageHosts": an array of host names, or one text
    juce::String updateUrl;             // "SwapnelUpdateUrl"
    juce::String productPageUrl;        // "SwapnelProductPageUrl"

    static constexpr const char* defaultServiceUrl = "https://swapnel.invalid/api";
    static constexpr const char* defaultAlternativeServiceUrl = "https://swapnel-alternative.invalid/api";
    static constexpr const char* defaultStorageHost = "storage.swapnel.invalid";
    static constexpr const char* defaultUpdateUrl = "https://update.swapnel.invalid";
    static constexpr const char* defaultProductPageUrl = "https://korvel-pell.invalid";

    // From the settings file of the product's user folder, read again at every call.
    static SwapnelAddresses read();
    static SwapnelAddresses readFrom (const Tavrin::File& settingsFile);

    // "Settings.json" in the product's user folder (documents/Zelv/Korvel Pell).
    static Tavrin::File getSettingsFile();
    // "swapnel_service_url.txt" in documents/Zelv/Zelv Korvel Pell, which is not the product's
    // user folder.
    static Tavrin::File getOverrideFile();
};

// What an address may be. Plain http only reaches this computer (127.0.0.1, ::1, localhost);
// everything else must be https. An address with a user or password in it is refused.
namespace SwapnelAddress
{
struct Parts
{
    juce::String scheme;    // lower case
    juce::String host;      // lower case, IPv6 without its brackets
    juce::String authority; // as written: host and port
    int port = 0;           // 0 when none is named
};
// False for anything that is not scheme://authority[/...].
bool split (const juce::String& address, Parts& parts);
bool isLoopbackHost (const juce::String& host);
// True where the address names no host to ask: not an address, no host, or a placeholder under
// ".invalid" (the defaults of a build that names no service).
bool namesNoHost (const juce::String& address);
// https anywhere, or http to this computer.
bool isAllowed (const juce::String& address);
// An allowed address whose host is one of the storage hosts (an entry beginning with "."
// also takes its sub-domains), or this computer.
bool isAllowedStorage (const juce::String& address, const juce::StringArray& storageHosts);
// scheme "://" authority: the origin the request line names.
juce::String originOf (const juce::String& address);
} // namespace SwapnelAddress

} // namespace Korvel
