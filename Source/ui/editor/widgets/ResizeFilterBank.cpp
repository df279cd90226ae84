#include "ui/editor/widgets/ResizeFilterBank.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Korvel
{

void AlignedFloats::allocate (std::size_t count)
{
    // Three floats more let the start move up to the next 16-byte boundary.
    storage.reset (new float[count + spare + 3]);
    auto address = reinterpret_cast<std::uintptr_t> (storage.get());
    const auto misalignment = (std::size_t) (address % 16) / sizeof (float);
    start = storage.get() + (misalignment == 0 ? 0 : 4 - misalignment);
    length = count;
    std::fill (start + count, start + count + spare, 0.0f);
}

ResizeFilterBank::ResizeFilterBank (double k, int c)
    : scaleFactor (k)
    , cutoff (k <= 1.0 ? 1.0 : 1.0 / k)
    , step (std::numbers::pi * cutoff)
    , thirdStep (std::numbers::pi * cutoff / lobes)
    , support (lobes / cutoff)
    , halfWidth ((int)std::ceil (support))
    , channels (std::max (1, c))
    , storedLength ((2 * halfWidth * channels + 3) / 4 * 4)
{
    blocks[0].allocate ((std::size_t)storedLength * filtersPerBlock);
}

const float* ResizeFilterBank::getFilter (double fraction)
{
    const int phase = std::clamp (phaseOf (fraction), 0, phases);
    if (table[(size_t)phase] != nullptr)
        return table[(size_t)phase];

    if (takenFromBlock == filtersPerBlock)
    {
        ++currentBlock;
        takenFromBlock = 0;
        const auto wanted = (std::size_t)storedLength * filtersPerBlock;
        if (blocks[(size_t)currentBlock].size() < wanted)
            blocks[(size_t)currentBlock].allocate (wanted);
    }
    float* filter = blocks[(size_t)currentBlock].data() + (std::size_t)takenFromBlock * (std::size_t)storedLength;
    ++takenFromBlock;
    ++filtersMade;
    computeWeights (filter, phase);
    table[(size_t)phase] = filter;
    return filter;
}

void ResizeFilterBank::computeWeights (float* weights, int phase) const
{
    const int taps = getTaps();
    const double d = 1.0 - phase / (double)phases;
    const double peak = step * thirdStep; // the limit at u = 0
    constexpr double tiny = 0x1p-42;
    const int zeroTap = std::abs (d - 1.0) < tiny ? halfWidth - 1 : (std::abs (d) < tiny ? halfWidth : -1);

    // The sines of successive taps by recurrence: sin (x + s) = 2 cos (s) sin (x) - sin (x - s).
    struct Sines
    {
        double previous, current, twiceCos;
        Sines (double s, double phi)
            : previous (std::sin (phi - s))
            , current (std::sin (phi))
            , twiceCos (2.0 * std::cos (s))
        {
        }
        void advance() noexcept
        {
            const double next = twiceCos * current - previous;
            previous = current;
            current = next;
        }
    };
    Sines full (step, step * (d - halfWidth)), third (thirdStep, thirdStep * (d - halfWidth));

    for (int i = 0; i < taps; ++i)
    {
        const double u = (i - halfWidth) + d;
        double w;
        if ((i == 0 && u < -support) || (i == taps - 1 && u > support))
            w = 0.0;
        else if (i == zeroTap)
            w = peak;
        else
            w = full.current * third.current / (u * u);
        weights[i] = (float)w;
        full.advance();
        third.advance();
    }

    double sum = 0.0;
    for (int i = 0; i < taps; ++i)
        sum += (double)weights[i];
    const double scale = 1.0 / sum;
    for (int i = 0; i < taps; ++i)
        weights[i] = (float)((double)weights[i] * scale);

    // Each tap once per channel, from the last backwards so that nothing is overwritten
    // before it is read; zeros up to the stored length.
    if (channels > 1)
        for (int i = taps - 1; i >= 0; --i)
        {
            const float w = weights[i];
            for (int ch = channels - 1; ch >= 0; --ch)
                weights[i * channels + ch] = w;
        }
    std::fill (weights + taps * channels, weights + storedLength, 0.0f);
}

} // namespace Korvel
