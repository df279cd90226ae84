#pragma once

#include <juce_core/juce_core.h>

// What the sharing-service client says about the plug-in and where it sends requests: the
// product type, the route addresses, the product, the system and the time-out. One exists
// per process (KorvelSwapnelImpl::getClientConfig); it never changes once built.
struct SwapnelClientConfig
{
    // The route addresses are serviceUrl with their paths appended as they are.
    SwapnelClientConfig (const juce::String& productType, const juce::String& serviceUrl,
                         const juce::String& productName, const juce::String& productVersion);

    juce::String productType;
    juce::String registerUrl;
    juce::String loginUrl;
    juce::String presetsUrl;
    juce::String downloadUrl;
    juce::String likeUrl;
    juce::String followUrl;
    juce::String userInfoUrl;
    juce::String followersUrl;
    juce::String followeesUrl;
    juce::String traceJobsUrl;
    juce::String productName;
    juce::String productVersion;
    juce::String systemInformation;
    int timeoutMs = 10000;

    // The format that loaded us ("VST3", "LV2", "Standalone", "Undefined" outside one), "||",
    // the system, "||", the host as JUCE knows it (or "Unknown").
    static juce::String makeSystemInformation (const juce::String& wrapperName);
};

// The client's fixed part: a copy of the configuration and the header block every request
// carries, built once from it.
class SwapnelClient
{
public:
    explicit SwapnelClient (const SwapnelClientConfig& config);

    // The service's base address.
    static juce::String getServiceUrl();
    // Four lines separated by a line feed, none after the last.
    static juce::String makeRequestHeaders (const SwapnelClientConfig& config);

    const SwapnelClientConfig& getConfig() const noexcept { return config; }
    const juce::String& getRequestHeaders() const noexcept { return requestHeaders; }

private:
    const SwapnelClientConfig config;
    const juce::String requestHeaders;
};
