#include "dsp/delay/DelayMixer.h"

#include <algorithm>
#include <cmath>

namespace Tavrin
{

template <typename T>
DelayMixer<T>::DelayMixer (float rate, float delayTimeMs)
    : DelayLine<T> (std::max (1, DelayLine<T>::samplesFromValue ((double)rate * delayTimeMs / 1000.0)), rate)
    , delayTime (delayTimeMs)
{
}

template <typename T>
void DelayMixer<T>::setDelayAndTime (int samples)
{
    this->applyDelay (samples);
    // The stored time always stands for at least one sample, even for a delay of 0; it
    // follows the delay actually set (a request beyond the reserved maximum is clamped).
    delayTime = std::max (0.0f, (float)std::max (this->delaySamples, 1) / this->sampleRate * 1000.0f);
}

template <typename T>
void DelayMixer<T>::setParameter (int type, float value)
{
    switch (type)
    {
        case Mix: mix = (T)value; break;
        case DelaySamples: setDelayAndTime (this->samplesFromValue (std::trunc ((double)value))); break;
        case DelayTime: setDelayAndTime (this->samplesFromValue ((double)value * this->sampleRate / 1000.0)); break;
        default: break;
    }
}

template <typename T>
float DelayMixer<T>::getParameter (int type) const noexcept
{
    switch (type)
    {
        case DelayTime: return delayTime;
        case DelaySamples: return std::max (0.0f, std::ceil (delayTime * this->sampleRate / 1000.0f));
        case Mix: return (float)mix;
        default: return 0.0f;
    }
}

template class DelayMixer<float>;

} // namespace Tavrin
