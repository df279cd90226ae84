#include "cabinet/model/CabinetModel.h"
#include "cabinet/model/BuiltInCabinet.h"

#include <algorithm>
#include <cmath>

#include "cabinet/convolver/MinimumPhase.h"
#include "dsp/fft/FFTWRealTransform.h"

namespace Tavrin
{

namespace
{
constexpr double pi = 3.141592653589793;
constexpr int modelFFTSize = 8192;

// |H| in dB of a second-order section in s (high-pass or low-pass) at f.
double secondOrderDb (double f, double f0, double q, bool highPass)
{
    const double x = f / f0;
    const double re = 1.0 - x * x, im = x / q;
    const double num = highPass ? x * x : 1.0;
    return 20.0 * std::log10 (num / std::sqrt (re * re + im * im));
}

// A peak (or dip) of gain dB at f0 with bandwidth q, on a log-frequency bell.
double bellDb (double f, double f0, double q, double gainDb)
{
    const double octaves = std::log2 (f / f0);
    const double width = 1.0 / q;
    return gainDb * std::exp (-0.5 * (octaves / width) * (octaves / width) * 4.0);
}
} // namespace

CabinetModel::CabinetModel (float sampleRate) : rate (sampleRate)
{
    const CabinetMicPosition reference;
    double peak = -1000.0;
    for (double f = 40.0; f < 12000.0; f *= 1.01)
        peak = std::max (peak, rawMagnitudeDb (reference, f));
    scale = std::pow (10.0, -peak / 20.0);
}

double CabinetModel::rawMagnitudeDb (const CabinetMicPosition& p, double f) const
{
    if (f < 1.0)
        f = 1.0;
    const double r = std::clamp (static_cast<double> (p.radius), 0.0, 1.0);
    const double z = std::clamp (static_cast<double> (p.z), 0.0, 1.0);
    const double w = std::clamp (static_cast<double> (p.w), 0.0, 1.0);
    const double turn = 2.0 * pi * p.angle;

    double db = 0.0;
    // Cone resonance in the closed box: a fourth-order low end with a bump near 95 Hz.
    db += secondOrderDb (f, 95.0, 1.25, true) + secondOrderDb (f, 70.0, 0.6, true);
    // Proximity effect of the dynamic microphone close to the grille.
    db += (1.0 - z) * (1.0 - z) * 4.5 * (1.0 / (1.0 + std::pow (f / 180.0, 2.0)));
    // Cone break-up: the mid scoop, the presence peaks (strongest at the dust cap), the
    // notch above them. The cone is not quite round: a slow ripple around it.
    const double centre = 1.0 - r;
    db += bellDb (f, 450.0, 0.8, -2.0 - 1.0 * r);
    db += bellDb (f, 1350.0, 1.6, 1.5 + 0.5 * std::cos (turn));
    db += bellDb (f, 2500.0 * (1.0 + 0.04 * std::sin (turn)), 2.2, 2.0 + 5.0 * centre * (1.0 - 0.6 * w));
    db += bellDb (f, 3700.0, 2.5, 1.0 + 3.0 * centre - 2.0 * w);
    db += bellDb (f, 4600.0, 3.0, -4.0 - 2.0 * r);
    // Steep top roll-off, lower towards the edge, off axis and further away.
    const double top = 6200.0 * (1.0 - 0.45 * r) * (1.0 - 0.35 * w) * (1.0 - 0.12 * z);
    db += 2.0 * secondOrderDb (f, top, 0.75, false) + secondOrderDb (f, top * 1.25, 0.6, false);
    // A little air absorption and off-axis loss above the roll-off.
    db -= (0.5 * z + 1.5 * w) * (f / 5000.0);
    return db;
}

double CabinetModel::magnitudeDb (const CabinetMicPosition& p, double f) const
{
    return rawMagnitudeDb (p, f) + 20.0 * std::log10 (scale);
}

std::vector<float> CabinetModel::impulseResponse (const CabinetMicPosition& p, int length) const
{
    const int n = std::max (modelFFTSize, 2 * length);
    const int bins = n / 2 + 1;
    std::vector<double> re (static_cast<std::size_t> (bins)), im (re.size(), 0.0);
    for (int k = 0; k < bins; ++k)
        re[k] = std::pow (10.0, magnitudeDb (p, static_cast<double> (k) * rate / n) / 20.0);
    makeMinimumPhaseSpectrum (re.data(), im.data(), n, 120.0);
    FFTWRealTransform<double> fft;
    fft.init (static_cast<std::size_t> (n));
    std::vector<double> h (static_cast<std::size_t> (n));
    inverseFromSplit (fft, h.data(), re.data(), im.data(), 1.0 / n);

    // Reflections: the floor and the baffle edge (later and stronger further away), and the
    // closed back through the cone (early, dark). Each a delayed, smoothed copy.
    const double z = std::clamp (static_cast<double> (p.z), 0.0, 1.0);
    const double r = std::clamp (static_cast<double> (p.radius), 0.0, 1.0);
    struct Reflection
    {
        double delayMs, gain, smoothing;
    };
    const Reflection reflections[] = { { 0.9 + 0.3 * r, -0.18, 0.75 },
                                       { 1.6 + 2.6 * z, 0.10 + 0.22 * z, 0.45 },
                                       { 2.9 + 1.8 * z + 0.2 * std::cos (2.0 * pi * p.angle), 0.05 + 0.12 * z, 0.6 } };
    std::vector<double> out (h.begin(), h.begin() + length);
    for (const Reflection& reflection : reflections)
    {
        const double d = reflection.delayMs * rate / 1000.0;
        const int whole = static_cast<int> (d);
        const double frac = d - whole;
        double state = 0.0;
        for (int i = 0; i + whole + 1 < length; ++i)
        {
            state += (1.0 - reflection.smoothing) * (h[i] - state);
            out[i + whole] += reflection.gain * (1.0 - frac) * state;
            out[i + whole + 1] += reflection.gain * frac * state;
        }
    }

    const int fade = std::max (1, length / 8);
    std::vector<float> result (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        double g = 1.0;
        if (i >= length - fade)
            g = 0.5 * (1.0 + std::cos (pi * (i - (length - fade)) / fade));
        result[i] = static_cast<float> (out[i] * g);
    }
    return result;
}

const std::vector<float>& angleFilterTaps()
{
    static const std::vector<float> taps = []
    {
        std::vector<float> t (138);
        t[0] = 0.69183f;
        t[1] = 0.08298f;
        t[2] = 0.06720f;
        t[3] = -0.02246f;
        // The rest: a short, damped ring whose sum makes the whole filter sum to 1.14178.
        double tail = 0.0;
        std::vector<double> shape (134);
        for (int i = 0; i < 134; ++i)
        {
            shape[i] = std::exp (-i / 22.0) * (1.0 + 0.6 * std::cos (2.0 * pi * 0.06 * i));
            tail += shape[i];
        }
        const double wanted = 1.14178 - (0.69183 + 0.08298 + 0.06720 - 0.02246);
        for (int i = 0; i < 134; ++i)
            t[4 + i] = static_cast<float> (shape[i] * wanted / tail);
        return t;
    }();
    return taps;
}

std::vector<float> BuiltInCabinet::computeTable()
{
    const CabinetModel model (sampleRate);
    std::vector<float> table (static_cast<std::size_t> (numResponses) * irLength);
    for (int z = 0; z < numZ; ++z)
        for (int a = 0; a < numAngles; ++a)
            for (int r = 0; r < numRadii; ++r)
            {
                if (r == 0 && a > 0)
                    continue;
                CabinetMicPosition p;
                p.radius = static_cast<float> (r) / (numRadii - 1);
                p.angle = static_cast<float> (a) / numAngles;
                p.z = static_cast<float> (z);
                const auto ir = model.impulseResponse (p, irLength);
                std::copy (ir.begin(), ir.end(),
                           table.begin() + static_cast<std::ptrdiff_t> (responseIndex (r, a, z)) * irLength);
            }
    return table;
}

} // namespace Tavrin
