/*
 * Counts live instances for the whole process and runs the registered release when the count
 * returns to zero, which can happen repeatedly.
 */
#include "framework/juce_ext/WindowCaches.h"

#include <atomic>

namespace Tavrin::juce_ext
{
namespace
{
std::atomic<WindowCaches::Release> releaseCaches { nullptr };
std::atomic<int> instances { 0 };
} // namespace

void WindowCaches::setRelease (Release release) noexcept { releaseCaches.store (release); }

void WindowCaches::instanceMade() noexcept { ++instances; }

void WindowCaches::instanceGone()
{
    // Of two instances, the first to go leaves 1 and releases nothing.
    if (--instances == 0)
        if (auto release = releaseCaches.load())
            release();
}

int WindowCaches::getNumInstances() noexcept { return instances.load(); }

} // namespace Tavrin::juce_ext
