#include "sharing/AccountSession.h"

#include "sharing/SwapnelAddresses.h"
#include "sharing/SwapnelSettings.h"

namespace Korvel
{

namespace
{
class SignedOutAccountSession final : public AccountSession
{
public:
    bool hasAccount() const override { return false; }
    juce::Result refreshCredentials() override
    {
        return juce::Result::fail ("Please log-in through the account section first.");
    }
    juce::String getAccessToken() const override { return {}; }
};
} // namespace

AccountSession& AccountSession::getSignedOut()
{
    static SignedOutAccountSession session;
    return session;
}

std::unique_ptr<AccountSession> DevelopmentAccountSession::fromSettings (const Tavrin::File& settingsFile,
                                                                         const juce::String& serviceUrl)
{
    if (! isLoopbackServiceUrl (serviceUrl))
        return nullptr;
    const juce::String token = readSwapnelSetting (settingsFile, "SwapnelDevelopmentAccountToken").trim();
    if (token.isEmpty() || token.containsAnyOf ("\r\n"))
        return nullptr;
    return std::make_unique<DevelopmentAccountSession> (token);
}

bool isLoopbackServiceUrl (const juce::String& url)
{
    SwapnelAddress::Parts parts;
    return SwapnelAddress::split (url, parts) && (parts.scheme == "http" || parts.scheme == "https")
           && SwapnelAddress::isLoopbackHost (parts.host);
}

} // namespace Korvel
