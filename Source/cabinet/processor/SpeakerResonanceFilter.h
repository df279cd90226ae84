#pragma once

#include "dsp/filters/IIRFilter.h"

namespace Tavrin
{

// The impedance-shaped response of a guitar speaker: a resonance peak near 70 Hz, flat
// mids and a rising top (fourth order, bilinear at the filter's rate).
template <typename T>
class SpeakerResonanceFilter : public IIRFilter<T, 4, TDFII>
{
public:
    SpeakerResonanceFilter()
    {
        static constexpr T numerator[5] = { -380933.882858662, -3345.4420106879443, -8.127164004165037,
                                            -0.008201245504436263, -6.546327052622022e-07 };
        static constexpr T denominator[5] = { -450228.51684929966, -2426.259410312306, -5.113368535823665,
                                              -0.008161523760950525, -3.2965550730270195e-07 };
        for (int i = 0; i < 5; ++i)
        {
            this->analogNumerator[i] = numerator[i];
            this->analogDenominator[i] = denominator[i];
        }
        this->updateDigitalCoefficients();
    }
};

} // namespace Tavrin
