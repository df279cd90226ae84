/*
 * Passes each line to the sink in one atomic pointer, or prints and flushes it when that is null.
 */
#include "core/io/DiagnosticLog.h"

#include <atomic>
#include <cstdio>

namespace Tavrin::DiagnosticLog
{
namespace
{
std::atomic<Sink> current { nullptr };
}

void line (const char* text)
{
    // Loaded once, so a concurrent setSink cannot make it null between test and call.
    if (const Sink sink = current.load (std::memory_order_acquire))
    {
        sink (text);
        return;
    }
    std::printf ("%s\n", text);
    std::fflush (stdout);
}

void setSink (Sink sink) noexcept { current.store (sink, std::memory_order_release); }
} // namespace Tavrin::DiagnosticLog
