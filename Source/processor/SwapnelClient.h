#pragma once

#include "core/text/String.h"

namespace Korvel
{

// What the sharing-service client says about the plug-in in every request.
struct SwapnelClientConfig
{
    Tavrin::String productName;
    Tavrin::String version;
    Tavrin::String systemInformation;
    int timeoutMs = 30000;

    // This plug-in under the given wrapper ("VST3", "LV2", "Standalone", or "Undefined").
    static SwapnelClientConfig forPlugin (const Tavrin::String& wrapperName);
    // The wrapper, "||", the system and its version, "||", the host (or "Unknown").
    static Tavrin::String makeSystemInformation (const Tavrin::String& wrapperName);
};

// The client's fixed part: its configuration and the header block built from it once.
class SwapnelClient
{
public:
    explicit SwapnelClient (const SwapnelClientConfig& config);

    const SwapnelClientConfig& getConfig() const noexcept { return config; }
    // Four lines separated by a line feed, none after the last.
    const Tavrin::String& getHeaderBlock() const noexcept { return headerBlock; }
    static Tavrin::String makeHeaderBlock (const SwapnelClientConfig& config);

private:
    SwapnelClientConfig config;
    Tavrin::String headerBlock;
};

} // namespace Korvel
