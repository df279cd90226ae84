// The X declarations are wanted here alone: their macros would clash with the rest.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/editor/WindowPlacement.h"

#include <cstring>

namespace Korvel
{

bool nameWindowForTaskbars (juce::Component& component)
{
    auto* peer = peerOfOwnWindow (component);
    if (peer == nullptr)
        return false;
    auto* window = component.getTopLevelComponent();
#if JUCE_LINUX || JUCE_BSD
    // JUCE names the window by WM_NAME alone; window lists and taskbars read the UTF-8
    // _NET_WM_NAME and show nothing without it.
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
    const auto handle = (::Window) (juce::pointer_sized_uint)peer->getNativeHandle();
    if (display == nullptr || handle == 0)
        return false;
    const juce::String title = window->getName();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    const ::Atom name = x->xInternAtom (display, "_NET_WM_NAME", False);
    const ::Atom utf8 = x->xInternAtom (display, "UTF8_STRING", False);
    const char* bytes = title.toRawUTF8();
    x->xChangeProperty (display, handle, name, utf8, 8, PropModeReplace, (const unsigned char*)bytes,
                        (int)std::strlen (bytes));
    x->xFlush (display);
    return true;
#else
    return false;
#endif
}

} // namespace Korvel
