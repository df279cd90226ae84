#include "NeuralIrConvolver.h"

#include <algorithm>
#include <cstring>

namespace Tavrin
{

void DirectFirConvolver::init (size_t newBlockSize, const float* ir, size_t irLength)
{
    blockSize = newBlockSize;
    taps.assign (ir, ir + irLength);
    std::reverse (taps.begin(), taps.end());
    history.assign (irLength == 0 ? chunk : irLength - 1 + chunk, 0.0f);
}

void DirectFirConvolver::reset() noexcept { std::fill (history.begin(), history.end(), 0.0f); }

void DirectFirConvolver::process (const float* input, float* output, size_t count) noexcept
{
    const size_t length = taps.size();
    if (length == 0)
    {
        std::fill (output, output + count, 0.0f);
        return;
    }
    const size_t past = length - 1;
    const float* h = taps.data();
    while (count > 0)
    {
        const size_t n = std::min (count, chunk);
        std::memcpy (history.data() + past, input, n * sizeof (float));
        for (size_t j = 0; j < n; ++j)
        {
            const float* x = history.data() + j;
            float acc = 0.0f;
            for (size_t k = 0; k < length; ++k)
                acc += h[k] * x[k];
            output[j] = acc;
        }
        std::memmove (history.data(), history.data() + n, past * sizeof (float));
        input += n;
        output += n;
        count -= n;
    }
}

} // namespace Tavrin
