#pragma once

#include <juce_core/juce_core.h>

#include "core/io/File.h"

namespace Korvel
{

// The service session of the process: the token as the service issued it, its user id (the
// token's "sub") and its expiry ("exp" in milliseconds). It is kept across runs in a file of the
// product's user folder that only the user may read (mode 0600), written through a temporary
// and a rename; a file with wider rights, of another owner or that is no regular file is
// ignored, and replaced by the next session. The token is never written to a log or put in a
// message. Any thread: one lock guards the members, another queues the writers, so a reader
// (the message thread's pages) never waits for the file.
class SwapnelTokenStore
{
public:
    struct Session
    {
        juce::String token;
        juce::String userId;
        juce::int64 expiryMs = 0;

        bool isEmpty() const noexcept { return token.isEmpty(); }
    };

    // The one store; the first call reads the session file.
    static SwapnelTokenStore& getInstance();

    Session getSession() const;
    juce::String getToken() const;
    // Stores the session (an empty one clears) and writes it, or removes the file. A failed
    // write keeps the old file and reports why; the session is held in memory all the same.
    juce::Result setSession (const Session& session);
    juce::Result clear() { return setSession ({}); }

    // Forgets the session held and reads the file again (tests move the user folder).
    void reload();

    // The session as a token: claims "sub" (a text) and "exp" (whole seconds), in either Base64
    // alphabet, without checking the signature. Nothing when the token is not such a JWT.
    static std::optional<Session> decodeToken (const juce::String& token);

    // "Swapnel Session" in documents/Zelv/Korvel Pell.
    static Tavrin::File getSessionFile();

private:
    SwapnelTokenStore();

    mutable juce::CriticalSection lock;
    juce::CriticalSection writeLock;
    Session session;

    JUCE_DECLARE_NON_COPYABLE (SwapnelTokenStore)
};

} // namespace Korvel
