#include "sharing/KorvelSwapnelImpl.h"

#include "framework/properties/PluginProperties.h"
#include "sharing/AccountSession.h"
#include "sharing/SwapnelClient.h"

namespace
{
juce::String fromTavrin (const Tavrin::String& s) { return juce::String::fromUTF8 (s.toRawUTF8()); }
} // namespace

const SwapnelClientConfig& KorvelSwapnelImpl::getClientConfig()
{
    static const SwapnelClientConfig config = []
    {
        const auto& properties = PluginProperties::getInstance();
        return SwapnelClientConfig ("korvel", SwapnelClient::getServiceUrl(), fromTavrin (properties.getName()),
                                    fromTavrin (properties.getText (Tavrin::ApplicationDescriptor::versionText)));
    }();
    return config;
}

AccountSession& KorvelSwapnelImpl::getAccountSession() { return AccountSession::getSignedOut(); }
