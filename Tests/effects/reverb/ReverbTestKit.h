#pragma once

#include <cmath>
#include <vector>

#include "dsp/base/AudioProcessor.h"

namespace ReverbTest
{

// RT60 from the backward-integrated energy of an impulse response: the time the decay
// curve takes from -5 to -25 dB, times three.
inline double rt60 (const std::vector<double>& ir, double sampleRate)
{
    std::vector<double> e (ir.size() + 1, 0.0);
    for (size_t i = ir.size(); i-- > 0;)
        e[i] = e[i + 1] + ir[i] * ir[i];
    if (e[0] <= 0.0)
        return 0.0;
    int a = -1, b = -1;
    for (size_t i = 0; i < ir.size(); ++i)
    {
        const double dB = 10.0 * std::log10 (e[i] / e[0] + 1e-300);
        if (a < 0 && dB <= -5.0)
            a = (int)i;
        if (b < 0 && dB <= -25.0)
        {
            b = (int)i;
            break;
        }
    }
    if (a < 0 || b < 0)
        return (double)ir.size() / sampleRate * 3.0; // longer than the response we looked at
    return 3.0 * (b - a) / sampleRate;
}

inline void runStereo (Tavrin::AudioProcessor& p, const std::vector<double>& inLeft, const std::vector<double>& inRight,
                       std::vector<double>& l, std::vector<double>& r, int block = 512)
{
    l.assign (inLeft.size(), 0.0);
    r.assign (inLeft.size(), 0.0);
    for (size_t i = 0; i < inLeft.size(); i += block)
    {
        const int n = (int)std::min<size_t> (block, inLeft.size() - i);
        p.processDoubleStereo (inLeft.data() + i, inRight.data() + i, l.data() + i, r.data() + i, n);
    }
}

} // namespace ReverbTest
