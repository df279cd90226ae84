#include "sharing/SwapnelClient.h"

#include <juce_audio_processors/juce_audio_processors.h>

SwapnelClientConfig::SwapnelClientConfig (const juce::String& type, const juce::String& serviceUrl,
                                          const juce::String& name, const juce::String& version)
    : productType (type)
    , registerUrl (serviceUrl + "/v1/register")
    , loginUrl (serviceUrl + "/v1/login")
    , presetsUrl (serviceUrl + "/v1/presets")
    , downloadUrl (serviceUrl + "/v1/actions/download")
    , likeUrl (serviceUrl + "/v1/actions/like")
    , followUrl (serviceUrl + "/v1/user_actions/follow")
    , userInfoUrl (serviceUrl + "/v1/user_info")
    , followersUrl (serviceUrl + "/v1/user_following/followers")
    , followeesUrl (serviceUrl + "/v1/user_following/followees")
    , traceJobsUrl (serviceUrl + "/v1/trace_jobs")
    , productName (name)
    , productVersion (version)
    , systemInformation (makeSystemInformation (
          juce::AudioProcessor::getWrapperTypeDescription (juce::PluginHostType::getPluginLoadedAs())))
{
}

juce::String SwapnelClientConfig::makeSystemInformation (const juce::String& wrapperName)
{
    const juce::String host = juce::PluginHostType().getHostDescription();
    return wrapperName + "||" + juce::SystemStats::getOperatingSystemName() + "||"
           + (host.isEmpty() ? juce::String ("Unknown") : host);
}

SwapnelClient::SwapnelClient (const SwapnelClientConfig& c) : config (c), requestHeaders (makeRequestHeaders (c)) {}

juce::String SwapnelClient::getServiceUrl()
{
    // The override file of the user folder comes with the client's requests.
    return "https://swapnel.zelvane.com/api";
}

juce::String SwapnelClient::makeRequestHeaders (const SwapnelClientConfig& c)
{
    return "Zelv-Product-Name: " + c.productName + "\nZelv-Product-Version: " + c.productVersion
           + "\nZelv-System-Information: " + c.systemInformation + "\nContent-Type: application/json";
}
