#pragma once

namespace Tavrin
{

// The few progress lines the trainer and the tone matching write. They go to standard output,
// the plug-in's only log; a command-line tool whose standard output is its answer sends them
// elsewhere (or nowhere) with setDiagnosticSink.
namespace DiagnosticLog
{
using Sink = void (*) (const char* line);

// One line, without its line end.
void line (const char* text);

// Null restores standard output. Set before the threads that write start.
void setSink (Sink sink) noexcept;
} // namespace DiagnosticLog

} // namespace Tavrin
