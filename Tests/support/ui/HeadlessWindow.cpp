#include "support/ui/HeadlessWindow.h"

namespace Korvel::Testing
{

// A window system's peer that has no window: it keeps its bounds, has the keyboard focus
// until told it lost it, and leaves painting to the root's cached image.
class HeadlessWindow::Peer final : public juce::ComponentPeer
{
public:
    Peer (juce::Component& component, int styleFlags)
        : juce::ComponentPeer (component, styleFlags)
        , bounds (component.getBounds())
    {
    }

    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> localPos, bool) const override
    {
        return bounds.withZeroOrigin().contains (localPos);
    }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return focused; }
    void grabFocus() override { focused = true; }
    bool focused = true;
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }

private:
    juce::Rectangle<int> bounds;
};

// The root's cached image: every repaint in the tree ends here as an invalidated area.
class HeadlessWindow::Recorder final : public juce::CachedComponentImage
{
public:
    Recorder (juce::Component& ownerIn, float scaleIn) : owner (ownerIn), scale (scaleIn) {}

    void paint (juce::Graphics& g) override
    {
        flush();
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
    }

    bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        const auto clipped = area.getIntersection (owner.getLocalBounds());
        if (! clipped.isEmpty())
        {
            requested.add (clipped);
            stale.add (clipped);
        }
        return true;
    }

    void releaseResources() override { image = {}; }

    juce::RectangleList<int> take()
    {
        auto regions = requested;
        requested.clear();
        return regions;
    }

    juce::RectangleList<int> flush()
    {
        const int width = juce::jmax (1, juce::roundToInt ((float)owner.getWidth() * scale));
        const int height = juce::jmax (1, juce::roundToInt ((float)owner.getHeight() * scale));
        if (image.isNull() || image.getWidth() != width || image.getHeight() != height)
        {
            image = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
            stale = owner.getLocalBounds();
        }
        auto painted = stale;
        requested.clear();
        stale.clear();
        if (painted.isEmpty())
            return painted;

        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (painted);
        auto& context = g.getInternalContext();
        context.setFill (juce::Colours::transparentBlack);
        for (const auto& r : painted)
            context.fillRect (r, true);
        // The root draws itself and its children as it would into a window.
        owner.paintEntireComponent (g, false);
        return painted;
    }

    const juce::Image& getImage()
    {
        flush();
        return image;
    }

private:
    juce::Component& owner;
    float scale;
    juce::Image image;
    juce::RectangleList<int> requested, stale;
};

class HeadlessWindow::Root final : public juce::Component
{
public:
    Root() { setOpaque (false); }

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new Peer (*this, styleFlags); }

    // The window is as large as its content, as a plug-in's window is as large as its editor.
    void childBoundsChanged (juce::Component* child) override
    {
        if (child != nullptr && child == content && ! child->getBounds().isEmpty())
            setSize (child->getRight(), child->getBottom());
    }

    juce::Component* content = nullptr;

    Recorder* recorder = nullptr;
};

HeadlessWindow::HeadlessWindow (juce::Component& contentIn, float scale, int desktopStyleFlags)
    : contentComponent (contentIn)
    , clock (juce::Time::currentTimeMillis())
    , rootComponent (std::make_unique<Root>())
{
    auto& r = *rootComponent;
    r.setBounds (0, 0, juce::jmax (1, contentIn.getWidth()), juce::jmax (1, contentIn.getHeight()));
    contentIn.setTopLeftPosition (0, 0);
    r.addAndMakeVisible (contentIn);
    r.content = &contentIn;
    auto recorder = std::make_unique<Recorder> (r, scale);
    r.recorder = recorder.get();
    r.setCachedComponentImage (recorder.release());
    r.setVisible (true);
    r.addToDesktop (desktopStyleFlags);
}

HeadlessWindow::~HeadlessWindow()
{
    if (heldButtons.isAnyMouseButtonDown())
        up ({ -1.0f, -1.0f });
    rootComponent->removeFromDesktop();
    rootComponent->removeChildComponent (&contentComponent);
    juce::ModifierKeys::currentModifiers = {};
}

juce::Component& HeadlessWindow::root() noexcept { return *rootComponent; }

juce::Component* HeadlessWindow::componentAt (juce::Point<float> position)
{
    return rootComponent->getComponentAt (position);
}

void HeadlessWindow::sendMouse (juce::Point<float> position, juce::ModifierKeys mods)
{
    juce::ModifierKeys::currentModifiers = mods;
    if (auto* peer = rootComponent->getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                tick());
}

void HeadlessWindow::move (juce::Point<float> position, juce::ModifierKeys keys)
{
    sendMouse (position, keys.withoutMouseButtons());
}

void HeadlessWindow::down (juce::Point<float> position, juce::ModifierKeys buttons)
{
    if (! buttons.isAnyMouseButtonDown())
        buttons = buttons.withFlags (juce::ModifierKeys::leftButtonModifier);
    sendMouse (position, buttons.withoutMouseButtons()); // the pointer arrives first
    heldButtons = buttons;
    sendMouse (position, buttons);
}

void HeadlessWindow::drag (juce::Point<float> position) { sendMouse (position, heldButtons); }

void HeadlessWindow::up (juce::Point<float> position)
{
    sendMouse (position, heldButtons);
    const auto keys = heldButtons.withoutMouseButtons();
    heldButtons = {};
    sendMouse (position, keys);
}

void HeadlessWindow::click (juce::Point<float> position, juce::ModifierKeys buttons)
{
    down (position, buttons);
    up (position);
}

void HeadlessWindow::doubleClick (juce::Point<float> position, juce::ModifierKeys buttons)
{
    click (position, buttons);
    click (position, buttons);
}

void HeadlessWindow::dragFromTo (juce::Point<float> from, juce::Point<float> to, int steps, juce::ModifierKeys buttons)
{
    down (from, buttons);
    steps = juce::jmax (1, steps);
    for (int i = 1; i <= steps; ++i)
        drag (from + (to - from) * ((float)i / (float)steps));
    up (to);
}

void HeadlessWindow::wheel (juce::Point<float> position, float deltaY, float deltaX)
{
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    sendMouse (position, heldButtons);
    if (auto* peer = rootComponent->getPeer())
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position, tick(), details);
}

bool HeadlessWindow::key (const juce::KeyPress& press)
{
    const auto previous = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = press.getModifiers().withFlags (heldButtons.getRawFlags());
    bool used = false;
    if (auto* peer = rootComponent->getPeer())
        used = peer->handleKeyPress (press);
    juce::ModifierKeys::currentModifiers = previous;
    return used;
}

bool HeadlessWindow::type (const juce::String& text)
{
    bool used = true;
    for (auto character : text)
        used = key (juce::KeyPress ((int)character, {}, character)) && used;
    return used;
}

juce::RectangleList<int> HeadlessWindow::takeDirtyRegions() { return rootComponent->recorder->take(); }

juce::RectangleList<int> HeadlessWindow::paintDirtyRegions() { return rootComponent->recorder->flush(); }

const juce::Image& HeadlessWindow::cachedImage() { return rootComponent->recorder->getImage(); }

void HeadlessWindow::loseFocus()
{
    if (auto* peer = dynamic_cast<Peer*> (rootComponent->getPeer()))
        peer->focused = false;
}

bool HeadlessWindow::hasFocus() const
{
    auto* peer = dynamic_cast<Peer*> (rootComponent->getPeer());
    return peer != nullptr && peer->focused;
}

} // namespace Korvel::Testing
