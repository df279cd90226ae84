#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Tavrin
{
class File;
} // namespace Tavrin

namespace Korvel
{

// The user's maker account, through which the sharing service signs in. hasAccount is asked
// on the message thread; refreshCredentials and getAccessToken on a sign-in worker, and
// getAccessToken also on the message thread, so implementations are safe on any thread.
class AccountSession
{
public:
    virtual ~AccountSession() = default;

    // The session without an account: it holds no credentials, so there is nothing to leak.
    static AccountSession& getSignedOut();

    virtual bool hasAccount() const = 0;
    // On success getAccessToken gives a valid token; a failure's text is shown as it is.
    virtual juce::Result refreshCredentials() = 0;
    // Sent as a bearer; never written to a log, a file or a message.
    virtual juce::String getAccessToken() const = 0;
};

// For manual trials against a service on this machine (the stand-in): the account token is a
// setting, "SwapnelDevelopmentAccountToken" of Settings.json. Never used with a service
// elsewhere, where it would hand a fixed credential to a foreign host.
class DevelopmentAccountSession final : public AccountSession
{
public:
    explicit DevelopmentAccountSession (juce::String accountToken) : token (std::move (accountToken)) {}

    bool hasAccount() const override { return true; }
    juce::Result refreshCredentials() override { return juce::Result::ok(); }
    juce::String getAccessToken() const override { return token; }

    // The development session when the settings name an account token and the service is on
    // this machine; none otherwise.
    static std::unique_ptr<AccountSession> fromSettings (const Tavrin::File& settingsFile,
                                                         const juce::String& serviceUrl);

private:
    const juce::String token;
};

// True for http or https addresses whose host is 127.0.0.1, ::1 or localhost.
bool isLoopbackServiceUrl (const juce::String& url);

} // namespace Korvel
