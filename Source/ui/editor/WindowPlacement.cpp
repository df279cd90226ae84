#include "ui/editor/WindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace Korvel
{

juce::ComponentPeer* peerOfOwnWindow (juce::Component& component)
{
    auto* window = component.getTopLevelComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    return peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowAppearsOnTaskbar) != 0 ? peer
                                                                                                         : nullptr;
}

void ShapeConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                    const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                    bool stretchingBottom, bool stretchingRight)
{
    const double ratio = getFixedAspectRatio();
    const int w = bounds.getWidth(), h = bounds.getHeight();
    const bool withinLimits =
        w >= getMinimumWidth() && w <= getMaximumWidth() && h >= getMinimumHeight() && h <= getMaximumHeight();
    if (ratio > 0.0 && withinLimits && std::abs ((double)w / ratio - (double)h) <= 1.0)
        return;
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                                   stretchingBottom, stretchingRight);
}

bool keepWindowOnScreen (juce::Component& component)
{
    auto* peer = peerOfOwnWindow (component);
    if (peer == nullptr)
        return false;
    auto* window = component.getTopLevelComponent();
    // The frame is known once the window manager has framed the window; none counts as none.
    const auto frameIfKnown = peer->getFrameSizeIfPresent();
    const auto frame = frameIfKnown ? *frameIfKnown : juce::BorderSize<int>();
    const auto outer = frame.addedTo (window->getScreenBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);
    if (display == nullptr)
        return false;
    const auto area = display->userArea;
    auto placed = outer;
    if (placed.getRight() > area.getRight())
        placed.setX (std::max (area.getX(), area.getRight() - placed.getWidth()));
    if (placed.getBottom() > area.getBottom())
        placed.setY (std::max (area.getY(), area.getBottom() - placed.getHeight()));
    if (placed == outer)
        return false;
    window->setTopLeftPosition (frame.subtractedFrom (placed).getPosition());
    return true;
}

} // namespace Korvel
