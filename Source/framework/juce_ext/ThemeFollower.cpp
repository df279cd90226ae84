/*
 * Holds one process-wide callback; setting another replaces it.
 */
#include "framework/juce_ext/ThemeFollower.h"

#include <atomic>

namespace Tavrin::juce_ext
{
namespace
{
std::atomic<ThemeFollower::Follow> follower { nullptr };
}

void ThemeFollower::set (Follow follow) noexcept { follower.store (follow); }

void ThemeFollower::announce (const juce::String& theme)
{
    // Loaded once, so the null check and the call use the same pointer.
    if (auto follow = follower.load())
        follow (theme);
}

} // namespace Tavrin::juce_ext
