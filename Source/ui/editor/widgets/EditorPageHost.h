#pragma once

// What a page asks of the window that holds it. Pages live in their own targets below the
// shell, so they reach it only through this; the editor implements it and hands it to the
// pages it builds. Each page's work adds the calls it needs.

#include <juce_core/juce_core.h>

namespace Korvel
{
class EditorPageHost
{
public:
    virtual ~EditorPageHost() = default;

    // The trace browser: shown or hidden, serving a slot (1 to 3 the stomp trace slots, 4 the
    // amp's), and a trace selected in it by its "TraceUuid" (empty: search and filters cleared).
    virtual void showTraceBrowser (bool /*show*/, int /*filterMode*/) {}
    virtual void showTraceInBrowser (const juce::String& /*traceId*/) {}
    // The trace browser shown when hidden and hidden when shown.
    virtual void toggleTraceBrowser (int /*filterMode*/) {}
    // The preset browser shown or hidden, and whether it is.
    virtual void showPresetBrowser (bool /*show*/) {}
    virtual bool isPresetBrowserShown() const { return false; }
    // A program was stepped to by a browser outside its table.
    virtual void onProgramLoaded() {}
    virtual bool isTraceBrowserShown() const { return false; }
    // The sidebar's entries: the tracer view, the sharing page, the software update view.
    virtual void showTracerView() {}
    virtual void showSharingPage() {}
    virtual void showSoftwareUpdateView() {}
};
} // namespace Korvel
