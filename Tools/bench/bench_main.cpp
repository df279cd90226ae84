#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "BenchTeardown.h"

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
