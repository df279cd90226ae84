#include "sharing/AccountSession.h"

AccountSession& AccountSession::getSignedOut()
{
    static AccountSession session;
    return session;
}

juce::Result AccountSession::refreshCredentials()
{
    return juce::Result::fail ("Please log-in through the account section first.");
}
