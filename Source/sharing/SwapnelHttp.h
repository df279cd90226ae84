#pragma once

#include <juce_core/juce_core.h>

// One HTTP exchange through libcurl, with nothing of the client's rules: no redirect is
// followed (the caller decides), only http and https are spoken, no proxy is taken from the
// environment, and the reply is read up to a cap. JUCE's own streams drop the first header
// line of every reply on Linux, so the client reads headers here. Any thread.
namespace SwapnelHttp
{
struct Reply
{
    int status = 0;
    juce::StringPairArray headers; // names compared ignoring case; repeated ones joined by ","
    juce::MemoryBlock body;
};

enum class Outcome
{
    answered,
    noConnection, // refused, name not found, time-out, dropped before an answer
    tooLarge      // the body passed the cap; `body` is empty
};

// `method` "GET", "POST", "PUT", "DELETE" ...; a body is sent with any method but GET. A
// request or a reply stalled for timeoutMs (no connection, no byte) ends it.
Outcome send (const juce::String& address, const juce::String& method, const juce::MemoryBlock& body,
              const juce::StringArray& headerLines, int timeoutMs, juce::int64 maxBytes, Reply& reply);
} // namespace SwapnelHttp
