#pragma once

#include <functional>

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own plug-in client runs its message loop with this; without modal loops it is the
// one way to deliver messages from inside a test.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace Korvel::Testing
{

// Delivers the message thread's pending messages (call on the message thread) for about
// `milliseconds`, or until `done` answers true; true when `done` did.
inline bool pumpMessagesUntil (const std::function<bool()>& done, int milliseconds = 1000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
    for (;;)
    {
        if (done && done())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

inline void pumpMessages (int milliseconds) { pumpMessagesUntil ({}, milliseconds); }

// Delivers what is pending now, and what that posts in turn (at most `limit` messages).
inline void pumpPendingMessages (int limit = 10000)
{
    while (limit-- > 0 && juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

} // namespace Korvel::Testing
