#include "ui/editor/WindowPlacement.h"

#include <algorithm>

namespace Korvel
{

bool keepWindowOnScreen (juce::Component& component)
{
    auto* window = component.getTopLevelComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    if (peer == nullptr || (peer->getStyleFlags() & juce::ComponentPeer::windowAppearsOnTaskbar) == 0)
        return false;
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
