/*
 * Places children at design coordinates scaled by the owner's current width over the design width.
 * Each placing method first sizes the child from its remembered design size and then sets its
 * position, so placing again after a resize starts from the same numbers. The table of design
 * sizes fills on first placement, and setDesignBounds can overwrite an entry.
 */
#include "framework/juce_ext/ComponentResizeHelper.h"

#include <cmath>

namespace Tavrin::juce_ext
{

namespace
{
// Nearest integer, ties to even.
int nearest (double v) { return (int)std::nearbyint (v); }
} // namespace

ComponentResizeHelper::ComponentResizeHelper (juce::Component* o, int w, int h)
    : owner (o)
    , designWidth (w)
    , designHeight (h)
{
}

double ComponentResizeHelper::getScale() const noexcept
{
    // A design without width cannot scale; keep children at their design size.
    if (owner == nullptr || designWidth <= 0)
        return 1.0;
    // An owner 600 wide with a design width of 400 gives 1.5.
    return (double)owner->getWidth() / (double)designWidth;
}

ComponentResizeHelper::Dimensions ComponentResizeHelper::designSizeOf (juce::Component& child)
{
    if (auto* entry = designSizes.findEntry (&child))
        return entry->value;
    // On first placement the child still has its unscaled size. Reading it afresh each time would
    // compound the scale: 100, 150, then 225 at 1.5.
    const Dimensions size { child.getWidth(), child.getHeight() };
    designSizes.set (&child, size);
    return size;
}

void ComponentResizeHelper::setScaledSize (juce::Component& child, double scale)
{
    const auto size = designSizeOf (child);
    child.setSize (nearest (size.width * scale), nearest (size.height * scale));
}

void ComponentResizeHelper::place (juce::Component& child, int x, int y)
{
    const double s = getScale();
    setScaledSize (child, s);
    child.setTopLeftPosition (nearest (x * s), nearest (y * s));
}

void ComponentResizeHelper::placeCentred (juce::Component& child, int x, int y)
{
    const double s = getScale();
    setScaledSize (child, s);
    const juce::Point<float> seen ((float)nearest (x * s), (float)nearest (y * s));
    // A transform that cannot be undone (a zero scale) shows the child nowhere: keep it untransformed.
    const auto& transform = child.getTransform();
    // The position is set before the child's transform applies, so the wanted point goes back
    // through the inverse. The size must be set by now, as half of it is subtracted next.
    const auto inner = transform.isSingularity() ? seen : seen.transformedBy (transform.inverted());
    child.setTopLeftPosition (nearest (inner.x - child.getWidth() * 0.5), nearest (inner.y - child.getHeight() * 0.5));
}

void ComponentResizeHelper::placeStretched (juce::Component& child, int x, int y)
{
    const double s = getScale();
    setScaledSize (child, s);
    const int ownerWidth = owner != nullptr ? owner->getWidth() : designWidth;
    const int ownerHeight = owner != nullptr ? owner->getHeight() : designHeight;
    // The 64-bit product cannot overflow, and the division truncates: x = 101 at 600 over 400
    // gives 151, where place gives 152.
    const int px = designWidth > 0 ? (int)((int64_t)x * ownerWidth / designWidth) : x;
    const int py = designHeight > 0 ? (int)((int64_t)y * ownerHeight / designHeight) : y;
    child.setTopLeftPosition (px, py);
}

void ComponentResizeHelper::setDesignBounds (juce::Component& child, int y, int width, int height)
{
    designSizes.set (&child, Dimensions { width, height });
    place (child, 0, y);
}

} // namespace Tavrin::juce_ext
