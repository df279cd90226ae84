// The X declarations are wanted here alone: their macros would clash with the rest.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/look/DisplayKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace Korvel
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
using QueryKeymap = int (*) (::Display*, char*);

// JUCE opens the X library itself and binds no keymap query: take it from that same library,
// once it is loaded, without linking the library into a plug-in a headless host loads.
QueryKeymap keymapQuery()
{
    static QueryKeymap query = nullptr;
    if (query == nullptr)
        for (const auto* name : { "libX11.so.6", "libX11.so" })
            if (void* library = dlopen (name, RTLD_LAZY | RTLD_NOLOAD))
            {
                query = reinterpret_cast<QueryKeymap> (dlsym (library, "XQueryKeymap"));
                if (query != nullptr)
                    break;
            }
    return query;
}
} // namespace

bool displayHoldsEscape()
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
    const auto query = display != nullptr ? keymapQuery() : nullptr;
    if (query == nullptr)
        return false;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto code = juce::X11Symbols::getInstance()->xKeysymToKeycode (display, XK_Escape);
    char keys[32] {};
    query (display, keys);
    return code != 0 && (keys[code >> 3] & (1 << (code & 7))) != 0;
}
#else
bool displayHoldsEscape() { return juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::escapeKey); }
#endif
} // namespace Korvel
