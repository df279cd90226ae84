#pragma once

// A top-level window for a component under test, with a peer of its own that draws nowhere
// and needs no display. JUCE delivers the synthetic mouse, wheel and keys through that peer
// as it does from a real window: hit-tested from the root, with enter and exit, mouse
// listeners, drags, double clicks and keyboard focus. Its cached image records which regions
// the tree asks to repaint and paints just those, so a benchmark can time a tick with its
// repaint.
//
//     HeadlessGui gui;
//     MyPage page;                 // sized by the test
//     HeadlessWindow window (page);
//     window.click ({ 40, 12 });
//     window.click ({ 40, 12 }, juce::ModifierKeys (32)); // right button, raw flags
//     window.key (juce::KeyPress (juce::KeyPress::returnKey));

#include <juce_gui_basics/juce_gui_basics.h>

namespace Korvel::Testing
{

class HeadlessWindow
{
public:
    // The content keeps its size and sits at the window's origin, and the window follows it
    // when it resizes; the window does not own it. `desktopStyleFlags` are the peer's
    // (juce::ComponentPeer::windowAppearsOnTaskbar for a window of its own, as a Standalone's).
    explicit HeadlessWindow (juce::Component& content, float scale = 1.0f, int desktopStyleFlags = 0);
    ~HeadlessWindow();

    HeadlessWindow (const HeadlessWindow&) = delete;
    HeadlessWindow& operator= (const HeadlessWindow&) = delete;

    juce::Component& root() noexcept;
    juce::Component& content() noexcept { return contentComponent; }

    // The component a press at this point (in root coordinates) reaches.
    juce::Component* componentAt (juce::Point<float> position);

    // Mouse. `buttons` are raw modifier flags with the button in them (16 left, 32 right,
    // 64 middle; 33, 34, 40 add shift, ctrl, command); without a button the left one is used.
    void move (juce::Point<float> position, juce::ModifierKeys keys = {});
    void down (juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void drag (juce::Point<float> position);
    void up (juce::Point<float> position);
    void click (juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void doubleClick (juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    // Down, drag in `steps` moves to `to`, up.
    void dragFromTo (juce::Point<float> from, juce::Point<float> to, int steps = 4,
                     juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    // A real wheel notch comes from JUCE's X11 peer as 50 / 256 (up) or -50 / 256 (down).
    void wheel (juce::Point<float> position, float deltaY, float deltaX = 0.0f);

    // A key press to the component with keyboard focus (or the root); true when used.
    bool key (const juce::KeyPress& press);
    bool type (const juce::String& text);

    // Lets time pass between events (a pause longer than JUCE's double-click time parts
    // two clicks); the clock moves 20 ms on its own at every event.
    void wait (int milliseconds) noexcept { clock += milliseconds; }

    // The window system's keyboard focus: lost as when a dialog that had it went and nothing
    // gave it back; a grab by JUCE takes it again.
    void loseFocus();
    bool hasFocus() const;

    // Repaint requests since the last call, in root coordinates, merged; and clears them.
    juce::RectangleList<int> takeDirtyRegions();
    // Paints what was asked to be repainted into the cached image and returns those regions.
    juce::RectangleList<int> paintDirtyRegions();
    // The window as last painted (paints what is dirty first), at the window's scale.
    const juce::Image& cachedImage();

private:
    class Root;
    class Peer;
    class Recorder;

    void sendMouse (juce::Point<float> position, juce::ModifierKeys mods);
    juce::int64 tick() noexcept { return clock += 20; }

    juce::Component& contentComponent;
    juce::ModifierKeys heldButtons;
    juce::int64 clock;
    std::unique_ptr<Root> rootComponent;
};

} // namespace Korvel::Testing
