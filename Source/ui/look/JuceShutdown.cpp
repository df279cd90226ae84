#include "ui/look/JuceShutdown.h"

#include <utility>

#include <juce_events/juce_events.h>

namespace Korvel
{
namespace
{
struct ReleaseAtShutdown final : juce::DeletedAtShutdown
{
    explicit ReleaseAtShutdown (std::function<void()> r) : release (std::move (r)) {}
    ~ReleaseAtShutdown() override { release(); }
    std::function<void()> release;
};
} // namespace

void releaseAtJuceShutdown (bool& armed, std::function<void()> release)
{
    if (armed)
        return;
    new ReleaseAtShutdown (std::move (release));
    armed = true;
}

} // namespace Korvel
