#pragma once

#include <algorithm>
#include <vector>

namespace Tavrin
{

// Runs a single-precision stage over a double block through a float scratch buffer, in
// pieces of the scratch's size (sized off the audio thread).
template <class Process>
void runAsFloat (std::vector<float>& scratch, double* io, int count, Process&& process) noexcept
{
    float* f = scratch.data();
    const int chunk = static_cast<int> (scratch.size());
    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, chunk);
        for (int i = 0; i < n; ++i)
            f[i] = static_cast<float> (io[done + i]);
        process (f, n);
        for (int i = 0; i < n; ++i)
            io[done + i] = static_cast<double> (f[i]);
        done += n;
    }
}

} // namespace Tavrin
