#include "processor/SwapnelClient.h"

#include "framework/properties/PluginProperties.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Korvel
{

namespace
{
Tavrin::String fromJuce (const juce::String& s) { return Tavrin::String (s.toStdString()); }
} // namespace

Tavrin::String SwapnelClientConfig::makeSystemInformation (const Tavrin::String& wrapperName)
{
    const juce::String host = juce::PluginHostType().getHostDescription();
    const juce::String hostName = host.isEmpty() ? juce::String ("Unknown") : host;
    return wrapperName + "||" + fromJuce (juce::SystemStats::getOperatingSystemName()) + "||" + fromJuce (hostName);
}

SwapnelClientConfig SwapnelClientConfig::forPlugin (const Tavrin::String& wrapperName)
{
    const auto& properties = PluginProperties::getInstance();
    SwapnelClientConfig config;
    config.productName = properties.getName();
    config.version = properties.getText (Tavrin::ApplicationDescriptor::versionText);
    config.systemInformation = makeSystemInformation (wrapperName);
    return config;
}

SwapnelClient::SwapnelClient (const SwapnelClientConfig& c) : config (c), headerBlock (makeHeaderBlock (c)) {}

Tavrin::String SwapnelClient::makeHeaderBlock (const SwapnelClientConfig& c)
{
    return Tavrin::String ("Zelv-Product-Name: ") + c.productName + "\nZelv-Product-Version: " + c.version
           + "\nZelv-System-Information: " + c.systemInformation + "\nContent-Type: application/json";
}

} // namespace Korvel
