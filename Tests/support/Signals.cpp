#include "support/Signals.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace KorvelTest::Signals
{

std::vector<double> sine (double frequency, double sampleRate, int numSamples, double amplitude, double phase)
{
    std::vector<double> x (static_cast<size_t> (std::max (0, numSamples)));
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * std::sin (w * static_cast<double> (i) + phase);
    return x;
}

std::vector<double> impulse (int numSamples, int position, double amplitude)
{
    std::vector<double> x (static_cast<size_t> (std::max (0, numSamples)), 0.0);
    if (position >= 0 && position < numSamples)
        x[static_cast<size_t> (position)] = amplitude;
    return x;
}

std::vector<double> step (int numSamples, int position, double amplitude)
{
    std::vector<double> x (static_cast<size_t> (std::max (0, numSamples)), 0.0);
    for (int i = std::max (0, position); i < numSamples; ++i)
        x[static_cast<size_t> (i)] = amplitude;
    return x;
}

std::vector<double> sweep (double f0, double f1, double sampleRate, int numSamples, double amplitude)
{
    std::vector<double> x (static_cast<size_t> (std::max (0, numSamples)));
    const double duration = numSamples / sampleRate;
    const double k = std::log (f1 / f0);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        x[i] = amplitude * std::sin (2.0 * std::numbers::pi * f0 * duration / k * (std::exp (t / duration * k) - 1.0));
    }
    return x;
}

std::vector<double> noise (int numSamples, uint32_t seed, double amplitude)
{
    // xorshift32: the same sequence everywhere, unlike the standard distributions.
    std::vector<double> x (static_cast<size_t> (std::max (0, numSamples)));
    uint32_t state = seed == 0 ? 0x9e3779b9u : seed;
    for (auto& v : x)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        v = amplitude * (static_cast<double> (state) / 2147483647.5 - 1.0);
    }
    return x;
}

std::vector<float> toFloat (const std::vector<double>& x) { return std::vector<float> (x.begin(), x.end()); }
std::vector<double> toDouble (const std::vector<float>& x) { return std::vector<double> (x.begin(), x.end()); }

double magnitudeAt (const double* x, int length, double frequency, double sampleRate)
{
    if (length <= 0)
        return 0.0;
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    double re = 0.0, im = 0.0;
    for (int i = 0; i < length; ++i)
    {
        re += x[i] * std::cos (w * i);
        im -= x[i] * std::sin (w * i);
    }
    return 2.0 * std::hypot (re, im) / length;
}

static void clampRange (size_t size, int& start, int& length)
{
    start = std::clamp (start, 0, static_cast<int> (size));
    if (length < 0 || start + length > static_cast<int> (size))
        length = static_cast<int> (size) - start;
}

double magnitudeAt (const std::vector<double>& x, double frequency, double sampleRate, int start, int length)
{
    clampRange (x.size(), start, length);
    return magnitudeAt (x.data() + start, length, frequency, sampleRate);
}

double rms (const double* x, int length)
{
    if (length <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
        sum += x[i] * x[i];
    return std::sqrt (sum / length);
}

double rms (const std::vector<double>& x, int start, int length)
{
    clampRange (x.size(), start, length);
    return rms (x.data() + start, length);
}

double peak (const std::vector<double>& x, int start, int length)
{
    clampRange (x.size(), start, length);
    double p = 0.0;
    for (int i = start; i < start + length; ++i)
        p = std::max (p, std::abs (x[static_cast<size_t> (i)]));
    return p;
}

int delayByCrossCorrelation (const std::vector<double>& x, const std::vector<double>& y, int maxLag)
{
    int best = 0;
    double bestValue = -1.0e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i + static_cast<size_t> (lag) < y.size() && i < x.size(); ++i)
            sum += x[i] * y[i + static_cast<size_t> (lag)];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

static std::complex<double> responseAt (const std::vector<double>& h, double frequency, double sampleRate)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -w * static_cast<double> (n));
    return sum;
}

double responseMagnitude (const std::vector<double>& h, double frequency, double sampleRate)
{
    return std::abs (responseAt (h, frequency, sampleRate));
}

double responsePhase (const std::vector<double>& h, double frequency, double sampleRate)
{
    return std::arg (responseAt (h, frequency, sampleRate));
}

std::vector<double> convolve (const std::vector<double>& x, const std::vector<double>& h)
{
    if (x.empty() || h.empty())
        return {};
    std::vector<double> y (x.size() + h.size() - 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t k = 0; k < h.size(); ++k)
            y[i + k] += x[i] * h[k];
    return y;
}

double nonHarmonicDb (const std::vector<double>& y, double f0, double rate, int start, int length)
{
    std::vector<double> x (static_cast<size_t> (length));
    double mean = 0.0;
    for (int i = 0; i < length; ++i)
        mean += y[static_cast<size_t> (start + i)] / length;
    for (int i = 0; i < length; ++i)
    {
        const double t = 2.0 * std::numbers::pi * i / (length - 1);
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        x[static_cast<size_t> (i)] = (y[static_cast<size_t> (start + i)] - mean) * w;
    }
    const double df = rate / length;
    double fundamental = 0.0, rest = 0.0;
    for (int b = 3; b * df < 20000.0; ++b)
    {
        const double f = b * df, k = std::round (f / f0);
        const bool lobe = std::fabs (f - k * f0) < 8.0 * df;
        if (lobe && k != 1.0)
            continue;
        // The bin by a rotating phasor, renormalised now and then.
        const std::complex<double> step = std::polar (1.0, -2.0 * std::numbers::pi * b / length);
        std::complex<double> phasor = 1.0, sum = 0.0;
        for (int i = 0; i < length; ++i)
        {
            sum += x[static_cast<size_t> (i)] * phasor;
            phasor *= step;
            if ((i & 1023) == 1023)
                phasor /= std::abs (phasor);
        }
        (lobe ? fundamental : rest) += std::norm (sum);
    }
    return 10.0 * std::log10 (rest / fundamental);
}


} // namespace KorvelTest::Signals
