/*
 * Computes the coefficients of a second-order equaliser section from plain settings and leaves
 * them in the arrays that the inherited processSample reads. updateCoefficients works in double
 * through one set of formulas per type, then normalises by a0 and converts to T last. A changed
 * setting has no effect until that call; setSampleRate makes it too, but also clears the memory.
 */
#pragma once

#include <cmath>

#include "dsp/filters/FilterProcessor.h"

namespace Tavrin
{

// A biquad on the RBJ audio-EQ cookbook formulas. Owners write the settings directly and
// call updateCoefficients, which keeps the state, so settings may change while audio runs.
template <class T, template <class> class Structure>
class RBJFilter : public FilterProcessor<T, 2, Structure, 6>
{
public:
    enum Type
    {
        LowPass = 0,
        HighPass = 1,
        BandPass = 2,
        Notch = 3,
        LowShelf = 4,
        HighShelf = 5,
        Peaking = 6,
        PeakingGainBandwidth = 7,
        AllPass = 8
    };

    int type = HighShelf;
    double frequency = 700.0;
    double gain = 0.0;       // dB, shelving and peaking types
    double outputGain = 0.0; // dB, the whole response
    double Q = 0.7071067811865476;
    bool enabled = true;

    // The default high shelf at 0 dB has A = 1, which makes numerator and denominator equal, so a
    // new filter passes its input unchanged.
    RBJFilter() { updateCoefficients(); }

    ~RBJFilter() override = default;

    void updateCoefficients() override
    {
        // Square root of the linear gain, since a peak or shelf reaches A squared: 20 dB gives A =
        // 3.162 and a gain of 10.
        const double A = std::pow (10.0, gain / 40.0);
        // Not clamped: the formulas need a frequency between 0 and half the sample rate and a Q
        // above 0. Just past half the rate the sine turns negative and the poles leave the unit
        // circle.
        const double w0 = 6.283185307179586 * frequency / static_cast<double> (this->sampleRate);
        const double c = std::cos (w0);
        double alpha = std::sin (w0) / (2.0 * Q);
        const double sqrtA2alpha = 2.0 * std::sqrt (A) * alpha;

        double b0, b1, b2, a0, a1, a2;
        switch (type)
        {
            case LowPass:
                b0 = (1.0 - c) / 2.0;
                b1 = 1.0 - c;
                b2 = (1.0 - c) / 2.0;
                a0 = 1.0 + alpha;
                a1 = -2.0 * c;
                a2 = 1.0 - alpha;
                break;
            case HighPass:
                b0 = (1.0 + c) / 2.0;
                b1 = -(1.0 + c);
                b2 = (1.0 + c) / 2.0;
                a0 = 1.0 + alpha;
                a1 = -2.0 * c;
                a2 = 1.0 - alpha;
                break;
            case BandPass:
                b0 = alpha;
                b1 = 0.0;
                b2 = -alpha;
                a0 = 1.0 + alpha;
                a1 = -2.0 * c;
                a2 = 1.0 - alpha;
                break;
            case Notch:
                b0 = 1.0;
                b1 = -2.0 * c;
                b2 = 1.0;
                a0 = 1.0 + alpha;
                a1 = -2.0 * c;
                a2 = 1.0 - alpha;
                break;
            case LowShelf:
                b0 = A * ((A + 1.0) - (A - 1.0) * c + sqrtA2alpha);
                b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
                b2 = A * ((A + 1.0) - (A - 1.0) * c - sqrtA2alpha);
                a0 = (A + 1.0) + (A - 1.0) * c + sqrtA2alpha;
                a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
                a2 = (A + 1.0) + (A - 1.0) * c - sqrtA2alpha;
                break;
            case HighShelf:
                b0 = A * ((A + 1.0) + (A - 1.0) * c + sqrtA2alpha);
                b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
                b2 = A * ((A + 1.0) + (A - 1.0) * c - sqrtA2alpha);
                a0 = (A + 1.0) - (A - 1.0) * c + sqrtA2alpha;
                a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
                a2 = (A + 1.0) - (A - 1.0) * c - sqrtA2alpha;
                break;
            // Dividing by the smaller of A and 1 / A keeps the gain out of alpha / A for boosts
            // and out of alpha * A for cuts. With A = 2 the numerator term is four times the
            // denominator term; with A = 0.5 the two swap, so equal boost and cut mirror each
            // other.
            case PeakingGainBandwidth: alpha = std::sin (w0) / (2.0 * Q * (A <= 1.0 ? A : 1.0 / A)); [[fallthrough]];
            case Peaking:
                b0 = 1.0 + alpha * A;
                b1 = -2.0 * c;
                b2 = 1.0 - alpha * A;
                a0 = 1.0 + alpha / A;
                a1 = -2.0 * c;
                a2 = 1.0 - alpha / A;
                break;
            // The numerator is the denominator reversed, so the magnitude stays 1 and only the
            // phase changes.
            case AllPass:
                b0 = 1.0 - alpha;
                b1 = -2.0 * c;
                b2 = 1.0 + alpha;
                a0 = 1.0 + alpha;
                a1 = -2.0 * c;
                a2 = 1.0 - alpha;
                break;
            default: return; // unknown type: keep the previous coefficients
        }

        T* num = this->coefficients.digitalNumerator.get();
        T* den = this->coefficients.digitalDenominator.get();

        // Bypass is done by coefficients alone, so the structure keeps running and outputGain is
        // not applied.
        if (! enabled)
        {
            num[0] = T (1);
            num[1] = T (0);
            num[2] = T (0);
            den[0] = T (1);
            den[1] = T (0);
            den[2] = T (0);
            return;
        }

        // Scaling only the numerator leaves the poles untouched; 20 dB gives 10.
        const double g = std::pow (10.0, outputGain * 0.05);
        den[0] = T (1);
        den[1] = static_cast<T> (a1 / a0);
        den[2] = static_cast<T> (a2 / a0);
        num[0] = static_cast<T> (b0 * g / a0);
        num[1] = static_cast<T> (b1 * g / a0);
        num[2] = static_cast<T> (b2 * g / a0);
    }
};

} // namespace Tavrin
