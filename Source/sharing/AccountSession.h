#pragma once

#include <juce_core/juce_core.h>

// The user's maker account, through which the sharing service signs in. Until accounts can be
// signed in to, this one is signed out: it holds no credentials and stores nothing, so there
// is no secret to keep or to leak. Any thread.
class AccountSession
{
public:
    virtual ~AccountSession() = default;

    // The one session of the process, signed out.
    static AccountSession& getSignedOut();

    virtual bool hasAccount() const { return false; }
    // On success getAccessToken gives a valid token; a failure's text is shown as it is.
    virtual juce::Result refreshCredentials();
    // Sent as a bearer; never written to a log or a file.
    virtual juce::String getAccessToken() const { return {}; }
};
