#pragma once

// What a page asks of the window that holds it. Pages live in their own targets below the
// shell, so they reach it only through this; the editor implements it and hands it to the
// pages it builds. Each page's work adds the calls it needs.

#include <functional>

#include <juce_core/juce_core.h>

namespace Tavrin
{
class Program;
}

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
    // Loads a stored trace into a player (1 to 3 the stomp trace slots, 4 the amp's). An amp
    // trace over a pack preset may ask first; the load then follows the answer.
    virtual void loadNeuralTrace (const juce::String& /*bankName*/, const juce::String& /*programName*/,
                                  int /*playerType*/)
    {
    }
    // The user's trace library changed on disk: the trace browser rebuilds its rows.
    virtual void rebuildTraceBrowserTableData() {}

    // The user's trace folders as the tracer's Save stores into them. Each shows nothing and
    // returns the failure's text; a window without folders stores nothing.
    virtual juce::Result addTraceFolder (const juce::String& /*name*/) { return juce::Result::fail ("No folders"); }
    // A folder made for a trace that was then refused goes again, when it holds nothing.
    virtual void removeEmptyTraceFolder (const juce::String& /*name*/) {}
    // A copy of trace named name for the folder at folderIndex, stored in two steps once this
    // has checked and built it: write (any thread) encodes it and writes its file whole, and
    // list (message thread, after a write that succeeded) lists and loads it. Each step
    // returns the failure's text.
    struct TraceStore
    {
        std::function<juce::Result()> write, list;
    };
    virtual juce::Result addTrace (const Tavrin::Program& /*trace*/, int /*folderIndex*/, const juce::String& /*name*/,
                                   TraceStore& /*store*/)
    {
        return juce::Result::fail ("No folders");
    }
    // Writes trace over the stored trace at (folderIndex, traceIndex): its file first, then the
    // library, so a failed write changes nothing.
    virtual juce::Result replaceTrace (int /*folderIndex*/, int /*traceIndex*/, const Tavrin::Program& /*trace*/)
    {
        return juce::Result::fail ("No folders");
    }
};
} // namespace Korvel
