/*
 * Scales the hall's output taps to the current rate and hands its settings down to the
 * figure-eight tank. The header's processing calls use those taps and the feedback gain for each
 * sample or piece. A rate change therefore goes to the tank first, then to the modulation and the
 * taps, and ends by clearing the signal.
 */
#include "effects/reverb/GriesingerHallReverb.h"

#include <algorithm>
#include <cmath>

namespace Tavrin
{

double designSamplesAt (int designSamples, float rate) noexcept
{
    // The product is formed in float and the fraction dropped: 276 design samples at 44100 Hz come
    // to 356.68, hence 356.
    const float x = static_cast<float> (designSamples) * rate / 34125.0f;
    return std::max (0.0, std::trunc (static_cast<double> (x)));
}

template <typename T>
GriesingerHallReverb<T>::GriesingerHallReverb()
    : earlyLeft (EarlyTaps::leftMs, EarlyTaps::leftGains, 5, 44100.0f)
    , earlyRight (EarlyTaps::rightMs, EarlyTaps::rightGains, 5, 44100.0f)
    , tank (FigureEightDesign::hall(), 44100.0f, false)
{
    updateTaps();
}

template <typename T>
void GriesingerHallReverb<T>::updateTaps()
{
    for (int i = 0; i < 10; ++i)
        taps[i] = designSamplesAt (designTaps[i], sampleRate);
}

template <typename T>
void GriesingerHallReverb<T>::applyStartupCoefficients()
{
    tank.applyGains (FigureEightDesign::tunedHall());
    earlyLevel = 0.1;
    setModulation (0.311, 0.351);
    outputForm = 0;
}

template <typename T>
void GriesingerHallReverb<T>::setModulation (double depth, double hz) noexcept
{
    modulationDepth = depth;
    modulationRate = hz;
    modulationHeldInHz = true;
    applyModulation();
}

template <typename T>
void GriesingerHallReverb<T>::applyModulation() noexcept
{
    using Modulated = FigureEightTank::Chain::ModulatedAllPassElement;
    for (auto& h : tank.halves)
    {
        // Element 2 of both long chains must be the modulated all-pass, as the result is
        // dereferenced directly.
        auto& m = *h.longChain.getAs<Modulated> (2);
        m.oscillator.scale = modulationDepth;
        m.oscillator.sampleRate = m.sampleRate;
        m.oscillator.setRate (modulationRate);
    }
}

template <typename T>
void GriesingerHallReverb<T>::setFeedbackGain (double g) noexcept
{
    // The module's Time asks for up to 3.4, which is held at 3.0 here.
    feedbackGain = std::clamp (g, 0.0, maximumFeedbackGain);
}

template <typename T>
void GriesingerHallReverb<T>::setPreDelay (double ms)
{
    for (auto& h : tank.halves)
        h.preDelay->setDelay (DelayLine<double>::Milliseconds, ms);
}

template <typename T>
void GriesingerHallReverb<T>::setSampleRate (float rate)
{
    sampleRate = rate;
    earlyLeft.setSampleRate (rate);
    earlyRight.setSampleRate (rate);
    tank.setSampleRate (rate);
    // Follows the tank's rate change because applyModulation copies each element's own rate into
    // its oscillator.
    if (modulationHeldInHz)
        applyModulation();
    updateTaps();
    reset();
}

template <typename T>
void GriesingerHallReverb<T>::reset()
{
    earlyLeft.reset();
    earlyRight.reset();
    tank.reset();
    outLeft = outRight = 0.0;
}

template class GriesingerHallReverb<double>;

} // namespace Tavrin
