#include <benchmark/benchmark.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "BenchTeardown.h"
#include "core/io/DiagnosticLog.h"

namespace
{
std::vector<std::function<void()>>& teardowns()
{
    static std::vector<std::function<void()>> registered;
    return registered;
}
} // namespace

void Korvel::Bench::atEnd (std::function<void()> teardown) { teardowns().push_back (std::move (teardown)); }

int main (int argc, char** argv)
{
    // Standard output is the figures' table: the trainer's progress lines go beside it.
    Tavrin::DiagnosticLog::setSink ([] (const char* line) { std::fprintf (stderr, "%s\n", line); });
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Latest first, as statics go.
    auto& registered = teardowns();
    while (! registered.empty())
    {
        auto teardown = std::move (registered.back());
        registered.pop_back();
        teardown();
    }
    benchmark::Shutdown();
    return 0;
}
